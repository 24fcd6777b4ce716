// The goodbye window, shown modally while the main window closes; it ends
// the application when its timer fires or when it is closed.
#pragma once

#include <QWidget>

class Canvas;
class QEventLoop;
class QLabel;
class QTimer;
class BevelButton;

class goodbyeWnd : public QWidget {
    Q_OBJECT
  public:
    goodbyeWnd();
    ~goodbyeWnd() override;

    // Shows the window application-modal and returns when it has closed
    // (or when the application has been told to end).
    void showModal();

    QLabel* StaticText1 = nullptr;       // the thanks
    Canvas* Canvas1 = nullptr;           // the logo strip; a click on it opens a maker's page
    BevelButton* BevelButton1 = nullptr; // "Donate $5"
    QLabel* StaticText3 = nullptr;       // the click hint under the strip
    QLabel* StaticText4 = nullptr;       // the version line
    QTimer* byebyeTimer = nullptr;

  public slots:
    void Open();
    void Canvas1_MouseDown(int x, int y);
    void Canvas1_MouseUp(int x, int y);
    void BevelButton1_Action();
    void byebyeTimer_Action();

  protected:
    void mousePressEvent(QMouseEvent* event) override;   // MouseDown
    void mouseReleaseEvent(QMouseEvent* event) override; // MouseUp
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    // Ends the application's event loops, once per window; does nothing
    // while the application's main loop is not running. Safe while the main
    // window waits in its close handler: the modal loop returns first, then
    // the main loop ends.
    void endApplication();

    QEventLoop* modalLoop_ = nullptr;
    bool opened_ = false;
    bool ended_ = false;
};
