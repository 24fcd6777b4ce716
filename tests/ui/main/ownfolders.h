// The main() of a window test: the run gets a preferences folder of its own
// and, with OwnHome, a home of its own (so X-Plane's lists are only those the
// test writes), both set before anything asks for them; nothing of the
// user's is read or written. The offscreen platform's notices are dropped as
// in every window test (tests/support/guitestmain.h).
#pragma once

#include "state/globals.h"
#include "tests/support/guitestmain.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

enum class Home { Own, User };

template <class Test> int runWithOwnFolders(int argc, char** argv, Home home = Home::Own) {
    QTemporaryDir config;
    QTemporaryDir ownHome;
    if (!config.isValid() || !ownHome.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    if (home == Home::Own)
        qputenv("HOME", QFile::encodeName(ownHome.path()));
    QApplication app(argc, argv);
    Test test;
    const int rc = guitest::exec(&test, argc, argv);
    globals::reset();
    return rc;
}
