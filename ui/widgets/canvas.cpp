#include "ui/widgets/canvas.h"

#include <QMouseEvent>
#include <QPainter>

Canvas::Canvas(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Canvas::setBackdrop(const QPixmap& picture) {
    backdrop_ = picture;
    update();
}

void Canvas::setHandlesMouse(bool on) {
    handlesMouse_ = on;
    setAttribute(Qt::WA_TransparentForMouseEvents, !on);
}

void Canvas::paintEvent(QPaintEvent*) {
    if (backdrop_.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The pixmap carries the screen's pixel ratio, so it draws at its
    // device-independent size.
    p.drawPixmap(0, 0, backdrop_);
}

// Positions are whole pixels from the area's top-left corner; a release
// after the pointer left the area reports a position outside it.
void Canvas::mousePressEvent(QMouseEvent* event) {
    if (!handlesMouse_) {
        event->ignore();
        return;
    }
    event->accept();
    const QPoint at = event->position().toPoint();
    emit MouseDown(at.x(), at.y());
}

void Canvas::mouseReleaseEvent(QMouseEvent* event) {
    if (!handlesMouse_) {
        event->ignore();
        return;
    }
    event->accept();
    const QPoint at = event->position().toPoint();
    emit MouseUp(at.x(), at.y());
}
