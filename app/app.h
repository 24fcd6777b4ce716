// The application object.
#pragma once

#include <QApplication>

class App : public QApplication {
    Q_OBJECT
public:
    App(int& argc, char** argv);
};

// The quit command of the Quit button and the File menu: closes the main
// window, whose goodbye window then ends the application; with no main
// window open it ends the application at once.
void quitApplication();
