// dalvex-icon: writes the application icon as hicolor PNGs, from the same painting code
// the window uses, so the icon a desktop shows is the window's own.
// Usage: dalvex-icon OUTDIR SIZE...   writes OUTDIR/<N>x<N>/apps/dalvex.png for each size.

#include "res/ResourceArt.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: dalvex-icon OUTDIR SIZE...\n");
        return 2;
    }
    // Build machines have no display; painting into a pixmap needs none.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QString root = QString::fromLocal8Bit(argv[1]);
    for (int k = 2; k < argc; ++k) {
        char* end = nullptr;
        const long size = std::strtol(argv[k], &end, 10);
        if (*end != '\0' || size < 8 || size > 1024) {
            std::fprintf(stderr, "dalvex-icon: bad size '%s'\n", argv[k]);
            return 2;
        }
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(root).arg(size);
        if (!QDir().mkpath(dir)) {
            std::fprintf(stderr, "dalvex-icon: cannot create %s\n", qPrintable(dir));
            return 1;
        }
        const QPixmap pm = ResourceArt::AppIconPixmap(static_cast<int>(size));
        const QString file = dir + QStringLiteral("/dalvex.png");
        if (pm.width() != size || !pm.save(file, "PNG")) {
            std::fprintf(stderr, "dalvex-icon: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
