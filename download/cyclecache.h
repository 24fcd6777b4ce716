// The last copy of each cycle file, kept in a folder of the program's data
// with the validators the server gave it (Last-Modified, ETag), so that the
// next request for the same file can ask whether it changed and a
// "304 Not Modified" reuses the copy.
//
// The service reuses the file names every day: a copy is named for the UTC
// date and hour it holds ("20261218-17Z.TXT") and found only for that hour
// of that day. Copies more than 24 hours old are removed, and the folder
// never holds more than maxCopies of them. Each copy is one file, written
// atomically like every other file of the program: the validators and the
// text it holds belong together.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace nimb {

class CycleCache {
  public:
    struct Copy {
        QByteArray body;
        QByteArray lastModified; // empty: the server gave none
        QByteArray etag;
    };
    static constexpr int maxCopies = 4;
    static constexpr qint64 maxAgeSeconds = 24 * 3600;

    // folder: where the copies are kept; created at the first store.
    explicit CycleCache(QString folder);

    // The copy of the cycle file of the hour that begins at `slot` (UTC),
    // when one is kept and can be read.
    std::optional<Copy> find(const QDateTime& slot) const;
    // Keeps `copy` as the one of `slot`, then prunes as of `now`. A copy
    // without a validator is of no use and is not kept: the copy kept before
    // is removed, since it no longer is the file's last text. False when
    // nothing was kept (the update goes on without it).
    bool store(const QDateTime& slot, const Copy& copy, const QDateTime& now);
    // Removes the copies of hours more than 24 hours before `now` (or more
    // than two hours after it: a clock that was set back), then the oldest
    // beyond maxCopies. Files of other names are left alone.
    void prune(const QDateTime& now) const;

    // "20261218-17Z.TXT" for the hour that begins at slot (UTC).
    static QString fileName(const QDateTime& slot);
    // The hour a copy's file name stands for; none for any other name.
    static std::optional<QDateTime> slotOf(const QString& fileName);
    // $XDG_DATA_HOME/nimbulator/cycles (~/.local/share/nimbulator/cycles).
    static QString defaultFolder();

  private:
    QString folder_;
};

} // namespace nimb
