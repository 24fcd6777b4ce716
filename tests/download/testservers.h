// Servers on 127.0.0.1 for the download tests: a scripted one that answers
// each request with prepared bytes and a chosen ending, and Python's
// http.server serving a folder.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QTest>

#include <cstdio>
#include <memory>

#include <sys/socket.h>

namespace testsrv {

// How the scripted server ends a connection after sending its reply.
enum class Ending { Close, Hang, Reset };

class ScriptedServer {
public:
    ScriptedServer() {
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { accept(); });
        server_.listen(QHostAddress::LocalHost, 0);
    }
    ~ScriptedServer() {
        for (const QPointer<QTcpSocket>& s : sockets_)
            if (s)
                s->abort();
    }
    void script(QByteArray reply, Ending ending) {
        reply_ = std::move(reply);
        ending_ = ending;
    }
    // Answers the first bytes that arrive, without waiting for a request head.
    void answerAtOnce() { atOnce_ = true; }
    // Sends the reply up to byte `from` at once and the rest in pieces of
    // `piece` bytes, one every `everyMs` milliseconds; the ending comes one
    // interval after the last piece.
    void drip(qsizetype from, qsizetype piece, int everyMs) {
        dripFrom_ = from;
        dripPiece_ = piece;
        dripMs_ = everyMs;
    }
    quint16 port() const { return server_.serverPort(); }
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
    }
    // Every request head received so far, as bytes.
    const QList<QByteArray>& requests() const { return requests_; }

private:
    void accept() {
        while (QTcpSocket* s = server_.nextPendingConnection()) {
            sockets_.append(s);
            auto head = std::make_shared<QByteArray>();
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, head] {
                if (head->endsWith("\r\n\r\n"))
                    return;
                head->append(s->readAll());
                if (atOnce_ && !answered_.contains(s)) {
                    answered_.append(s);
                    answer(s);
                    return;
                }
                if (!head->contains("\r\n\r\n"))
                    return;
                requests_.append(*head);
                answer(s);
            });
        }
    }
    void answer(QTcpSocket* s) {
        if (dripPiece_ <= 0) {
            send(s, reply_);
            end(s);
            return;
        }
        send(s, reply_.left(dripFrom_));
        auto sent = std::make_shared<qsizetype>(qMin(dripFrom_, reply_.size()));
        auto* timer = new QTimer(s);
        QObject::connect(timer, &QTimer::timeout, s, [this, s, timer, sent] {
            if (s->state() != QAbstractSocket::ConnectedState) {
                timer->stop();
            } else if (*sent >= reply_.size()) {
                timer->stop();
                end(s);
            } else {
                send(s, reply_.mid(*sent, dripPiece_));
                *sent += dripPiece_;
            }
        });
        timer->start(dripMs_);
    }
    static void send(QTcpSocket* s, const QByteArray& bytes) {
        s->write(bytes);
        s->flush();
    }
    void end(QTcpSocket* s) {
        switch (ending_) {
        case Ending::Close:
            s->disconnectFromHost();
            break;
        case Ending::Hang:
            break;
        case Ending::Reset: {
            // give the client time to read what was sent, then reset
            QPointer<QTcpSocket> guard(s);
            QTimer::singleShot(100, s, [guard] {
                if (!guard)
                    return;
                struct linger l = {1, 0};
                ::setsockopt(int(guard->socketDescriptor()), SOL_SOCKET, SO_LINGER, &l, sizeof l);
                guard->abort();
            });
            break;
        }
        }
    }

    QTcpServer server_;
    QByteArray reply_;
    Ending ending_ = Ending::Close;
    bool atOnce_ = false;
    qsizetype dripFrom_ = 0;
    qsizetype dripPiece_ = 0;
    int dripMs_ = 0;
    QList<QTcpSocket*> answered_;
    QList<QByteArray> requests_;
    QList<QPointer<QTcpSocket>> sockets_;
};

// A port on 127.0.0.1 that nobody listens on.
inline quint16 closedPort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 p = s.serverPort();
    s.close();
    return p;
}

// python3 -m http.server on a free port, serving `folder`.
class PythonServer {
public:
    bool start(const QString& folder) {
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty())
            return false;
        for (int attempt = 0; attempt < 5; ++attempt) {
            port_ = closedPort();
            proc_.setProgram(python);
            proc_.setArguments({QStringLiteral("-m"), QStringLiteral("http.server"),
                                QString::number(port_), QStringLiteral("--bind"),
                                QStringLiteral("127.0.0.1"), QStringLiteral("--directory"),
                                folder});
            proc_.setStandardErrorFile(QProcess::nullDevice());
            proc_.setStandardOutputFile(QProcess::nullDevice());
            proc_.start();
            if (!proc_.waitForStarted(5000))
                return false;
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 5000 && proc_.state() == QProcess::Running) {
                QTcpSocket probe;
                probe.connectToHost(QHostAddress::LocalHost, port_);
                if (probe.waitForConnected(200))
                    return true;
                QTest::qWait(50);
            }
            proc_.kill();
            proc_.waitForFinished(2000);
        }
        return false;
    }
    ~PythonServer() {
        if (proc_.state() != QProcess::NotRunning) {
            proc_.terminate();
            if (!proc_.waitForFinished(2000))
                proc_.kill();
            proc_.waitForFinished(2000);
        }
    }
    quint16 port() const { return port_; }
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
    }

private:
    QProcess proc_;
    quint16 port_ = 0;
};

// A cycle file as the weather service publishes it: for every station a
// date-stamp line, the report line and an empty line.
inline QByteArray cycleText(int stations, int hour = 12) {
    static const char* const tails[] = {
        "27015KT 9999 FEW030 18/09 Q1016 NOSIG",
        "VRB03KT CAVOK 22/11 Q1013",
        "31008G18KT 6000 -RA BKN012 OVC025 09/07 A2992 RMK AO2",
        "00000KT 0800 FG VV002 04/04 Q1021 BECMG 2000",
    };
    QByteArray out;
    out.reserve(stations * 80);
    for (int i = 0; i < stations; ++i) {
        char icao[5];
        int n = i;
        for (int k = 3; k >= 0; --k) {
            icao[k] = char('A' + n % 26);
            n /= 26;
        }
        icao[4] = 0;
        const int minute = (i * 7) % 60;
        char line[160];
        std::snprintf(line, sizeof line, "2024/05/01 %02d:%02d\n%s 01%02d%02dZ %s\n\n", hour,
                      minute, icao, hour, minute, tails[i % 4]);
        out += line;
    }
    return out;
}

inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace testsrv
