#include "resources/pictures.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>

#include <array>
#include <cmath>

// Outside any namespace: the macro declares a global function.
static void initPictureResources() { Q_INIT_RESOURCE(pictures); }

namespace pictures {
namespace {

struct Entry {
    int number;
    const char* path;
    int width; // size of the canvas that shows it, in device-independent pixels
    int height;
};

constexpr std::array<Entry, 7> table{{
    {168, ":/pictures/nimbulator10.svg", 972, 20},
    {169, ":/pictures/nimbulator101.svg", 972, 72},
    {170, ":/pictures/definetarget.svg", 190, 28},
    {171, ":/pictures/sisyphus.svg", 473, 28},
    {172, ":/pictures/peekaboo.svg", 452, 28},
    {173, ":/pictures/savenstore.svg", 271, 28},
    {174, ":/pictures/about.svg", 538, 185},
}};

std::array<QPixmap, table.size()>& cache() {
    static std::array<QPixmap, table.size()> pixmaps;
    return pixmaps;
}

qreal screenRatio() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    return ratio > 0 ? ratio : 1.0;
}

// Pixmaps must not outlive the application object: the cache is emptied
// when it goes.
void releaseCache() {
    for (QPixmap& pixmap : cache())
        pixmap = QPixmap();
}

QPixmap render(const Entry& entry) {
    static const bool registered = (initPictureResources(), qAddPostRoutine(releaseCache), true);
    (void)registered;

    QSvgRenderer renderer{QString::fromLatin1(entry.path)};
    if (!renderer.isValid())
        return QPixmap();
    const qreal ratio = screenRatio();
    const QSize pixels(int(std::ceil(entry.width * ratio)), int(std::ceil(entry.height * ratio)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return QPixmap();
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

} // namespace

QPixmap byNumber(int resourceNumber) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].number != resourceNumber)
            continue;
        QPixmap& cached = cache()[i];
        if (cached.isNull())
            cached = render(table[i]); // a failed load stays null and is tried again
        return cached;
    }
    return QPixmap();
}

QPixmap nimbulator10() { return byNumber(168); }
QPixmap nimbulator101() { return byNumber(169); }
QPixmap definetarget() { return byNumber(170); }
QPixmap sisyphus() { return byNumber(171); }
QPixmap peekaboo() { return byNumber(172); }
QPixmap savenstore() { return byNumber(173); }
QPixmap about() { return byNumber(174); }

} // namespace pictures
