// The applier's slicing against a clock that only X-Plane's calls move: a
// slice stops before its budget is spent whatever the calls cost, adapts
// when they get dearer, still makes progress when one call alone is over
// budget, and sets every record exactly once.
#include "xplane-plugin/applier.h"

#include <QtTest>

#include <chrono>
#include <map>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using nimb::metar::Observation;
using nimb::xpplugin::Applier;

namespace {

using Clock = std::chrono::steady_clock;

// X-Plane whose calls take the time they are told to, on a clock of its own.
class FakeHost : public nimb::xpplugin::WeatherHost {
  public:
    Clock::time_point now{};
    Clock::duration lookup{}, set{}, begin{}, end{};
    // From this many records on, each costs this instead (0: never).
    int dearFrom = 0;
    Clock::duration dearSet{};
    std::map<std::string, int> records; // airport -> times set
    int lookups = 0;

    std::optional<float> findAirport(const std::string&) override {
        now += lookup;
        ++lookups;
        return 100.0f;
    }
    void beginUpdate() override { now += begin; }
    void setAirport(const std::string& id, XPLMWeatherInfo_t&) override {
        const int done = static_cast<int>(records.size());
        now += dearFrom > 0 && done >= dearFrom ? dearSet : set;
        ++records[id];
    }
    void endUpdate(bool, bool) override { now += end; }
};

std::vector<Observation> reports(int n) {
    std::vector<Observation> all;
    for (int i = 0; i < n; ++i) {
        Observation o;
        o.station = std::string("S").append(
            std::to_string(i)); // not "S" + ...: a false -Wrestrict of GCC 12
        o.qnhHpa = 1013;
        all.push_back(o);
    }
    return all;
}

} // namespace

class TestApplier : public QObject {
    Q_OBJECT
  private slots:
    void slices_data();
    void slices();
};

void TestApplier::slices_data() {
    QTest::addColumn<int>("lookupUs");
    QTest::addColumn<int>("setUs");
    QTest::addColumn<int>("endUs");
    QTest::addColumn<int>("dearFrom"); // records from which on a record costs dearUs
    QTest::addColumn<int>("dearUs");
    QTest::addColumn<int>("overBudget"); // slices that may exceed the budget

    QTest::newRow("lookups 100 us, records 10 us") << 100 << 10 << 50 << 0 << 0 << 0;
    QTest::newRow("a slow End") << 100 << 10 << 900 << 0 << 0 << 1;
    QTest::newRow("records growing dear halfway") << 0 << 10 << 20 << 250 << 400 << 1;
    QTest::newRow("every record over budget") << 0 << 2000 << 20 << 0 << 0 << 500;
}

void TestApplier::slices() {
    QFETCH(int, lookupUs);
    QFETCH(int, setUs);
    QFETCH(int, endUs);
    QFETCH(int, dearFrom);
    QFETCH(int, dearUs);
    QFETCH(int, overBudget);
    constexpr int kReports = 500;
    const auto budget = Applier::kDefaultBudget;

    FakeHost host;
    host.lookup = std::chrono::microseconds(lookupUs);
    host.set = std::chrono::microseconds(setUs);
    host.begin = 5us;
    host.end = std::chrono::microseconds(endUs);
    host.dearFrom = dearFrom;
    host.dearSet = std::chrono::microseconds(dearUs);
    Applier applier(host, [&host] { return host.now; });
    applier.start(reports(kReports), true);

    int slices = 0;
    int over = 0;
    Clock::duration longest{};
    const nimb::xpplugin::UtcSeconds utc{};
    for (bool done = false; !done;) {
        QVERIFY(applier.busy());
        QVERIFY2(slices < 100000, "no progress");
        const Clock::time_point start = host.now;
        done = applier.runSlice(start, utc);
        const Clock::duration took = host.now - start;
        longest = std::max(longest, took);
        over += took > budget ? 1 : 0;
        ++slices;
        host.now += 10ms; // the rest of the frame
    }
    QVERIFY(!applier.busy());
    QVERIFY2(over <= overBudget,
             qPrintable(
                 QString("%1 slices over budget, the longest %2 us")
                     .arg(over)
                     .arg(std::chrono::duration_cast<std::chrono::microseconds>(longest).count())));
    QCOMPARE(host.lookups, kReports);
    QCOMPARE(int(host.records.size()), kReports);
    for (const auto& [id, times] : host.records) {
        QCOMPARE(times, 1);
    }
    QCOMPARE(int(applier.counts().set), kReports);
    // Not needlessly many slices either: a slice leaves at most the cost of
    // one more step of its budget unused.
    if (overBudget == 0) {
        const double work = kReports * (lookupUs + setUs);
        const double perSlice = std::chrono::duration<double, std::micro>(budget).count() -
                                std::max(lookupUs, setUs) - endUs - 5;
        QVERIFY2(slices <= work / perSlice + 2,
                 qPrintable(QString("%1 slices for %2 us of work").arg(slices).arg(work)));
    }
}

QTEST_APPLESS_MAIN(TestApplier)
#include "tst_applier.moc"
