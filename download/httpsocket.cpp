#include "download/httpsocket.h"

struct HTTPSocket::Private {};
HTTPSocket::HTTPSocket(QObject* parent) : QObject(parent), d(new Private) {}
HTTPSocket::~HTTPSocket() { delete d; }
void HTTPSocket::Get(const QString&) {}
void HTTPSocket::Close() {}
bool HTTPSocket::isActive() const { return false; }
void HTTPSocket::setConnectTimeoutMs(int) {}
void HTTPSocket::setStallTimeoutMs(int) {}
void HTTPSocket::setMaxBodyBytes(qint64) {}
