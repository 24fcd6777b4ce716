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

QTEST_GUILESS_MAIN(TestRowList)
#include "tst_rowlist.moc"
