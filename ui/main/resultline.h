// The line under the station list (tx_lastResult): what the last run, the
// station "-" or a setting did, in plain words, until the next text. Every
// sentence comes from resultwords.h; those of a run are put together by
// WindowRun (windowrun.h), those of the station "-" by StationRemoval
// (stationremoval.h). Any text but the lines of a run or of the "-" that
// began a watch of X-Plane 12's Log.txt ends the watch under way: what it
// would add belongs to the text it was begun on.
#pragma once

#include <QObject>
#include <QString>

class QLabel;
class XPlaneLink;

class ResultLine : public QObject {
    Q_OBJECT
  public:
    // label: tx_lastResult; link: whose watch of Log.txt a new text ends.
    ResultLine(QLabel* label, XPlaneLink* link, QObject* parent = nullptr);

    // A text that ends the watch of X-Plane 12 under way.
    void say(const QString& text);
    // The lines of a run or of the station "-": the watch under way, if
    // any, is their own.
    void report(const QString& text);
    // What the watch saw, added to the first line (after the words of what
    // was written, before the notes under them); then `appliedShown`.
    void addApplied(const QString& said);
    // A setting that could not be saved in `file`: it lasts until the next
    // run's result, as a file of the run that could not be written does.
    void notSaved(const QString& file, const QString& reason);
    // Its words, which the terminal that started the program hears too.
    static QString notSavedLine(const QString& file, const QString& reason);

  signals:
    // The line says how a watch of Log.txt ended.
    void appliedShown();

  private:
    // The label's text, and its tool tip when it does not fit.
    void setText(const QString& text);

    QLabel* label_;
    XPlaneLink* link_;
};
