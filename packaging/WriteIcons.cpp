// Writes the application icon into an icon-theme tree at build time: <out>/scalable/apps/tavlo.svg
// and <out>/<n>x<n>/apps/tavlo.png for each size. The install rules copy the tree into hicolor.
#include "Brand/AppIcon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

bool write(const QString &path, const QByteArray &bytes) {
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush() && file.commit();
}

bool writePng(const QString &path, const QImage &image) {
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.flush() && file.commit();
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QString failed;
    const QString svgPath = out + u"/scalable/apps/tavlo.svg"_s;
    if (!write(svgPath, AppIcon::svg()))
        failed = svgPath;
    for (const int size : AppIcon::pngSizes) {
        const QString path = out + u"/%1x%1/apps/tavlo.png"_s.arg(size);
        if (failed.isEmpty() && !writePng(path, AppIcon::image(size)))
            failed = path;
    }
    if (!failed.isEmpty()) {
        std::fprintf(stderr, "tavlo-icons: could not write %s\n", qPrintable(failed));
        return 1;
    }
    return 0;
}
