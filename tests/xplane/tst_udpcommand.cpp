// X-Plane's address and the command datagram, sent to a listener on the
// loopback address that the test opens on a port the system picks.
#include "xplane/xplane.h"

#include <QtTest>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

using nimb::xplane::UdpAddress;

namespace {

QByteArray bytes(const std::string& s) {
    return QByteArray(s.data(), qsizetype(s.size()));
}

// A UDP socket bound to 127.0.0.1 on an ephemeral port.
class Listener {
  public:
    Listener() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        if (fd_ < 0) {
            return;
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        port_ = ntohs(address.sin_port);
    }
    ~Listener() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    std::uint16_t port() const { return port_; }

    // The next datagram, whole (however long), or none within the time.
    std::optional<QByteArray> receive(int timeoutMs) const {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) != 1) {
            return std::nullopt;
        }
        QByteArray buffer(1 << 17, '\0');
        const ssize_t n = ::recv(fd_, buffer.data(), size_t(buffer.size()), MSG_TRUNC);
        if (n < 0) {
            return std::nullopt;
        }
        buffer.resize(qMin(qsizetype(n), buffer.size()));
        return buffer;
    }

  private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// A name no resolver can look up: a label over 63 characters cannot be put
// into a DNS query, so the lookup fails here without asking a name server.
const std::string kUnresolvable = std::string(64, 'x') + ".invalid";

} // namespace

class TestUdpCommand : public QObject {
    Q_OBJECT
  private slots:
    void parse_data();
    void parse();
    void formatReadsBack_data();
    void formatReadsBack();
    void datagram();
    void send_data();
    void send();
    void sendErrors_data();
    void sendErrors();
};

void TestUdpCommand::parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("host"); // empty: refused
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("error"); // found in the message

    QTest::newRow("empty: the default") << ""
                                        << "127.0.0.1" << 49000 << "";
    QTest::newRow("blanks only: the default") << " \t "
                                              << "127.0.0.1" << 49000 << "";
    QTest::newRow("host and port") << "192.168.1.20:49001"
                                   << "192.168.1.20" << 49001 << "";
    QTest::newRow("host alone") << "192.168.1.20"
                                << "192.168.1.20" << 49000 << "";
    QTest::newRow("name and port") << "sim-pc.lan:49000"
                                   << "sim-pc.lan" << 49000 << "";
    QTest::newRow("blanks around") << "  sim-pc:7 \r\n"
                                   << "sim-pc" << 7 << "";
    QTest::newRow("lowest port") << "h:1"
                                 << "h" << 1 << "";
    QTest::newRow("highest port") << "h:65535"
                                  << "h" << 65535 << "";
    QTest::newRow("leading zeros") << "h:049000"
                                   << "h" << 49000 << "";
    QTest::newRow("IPv6 and port") << "[::1]:49010"
                                   << "::1" << 49010 << "";
    QTest::newRow("IPv6 alone") << "[fe80::1%eth0]"
                                << "fe80::1%eth0" << 49000 << "";

    QTest::newRow("port missing") << "h:"
                                  << "" << 0 << "the port is missing";
    QTest::newRow("port 0") << "h:0"
                            << "" << 0 << "from 1 to 65535, not \"0\"";
    QTest::newRow("port 65536") << "h:65536"
                                << "" << 0 << "from 1 to 65535, not \"65536\"";
    QTest::newRow("port too long for any integer") << "h:99999999999999999999999"
                                                   << "" << 0 << "from 1 to 65535";
    QTest::newRow("negative port") << "h:-1"
                                   << "" << 0 << "from 1 to 65535, not \"-1\"";
    QTest::newRow("signed port") << "h:+80"
                                 << "" << 0 << "from 1 to 65535";
    QTest::newRow("port with letters") << "h:49k"
                                       << "" << 0 << "from 1 to 65535, not \"49k\"";
    QTest::newRow("blank in the port") << "h: 80"
                                       << "" << 0 << "from 1 to 65535";
    QTest::newRow("host missing") << ":49000"
                                  << "" << 0 << "the host is missing";
    QTest::newRow("empty brackets") << "[]:49000"
                                    << "" << 0 << "the host is missing";
    QTest::newRow("IPv6 without brackets") << "::1"
                                           << "" << 0 << "in brackets";
    QTest::newRow("two colons") << "h:1:2"
                                << "" << 0 << "in brackets";
    QTest::newRow("closing bracket missing") << "[::1:49000"
                                             << "" << 0 << "']'";
    QTest::newRow("junk after the bracket") << "[::1]49000"
                                            << "" << 0 << "may follow ']'";
    QTest::newRow("IPv6 port missing") << "[::1]:"
                                       << "" << 0 << "the port is missing";
    QTest::newRow("bracket inside a host") << "h]:1"
                                           << "" << 0 << "IPv6";
    QTest::newRow("blank inside a host") << "sim pc:1"
                                         << "" << 0 << "blank";
}

void TestUdpCommand::parse() {
    QFETCH(QString, text);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, error);

    const auto parsed = nimb::xplane::parseAddress(text.toStdString());
    QCOMPARE(parsed.ok(), !host.isEmpty());
    if (parsed.ok()) {
        QCOMPARE(QString::fromStdString(parsed.address->host), host);
        QCOMPARE(int(parsed.address->port), port);
        QVERIFY(parsed.error.empty());
        return;
    }
    const QString message = QString::fromStdString(parsed.error);
    QVERIFY2(message.startsWith("bad X-Plane address \"" + text.trimmed() + "\": "),
             qPrintable(message));
    QVERIFY2(message.contains(error), qPrintable(message));
}

void TestUdpCommand::formatReadsBack_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("text");
    QTest::newRow("IPv4") << "127.0.0.1" << 49000 << "127.0.0.1:49000";
    QTest::newRow("name") << "sim-pc.lan" << 1 << "sim-pc.lan:1";
    QTest::newRow("IPv6") << "fe80::1%eth0" << 65535 << "[fe80::1%eth0]:65535";
}

void TestUdpCommand::formatReadsBack() {
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, text);
    const UdpAddress address{host.toStdString(), std::uint16_t(port)};
    const std::string formatted = nimb::xplane::formatAddress(address);
    QCOMPARE(QString::fromStdString(formatted), text);
    const auto back = nimb::xplane::parseAddress(formatted);
    QVERIFY(back.ok());
    QVERIFY(*back.address == address);
}

void TestUdpCommand::datagram() {
    QCOMPARE(bytes(nimb::xplane::commandDatagram(nimb::xplane::kLoadRealWeatherCommand)),
             QByteArray("CMND\0sim/operation/load_real_weather", 36));
}

void TestUdpCommand::send_data() {
    QTest::addColumn<QString>("address"); // "%1" is the listener's port
    // Network tests stay on 127.0.0.1.
    QTest::newRow("IPv4 loopback") << "127.0.0.1:%1";
}

// Each send is exactly one datagram of exactly the command's bytes.
void TestUdpCommand::send() {
    QFETCH(QString, address);
    const Listener listener;
    QVERIFY2(listener.isOpen(), "cannot listen on 127.0.0.1");
    const auto to = nimb::xplane::parseAddress(address.arg(listener.port()).toStdString());
    QVERIFY(to.ok());

    const QByteArray expected("CMND\0sim/operation/load_real_weather", 36);
    for (int i = 0; i < 3; ++i) {
        const auto sent =
            nimb::xplane::sendCommand(*to.address, nimb::xplane::kLoadRealWeatherCommand);
        QVERIFY2(sent.ok(), sent.error.c_str());
        const auto received = listener.receive(5000);
        QVERIFY(received.has_value());
        QCOMPARE(*received, expected);
    }
    QVERIFY(!listener.receive(200).has_value());
}

void TestUdpCommand::sendErrors_data() {
    QTest::addColumn<QString>("host");    // "" : the IPv4 listener
    QTest::addColumn<int>("commandSize"); // 0: the weather command
    QTest::addColumn<QString>("error");   // "%1" is the listener's port

    QTest::newRow("unresolvable host")
        << QString::fromStdString(kUnresolvable) << 0
        << QString::fromStdString("cannot resolve host " + kUnresolvable + ": ");
    // Over the largest UDP datagram: the system refuses the send itself.
    QTest::newRow("datagram too long")
        << "" << 70000
        << QString("cannot send to 127.0.0.1:%1: ") + QString::fromUtf8(std::strerror(EMSGSIZE));
    QTest::newRow("empty command") << "" << -1 << "no command to send";
}

void TestUdpCommand::sendErrors() {
    QFETCH(QString, host);
    QFETCH(int, commandSize);
    QFETCH(QString, error);
    const Listener listener;
    QVERIFY(listener.isOpen());
    const UdpAddress to{host.isEmpty() ? "127.0.0.1" : host.toStdString(), listener.port()};
    const std::string command = commandSize == 0
                                    ? std::string(nimb::xplane::kLoadRealWeatherCommand)
                                    : std::string(std::size_t(qMax(commandSize, 0)), 'c');

    const auto sent = nimb::xplane::sendCommand(to, command);
    QVERIFY(!sent.ok());
    const QString message = QString::fromStdString(sent.error);
    const QString expected = error.contains("%1") ? error.arg(listener.port()) : error;
    QVERIFY2(message.startsWith(expected), qPrintable(message));
    QVERIFY(!listener.receive(200).has_value());
}

QTEST_GUILESS_MAIN(TestUdpCommand)
#include "tst_udpcommand.moc"
