// Which reports METAR.rwx gets: "Keep every report line", or one newest
// report per station no older than "Max. report age" hours before the
// newest of the file. Both are stored in nimbulator.conf
// (reports/everyLine, reports/maxAgeHours).
#pragma once

#include <QObject>

class QCheckBox;
class QSpinBox;

class ReportSettings : public QObject {
    Q_OBJECT
  public:
    struct Controls {
        QCheckBox* everyLine = nullptr;
        QSpinBox* maxAge = nullptr; // hours
    };
    explicit ReportSettings(const Controls& controls, QObject* parent = nullptr);

    // The stored values into the controls; nothing is stored meanwhile.
    void restore();
    bool everyLine() const;
    int maxAgeHours() const;
    // A control changed: its value is stored.
    void everyLineToggled();
    void maxAgeChanged();

  private:
    Controls c_;
    bool restoring_ = false;
};
