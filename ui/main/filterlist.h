// The ICAO filter list of the main window: "Apply ICAO Filter", the rows of
// LB_ICAOFilter with "+" and "-", and their storage in nimbulator.conf.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace nimb {
class cPrefs;
}

class QCheckBox;
class QListWidget;
class QPushButton;

class FilterList : public QObject {
    Q_OBJECT
  public:
    struct Controls {
        QCheckBox* apply = nullptr;    // "Apply ICAO Filter"
        QListWidget* list = nullptr;   // the codes, one a row, editable
        QPushButton* add = nullptr;    // "+"
        QPushButton* remove = nullptr; // "-"
    };
    // prefs: the preferences that store "Apply ICAO Filter" (none while
    // there are none).
    FilterList(const Controls& controls, const std::shared_ptr<nimb::cPrefs>& prefs,
               QObject* parent = nullptr);

    // The rows as stored, or the rows the list was made with when none are
    // stored; from then on every change of the rows (a code typed or edited,
    // "+" and "-") is stored at once. Returns what is to be said about a
    // list that was read only in part, else nothing.
    QString restore();
    // The codes of the rows, in their order.
    QStringList codes() const;
    // Whether the runs filter on them ("Apply ICAO Filter").
    bool applies() const;

    // Filtering on or off, as the switch says. The rows stay as they are
    // either way; while filtering is off they stay visible but cannot be
    // used. Switching on leaves "-" to its selection rule, so it stays
    // disabled until a row is selected.
    void applyToggled();
    // "+": a new empty row at the end, opened at once for typing the code.
    void addRow();
    // "-": the selected row goes; the others keep their order, and no row
    // is selected afterwards.
    void removeSelected();

  signals:
    // "Apply ICAO Filter" changed in the preferences.
    void settingChanged();
    // The rows could not be stored in `file`.
    void notSaved(const QString& file, const QString& reason);

  private:
    void store();
    Controls c_;
    const std::shared_ptr<nimb::cPrefs>& prefs_;
};
