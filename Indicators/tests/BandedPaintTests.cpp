#include "Indicators/AiOrb.h"
#include "Indicators/BandedPaint.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRadialGradient>
#include <QThreadPool>
#include <QWindow>

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace Qt::StringLiterals;

namespace {

// The threads of Qt's thread pools now alive, by id.
std::set<QString> pooledThreads() {
    std::set<QString> ids;
    const QDir tasks(u"/proc/self/task"_s);
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task) + u"/comm"_s);
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("Thread (pooled)"))
            ids.insert(task);
    }
    return ids;
}

// Whether `paint` handed work to the global pool. After waitForDone() the pool has no threads, so
// one that is there afterwards and wasn't before was started for work given to it meanwhile.
template <class Paint> bool usesThePool(Paint paint) {
    QThreadPool::globalInstance()->waitForDone();
    const std::set<QString> before = pooledThreads();
    paint();
    for (const QString &id : pooledThreads())
        if (!before.count(id))
            return true;
    return false;
}

QImage canvas(int pixels, qreal ratio, QColor background) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    image.setDevicePixelRatio(ratio);
    return image;
}

struct Frame {
    double size;
    qreal ratio;
    double energy;
    QColor background;
    double opacity;
};

void drawFrame(QPainter &painter, const Frame &f) {
    painter.setOpacity(f.opacity);
    AiOrb::draw(painter, {f.size / 2 + 0.3, f.size / 2 + 0.7}, f.size, 2.1, f.energy, AiOrb::Palette::violet, 1);
}

const Frame frames[] = {
    {38, 2, 0, Qt::transparent, 1},      {38, 2, 0.5, Qt::transparent, 1}, {38, 2, 1, Qt::transparent, 1},
    {38, 1, 0.8, QColor(20, 30, 40), 1}, {38, 3, 1, Qt::black, 0.6},       {26, 2, 0.4, QColor(250, 250, 250), 1},
    {120, 2, 1, Qt::transparent, 1},
};

} // namespace

TEST(BandedPaint, AnOrbFrameIsTheSameInBandsAndWakesNoPooledThread) {
    // The probe itself: a large soft fill painted whole goes to the pool.
    EXPECT_TRUE(usesThePool([] {
        QImage image = canvas(152, 2, Qt::transparent);
        QPainter painter(&image);
        painter.setClipRect(QRectF(0, 0, 76, 76)); // a clip of the painter's own: drawn whole
        drawFrame(painter, {76, 2, 1, Qt::transparent, 1});
    }));

    for (const Frame &f : frames) {
        SCOPED_TRACE(std::to_string(f.size) + " pt at " + std::to_string(f.ratio) + ", energy " +
                     std::to_string(f.energy));
        const int pixels = int(std::ceil(f.size * f.ratio)) + 2;
        QImage whole = canvas(pixels, f.ratio, f.background);
        {
            QPainter painter(&whole);
            painter.setClipRect(QRectF(QPointF(), whole.deviceIndependentSize()));
            ASSERT_FALSE(BandedPaint::canBand(painter));
            drawFrame(painter, f);
        }
        QImage banded = canvas(pixels, f.ratio, f.background);
        EXPECT_FALSE(usesThePool([&] {
            QPainter painter(&banded);
            ASSERT_TRUE(BandedPaint::canBand(painter));
            drawFrame(painter, f);
        }));
        EXPECT_EQ(banded, whole);
    }
}

namespace {

class OrbHost : public QWidget {
public:
    bool whole = false;
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        if (whole)
            painter.setClipRect(rect()); // a clip of the painter's own: drawn whole
        EXPECT_EQ(BandedPaint::canBand(painter), !whole);
        painter.fillRect(rect(), QColor(40, 20, 60));
        drawFrame(painter, {38, 2, 0.7, Qt::transparent, 1});
    }
};

} // namespace

TEST(BandedPaint, AWidgetsPartialRepaintStaysInsideItsRegion) {
    const QRegion region = QRegion(4, 6, 20, 9) + QRegion(10, 20, 25, 12);
    const auto render = [&](bool whole) {
        OrbHost host;
        host.whole = whole;
        host.resize(40, 40);
        QImage image = canvas(80, 2, Qt::green);
        host.render(&image, region.boundingRect().topLeft(), region); // the region where it is
        return image;
    };
    const QImage banded = render(false);
    EXPECT_EQ(banded, render(true));
    EXPECT_EQ(banded.pixel(2, 2), QColor(Qt::green).rgb()); // outside the region: untouched
    EXPECT_EQ(banded.pixel(60, 20), QColor(Qt::green).rgb());
}

TEST(BandedPaint, AnOrbInAShownWindowLandsWhereItWouldWhole) {
    // Painted through the window's backing store, offset inside its parent.
    QWidget window;
    window.resize(90, 70);
    window.setStyleSheet(u"background: rgb(250, 240, 230)"_s);
    auto *orb = new OrbHost;
    orb->setParent(&window);
    orb->setGeometry(17, 9, 40, 40);
    window.show();
    QElapsedTimer waited;
    waited.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(window.windowHandle() && window.windowHandle()->isExposed()) << "the window was never exposed";
    const auto painted = [&](bool whole) {
        orb->whole = whole;
        orb->repaint();
        QPaintDevice *device = window.backingStore()->paintDevice();
        return device && device->devType() == QInternal::Image ? static_cast<QImage *>(device)->copy() : QImage();
    };
    const QImage banded = painted(false);
    ASSERT_FALSE(banded.isNull());
    EXPECT_EQ(banded, painted(true));
    // the orb's centre, not the window's background
    const QPoint centre = QPoint(17 + 19, 9 + 19) * int(banded.devicePixelRatio());
    EXPECT_NE(banded.pixel(centre), banded.pixel(2, 2));
}
