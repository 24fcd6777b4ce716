#include "resources/pictures.h"

namespace pictures {
QPixmap byNumber(int) { return QPixmap(); }
QPixmap nimbulator10() { return byNumber(168); }
QPixmap nimbulator101() { return byNumber(169); }
QPixmap definetarget() { return byNumber(170); }
QPixmap sisyphus() { return byNumber(171); }
QPixmap peekaboo() { return byNumber(172); }
QPixmap savenstore() { return byNumber(173); }
QPixmap about() { return byNumber(174); }
} // namespace pictures
