// What a test's UDP listener on 127.0.0.1 has heard: X-Plane's side of the
// reload command.
#pragma once

#include <QByteArray>
#include <QList>
#include <QUdpSocket>

// Every datagram that arrived so far.
inline QList<QByteArray> datagrams(QUdpSocket& socket) {
    QList<QByteArray> got;
    while (socket.hasPendingDatagrams()) {
        QByteArray d(int(socket.pendingDatagramSize()), '\0');
        socket.readDatagram(d.data(), d.size());
        got << d;
    }
    return got;
}
