// The yardstick of the start-up benchmark: a bare Qt window of the main
// window's content size, marked at its first paint like the program. With
// --text it shows one line of text as well, so that the font machinery is
// part of its start-up too.
#include "app/firstframe.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.setFixedSize(971, 532);
    if (app.arguments().contains(QStringLiteral("--text"))) {
        auto* label = new QLabel(QStringLiteral("Nimbulator 1.0"), &window);
        label->setGeometry(20, 20, 300, 20);
    }
    window.installEventFilter(new FirstFrameMark(&window));
    window.show();
    return app.exec();
}
