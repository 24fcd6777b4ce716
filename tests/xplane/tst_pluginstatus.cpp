// The plugin's status file: what the plugin writes is what the program reads,
// every state and every value given or not; a text of another form, a
// damaged line, lines and fields a newer plugin adds, the file read or why
// it was not; whether the plugin looked lately; and the match of what
// X-Plane shows against the report, at the edges of each tolerance.
#include "xplane/pluginstatus.h"

#include "tests/support/statusfixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using nimb::xplane::Match;
using nimb::xplane::PluginStatus;
using nimb::xplane::StationState;
using nimb::xplane::StationStatus;
using nimb::xplane::StatusFile;
using nimb::xplane::XPlaneShows;
using nimb::xplane::XPlaneWait;

Q_DECLARE_METATYPE(Match)
Q_DECLARE_METATYPE(XPlaneShows)
Q_DECLARE_METATYPE(StationStatus)
Q_DECLARE_METATYPE(StatusFile::Kind)

namespace {

StationStatus eddf() {
    StationStatus s = teststatus::eddf(1797612600);
    s.clouds = "FEW030 BKN///";
    return s;
}

PluginStatus sample() {
    PluginStatus p;
    p.metarPath = "/home/pilot/X-Plane 12/METAR.rwx";
    p.metarModifiedNs = 1797612902123456789;
    p.metarInode = 4242;
    p.writtenUtc = 1797612903;
    p.lookedUtc = 1797612901;
    p.outcome = "applied";
    p.outcomeText = "4 airports set from /home/pilot/X-Plane 12/METAR.rwx written 16:55:02 UTC";
    StationStatus full = eddf();
    full.gustKt = 25.5;
    full.detail = "dew point above the temperature";
    full.xplane = XPlaneShows{1797613000, 1012.4, 235, 11.7, 4.8, 9000};
    full.xplaneDetailed = true;
    p.stations.push_back(full);
    for (XPlaneWait wait :
         {XPlaneWait::NotNearest, XPlaneWait::NotRecalculated, XPlaneWait::NotAsked}) {
        StationStatus waiting = eddf();
        waiting.station = "ED" + std::to_string(static_cast<int>(wait) + 10);
        waiting.xplaneWait = wait;
        p.stations.push_back(waiting);
    }
    StationStatus blended = eddf();
    blended.station = "EDDM";
    blended.xplane = XPlaneShows{1797613000, 1012.4, {}, {}, {}, {}};
    blended.xplaneDetailed = false;
    p.stations.push_back(blended);
    StationStatus bare;
    bare.station = "LSZH";
    bare.state = StationState::Unknown;
    p.stations.push_back(bare);
    StationStatus cold = eddf();
    cold.station = "BGTL";
    cold.state = StationState::TooOld;
    cold.temperatureC = -31.5;
    cold.dewpointC = -35;
    cold.windDirectionDeg.reset(); // variable
    cold.appliedUtc.reset();
    p.stations.push_back(cold);
    for (StationState state : {StationState::NilOnly, StationState::DatedAfterNow,
                               StationState::NoQnh, StationState::Pending, StationState::Erased}) {
        StationStatus s;
        s.station = "K" + std::to_string(static_cast<int>(state) + 100);
        s.state = state;
        p.stations.push_back(s);
    }
    return p;
}

std::string_view view(const QByteArray& b) {
    return std::string_view(b.constData(), std::size_t(b.size()));
}

} // namespace

class TestPluginStatus : public QObject {
    Q_OBJECT
  private slots:
    void roundTrip() {
        const PluginStatus status = sample();
        const std::string text = nimb::xplane::formatPluginStatus(status);
        std::size_t damaged = 99;
        const std::optional<PluginStatus> back = nimb::xplane::parsePluginStatus(text, &damaged);
        QVERIFY(back);
        QCOMPARE(damaged, std::size_t(0));
        QVERIFY(*back == status);
        // Every state has its word and comes back from it, and so has every wait.
        for (const StationStatus& s : status.stations) {
            QCOMPARE(nimb::xplane::stateOfWord(nimb::xplane::stateWord(s.state)), s.state);
            QCOMPARE(nimb::xplane::xplaneWaitOfWord(nimb::xplane::xplaneWaitWord(s.xplaneWait)),
                     s.xplaneWait);
        }
        // Written in parts, the same text.
        std::string parts = nimb::xplane::formatStatusHead(status);
        for (const StationStatus& s : status.stations)
            nimb::xplane::appendStationLines(parts, s);
        QCOMPARE(parts, text);
    }

    // A path or a text with tabs and line ends stays on its one line.
    void textFieldsStayOnTheirLine() {
        PluginStatus status = sample();
        status.metarPath = "/x/a\tb\nc/METAR.rwx";
        status.outcomeText = "two\nlines";
        const std::optional<PluginStatus> back =
            nimb::xplane::parsePluginStatus(nimb::xplane::formatPluginStatus(status));
        QVERIFY(back);
        QCOMPARE(back->metarPath, std::string("/x/a b c/METAR.rwx"));
        QCOMPARE(back->outcomeText, std::string("two lines"));
        QCOMPARE(back->stations.size(), status.stations.size());
    }

    void damaged_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("read");
        QTest::addColumn<int>("stations");
        QTest::addColumn<int>("damaged");
        const QByteArray head = "Nimbulator plugin status 1\nmetar\t/x/METAR.rwx\t5\t7\n";
        QTest::newRow("empty") << QByteArray() << false << 0 << 0;
        QTest::newRow("another version")
            << QByteArray("Nimbulator plugin status 2\n") + head.mid(27) << false << 0 << 0;
        QTest::newRow("no metar line")
            << QByteArray("Nimbulator plugin status 1\nwritten\t5\n") << false << 0 << 0;
        QTest::newRow("damaged metar line")
            << QByteArray("Nimbulator plugin status 1\nmetar\t/x/METAR.rwx\tfive\t7\n") << false
            << 0 << 0;
        QTest::newRow("head only") << head << true << 0 << 0;
        QTest::newRow("unknown kinds passed over")
            << head + "blend\t3\nstation\tEDDF\t\tapplied\t\t\t\t\t\t\t\t\t\t\n"
            << true << 1 << 0;
        QTest::newRow("unknown state") << head + "station\tEDDF\t\tblown away\t\t\t\t\t\t\t\t\t\t\n"
                                       << true << 0 << 1;
        QTest::newRow("number with rubbish")
            << head + "station\tEDDF\t12x\tapplied\t\t\t\t\t\t\t\t\t\t\n"
            << true << 0 << 1;
        QTest::newRow("too few fields") << head + "station\tEDDF\t\tapplied\n" << true << 0 << 1;
        QTest::newRow("xplane line of another station")
            << head + "station\tEDDF\t\tapplied\t\t\t\t\t\t\t\t\t\t\nxplane\tLSZH\t5\t\t\t\t\t\n"
            << true << 1 << 1;
        // What a newer plugin may add: a line of a new kind, fields after
        // the known ones, a word of a wait this reader does not know.
        QTest::newRow("fields after the known ones")
            << head + "station\tEDDF\t\tapplied\t\t\t\t\t\t\t\t\t\t\tnot among the nearest\tmore\n"
                      "xplane\tEDDF\t5\t\t\t\t\t\t1\tmore\n"
            << true << 1 << 0;
        QTest::newRow("a wait of a newer plugin")
            << head + "station\tEDDF\t\tapplied\t\t\t\t\t\t\t\t\t\t\tbeing thought about\n"
            << true << 1 << 0;
        QTest::newRow("damaged looked line") << head + "looked\tsoon\n" << true << 0 << 1;
        QTest::newRow("torn last line")
            << head + "station\tEDDF\t\tapplied\t\t\t\t\t\t\t\t\t\t\nstation\tLSZH\t17976" << true
            << 1 << 1;
    }
    void damaged() {
        QFETCH(QByteArray, text);
        QFETCH(bool, read);
        QFETCH(int, stations);
        QFETCH(int, damaged);
        std::size_t bad = 0;
        const std::optional<PluginStatus> status =
            nimb::xplane::parsePluginStatus(view(text), &bad);
        QCOMPARE(status.has_value(), read);
        if (!status)
            return;
        QCOMPARE(int(status->stations.size()), stations);
        QCOMPARE(int(bad), damaged);
    }

    // A status left by an X-Plane that has ended: its plugin's last look is
    // long ago; a status of a plugin that says nothing of it counts alike.
    void lookedLately_data() {
        QTest::addColumn<qint64>("secondsAgo"); // -1: no "looked" line
        QTest::addColumn<bool>("lately");
        QTest::newRow("just now") << qint64(0) << true;
        QTest::newRow("at the limit") << qint64(nimb::xplane::kLookedLatelySeconds) << true;
        QTest::newRow("past it") << qint64(nimb::xplane::kLookedLatelySeconds + 1) << false;
        QTest::newRow("by another clock, ahead") << qint64(-30) << true;
        QTest::newRow("never said") << qint64(-1) << false;
    }
    void lookedLately() {
        QFETCH(qint64, secondsAgo);
        QFETCH(bool, lately);
        PluginStatus status = sample();
        const std::int64_t now = 1797613000;
        status.lookedUtc = secondsAgo == -1 ? std::nullopt : std::optional(now - secondsAgo);
        QCOMPARE(nimb::xplane::lookedLately(status, now), lately);
    }

    // The one read of a status file: why there is none, told apart; the
    // damaged lines of one that was read; what was written is what is read.
    void readFile_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<StatusFile::Kind>("kind");
        QTest::addColumn<int>("damaged");
        QTest::addColumn<QString>("why"); // StatusFile::what
        using Kind = StatusFile::Kind;
        QTest::newRow("a status") << "status" << Kind::Read << 0 << "";
        QTest::newRow("a status with damaged lines") << "damaged lines" << Kind::Read << 2 << "";
        QTest::newRow("missing") << "nothing" << Kind::Missing << 0 << "";
        QTest::newRow("a folder") << "folder" << Kind::NotAFile << 0 << "a folder";
        QTest::newRow("a FIFO, never opened") << "fifo" << Kind::NotAFile << 0 << "a FIFO";
        QTest::newRow("too large, never read") << "large" << Kind::TooLarge << 0 << "65 MiB";
        QTest::newRow("another kind of text") << "text" << Kind::NotAStatus << 0 << "";
        QTest::newRow("cut before its metar line") << "cut" << Kind::NotAStatus << 0 << "";
    }
    void readFile() {
        QFETCH(QString, what);
        QFETCH(StatusFile::Kind, kind);
        QFETCH(int, damaged);
        QFETCH(QString, why);
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkdir("Output"));
        const std::string path = nimb::xplane::pluginStatusPath(root.path().toStdString());
        QVERIFY(QString::fromStdString(path).endsWith("/Output/Nimbulator status.txt"));
        const QString file = QString::fromStdString(path);
        const QByteArray text =
            QByteArray::fromStdString(nimb::xplane::formatPluginStatus(sample()));
        auto write = [&file](const QByteArray& bytes) {
            QFile f(file);
            return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        };
        if (what == "status")
            QVERIFY(write(text));
        else if (what == "damaged lines")
            QVERIFY(write(text + "station\tEGLL\tnoon\tapplied\nxplane\tKJFK\t1\n"));
        else if (what == "folder")
            QVERIFY(QDir().mkdir(file));
        else if (what == "fifo")
            QCOMPARE(::mkfifo(path.c_str(), 0600), 0);
        else if (what == "large")
            QVERIFY(write(text) && QFile::resize(file, qint64(65) << 20)); // sparse
        else if (what == "text")
            QVERIFY(write("Nimbulator plugin status 2\n" + text.mid(text.indexOf('\n') + 1)));
        else if (what == "cut")
            QVERIFY(write(text.left(text.indexOf("\nmetar") + 1)));

        const StatusFile read = nimb::xplane::readStatusFile(path);
        QCOMPARE(read.kind, kind);
        QCOMPARE(read.path, path);
        QCOMPARE(QString::fromStdString(read.what), why);
        QCOMPARE(int(read.damagedLines), damaged);
        QCOMPARE(read.status.has_value(), kind == StatusFile::Kind::Read);
        if (what == "status")
            QVERIFY(*read.status == sample());
    }

    void matches_data() {
        QTest::addColumn<XPlaneShows>("shows");
        QTest::addColumn<Match>("qnh");
        QTest::addColumn<Match>("wind");
        QTest::addColumn<Match>("temperature");
        QTest::addColumn<Match>("visibility");
        QTest::addColumn<Match>("overall");
        const Match Y = Match::Yes, N = Match::No, U = Match::Unknown;
        // The report: 240/12 9999 05/01 Q1012.
        QTest::newRow("the same") << XPlaneShows{0, 1012, 240, 12, 5, 20000} << Y << Y << Y << Y
                                  << Y;
        QTest::newRow("at every tolerance")
            << XPlaneShows{0, 1013, 260, 17, 7, 10000} << Y << Y << Y << Y << Y;
        QTest::newRow("QNH 1.1 hPa off")
            << XPlaneShows{0, 1013.1, 240, 12, 5, 9999} << N << Y << Y << Y << N;
        QTest::newRow("wind 21 degrees off")
            << XPlaneShows{0, 1012, 219, 12, 5, 9999} << Y << N << Y << Y << N;
        QTest::newRow("wind 10 degrees off")
            << XPlaneShows{0, 1012, 230, 12, 5, 9999} << Y << Y << Y << Y << Y;
        QTest::newRow("wind 6 kt off")
            << XPlaneShows{0, 1012, 240, 18, 5, 9999} << Y << N << Y << Y << N;
        QTest::newRow("temperature 2.5 off")
            << XPlaneShows{0, 1012, 240, 12, 2.5, 9999} << Y << Y << N << Y << N;
        QTest::newRow("visibility 7 km for 10 km or more")
            << XPlaneShows{0, 1012, 240, 12, 5, 7000} << Y << Y << Y << N << N;
        QTest::newRow("nothing shown")
            << XPlaneShows{0, {}, {}, {}, {}, {}} << U << U << U << U << U;
    }
    void matches() {
        QFETCH(XPlaneShows, shows);
        QFETCH(Match, qnh);
        QFETCH(Match, wind);
        QFETCH(Match, temperature);
        QFETCH(Match, visibility);
        QFETCH(Match, overall);
        StationStatus s = eddf();
        s.xplane = shows;
        const nimb::xplane::Matches m = nimb::xplane::matchesOf(s);
        QCOMPARE(m.qnh, qnh);
        QCOMPARE(m.wind, wind);
        QCOMPARE(m.temperature, temperature);
        QCOMPARE(m.visibility, visibility);
        QCOMPARE(m.overall(), overall);
    }

    // Directions across north, and a calm wind whose direction means nothing.
    void windDirections_data() {
        QTest::addColumn<int>("reported");
        QTest::addColumn<double>("reportedKt");
        QTest::addColumn<int>("shown");
        QTest::addColumn<Match>("wind");
        QTest::newRow("350 and 005") << 350 << 12.0 << 5 << Match::Yes;
        QTest::newRow("350 and 015") << 350 << 12.0 << 15 << Match::No;
        QTest::newRow("calm, any direction") << 350 << 2.0 << 170 << Match::Yes;
    }
    void windDirections() {
        QFETCH(int, reported);
        QFETCH(double, reportedKt);
        QFETCH(int, shown);
        QFETCH(Match, wind);
        StationStatus s = eddf();
        s.windDirectionDeg = reported;
        s.windKt = reportedKt;
        s.xplane = XPlaneShows{0, {}, shown, reportedKt, {}, {}};
        QCOMPARE(nimb::xplane::matchesOf(s).wind, wind);
    }

    void shortValues_data() {
        QTest::addColumn<StationStatus>("station");
        QTest::addColumn<QString>("text");
        QTest::newRow("usual") << eddf() << "240/12 9999 FEW030 BKN/// 05/01 Q1012";
        StationStatus s = eddf();
        s.gustKt = 25;
        s.windDirectionDeg.reset();
        s.temperatureC = -3;
        s.dewpointC.reset();
        s.visibilityM = 800;
        s.clouds.clear();
        QTest::newRow("variable gusts, frost, no dew point") << s << "VRB/12G25 0800 M03/ Q1012";
        StationStatus none;
        none.station = "EDDH";
        QTest::newRow("nothing") << none << "";
    }
    void shortValues() {
        QFETCH(StationStatus, station);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(nimb::xplane::shortValues(station)), text);
    }
};

QTEST_GUILESS_MAIN(TestPluginStatus)
#include "tst_pluginstatus.moc"
