// The one rule of what a report line is (station, time, NIL, the bound),
// and the resolution of a report's day against a date.
#include "processing/reportline.h"

#include <QtTest>

namespace {

std::string_view view(const QByteArray& b) {
    return std::string_view(b.constData(), std::size_t(b.size()));
}

std::chrono::year_month_day date(int y, unsigned m, unsigned d) {
    return std::chrono::year(y) / std::chrono::month(m) / std::chrono::day(d);
}

} // namespace

class TestReportLine : public QObject {
    Q_OBJECT

  private slots:
    void lines_data();
    void lines();
    void usualFormAsGeneral();
    void corrections_data();
    void corrections();
    void filterCodes_data();
    void filterCodes();
    void dateLines_data();
    void dateLines();
    void resolve_data();
    void resolve();
};

void TestReportLine::lines_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("station"); // empty: no report
    QTest::addColumn<QString>("time");    // "dd hh:mm", "-" for a part not known
    QTest::addColumn<bool>("nil");

    QTest::newRow("cycle file") << QByteArray("EDDF 181650Z 24012KT 9999 Q1012") << "EDDF"
                                << "18 16:50" << false;
    QTest::newRow("time alone") << QByteArray("KLAX 181753Z") << "KLAX"
                                << "18 17:53" << false;
    QTest::newRow("METAR before it") << QByteArray("METAR LFPG 181700Z 27010KT") << "LFPG"
                                     << "18 17:00" << false;
    QTest::newRow("SPECI COR before it") << QByteArray("SPECI COR KBOS 010712Z 31015KT") << "KBOS"
                                         << "01 07:12" << false;
    QTest::newRow("digits in the code") << QByteArray("K1V4 181653Z AUTO") << "K1V4"
                                        << "18 16:53" << false;
    QTest::newRow("tab and CR") << QByteArray("EGLL\t181650Z 24012KT\r") << "EGLL"
                                << "18 16:50" << false;
    QTest::newRow("NIL") << QByteArray("EDDS 181650Z NIL") << "EDDS"
                         << "18 16:50" << true;
    QTest::newRow("NIL=") << QByteArray("EDDS 181650Z NIL=") << "EDDS"
                          << "18 16:50" << true;
    QTest::newRow("NIL and blanks") << QByteArray("EDDS 181650Z  NIL \r") << "EDDS"
                                    << "18 16:50" << true;
    QTest::newRow("NIL without a time") << QByteArray("EDDS NIL") << "EDDS"
                                        << "- -" << true;
    QTest::newRow("NIL without a time, of a report's length")
        << QByteArray("EDDS NIL 50Z 24012KT") << "EDDS"
        << "- -" << true;
    QTest::newRow("NIL then more is no NIL report")
        << QByteArray("EDDS 181650Z NIL RMK LATE") << "EDDS"
        << "18 16:50" << false;
    QTest::newRow("NIL later is no NIL report") << QByteArray("EDDS 181650Z 24012KT NIL") << "EDDS"
                                                << "18 16:50" << false;
    QTest::newRow("day out of range") << QByteArray("EGLL 321650Z 24012KT") << "EGLL"
                                      << "- 16:50" << false;
    QTest::newRow("minute out of range") << QByteArray("EGLL 181660Z 24012KT") << "EGLL"
                                         << "18 -" << false;
    QTest::newRow("ends in = after the time") << QByteArray("EGLL 181650Z= 24012KT") << "EGLL"
                                              << "18 16:50" << false;
    QTest::newRow("at the bound") << "EGLL 181650Z " + QByteArray(1024 - 13, 'X') << "EGLL"
                                  << "18 16:50" << false;

    const QString none;
    QTest::newRow("one byte past the bound")
        << "EGLL 181650Z " + QByteArray(1024 - 12, 'X') << none << none << false;
    // ICAO codes are capital letters: a code in lower case is no report.
    QTest::newRow("lower case") << QByteArray("eddf 181650Z 24012KT") << none << none << false;
    QTest::newRow("mixed case") << QByteArray("EDdF 181650Z 24012KT") << none << none << false;
    QTest::newRow("blank before the station")
        << QByteArray(" EDDF 181650Z 24012KT") << none << none << false;
    QTest::newRow("NUL byte") << QByteArray("EDDF 181650Z \0 24012KT", 22) << none << none << false;
    QTest::newRow("NUL byte in a NIL report")
        << QByteArray("EDDF NIL\0", 9) << none << none << false;
    QTest::newRow("code of digits") << QByteArray("2026 181650Z") << none << none << false;
    QTest::newRow("five characters") << QByteArray("EDDFX 181650Z") << none << none << false;
    QTest::newRow("no blank") << QByteArray("EDDF181650Z") << none << none << false;
    QTest::newRow("time without Z") << QByteArray("EDDF 181650 24012KT") << none << none << false;
    QTest::newRow("short time") << QByteArray("EDDF 18165Z") << none << none << false;
    QTest::newRow("date line") << QByteArray("2026/12/18 16:50") << none << none << false;
    QTest::newRow("empty") << QByteArray() << none << none << false;
    QTest::newRow("byte-order mark first") << QByteArray("\xEF\xBB\xBF"
                                                         "EDDF 181650Z")
                                           << none << none << false;
}

void TestReportLine::lines() {
    QFETCH(QByteArray, line);
    QFETCH(QString, station);
    QFETCH(QString, time);
    QFETCH(bool, nil);

    const std::optional<nimb::ReportLine> r = nimb::readReportLine(view(line));
    QCOMPARE(r.has_value(), !station.isEmpty());
    if (!r)
        return;
    QCOMPARE(QString::fromLatin1(r->station.data(), qsizetype(r->station.size())), station);
    const QString day = r->day < 0 ? "-" : QString::asprintf("%02d", r->day);
    const QString clock = r->hour < 0 ? "-" : QString::asprintf("%02d:%02d", r->hour, r->minute);
    QCOMPARE(day + " " + clock, time);
    QCOMPARE(r->nil, nil);
    QCOMPARE(r->timeKnown(), !time.contains('-'));
}

// The usual form is read apart from the general rule, and gives what the
// general rule gives for every line near it: each of the first fifteen
// bytes of a usual line set to every byte value in turn, and the lines a
// byte short of the form or just long enough.
void TestReportLine::usualFormAsGeneral() {
    const auto same = [](std::string_view line) {
        const std::optional<nimb::ReportLine> usual = nimb::readReportLine(line);
        const std::optional<nimb::ReportLine> general =
            nimb::detail::readGeneralReportLine(line, nimb::NulBytes::MayHold);
        if (usual.has_value() != general.has_value())
            return false;
        return !usual ||
               (usual->station == general->station && usual->day == general->day &&
                usual->hour == general->hour && usual->minute == general->minute &&
                usual->speci == general->speci && usual->corrected == general->corrected &&
                usual->nil == general->nil && usual->body == general->body);
    };
    const std::string usual = "EDDF 181650Z 24012KT 9999 Q1012";
    for (std::size_t place = 0; place < 15; ++place) {
        for (int byte = 0; byte < 256; ++byte) {
            std::string line = usual;
            line[place] = char(byte);
            QVERIFY2(same(line), qPrintable(QStringLiteral("byte %1 at %2").arg(byte).arg(place)));
        }
    }
    for (const char* line :
         {"EDDF 181650Z", "EDDF 181650Z ", "EDDF 181650Z X", "EDDF 181650Z  X", "EDDF 181650Z N",
          "EDDF 181650Z NIL", "EDDF 181650Z C", "EDDF 181650Z COR", "EDDF 181650Z\tX",
          "EDDF 999999Z X", "EDDF 000000Z X", "EDDF 312359Z X", "EDDF 322460Z X", "1234 181650Z X",
          "A234 181650Z X", "123A 181650Z X", "EDDF 181650Z =", "EDDF 181650Z \xC3\xA9"}) {
        QVERIFY2(same(line), line);
    }
    const std::string atBound = "EGLL 181650Z " + std::string(1024 - 13, 'X');
    QVERIFY(same(atBound));
    QVERIFY(same(atBound + "X"));
}

// A correction is "COR" before the station or right after the time.
void TestReportLine::corrections_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("corrected");
    QTest::newRow("before the station") << QByteArray("COR EDDF 181650Z 24012KT") << true;
    QTest::newRow("METAR COR") << QByteArray("METAR COR EDDF 181650Z 24012KT") << true;
    QTest::newRow("after the time") << QByteArray("KJFK 181651Z COR 24012KT 10SM") << true;
    QTest::newRow("after the time, last") << QByteArray("KJFK 181651Z COR") << true;
    QTest::newRow("after the time, general form")
        << QByteArray("METAR KJFK 181651Z COR 24012KT") << true;
    QTest::newRow("plain") << QByteArray("KJFK 181651Z 24012KT") << false;
    QTest::newRow("CORR is another word") << QByteArray("KJFK 181651Z CORR 24012KT") << false;
    QTest::newRow("later in the body") << QByteArray("KJFK 181651Z AUTO 24012KT RMK COR") << false;
}

void TestReportLine::corrections() {
    QFETCH(QByteArray, line);
    QFETCH(bool, corrected);
    const std::optional<nimb::ReportLine> r = nimb::readReportLine(view(line));
    QVERIFY(r);
    QCOMPARE(r->corrected, corrected);
}

void TestReportLine::filterCodes_data() {
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<bool>("filterCode");
    QTest::addColumn<bool>("stationCode");
    QTest::newRow("capitals") << QByteArray("EDDF") << true << true;
    QTest::newRow("lower case folds") << QByteArray("eddf") << true << false;
    QTest::newRow("digits and a letter") << QByteArray("k1v4") << true << false;
    QTest::newRow("digits only") << QByteArray("2026") << false << false;
    QTest::newRow("three") << QByteArray("EDD") << false << false;
    QTest::newRow("five") << QByteArray("EDDFX") << false << false;
    QTest::newRow("odd bytes") << QByteArray("\xe4\xf6\xfc\xdf") << false << false;
}

void TestReportLine::filterCodes() {
    QFETCH(QByteArray, code);
    QFETCH(bool, filterCode);
    QFETCH(bool, stationCode);
    QCOMPARE(nimb::isFilterCode(view(code)), filterCode);
    QCOMPARE(nimb::isStationCode(view(code)), stationCode);
    if (filterCode)
        QCOMPARE(nimb::packFilterCode(view(code)), nimb::packStation(view(code.toUpper())));
}

void TestReportLine::dateLines_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("isDateLine");
    QTest::addColumn<QString>("date"); // empty: none
    QTest::newRow("cycle file") << QByteArray("2026/12/18 16:50") << true << "2026-12-18";
    QTest::newRow("CR") << QByteArray("2027/01/01 00:03\r") << true << "2027-01-01";
    QTest::newRow("leap day") << QByteArray("2028/02/29 12:00") << true << "2028-02-29";
    QTest::newRow("no such day") << QByteArray("2026/02/30 12:00") << true << "";
    QTest::newRow("month 13") << QByteArray("2026/13/01 12:00") << true << "";
    QTest::newRow("year and slash only") << QByteArray("0000/garbage") << true << "";
    QTest::newRow("dashes") << QByteArray("2026-12-18 16:50") << false << "";
    QTest::newRow("report") << QByteArray("EDDF 181650Z") << false << "";
}

void TestReportLine::dateLines() {
    QFETCH(QByteArray, line);
    QFETCH(bool, isDateLine);
    QFETCH(QString, date);
    const nimb::DateLine d = nimb::readDateLine(view(line));
    QCOMPARE(d.isDateLine, isDateLine);
    QCOMPARE(d.date.has_value(), !date.isEmpty());
    if (d.date)
        QCOMPARE(QString::asprintf("%04d-%02u-%02u", int(d.date->year()), unsigned(d.date->month()),
                                   unsigned(d.date->day())),
                 date);
}

void TestReportLine::resolve_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("expected"); // "YYYY-MM-DD hh:mm", empty: none

    QTest::newRow("same day") << QByteArray("EDDF 181650Z") << 2026 << 12 << 18
                              << "2026-12-18 16:50";
    QTest::newRow("a day before") << QByteArray("EDDF 172350Z") << 2026 << 12 << 18
                                  << "2026-12-17 23:50";
    QTest::newRow("later day: the month before")
        << QByteArray("EDDF 302350Z") << 2026 << 12 << 1 << "2026-11-30 23:50";
    QTest::newRow("later day across the year")
        << QByteArray("EDDF 312359Z") << 2027 << 1 << 1 << "2026-12-31 23:59";
    QTest::newRow("31st in a month before of 30 days")
        << QByteArray("EDDF 311200Z") << 2026 << 12 << 5 << "";
    QTest::newRow("29 February of a leap year")
        << QByteArray("EDDF 291200Z") << 2028 << 3 << 1 << "2028-02-29 12:00";
    QTest::newRow("29 February of another year")
        << QByteArray("EDDF 291200Z") << 2027 << 3 << 1 << "";
    QTest::newRow("time not known") << QByteArray("EDDF 181660Z") << 2026 << 12 << 18 << "";
    QTest::newRow("NIL without a time") << QByteArray("EDDF NIL") << 2026 << 12 << 18 << "";
}

void TestReportLine::resolve() {
    QFETCH(QByteArray, line);
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(QString, expected);
    const std::optional<nimb::ReportLine> r = nimb::readReportLine(view(line));
    QVERIFY(r);
    const std::optional<std::int64_t> minute =
        nimb::resolveUtcMinute(*r, date(year, unsigned(month), unsigned(day)));
    QCOMPARE(minute.has_value(), !expected.isEmpty());
    if (minute)
        QCOMPARE(QDateTime::fromSecsSinceEpoch(*minute * 60, Qt::UTC).toString("yyyy-MM-dd hh:mm"),
                 expected);
}

QTEST_GUILESS_MAIN(TestReportLine)
#include "tst_reportline.moc"
