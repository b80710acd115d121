#include "Testing/Images/ImageCompare.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <cstdlib>

namespace {

bool updating() { return qgetenv("TAVLO_UPDATE_GOLDENS") == "1"; }

QImage normalised(const QImage &image) {
    // premultiplied, so pixels that are fully transparent compare equal whatever their colour
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(1);
    return out;
}

int channelDifference(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                     std::abs(qAlpha(a) - qAlpha(b))});
}

QString writeFailure(const QString &goldenPath, const QString &suffix, const QImage &image) {
    QDir dir(ImageCompare::failureFolder());
    dir.mkpath(QStringLiteral("."));
    const QString path = dir.filePath(QFileInfo(goldenPath).completeBaseName() + suffix);
    if (!image.save(path, "PNG"))
        return QStringLiteral("(could not write %1)").arg(path);
    return path;
}

} // namespace

QString ImageCompare::failureFolder() {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString test =
        info ? QStringLiteral("%1.%2").arg(QLatin1String(info->test_suite_name()), QLatin1String(info->name()))
             : QStringLiteral("no-test");
    QString name = test;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QDir(QString::fromStdString(::testing::TempDir())).filePath(QStringLiteral("tavlo-goldens/") + name);
}

::testing::AssertionResult ImageCompare::matchesGolden(const QImage &actualImage, const QString &goldenPath,
                                                       Tolerance tolerance) {
    if (actualImage.isNull())
        return ::testing::AssertionFailure() << "the rendered image is empty";
    const QImage actual = normalised(actualImage);

    if (updating()) {
        QFileInfo(goldenPath).dir().mkpath(QStringLiteral("."));
        if (!actual.save(goldenPath, "PNG"))
            return ::testing::AssertionFailure() << "could not write the golden " << goldenPath.toStdString();
        std::fprintf(stderr, "wrote golden %s: look at it before committing\n", qPrintable(goldenPath));
        return ::testing::AssertionSuccess();
    }

    QImage golden;
    if (!golden.load(goldenPath, "PNG")) {
        const QString written = writeFailure(goldenPath, QStringLiteral(".actual.png"), actual);
        return ::testing::AssertionFailure()
               << "no golden at " << goldenPath.toStdString() << " (actual image: " << written.toStdString()
               << "; run with TAVLO_UPDATE_GOLDENS=1 to write it)";
    }
    golden = normalised(golden);

    if (golden.size() != actual.size()) {
        const QString written = writeFailure(goldenPath, QStringLiteral(".actual.png"), actual);
        return ::testing::AssertionFailure()
               << "size " << actual.width() << "x" << actual.height() << " differs from the golden's " << golden.width()
               << "x" << golden.height() << " (actual image: " << written.toStdString() << ")";
    }

    QImage diff(actual.size(), QImage::Format_ARGB32);
    qsizetype beyond = 0;
    int worst = 0;
    for (int y = 0; y < actual.height(); ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(actual.constScanLine(y));
        const auto *g = reinterpret_cast<const QRgb *>(golden.constScanLine(y));
        auto *d = reinterpret_cast<QRgb *>(diff.scanLine(y));
        for (int x = 0; x < actual.width(); ++x) {
            const int delta = channelDifference(a[x], g[x]);
            worst = std::max(worst, delta);
            if (delta > tolerance.perChannel) {
                ++beyond;
                d[x] = qRgb(255, 0, 0);
            } else {
                // the matching picture, faded, so the red spots can be placed
                const int grey = 255 - qGray(qUnpremultiply(a[x])) * qAlpha(a[x]) / 255 / 4;
                d[x] = qRgb(grey, grey, grey);
            }
        }
    }
    const qsizetype total = qsizetype(actual.width()) * actual.height();
    if (double(beyond) <= tolerance.fraction * double(total))
        return ::testing::AssertionSuccess();

    const QString actualPath = writeFailure(goldenPath, QStringLiteral(".actual.png"), actual);
    const QString diffPath = writeFailure(goldenPath, QStringLiteral(".diff.png"), diff);
    return ::testing::AssertionFailure() << beyond << " of " << total << " pixels differ from "
                                         << goldenPath.toStdString() << " by more than " << tolerance.perChannel
                                         << " (largest difference " << worst
                                         << "); actual: " << actualPath.toStdString()
                                         << ", difference: " << diffPath.toStdString();
}

::testing::AssertionResult ImageCompare::pinTestFont() {
    if (!qGuiApp)
        return ::testing::AssertionFailure() << "no GUI application";
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    font.setStyleHint(QFont::SansSerif);
    font.setHintingPreference(QFont::PreferNoHinting);
    QGuiApplication::setFont(font);

    // A light palette from fixed colours, not the theme's.
    QPalette palette(QColor(0xEF, 0xEF, 0xEF), QColor(0xEF, 0xEF, 0xEF));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, QColor(0xF7, 0xF7, 0xF7));
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::ButtonText, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(0x30, 0x8C, 0xC6));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xDC));
    palette.setColor(QPalette::ToolTipText, Qt::black);
    palette.setColor(QPalette::PlaceholderText, QColor(0x80, 0x80, 0x80));
    palette.setColor(QPalette::Link, QColor(0x00, 0x00, 0xFF));
    QGuiApplication::setPalette(palette);

    const QString family = QFontInfo(QGuiApplication::font()).family();
    if (family != QLatin1String("DejaVu Sans"))
        return ::testing::AssertionFailure()
               << "DejaVu Sans is not installed (fonts-dejavu-core); got " << family.toStdString();
    return ::testing::AssertionSuccess();
}
