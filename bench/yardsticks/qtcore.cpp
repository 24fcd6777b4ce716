// The yardstick of a run's fixed cost: a program that links only Qt Core and
// uses it once (the current UTC time), as a whole process.
#include <QDateTime>

#include <cstdio>

int main() {
    std::printf("%s\n", qPrintable(QDateTime::currentDateTimeUtc().toString(Qt::ISODate)));
    return 0;
}
