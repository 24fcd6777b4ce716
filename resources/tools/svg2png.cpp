// Build-time renderer of the pictures: draws an SVG source at its own size
// (the width and height of its root element) times a scale and writes the
// result as PNG, so that the program itself parses no SVG at run time.
//
// usage: svg2png SOURCE.svg OUTPUT.png SCALE [OUTPUT.png SCALE ...]
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 4 || argc % 2 != 0) {
        std::fprintf(stderr, "usage: svg2png SOURCE.svg OUTPUT.png SCALE [OUTPUT.png SCALE ...]\n");
        return 2;
    }
    // Text in the pictures needs fonts, and fonts need a GUI application;
    // no window is ever shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int appArgc = 1;
    QGuiApplication app(appArgc, argv);

    const QString source = QString::fromLocal8Bit(argv[1]);
    QSvgRenderer renderer(source);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "svg2png: %s is no valid SVG\n", argv[1]);
        return 1;
    }
    const QSize size = renderer.defaultSize();
    if (size.isEmpty()) {
        std::fprintf(stderr, "svg2png: %s has no size\n", argv[1]);
        return 1;
    }
    for (int i = 2; i + 1 < argc; i += 2) {
        bool ok = false;
        const double scale = QString::fromLatin1(argv[i + 1]).toDouble(&ok);
        if (!ok || scale <= 0) {
            std::fprintf(stderr, "svg2png: bad scale %s\n", argv[i + 1]);
            return 2;
        }
        const QSize pixels(int(std::ceil(size.width() * scale)),
                           int(std::ceil(size.height() * scale)));
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::TextAntialiasing);
            renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
        }
        if (!image.save(QString::fromLocal8Bit(argv[i]), "PNG")) {
            std::fprintf(stderr, "svg2png: cannot write %s\n", argv[i]);
            return 1;
        }
    }
    return 0;
}
