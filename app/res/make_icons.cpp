// Writes the Dravik icon PNGs (dravik-16.png ... dravik-256.png) into the folder given
// as the first argument. To regenerate app/res/icons from a configured build folder:
//
//   cmake --build build --target dravik_icons
//
// (that builds this program and runs it as `make_icons <source>/app/res/icons`).

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <cstdio>

#include "IconPainter.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);

    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icons <output-folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "make_icons: cannot create folder %s\n", argv[1]);
        return 1;
    }

    for (const int size : {16, 24, 32, 48, 128, 256}) {
        const QImage image = PaintDravikIcon(size).convertToFormat(QImage::Format_ARGB32);
        const QString path = QDir(folder).filePath(QStringLiteral("dravik-%1.png").arg(size));
        if (image.isNull() || !image.save(path, "PNG")) {
            std::fprintf(stderr, "make_icons: cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("%s\n", qPrintable(QDir::toNativeSeparators(path)));
    }
    return 0;
}
