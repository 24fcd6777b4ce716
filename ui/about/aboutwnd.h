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

    QLabel* StaticText1 = nullptr;
    Canvas* Canvas1 = nullptr;
    BevelButton* BevelButton1 = nullptr;
    QLabel* StaticText2 = nullptr;
    QLabel* StaticText3 = nullptr;
    QLabel* StaticText4 = nullptr;

  public slots:
    void Canvas1_MouseDown(int x, int y);
    void Canvas1_MouseUp(int x, int y);
    void BevelButton1_Action();

  protected:
    void mousePressEvent(QMouseEvent* event) override;   // MouseDown
    void mouseReleaseEvent(QMouseEvent* event) override; // MouseUp
};
