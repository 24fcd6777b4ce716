// The headers of an HTTP response as the client hands them out.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// The response headers, in the order received; names compare without case.
class InternetHeaders {
  public:
    void append(const QByteArray& name, const QByteArray& value) { entries_.append({name, value}); }
    // The first value of `name`, or a null QByteArray when the header is missing.
    QByteArray value(const QByteArray& name) const {
        for (const auto& e : entries_)
            if (e.first.compare(name, Qt::CaseInsensitive) == 0)
                return e.second;
        return QByteArray();
    }
    bool contains(const QByteArray& name) const { return !value(name).isNull(); }
    int count() const { return int(entries_.size()); }
    const QList<QPair<QByteArray, QByteArray>>& entries() const { return entries_; }
    void clear() { entries_.clear(); }

  private:
    QList<QPair<QByteArray, QByteArray>> entries_;
};
