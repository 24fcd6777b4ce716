// The station rows as places in their text: views and copies, removal across
// the blocks the list keeps its rows in, and copying out before the text goes.
#include "processing/rowlist.h"

#include <QtTest>

#include <string>
#include <vector>

namespace {

// "R0000000\nR0000001\n...": every row its own number.
std::string numberedRows(std::size_t n) {
    std::string text;
    char row[16];
    for (std::size_t i = 0; i < n; ++i)
        text.append(row, std::size_t(std::snprintf(row, sizeof row, "R%07zu\n", i)));
    return text;
}

std::string_view rowOf(const std::string& text, std::size_t i) {
    return std::string_view(text).substr(i * 9, 8);
}

} // namespace

class TestRowList : public QObject {
    Q_OBJECT
  private slots:
    void removal_data();
    void removal();
    void copiesAndCopyOut();
    void batches_data();
    void batches();
};

void TestRowList::removal_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<QList<int>>("removed"); // in this order, as indexes at the time
    QTest::newRow("first, middle, last") << 10 << QList<int>{0, 4, 7};
    QTest::newRow("across a block") << 70000 << QList<int>{0, 65535, 65535, 69996};
    QTest::newRow("down to one block") << 65537 << QList<int>{65536, 3};
    QTest::newRow("past the end") << 3 << QList<int>{3, 100};
}

void TestRowList::removal() {
    QFETCH(int, rows);
    QFETCH(QList<int>, removed);
    const std::string text = numberedRows(std::size_t(rows));
    nimb::RowList list;
    list.reset(text);
    std::vector<std::string_view> expected;
    for (int i = 0; i < rows; ++i) {
        list.append(rowOf(text, std::size_t(i)));
        expected.push_back(rowOf(text, std::size_t(i)));
    }
    for (int index : removed) {
        list.removeAt(std::size_t(index));
        if (std::size_t(index) < expected.size())
            expected.erase(expected.begin() + index);
    }
    QCOMPARE(list.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        QVERIFY2(list.row(i) == expected[i], qPrintable(QString::number(i)));
    QCOMPARE(list.viewedBytes(), expected.size() * 8);
    // appending goes on after the last row
    list.append(rowOf(text, 0));
    QVERIFY(list.row(list.size() - 1) == rowOf(text, 0));
}

// A row from elsewhere is copied; after copyOut every row stays readable
// without the text.
void TestRowList::copiesAndCopyOut() {
    auto text = std::make_unique<std::string>(numberedRows(5));
    nimb::RowList list;
    list.reset(*text);
    const std::string elsewhere = "KLAX 181553Z 25010KT";
    list.append(rowOf(*text, 1));
    list.append(elsewhere);
    list.append(std::string_view(*text).substr(40, 5)); // ends at the text's end: still a view
    list.append(std::string_view(*text).substr(44, 0));
    QCOMPARE(list.viewedBytes(), std::size_t(8 + 5));
    QVERIFY(list.copyOut());
    QCOMPARE(list.viewedBytes(), std::size_t(0));
    text.reset();
    QCOMPARE(list.size(), std::size_t(4));
    QCOMPARE(std::string(list.row(0)), std::string("R0000001"));
    QCOMPARE(std::string(list.row(1)), elsewhere);
    QCOMPARE(std::string(list.row(2)), std::string("0004\n"));
    QVERIFY(list.row(3).empty());
}

void TestRowList::batches_data() {
    QTest::addColumn<int>("batch");
    QTest::newRow("one at a time") << 1;
    QTest::newRow("seven") << 7;
    QTest::newRow("a run's batch") << 256;
    QTest::newRow("all at once") << 70000;
}

// Rows handed over in batches make the list that the same rows one by one
// make, across a block and with rows from elsewhere or partly outside the
// text among them; the list gives them back in batches as row() does.
void TestRowList::batches() {
    QFETCH(int, batch);
    const std::string text = numberedRows(70000);
    const std::string elsewhere = "KLAX 181553Z 25010KT";
    std::vector<std::string_view> rows;
    for (std::size_t i = 0; i < 70000; ++i) {
        rows.push_back(rowOf(text, i));
        if (i % 9000 == 3)
            rows.push_back(elsewhere);
        if (i == 65530)
            rows.push_back(std::string_view(text).substr(text.size() - 4)); // the text's end
    }
    rows.push_back(std::string_view(text.data() + text.size() - 2, 4)); // past the end: a copy
    nimb::RowList single;
    single.reset(text);
    for (std::string_view row : rows)
        single.append(row);
    nimb::RowList batched;
    batched.reset(text);
    for (std::size_t at = 0; at < rows.size(); at += std::size_t(batch))
        batched.append(std::span<const std::string_view>(rows).subspan(
            at, std::min(std::size_t(batch), rows.size() - at)));
    QCOMPARE(batched.size(), rows.size());
    QCOMPARE(batched.viewedBytes(), single.viewedBytes());
    std::vector<std::string_view> back(static_cast<std::size_t>(batch));
    for (std::size_t at = 0; at < rows.size();) {
        const std::size_t n = batched.rows(at, back);
        QVERIFY(n > 0);
        for (std::size_t k = 0; k < n; ++k) {
            QVERIFY2(back[k] == rows[at + k], qPrintable(QString::number(at + k)));
            QCOMPARE(back[k].data(), single.row(at + k).data());
        }
        at += n;
    }
    QCOMPARE(batched.rows(rows.size(), back), std::size_t(0));
}

QTEST_GUILESS_MAIN(TestRowList)
#include "tst_rowlist.moc"
