// "Load local RWX" (bt_Local): a cycle file from disk, chosen in the file
// dialog (through seams/) and read whole, then run as a download's text is
// (WindowRun, run/updaterun.h); a file that cannot be read is said, and
// nothing is processed.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QWidget;

class LoadLocal : public QObject {
    Q_OBJECT
  public:
    // dialogParent: the window of the file dialog and of a problem's message.
    explicit LoadLocal(QWidget* dialogParent, QObject* parent = nullptr);

    // Asks for the file and reads it: its text goes to `read`; why it cannot
    // be read, to a download window that shows it until it is closed and to
    // `said`. A cancelled dialog does nothing.
    void choose();

  signals:
    // The whole text of the file `name`, to be run.
    void read(const QByteArray& text, const QString& name);
    // What the line under the list is to say of a file that was not read.
    void said(const QString& text);

  private:
    QWidget* dialogParent_;
};
