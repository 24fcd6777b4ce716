// The main window, offscreen, with its outputs in a temporary folder, and
// cycle files of a chosen size.
#pragma once

#include "app/startup.h"
#include "state/globals.h"
#include "ui/main/mainwnd.h"

#include <QCheckBox>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace benchwin {

// The middle of the runs' figures (of the two in the middle, their mean).
inline double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Window {
    QTemporaryDir config;
    QTemporaryDir out;
    std::shared_ptr<mainWnd> win;

    void open() {
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        win = openMainWindow();
        win->show();
        globals::rawPath = out.path().toStdString();
        globals::rwxPath = out.path().toStdString();
        // the usual switches: the station list goes to METAR.rwx, no raw copy
        for (auto [box, on] :
             {std::pair{win->cb_SaveRaw, false}, std::pair{win->cb_applyFilter, false},
              std::pair{win->cb_SaveMetar, true}, std::pair{win->cb_AutoUpdate, false}}) {
            const QSignalBlocker block(box);
            box->setChecked(on);
        }
    }
};

// Writes a cycle file of `stations` stations (date-stamp line, report line
// built from one of four `tails` in turn, padded with remarks up to
// `bytesPerStation` bytes when that is larger, empty line), in pieces;
// returns its size.
inline qint64 writeStations(const QString& path, int stations, const char* const (&tails)[4],
                            int bytesPerStation) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return -1;
    std::string chunk;
    for (int i = 0; i < stations; ++i) {
        char icao[5];
        for (int k = 3, n = i; k >= 0; --k, n /= 26)
            icao[k] = char('A' + n % 26);
        icao[4] = 0;
        char line[256];
        const int minute = (i * 7) % 60;
        const int len = std::snprintf(line, sizeof line, "2024/05/01 12:%02d\n%s 0112%02dZ %s",
                                      minute, icao, minute, tails[i % 4]);
        chunk.append(line, std::size_t(len));
        for (int pad = len + 2; pad < bytesPerStation; pad += 5)
            chunk += " RMK1"; // remarks up to the wanted length
        chunk += "\n\n";
        if (chunk.size() > (1 << 20)) {
            f.write(chunk.data(), qint64(chunk.size()));
            chunk.clear();
        }
    }
    f.write(chunk.data(), qint64(chunk.size()));
    return f.size();
}

// Writes a cycle file of `stations` reports of about `bytesPerStation` bytes
// each; returns its size.
inline qint64 writeCycleFile(const QString& path, int stations, int bytesPerStation) {
    static const char* const tails[4] = {
        "27015KT 9999 FEW030 18/09 Q1016 NOSIG",
        "VRB03KT CAVOK 22/11 Q1013",
        "31008G18KT 6000 -RA BKN012 OVC025 09/07 A2992 RMK AO2 SLP132 T00890072",
        "00000KT 0800 FG VV002 04/04 Q1021 BECMG 2000",
    };
    return writeStations(path, stations, tails, bytesPerStation);
}

// Writes a cycle file of `stations` short reports, as the busiest hours of a
// real cycle file hold them: per station a date-stamp line (17 bytes), a
// report line of 36 to 58 bytes (48 on average; four kinds in turn) and an
// empty line, 67 bytes on average. 1.5 million stations make 100.5 MB.
// Returns the file's size.
inline qint64 writeShortCycleFile(const QString& path, int stations) {
    static const char* const tails[4] = {
        "27015KT 9999 FEW030 18/09 Q1016",               // 31
        "VRB03KT CAVOK 22/11 Q1013",                     // 25
        "31008G18KT 6000 -RA BKN012 OVC025 09/07 A2992", // 45
        "00000KT 0800 FG VV002 04/04 Q1021 NOSIG",       // 39
    };
    return writeStations(path, stations, tails, 0);
}

} // namespace benchwin
