// A picture area: shows its picture as a backdrop at its top-left corner and
// reports mouse presses and releases with the position relative to itself.
#pragma once

#include <QPixmap>
#include <QWidget>

class Canvas : public QWidget {
    Q_OBJECT
  public:
    explicit Canvas(QWidget* parent = nullptr);
    // A null picture leaves the area empty.
    void setBackdrop(const QPixmap& picture);
    QPixmap backdrop() const { return backdrop_; }
    // When false (the default) mouse events pass to the window below.
    void setHandlesMouse(bool on);
    bool handlesMouse() const { return handlesMouse_; }

  signals:
    void MouseDown(int x, int y);
    void MouseUp(int x, int y);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QPixmap backdrop_;
    bool handlesMouse_ = false;
};
