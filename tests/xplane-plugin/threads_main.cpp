// The plugin's three threads under ThreadSanitizer: X-Plane's main thread
// (the fake X-Plane's frames, the reload command, Enable, Disable, Stop), the
// plugin's reading thread and the thread that writes its status, crossing
// each other in every way they can: a file changed while it is read, a
// reload while a file is read or applied, Disable while a file is read, the
// status written while the next file is read and applied and while X-Plane's
// weather is read back near the aircraft, Stop while a file is read. Built
// and run with -fsanitize=thread; without Qt, whose library is not
// instrumented. Exits 1 when the fake X-Plane saw a breach of its rules (an
// XPLM call from another thread among them), the last file did not arrive or
// the status does not describe it with what X-Plane showed; a data race ends
// it through ThreadSanitizer.
#include "host.h"
#include "xplane/pluginstatus.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef NIMB_TEST_PLUGIN
#error "NIMB_TEST_PLUGIN names the plugin under test"
#endif

namespace {

constexpr int kStations = 2000;

// kStations reports of ten minutes ago (the weather of now) with the QNH qnh.
std::string cycle(int qnh) {
    std::string text;
    const std::string made = fakexp::stamp(10);
    for (int i = 0; i < kStations; ++i) {
        text += fakexp::airportId(i) + " " + made + " 24012KT 9999 FEW030 SCT050CB 05/01 Q" +
                std::to_string(qnh) + " NOSIG\n";
    }
    return text;
}

void write(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".new";
    std::ofstream(temporary, std::ios::binary | std::ios::trunc) << text;
    std::rename(temporary.c_str(), path.c_str());
}

int failures = 0;

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

} // namespace

int main() {
    char folder[] = "/tmp/nimb-xpplugin-threads-XXXXXX";
    if (!::mkdtemp(folder)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string root = std::string(folder) + "/";
    const std::string metar = root + "METAR.rwx";

    fakexp::Host& host = fakexp::Host::instance();
    host.reset();
    host.setSystemPath(root);
    std::vector<std::pair<std::string, float>> airports;
    for (int i = 0; i < kStations; ++i) {
        airports.emplace_back(fakexp::airportId(i), 100);
    }
    host.setAirports(airports);
    host.setAircraft(-60, -170); // among the first airports of the list (host.h)
    host.setFrameWallTime(std::chrono::microseconds(200));
    std::string error;
    if (!host.load(NIMB_TEST_PLUGIN, &error)) {
        std::fprintf(stderr, "cannot load %s: %s\n", NIMB_TEST_PLUGIN, error.c_str());
        return 1;
    }
    host.start();
    host.enable();

    int qnh = 1000;
    for (int round = 0; round < 24; ++round) {
        write(metar, cycle(++qnh));
        host.runFor(5.0 + 0.1 * round); // the change is seen, and the file read
        switch (round % 4) {
        case 1: // a reload while the file is read or applied
            host.runFrame();
            host.runCommand("nimbulator/reload_weather");
            break;
        case 2: // the file changed again while it is read
            write(metar, cycle(++qnh));
            break;
        case 3: // Disable while a file may be read, then Enable
            write(metar, cycle(++qnh));
            host.runFrame();
            host.disable();
            host.runFrame();
            host.enable();
            break;
        default:
            break;
        }
        host.runFor(2);
    }

    // The last file arrives whole.
    const std::string wanted = "Nimbulator: " + std::to_string(kStations) + " airports set from ";
    const auto applied = [&] {
        int n = 0;
        for (const std::string& line : host.logLines()) {
            n += line.rfind(wanted, 0) == 0 ? 1 : 0;
        }
        return n;
    };
    const int before = applied();
    write(metar, cycle(++qnh));
    check(host.runUntil([&] { return applied() > before; }, 30), "the last file was not applied");
    check(host.records().size() == static_cast<std::size_t>(kStations),
          "not every station's record is there");

    // X-Plane's weather read back once it has taken the records in, and the
    // status rewritten with it meanwhile.
    host.runFor(170, 0.1);
    check(!host.weatherReads().empty(), "X-Plane's weather was not read back");
    const std::string statusPath = nimb::xplane::pluginStatusPath(root);
    const auto described = [&] {
        const std::optional<nimb::xplane::PluginStatus> status =
            nimb::xplane::readStatusFile(statusPath).status;
        if (!status || status->outcome != "applied" ||
            status->stations.size() != static_cast<std::size_t>(kStations)) {
            return false;
        }
        for (const nimb::xplane::StationStatus& s : status->stations) {
            if (s.xplane) {
                return true;
            }
        }
        return false;
    };
    check(host.runUntil(described, 30), "the status does not say what X-Plane showed");

    // Stop while the file is read: the reading thread is joined.
    write(metar, cycle(++qnh));
    host.runFor(6);
    host.disable();
    host.stop();
    host.unload();

    for (const std::string& v : host.violations()) {
        std::fprintf(stderr, "X-Plane's rules broken: %s\n", v.c_str());
        ++failures;
    }
    check(host.callsFromOtherThreads() == 0, "XPLM called from another thread");
    std::remove(metar.c_str());
    std::remove(statusPath.c_str());
    ::rmdir((root + "Output").c_str());
    ::rmdir(folder);
    std::printf("%s: %d files applied, %d failures\n", failures ? "FAIL" : "PASS", applied(),
                failures);
    return failures ? 1 : 0;
}
