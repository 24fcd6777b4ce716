#include "resources/pictures.h"

#include <QGuiApplication>
#include <QScreen>

#include <array>

// Outside any namespace: the macro declares a global function.
static void initPictureResources() {
    Q_INIT_RESOURCE(pictures);
}

namespace pictures {
namespace {

// Each picture is compiled in twice, rendered from its SVG source at build
// time (resources/CMakeLists.txt): NAME.png at the size of the canvas that
// shows it, NAME@2x.png at twice that size for high-density screens.
struct Entry {
    int number;
    const char* name;
};

constexpr std::array<Entry, 7> table{{
    {168, "nimbulator10"},
    {169, "nimbulator101"},
    {170, "definetarget"},
    {171, "sisyphus"},
    {172, "peekaboo"},
    {173, "savenstore"},
    {174, "about"},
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

QPixmap load(const Entry& entry) {
    static const bool registered = (initPictureResources(), qAddPostRoutine(releaseCache), true);
    (void)registered;

    // Any density above one takes the sharper picture; Qt scales it down to
    // the screen's own ratio when it draws.
    const bool dense = screenRatio() > 1.0;
    const QString path =
        QStringLiteral(":/pictures/%1%2.png")
            .arg(QLatin1String(entry.name), dense ? QStringLiteral("@2x") : QString());
    QPixmap pixmap;
    if (!pixmap.load(path, "PNG"))
        return QPixmap();
    pixmap.setDevicePixelRatio(dense ? 2.0 : 1.0);
    return pixmap;
}

} // namespace

QPixmap byNumber(int resourceNumber) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].number != resourceNumber)
            continue;
        QPixmap& cached = cache()[i];
        if (cached.isNull())
            cached = load(table[i]); // a failed load stays null and is tried again
        return cached;
    }
    return QPixmap();
}

QPixmap nimbulator10() {
    return byNumber(168);
}
QPixmap nimbulator101() {
    return byNumber(169);
}
QPixmap definetarget() {
    return byNumber(170);
}
QPixmap sisyphus() {
    return byNumber(171);
}
QPixmap peekaboo() {
    return byNumber(172);
}
QPixmap savenstore() {
    return byNumber(173);
}
QPixmap about() {
    return byNumber(174);
}

} // namespace pictures
