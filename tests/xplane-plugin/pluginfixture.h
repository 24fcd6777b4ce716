// The built plugin (NIMB_TEST_PLUGIN) in the fake X-Plane of host.h, for the
// tests that drive it: an X-Plane folder of its own with five airports,
// METAR.rwx written as the program writes it, the plugin started, enabled
// and disabled, frames until it applied a file, and after each test the
// host's rule checks, which must have found nothing.
#pragma once

#include "host.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#ifndef NIMB_TEST_PLUGIN
#error "NIMB_TEST_PLUGIN names the plugin under test"
#endif

namespace fakexp {

class PluginFixture : public QObject {
  protected:
    static constexpr double kWithin = 10.0; // simulated seconds in which a changed file is applied

    Host& host_ = Host::instance();
    std::unique_ptr<QTemporaryDir> root_;
    bool started_ = false;
    bool enabled_ = false;
    double appliedAt_ = 0; // simulated time of the last applied file's line in Log.txt

    static QString joined(const std::vector<std::string>& lines) {
        QString text;
        for (const std::string& l : lines) {
            text += "\n  " + QString::fromStdString(l);
        }
        return text;
    }

    // For init(): the host as new, the X-Plane folder and its airports, the
    // plugin loaded but not started.
    void loadPlugin() {
        host_.reset();
        root_ = std::make_unique<QTemporaryDir>();
        QVERIFY(root_->isValid());
        host_.setSystemPath(root_->path().toStdString() + "/");
        host_.setAirports({{"EDDF", 111}, {"EDDM", 453}, {"EGLL", 25}, {"KJFK", 4}, {"LOWW", 183}});
        std::string error;
        QVERIFY2(host_.load(NIMB_TEST_PLUGIN, &error), error.c_str());
        started_ = false;
        enabled_ = false;
    }

    // For cleanup(): the plugin disabled and stopped where it still runs,
    // unloaded, and nothing against X-Plane's rules on the way.
    void unloadPlugin() {
        if (enabled_) {
            disablePlugin();
        }
        if (started_) {
            host_.stop();
            started_ = false;
        }
        host_.unload();
        const std::vector<std::string> violations = host_.violations();
        QVERIFY2(violations.empty(), qPrintable("X-Plane's rules broken:" + joined(violations)));
    }

    void startPlugin() {
        QCOMPARE(host_.start(), 1);
        started_ = true;
        QCOMPARE(host_.enable(), 1);
        enabled_ = true;
    }

    void disablePlugin() {
        host_.disable();
        enabled_ = false;
    }

    std::string metarPath() const { return root_->filePath("METAR.rwx").toStdString(); }

    // METAR.rwx (or the file at path) written anew and renamed over the old
    // one, as Nimbulator writes it.
    void write(const std::string& text, const std::string& path = {}) {
        const std::string target = path.empty() ? metarPath() : path;
        const std::string temporary = target + ".new";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out << text;
            QVERIFY(out.good());
        }
        QCOMPARE(std::rename(temporary.c_str(), target.c_str()), 0);
    }

    int appliedCount() const { return appliedFiles(host_); }

    // Frames until one more file has been applied (appliedAt_ then).
    bool runUntilApplied(double maxSimSeconds = kWithin) {
        const int before = appliedCount();
        const bool done = host_.runUntil([&] { return appliedCount() > before; }, maxSimSeconds);
        appliedAt_ = host_.simTime();
        return done;
    }
};

} // namespace fakexp
