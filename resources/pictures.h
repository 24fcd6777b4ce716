// The application's pictures, compiled in as Qt resources. Each accessor
// loads its picture on first use and keeps it for the run; a picture that
// cannot be loaded gives a null pixmap and is tried again next time.
#pragma once

#include <QPixmap>

namespace pictures {

QPixmap nimbulator10();  // 168, bottom strip
QPixmap nimbulator101(); // 169, top banner
QPixmap definetarget();  // 170, ICAO filter heading
QPixmap sisyphus();      // 171, automatic update heading
QPixmap peekaboo();      // 172, result heading
QPixmap savenstore();    // 173, output files heading
QPixmap about();         // 174, logo strip of the about and goodbye windows

// The picture resource with the given number (168 to 174).
QPixmap byNumber(int resourceNumber);

} // namespace pictures
