#include "app/bevelbutton.h"

BevelButton::BevelButton(QWidget* parent) : QPushButton(parent) {}
