#include "Indicators/LayerBlur.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr int channels = 4;

// Scratch buffers reused between calls: a fresh buffer per blur costs more in page faults than
// the blur itself. One set per thread, so blurring on several threads stays safe.
struct Scratch {
    std::vector<float> a, b, prefix, kernel;
};

Scratch &scratch() {
    thread_local Scratch s;
    return s;
}

// One row pass of a normalised kernel over `rows` rows of `n` interleaved pixels, zeros outside.
void convolveRows(const float *src, float *dst, int n, int rows, const std::vector<float> &kernel) {
    const int reach = int(kernel.size() / 2);
    for (int y = 0; y < rows; ++y) {
        const float *in = src + std::size_t(y) * n * channels;
        float *out = dst + std::size_t(y) * n * channels;
        for (int x = 0; x < n; ++x) {
            const int from = std::max(0, x - reach), to = std::min(n - 1, x + reach);
            std::array<float, channels> acc{};
            for (int k = from; k <= to; ++k) {
                const float w = kernel[std::size_t(k - x + reach)];
                for (int c = 0; c < channels; ++c)
                    acc[c] += w * in[k * channels + c];
            }
            for (int c = 0; c < channels; ++c)
                out[x * channels + c] = acc[c];
        }
    }
}

// One box pass of width 2·half + 1 by running sums (its cost does not grow with the radius).
void boxRows(const float *src, float *dst, int n, int rows, int half, std::vector<float> &prefix) {
    const float scale = 1.0f / float(2 * half + 1);
    prefix.resize(std::size_t(n + 1) * channels);
    for (int y = 0; y < rows; ++y) {
        const float *in = src + std::size_t(y) * n * channels;
        float *out = dst + std::size_t(y) * n * channels;
        for (int c = 0; c < channels; ++c)
            prefix[c] = 0;
        for (int x = 0; x < n; ++x) {
            for (int c = 0; c < channels; ++c)
                prefix[(x + 1) * channels + c] = prefix[x * channels + c] + in[x * channels + c];
        }
        for (int x = 0; x < n; ++x) {
            const int lo = std::max(0, x - half), hi = std::min(n, x + half + 1);
            for (int c = 0; c < channels; ++c)
                out[x * channels + c] = (prefix[hi * channels + c] - prefix[lo * channels + c]) * scale;
        }
    }
}

// Pixel-interleaved transpose: `rows` × `n` pixels into `n` × `rows`.
void transpose(const float *src, float *dst, int n, int rows) {
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < n; ++x) {
            const float *p = src + (std::size_t(y) * n + x) * channels;
            float *q = dst + (std::size_t(x) * rows + y) * channels;
            for (int c = 0; c < channels; ++c)
                q[c] = p[c];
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

// Blurs `rows` rows of `n` pixels from buf into buf (other is scratch of the same size).
void blurRows(std::vector<float> &buf, std::vector<float> &other, int n, int rows, qreal sigma, Scratch &s) {
    if (sigma < boxFromSigma) {
        const int reach = int(std::ceil(3 * sigma));
        s.kernel.resize(std::size_t(2 * reach + 1));
        double sum = 0;
        for (int i = -reach; i <= reach; ++i) {
            const double w = std::exp(-(double(i) * i) / (2 * sigma * sigma));
            s.kernel[std::size_t(i + reach)] = float(w);
            sum += w;
        }
        for (float &w : s.kernel)
            w = float(w / sum);
        convolveRows(buf.data(), other.data(), n, rows, s.kernel);
        buf.swap(other);
        return;
    }
    for (int half : boxHalves(sigma)) {
        boxRows(buf.data(), other.data(), n, rows, half, s.prefix);
        buf.swap(other);
    }
}

} // namespace

void LayerBlur::blur(QImage &image, qreal radius) {
    if (radius <= minimumRadius || image.isNull())
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width(), h = image.height();
    const std::size_t count = std::size_t(w) * h * channels;
    Scratch &s = scratch();
    s.a.resize(count);
    s.b.resize(count);

    for (int y = 0; y < h; ++y) {
        const uchar *line = image.constScanLine(y);
        float *out = s.a.data() + std::size_t(y) * w * channels;
        for (int i = 0; i < w * channels; ++i)
            out[i] = line[i];
    }
    blurRows(s.a, s.b, w, h, radius, s);
    transpose(s.a.data(), s.b.data(), w, h);
    s.a.swap(s.b);
    blurRows(s.a, s.b, h, w, radius, s);
    transpose(s.a.data(), s.b.data(), h, w);

    // Every channel went through the same weights, so colour never exceeds alpha but for rounding;
    // clamping keeps the image validly premultiplied.
    const int alpha = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? 3 : 0;
    for (int y = 0; y < h; ++y) {
        uchar *line = image.scanLine(y);
        const float *in = s.b.data() + std::size_t(y) * w * channels;
        for (int x = 0; x < w; ++x) {
            const float *p = in + x * channels;
            const int a = std::clamp(int(std::lround(p[alpha])), 0, 255);
            for (int c = 0; c < channels; ++c) {
                const int v = c == alpha ? a : std::clamp(int(std::lround(p[c])), 0, a);
                line[x * channels + c] = uchar(v);
            }
        }
    }
}

void LayerBlur::paintBlurred(QPainter &painter, const QRectF &rect, qreal radius,
                             const std::function<void(QPainter &)> &draw) {
    if (radius <= minimumRadius) {
        painter.save();
        draw(painter);
        painter.restore();
        return;
    }
    if (rect.isEmpty())
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize size(int(std::ceil(rect.width() * ratio)), int(std::ceil(rect.height() * ratio)));
    QImage layer(size, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter inner(&layer);
        inner.setRenderHints(painter.renderHints());
        inner.scale(ratio, ratio);
        inner.translate(-rect.topLeft());
        draw(inner);
    }
    blur(layer, radius * ratio);
    layer.setDevicePixelRatio(ratio);
    painter.drawImage(QRectF(rect.topLeft(), QSizeF(size) / ratio), layer);
}
