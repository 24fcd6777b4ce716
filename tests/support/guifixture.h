// The main window with its outputs in a temporary folder, for the tests of the
// download window, the update cycle and "Load local RWX".
#pragma once

#include "app/startup.h"
#include "prefs/cprefs.h"
#include "state/clock.h"
#include "state/globals.h"
#include "ui/download/dlwnd.h"
#include "ui/main/mainwnd.h"
#include "ui/main/stationlistmodel.h"
#include "ui/main/updatecycle.h"

#include "tests/support/testservers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace gui {

class Fixture {
  public:
    // Call from initTestCase: before the main window opens.
    void start() {
        qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
        // the copies of the cycle files
        qputenv("XDG_DATA_HOME", data_.path().toLocal8Bit());
        qputenv("NIMBULATOR_STALL_SECONDS", "0.5");
        dlWnd::setCloseDelayMs(100);
        win = openMainWindow();
        win->show();
        reset();
    }

    // Call from init: every test starts idle, with empty outputs.
    void reset() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<dlWnd*>(w))
                d->close();
        globals::dlWin.reset();
        globals::rawPath = out_.path().toStdString();
        globals::rwxPath = out_.path().toStdString();
        globals::updateFrequency = 60000;
        nimbclock::setSource({});
        win->cycle()->end();
        win->timer_updateCycle->setInterval(2000);
        win->tx_NextUpdate->setText(QStringLiteral("Next update: 00:00:00"));
        win->tx_lastResult->clear();
        win->tx_finalRWXcount->setText(QStringLiteral("..."));
        win->stationModel->clear();
        win->stationModel->complete();
        win->LB_ICAOFilter->clear();
        setSwitches(false, false, false, false);
        win->cb_everyReport->setChecked(false);
        QFile::remove(rawFile());
        QFile::remove(metarFile());
    }

    void setSwitches(bool saveRaw, bool applyFilter, bool saveMetar, bool autoUpdate) {
        const QList<QPair<QCheckBox*, bool>> boxes = {{win->cb_SaveRaw, saveRaw},
                                                      {win->cb_applyFilter, applyFilter},
                                                      {win->cb_SaveMetar, saveMetar},
                                                      {win->cb_AutoUpdate, autoUpdate}};
        for (const auto& b : boxes) {
            const QSignalBlocker block(b.first);
            b.first->setChecked(b.second);
        }
    }

    // Outputs as a previous run left them.
    void fillOutputs() {
        QVERIFY(testsrv::writeFile(rawFile(), "previous raw text\n"));
        QVERIFY(testsrv::writeFile(metarFile(), "EDDF 011200Z previous\n"));
        win->stationModel->clear();
        win->stationModel->append("EDDF 011200Z previous");
        win->stationModel->complete();
        win->tx_finalRWXcount->setText(QStringLiteral("1 station out of 1 listed"));
    }
    // The outputs are still those of fillOutputs.
    bool outputsUnchanged() const {
        return testsrv::readFile(rawFile()) == "previous raw text\n" &&
               testsrv::readFile(metarFile()) == "EDDF 011200Z previous\n" &&
               win->stationModel->count() == 1 &&
               win->stationModel->row(0) == "EDDF 011200Z previous" &&
               win->tx_finalRWXcount->text() == QStringLiteral("1 station out of 1 listed");
    }

    QStringList stationRows() const {
        QStringList rows;
        for (std::size_t i = 0; i < win->stationModel->count(); ++i)
            rows << QString::fromStdString(std::string(win->stationModel->row(i)));
        return rows;
    }

    QString outFolder() const { return out_.path(); }
    // The folder of the copies of the cycle files.
    QString cacheFolder() const { return data_.filePath(QStringLiteral("nimbulator/cycles")); }
    QString rawFile() const { return out_.filePath(QStringLiteral("raw_METAR.rwx")); }
    QString metarFile() const { return out_.filePath(QStringLiteral("METAR.rwx")); }

    // The download windows that are open.
    static QList<dlWnd*> openWindows() {
        QList<dlWnd*> list;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<dlWnd*>(w); d && d->isVisible())
                list << d;
        return list;
    }

    // Nothing can start a download any more, now or later: the posted events
    // are handled, the update timer is off, and no download window has a
    // transfer under way or its closing timer running. Instead of waiting
    // to see that nothing happens.
    bool quiet() const {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (win->timer_updateCycle->isActive() || dlWnd::downloading())
            return false;
        for (dlWnd* d : openWindows())
            if (d->Timer1->isActive())
                return false;
        return true;
    }

    std::shared_ptr<mainWnd> win;

  private:
    QTemporaryDir config_;
    QTemporaryDir data_;
    QTemporaryDir out_;
};

// The line under the list without what its last lines say of METAR.rwx in
// the METAR folder (XPlaneLink::metarState: "METAR.rwx in ...: ..." or
// "There is no METAR.rwx in ...", and the warning about a plugin installed
// elsewhere), which tests of their own look at; a text without them is
// returned marked, so that it matches nothing a test expects.
inline QString withoutMetarState(const QString& text) {
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() > 1 && lines.last().startsWith(QLatin1String("The plugin is installed in ")))
        lines.removeLast();
    if (lines.isEmpty() || !(lines.last().startsWith(QLatin1String("METAR.rwx in ")) ||
                             lines.last().startsWith(QLatin1String("There is no METAR.rwx in "))))
        return QStringLiteral("(no line about METAR.rwx) ") + text;
    lines.removeLast();
    return lines.join(QLatin1Char('\n'));
}

// The lines of a cycle text that become station rows with the filter off:
// the report lines, without the date-stamp lines ("2024/05/01 12:00").
inline QStringList expectedRows(const QByteArray& text) {
    QStringList rows;
    const QList<QByteArray> pieces = text.split('\n');
    for (int i = 0; i + 1 < pieces.size(); ++i) {
        const QByteArray& p = pieces[i];
        const bool dateStamp =
            p.size() >= 5 && p[4] == '/' &&
            std::all_of(p.begin(), p.begin() + 4, [](char c) { return c >= '0' && c <= '9'; });
        if (p.size() >= 10 && !dateStamp)
            rows << QString::fromLatin1(p);
    }
    return rows;
}

} // namespace gui
