#include "app/canvas.h"

#include <QMouseEvent>
#include <QPainter>

Canvas::Canvas(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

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
    p.drawPixmap(0, 0, backdrop_);
}

void Canvas::mousePressEvent(QMouseEvent* event) {
    event->accept();
    emit MouseDown(event->position().toPoint().x(), event->position().toPoint().y());
}

void Canvas::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    emit MouseUp(event->position().toPoint().x(), event->position().toPoint().y());
}
