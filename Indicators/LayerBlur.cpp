#include "Indicators/LayerBlur.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// One premultiplied pixel, its four channels in memory order, worked on as one vector: every
// channel takes the same weights, which is what keeps colour and alpha in step.
using Pixel = float __attribute__((vector_size(16)));
static_assert(sizeof(Pixel) == 4 * sizeof(float));

// Scratch buffers reused between calls: a fresh buffer per blur costs more in page faults than
// the blur itself. One set per thread, so blurring on several threads stays safe.
struct Scratch {
    std::vector<Pixel> a, b, sums;
    std::vector<float> kernel;
};

Scratch &scratch() {
    thread_local Scratch s;
    return s;
}

// One row pass of a normalised kernel over `rows` rows of `n` pixels, zeros outside.
void convolveRows(const Pixel *src, Pixel *dst, int n, int rows, const std::vector<float> &kernel) {
    const int reach = int(kernel.size() / 2);
    const float *w = kernel.data() + reach; // w[-reach .. reach]
    for (int y = 0; y < rows; ++y) {
        const Pixel *in = src + std::size_t(y) * n;
        Pixel *out = dst + std::size_t(y) * n;
        for (int x = 0; x < n; ++x) {
            Pixel acc{};
            const int from = std::max(-reach, -x), to = std::min(reach, n - 1 - x);
            for (int k = from; k <= to; ++k)
                acc += w[k] * in[x + k];
            out[x] = acc;
        }
    }
}

// One box pass of width 2·half + 1 by a running sum (its cost does not grow with the radius).
void boxRows(const Pixel *src, Pixel *dst, int n, int rows, int half) {
    const float scale = 1.0f / float(2 * half + 1);
    for (int y = 0; y < rows; ++y) {
        const Pixel *in = src + std::size_t(y) * n;
        Pixel *out = dst + std::size_t(y) * n;
        Pixel sum{};
        for (int k = 0; k <= std::min(half, n - 1); ++k)
            sum += in[k];
        for (int x = 0; x < n; ++x) {
            out[x] = sum * scale;
            if (x + half + 1 < n)
                sum += in[x + half + 1];
            if (x - half >= 0)
                sum -= in[x - half];
        }
    }
}

// The same two passes down the columns of a `w` × `h` image, a whole row at a time.
void convolveColumns(const Pixel *src, Pixel *dst, int w, int h, const std::vector<float> &kernel) {
    const int reach = int(kernel.size() / 2);
    const float *weight = kernel.data() + reach;
    for (int y = 0; y < h; ++y) {
        Pixel *out = dst + std::size_t(y) * w;
        std::fill(out, out + w, Pixel{});
        const int from = std::max(-reach, -y), to = std::min(reach, h - 1 - y);
        for (int k = from; k <= to; ++k) {
            const Pixel *in = src + std::size_t(y + k) * w;
            const float f = weight[k];
            for (int x = 0; x < w; ++x)
                out[x] += f * in[x];
        }
    }
}

void boxColumns(const Pixel *src, Pixel *dst, int w, int h, int half, std::vector<Pixel> &sums) {
    const float scale = 1.0f / float(2 * half + 1);
    sums.assign(std::size_t(w), Pixel{});
    for (int k = 0; k <= std::min(half, h - 1); ++k) {
        const Pixel *in = src + std::size_t(k) * w;
        for (int x = 0; x < w; ++x)
            sums[std::size_t(x)] += in[x];
    }
    for (int y = 0; y < h; ++y) {
        Pixel *out = dst + std::size_t(y) * w;
        for (int x = 0; x < w; ++x)
            out[x] = sums[std::size_t(x)] * scale;
        if (y + half + 1 < h) {
            const Pixel *in = src + std::size_t(y + half + 1) * w;
            for (int x = 0; x < w; ++x)
                sums[std::size_t(x)] += in[x];
        }
        if (y - half >= 0) {
            const Pixel *in = src + std::size_t(y - half) * w;
            for (int x = 0; x < w; ++x)
                sums[std::size_t(x)] -= in[x];
        }
    }
}

// Half widths of three boxes whose succession has the variance of a Gaussian of σ (three boxes
// come within a few percent of its shape).
std::array<int, 3> boxHalves(qreal sigma) {
    const qreal ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const qreal m = (12 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9) / (-4.0 * lower - 4);
    const int countLower = std::clamp(int(std::lround(m)), 0, 3);
    std::array<int, 3> halves{};
    for (int i = 0; i < 3; ++i)
        halves[std::size_t(i)] = ((i < countLower ? lower : upper) - 1) / 2;
    return halves;
}

// Small radii take the exact kernel (boxes would snap between whole widths as a radius animates);
// from this σ on, three boxes are close enough and cost the same at any radius.
constexpr qreal boxFromSigma = 2.0;

// Blurs the `w` × `h` pixels of s.a, across then down; the result is left in s.a.
void blurPixels(Scratch &s, int w, int h, qreal sigma) {
    if (sigma < boxFromSigma) {
        const int reach = int(std::ceil(3 * sigma));
        s.kernel.resize(std::size_t(2 * reach + 1));
        double sum = 0;
        for (int i = -reach; i <= reach; ++i) {
            const double weight = std::exp(-(double(i) * i) / (2 * sigma * sigma));
            s.kernel[std::size_t(i + reach)] = float(weight);
            sum += weight;
        }
        for (float &weight : s.kernel)
            weight = float(weight / sum);
        convolveRows(s.a.data(), s.b.data(), w, h, s.kernel);
        convolveColumns(s.b.data(), s.a.data(), w, h, s.kernel);
        return;
    }
    const auto halves = boxHalves(sigma);
    for (int half : halves) {
        boxRows(s.a.data(), s.b.data(), w, h, half);
        s.a.swap(s.b);
    }
    for (int half : halves) {
        boxColumns(s.a.data(), s.b.data(), w, h, half, s.sums);
        s.a.swap(s.b);
    }
}

} // namespace

void LayerBlur::blur(QImage &image, qreal radius) {
    if (radius <= minimumRadius || image.isNull())
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width(), h = image.height();
    const std::size_t count = std::size_t(w) * h;
    Scratch &s = scratch();
    s.a.resize(count);
    s.b.resize(count);

    for (int y = 0; y < h; ++y) {
        const uchar *line = image.constScanLine(y);
        Pixel *out = s.a.data() + std::size_t(y) * w;
        for (int x = 0; x < w; ++x) {
            const uchar *p = line + 4 * x;
            out[x] = Pixel{float(p[0]), float(p[1]), float(p[2]), float(p[3])};
        }
    }
    blurPixels(s, w, h, radius);

    // Colour never exceeds alpha but for float error; clamping keeps the image validly
    // premultiplied. Values are never below zero but for float error, so adding ½ and truncating
    // rounds them.
    constexpr int alpha = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? 3 : 0;
    for (int y = 0; y < h; ++y) {
        uchar *line = image.scanLine(y);
        const Pixel *in = s.a.data() + std::size_t(y) * w;
        for (int x = 0; x < w; ++x) {
            const Pixel p = in[x] + 0.5f;
            const int a = std::min(int(p[alpha]), 255);
            uchar *q = line + 4 * x;
            for (int c = 0; c < 4; ++c)
                q[c] = uchar(c == alpha ? a : std::min(int(p[c]), a));
        }
    }
}

QImage LayerBlur::blurredLayer(const QRectF &rect, qreal radius, qreal ratio, QPainter::RenderHints hints,
                               const std::function<void(QPainter &)> &draw) {
    if (rect.isEmpty())
        return {};
    const QSize size(int(std::ceil(rect.width() * ratio)), int(std::ceil(rect.height() * ratio)));
    QImage layer(size, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter inner(&layer);
        inner.setRenderHints(hints);
        inner.scale(ratio, ratio);
        inner.translate(-rect.topLeft());
        draw(inner);
    }
    blur(layer, radius * ratio);
    layer.setDevicePixelRatio(ratio);
    return layer;
}

void LayerBlur::paintBlurred(QPainter &painter, const QRectF &rect, qreal radius,
                             const std::function<void(QPainter &)> &draw) {
    if (radius <= minimumRadius) {
        painter.save();
        draw(painter);
        painter.restore();
        return;
    }
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage layer = blurredLayer(rect, radius, ratio, painter.renderHints(), draw);
    if (!layer.isNull())
        painter.drawImage(QRectF(rect.topLeft(), layer.deviceIndependentSize()), layer);
}
