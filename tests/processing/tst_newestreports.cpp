// The newest-report rule on its own (the lines of a text through
// ReportReader into NewestReports): each station's verdict, the reference of
// the age limit, the reports dated after now; and the rule once for the
// program and the plugin: what processData writes into METAR.rwx, the
// plugin's read of it keeps.
#include "base/lines.h"
#include "base/stdfileport.h"
#include "processing/newestreports.h"
#include "processing/processdata.h"
#include "tests/support/fakedisplay.h"
#include "xplane-plugin/metarfile.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fstream>
#include <map>
#include <random>
#include <sstream>

namespace {

using nimb::NewestReports;
using nimb::NewestRules;
using nimb::Verdict;

const auto kToday = std::chrono::year(2026) / 12 / 18;
// 2026-12-18 16:55 UTC, in minutes since 1970.
const std::int64_t kNow =
    std::chrono::sys_days(kToday).time_since_epoch().count() * 1440 + 16 * 60 + 55;

QString verdictName(Verdict v) {
    switch (v) {
    case Verdict::Kept:
        return "kept";
    case Verdict::TooOld:
        return "too old";
    case Verdict::DatedAfterNow:
        return "after now";
    case Verdict::NilOnly:
        return "NIL";
    case Verdict::TimeUnknown:
        return "no time";
    }
    return "?";
}

} // namespace

class TestNewestReports : public QObject {
    Q_OBJECT
  private slots:
    void verdicts_data();
    void verdicts();
    void namedDatedAfterNow();
    void manyStations();
    void programAndPlugin();
};

void TestNewestReports::verdicts_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("fromNow");
    QTest::addColumn<int>("maxAge"); // minutes
    // per station in the order they first appear: "EDDF kept 16:50"
    QTest::addColumn<QStringList>("stations");
    QTest::addColumn<QString>("newest");
    QTest::addColumn<int>("tooOld");

    const QByteArray text = "EDDF 181650Z 24012KT\nEDDH 181650Z NIL\nCYRL 181350Z 31008KT\n"
                            "EDDX 181690Z 24012KT\nEBAD 181850Z 27010KT\nEDDF 181640Z COR\n"
                            "LFPG 181450Z 27010KT\nLFPG NIL\n";
    const QStringList others{"EDDH NIL", "EDDX no time", "EBAD after now"};
    QTest::newRow("from now, 2 h")
        << text << true << 120
        << QStringList{"EDDF kept 16:50", "EDDH NIL",       "CYRL too old 13:50",
                       "EDDX no time",    "EBAD after now", "LFPG too old 14:50"}
        << "16:50" << 2;
    QTest::newRow("from now, 3 h")
        << text << true << 180
        << QStringList{"EDDF kept 16:50", "EDDH NIL",       "CYRL too old 13:50",
                       "EDDX no time",    "EBAD after now", "LFPG kept 14:50"}
        << "16:50" << 1;
    QTest::newRow("from the newest report: the one dated after now is not it")
        << text << false << 180
        << QStringList{"EDDF kept 16:50", "EDDH NIL",       "CYRL kept 13:50",
                       "EDDX no time",    "EBAD after now", "LFPG kept 14:50"}
        << "16:50" << 0;
    QTest::newRow("an old text from its newest")
        << QByteArray("2026/12/01 10:00\nEDDF 011000Z 24012KT\nKLAX 010600Z 00000KT\n") << false
        << 120 << QStringList{"EDDF kept 10:00", "KLAX too old 06:00"} << "10:00" << 1;
    QTest::newRow("an old text from now")
        << QByteArray("2026/12/01 10:00\nEDDF 011000Z 24012KT\nKLAX 010600Z 00000KT\n") << true
        << 360 << QStringList{"EDDF too old 10:00", "KLAX too old 06:00"} << "10:00" << 2;
    QTest::newRow("nothing with a time") << QByteArray("EDDF NIL\nEDDM 181660Z\n") << false << 120
                                         << QStringList{"EDDF NIL", "EDDM no time"} << "" << 0;
}

void TestNewestReports::verdicts() {
    QFETCH(QByteArray, text);
    QFETCH(bool, fromNow);
    QFETCH(int, maxAge);
    QFETCH(QStringList, stations);
    QFETCH(QString, newest);
    QFETCH(int, tooOld);
    NewestRules rules;
    rules.nowMinute = kNow;
    rules.maxAgeMinutes = maxAge;
    rules.ageFrom = fromNow ? NewestRules::AgeFrom::Now : NewestRules::AgeFrom::NewestReport;
    NewestReports rule(rules, 4);
    nimb::ReportReader reader(kToday);
    const std::string_view all(text.constData(), std::size_t(text.size()));
    nimb::forEachCompleteLine(all, [&](std::string_view line) {
        if (const auto entry = reader.read(line, std::uint64_t(line.data() - all.data())))
            rule.add(*entry);
    });
    rule.finish();
    const auto clockOf = [](std::int64_t minute) {
        return QString::asprintf("%02d:%02d", int(minute % 1440 / 60), int(minute % 60));
    };
    QStringList got;
    for (const NewestReports::Station& s : rule.stations()) {
        QString entry = QString::fromStdString(nimb::unpackStation(s.code)) + " " +
                        verdictName(rule.verdict(s));
        if (s.minute != nimb::kUnknownMinute)
            entry += " " + clockOf(s.minute);
        got << entry;
        QCOMPARE(rule.find(s.code), &s);
    }
    QCOMPARE(got, stations);
    QCOMPARE(rule.newestMinute() == nimb::kUnknownMinute ? QString() : clockOf(rule.newestMinute()),
             newest);
    QCOMPARE(int(rule.tooOld()), tooOld);
    QVERIFY(!rule.find(nimb::packStation("ZZZZ")));
    QCOMPARE(rule.reportLines(), std::size_t(std::count(text.begin(), text.end(), '\n')) -
                                     std::size_t(text.count("2026/12/01")));
}

// Up to three stations of the reports dated after now are named, and
// whether there are more.
void TestNewestReports::namedDatedAfterNow() {
    NewestRules rules;
    rules.nowMinute = kNow;
    NewestReports rule(rules, 1);
    nimb::ReportReader reader(kToday);
    for (const char* line : {"EBAD 181850Z", "EBAD 181900Z", "EBBR 181850Z", "EBCI 181850Z",
                             "EDDF 181650Z", "EBLG 181850Z"})
        rule.add(*reader.read(line, 0));
    rule.finish();
    QCOMPARE(rule.datedAfterNow(), std::size_t(5));
    QCOMPARE(rule.datedAfterNowStations(),
             (std::vector<std::uint32_t>{nimb::packStation("EBAD"), nimb::packStation("EBBR"),
                                         nimb::packStation("EBCI")}));
    QVERIFY(rule.moreDatedAfterNow());
    QCOMPARE(rule.keptStations(), std::size_t(1));
}

// More stations than the table takes at once (its reports then go in
// batches, and the table grows): each station keeps what a plain map of
// the stations says, with corrections, NIL reports and reports dated after
// now among them, in the order the stations first appear.
void TestNewestReports::manyStations() {
    std::mt19937 random(7);
    std::string text;
    std::vector<std::string> order;
    struct Expected {
        std::int64_t minute = nimb::kUnknownMinute;
        bool corrected = false;
        std::size_t at = 0; // of the line kept
    };
    std::map<std::string, Expected> expected;
    const auto report = [&](const std::string& code, int minutesAgo, bool cor, bool nil) {
        const std::int64_t minute = kNow - minutesAgo;
        const int inDay = int(minute % 1440);
        char line[64];
        const int n = std::snprintf(line, sizeof line, "%s 18%02d%02dZ %s", code.c_str(),
                                    inDay / 60, inDay % 60,
                                    nil   ? "NIL"
                                    : cor ? "COR 24012KT"
                                          : "24012KT");
        const std::size_t at = text.size();
        text.append(line, std::size_t(n));
        text += '\n';
        if (!expected.count(code))
            order.push_back(code);
        Expected& e = expected[code];
        if (nil || minute > kNow + nimb::kClockSkewMinutes)
            return;
        if (minute > e.minute || (minute == e.minute && (cor || !e.corrected)))
            e = Expected{minute, cor, at};
    };
    std::vector<std::string> codes;
    for (int i = 0; i < 40000; ++i) {
        std::string code(4, 'A');
        for (char& c : code)
            c = char('A' + random() % 26);
        codes.push_back(code);
    }
    for (int round = 0; round < 3; ++round)
        for (const std::string& code : codes) {
            const int kind = int(random() % 16);
            report(code, kind == 0 ? -30 : int(random() % 300), kind == 1, kind == 2);
        }

    NewestRules rules;
    rules.nowMinute = kNow;
    rules.maxAgeMinutes = 120;
    NewestReports rule(rules, 40000);
    nimb::ReportReader reader(kToday);
    nimb::forEachCompleteLine(text, [&](std::string_view line) {
        if (const auto entry = reader.read(line, std::uint64_t(line.data() - text.data())))
            rule.add(*entry);
    });
    rule.finish();
    QCOMPARE(rule.stations().size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const NewestReports::Station& s = rule.stations()[i];
        QCOMPARE(nimb::unpackStation(s.code), order[i]);
        const Expected& e = expected[order[i]];
        QCOMPARE(s.minute, e.minute);
        if (e.minute == nimb::kUnknownMinute)
            continue;
        QCOMPARE(s.where, std::uint64_t(e.at));
        QCOMPARE(s.corrected, e.corrected);
        QCOMPARE(rule.kept(s), e.minute >= kNow - 120);
        QCOMPARE(rule.find(s.code), &s);
    }
}

// What the program writes for X-Plane 12 after a download, the plugin
// applies whole: the same rule, read twice.
void TestNewestReports::programAndPlugin() {
    const QByteArray text =
        "2026/12/18 16:50\nEDDF 181650Z 24012KT 9999 Q1012\n\n"
        "2026/12/18 16:50\nEDDF 181650Z COR 24012KT 9999 Q1013\n\n"
        "2026/12/18 16:50\nEDDF 181650Z 24012KT 9999 Q1012\n\n"
        "2026/12/18 15:10\nKBOS 181510Z 27010KT 9999 A3001\n\n"
        "2026/12/18 14:20\nKJFK 181420Z 27010KT 9999 A3002\n\n"
        "2026/12/18 18:40\nEBAD 181840Z 27010KT 9999 Q1020\n\n"
        "2026/12/18 16:40\nEDDH 181640Z NIL\n\nLFPG 181645Z 27010KT 9999 Q1015\nLFPG 1816";
    QTemporaryDir folder;
    nimb::StdFilePort files(folder.path().toStdString());
    FakeDisplay display;
    display.saveMetar = true;
    display.maxAgeHours = 3;
    nimb::ProcessOptions options;
    options.now = std::chrono::sys_seconds(std::chrono::minutes(kNow));
    options.ageFromNow = true;
    const std::string_view all(text.constData(), std::size_t(text.size()));
    const nimb::ProcessResult result =
        nimb::processData(all, display.settings(), display, display, files, options);
    QVERIFY(!result.failed());
    QCOMPARE(result.datedAfterNow, std::size_t(1));
    std::ifstream in(folder.filePath("METAR.rwx").toStdString(), std::ios::binary);
    std::stringstream written;
    written << in.rdbuf();
    QCOMPARE(QByteArray::fromStdString(written.str()),
             QByteArray("EDDF 181650Z COR 24012KT 9999 Q1013\nKBOS 181510Z 27010KT 9999 A3001\n"
                        "KJFK 181420Z 27010KT 9999 A3002\nLFPG 181645Z 27010KT 9999 Q1015\n"));

    std::size_t lines = 0, tooOld = 0;
    const std::vector<nimb::metar::Observation> applied = nimb::xpplugin::newestPerStation(
        written.str(), nimb::xpplugin::UtcSeconds(std::chrono::minutes(kNow)), &lines, &tooOld);
    QStringList stations;
    for (const nimb::metar::Observation& o : applied)
        stations << QString::fromStdString(o.station);
    QCOMPARE(stations, (QStringList{"EDDF", "KBOS", "KJFK", "LFPG"}));
    QCOMPARE(lines, std::size_t(4));
    QCOMPARE(tooOld, std::size_t(0));
    QVERIFY(applied.front().corrected);
}

QTEST_GUILESS_MAIN(TestNewestReports)
#include "tst_newestreports.moc"
