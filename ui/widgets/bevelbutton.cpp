#include "ui/widgets/bevelbutton.h"

#include <QGuiApplication>

// "System" stands for the application's default family; sizes are pixels.
BevelButton::BevelButton(QWidget* parent) : QPushButton(parent) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(12);
    setFont(font);
    setAutoDefault(false);
    setDefault(false);
}
