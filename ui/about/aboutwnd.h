// The about window: logo strip, blurb, notice, version line, "Donate $5".
#pragma once

#include <QWidget>

class Canvas;
class QLabel;
class BevelButton;

class aboutWnd : public QWidget {
    Q_OBJECT
  public:
    aboutWnd();
    ~aboutWnd() override;

    QLabel* StaticText1 = nullptr;       // the blurb
    Canvas* Canvas1 = nullptr;           // the logo strip; a click on it opens a maker's page
    BevelButton* BevelButton1 = nullptr; // "Donate $5"
    QLabel* StaticText2 = nullptr;       // the notice
    QLabel* StaticText3 = nullptr;       // the click hint under the strip
    QLabel* StaticText4 = nullptr;       // the version line

  public slots:
    void Canvas1_MouseDown(int x, int y);
    void Canvas1_MouseUp(int x, int y);
    void BevelButton1_Action();

  protected:
    void mousePressEvent(QMouseEvent* event) override;   // MouseDown
    void mouseReleaseEvent(QMouseEvent* event) override; // MouseUp
};
