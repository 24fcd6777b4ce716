#include "desktop/identity.h"

#include <QPixmap>

#include <array>

// Outside any namespace: the macro declares a global function.
static void initIconResources() {
    Q_INIT_RESOURCE(appicon);
}

namespace desktop {

QString appId() {
    return QStringLiteral(NIMB_APP_ID);
}

QIcon applicationIcon() {
    static const bool registered = (initIconResources(), true);
    (void)registered;
    QIcon icon;
    // Each size is loaded as PNG by name, which spares the icon loader's
    // look through every image-format plugin.
    for (const int size : std::array{48, 64, 128}) {
        QPixmap pixmap;
        if (pixmap.load(QStringLiteral(":/appicon/%1.png").arg(size), "PNG"))
            icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace desktop
