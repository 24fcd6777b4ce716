#include "desktop/identity.h"

#include <QPixmap>

#include <array>

// Outside any namespace: the macro declares a global function.
static void initIconResources() { Q_INIT_RESOURCE(appicon); }

namespace desktop {

QString appId() { return QStringLiteral(NIMB_APP_ID); }

std::vector<QImage> applicationIconImages() {
    static const bool registered = (initIconResources(), true);
    (void)registered;
    std::vector<QImage> images;
    // Each size is loaded as PNG by name, which spares the icon loader's
    // look through every image-format plugin.
    for (const int size : std::array{48, 64, 128}) {
        QImage image;
        if (image.load(QStringLiteral(":/appicon/%1.png").arg(size), "PNG"))
            images.push_back(std::move(image));
    }
    return images;
}

QIcon applicationIcon(std::vector<QImage> images) {
    QIcon icon;
    for (QImage& image : images)
        icon.addPixmap(QPixmap::fromImage(std::move(image)));
    return icon;
}

QIcon applicationIcon() { return applicationIcon(applicationIconImages()); }

} // namespace desktop
