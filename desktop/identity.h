// What the desktop knows the program by: the application id, which names the
// desktop entry, the icon and the AppStream component, and the icon itself.
#pragma once

#include <QIcon>
#include <QString>

namespace desktop {

// "org.example.nimbulator": the desktop entry is <id>.desktop.
QString appId();

// The application's window icon at 48, 64 and 128 pixels, compiled in; the
// same pictures as the installed icon of those sizes. Needs the application
// object.
QIcon applicationIcon();

} // namespace desktop
