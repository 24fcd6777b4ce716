// What the desktop knows the program by: the application id, which names the
// desktop entry, the icon and the AppStream component, and the icon itself.
#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

#include <vector>

namespace desktop {

// "org.example.nimbulator": the desktop entry is <id>.desktop.
QString appId();

// The application's window icon at 48, 64 and 128 pixels, compiled in; the
// same pictures as the installed icon of those sizes. Needs the application
// object.
QIcon applicationIcon();

// The same in two steps, so that the decoding can run on another thread
// while the window is made: the pictures decoded (any thread, once the
// application object exists), then the icon of them (the GUI thread).
std::vector<QImage> applicationIconImages();
QIcon applicationIcon(std::vector<QImage> images);

} // namespace desktop
