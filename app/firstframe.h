// For the start-up benchmark (bench/startup): "first-frame" goes to standard
// output once the watched window has been painted for the first time.
// Header-only, so that the benchmark's bare yardstick window can use the very
// same mark without linking any of the program's libraries.
#pragma once

#include <QEvent>
#include <QObject>
#include <QTimer>

#include <cstdio>

class FirstFrameMark : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !marked_) {
            marked_ = true;
            QTimer::singleShot(0, [] {
                std::fputs("first-frame\n", stdout);
                std::fflush(stdout);
            });
        }
        return false;
    }

  private:
    bool marked_ = false;
};
