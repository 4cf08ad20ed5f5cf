/*
 * Serves as the remote end for an SMS client under test. The constructor listens on a loopback
 * port, and each accepted socket feeds read(), which gathers bytes per socket until one whole
 * request has arrived. Each complete request appends to paths, bodies and received together, so
 * index i of all three describes the same post; only then is answer asked for the reply. Tests set
 * answer before the client sends, and use host() to point the client here.
 */
#pragma once
// A stand-in for the SMS gateway on 127.0.0.1: reads each form post, keeps
// its raw body and decoded fields, and answers what `answer` says for them;
// an answer without a value leaves the request unanswered.
#include "base/Gbk.h"

#include <QHash>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <optional>

namespace tw::test {

class LocalSmsGateway : public QObject {
public:
    using Fields = QHash<QString, QString>;
    std::function<std::optional<QByteArray>(const Fields &)> answer = [](const Fields &) {
        return std::optional<QByteArray>("100 OK");
    };

    LocalSmsGateway()
    {
        // With no port given, the system picks a free one; port() reports which.
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = server_.nextPendingConnection()) {
                // Parented to the gateway, so each socket lives until the gateway is destroyed.
                s->setParent(this);
                connect(s, &QTcpSocket::readyRead, this, [this, s] { read(s); });
            }
        });
    }

    quint16 port() const { return server_.serverPort(); }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }

    QList<QByteArray> bodies;
    QList<Fields> received;
    QList<QByteArray> paths;

    // The fields of a form body, percent-decoded and read as GBK.
    static Fields decode(const QByteArray &body)
    {
        Fields f;
        for (const QByteArray &pair : body.split('&')) {
            const qsizetype eq = pair.indexOf('=');
            f.insert(QString::fromLatin1(pair.left(eq)), fromGbk(QByteArray::fromPercentEncoding(pair.mid(eq + 1))));
        }
        return f;
    }

private:
    void read(QTcpSocket *s)
    {
        QByteArray &buffer = buffers_[s];
        buffer += s->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        qsizetype length = 0;
        for (const QByteArray &line : buffer.left(end).split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        // The body is complete once the buffer holds the headers, the four bytes of the blank line
        // and Content-Length more bytes; without that header the length is 0.
        if (buffer.size() < end + 4 + length)
            return;
        const QByteArray body = buffer.mid(end + 4, length);
        // The request target, e.g. "/sms" from "POST /sms HTTP/1.1".
        paths << buffer.left(buffer.indexOf("\r\n")).split(' ').value(1);
        buffer.clear();
        bodies << body;
        received << decode(body);
        const std::optional<QByteArray> reply = answer(received.last());
        if (!reply)
            return;
        s->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: "
                 + QByteArray::number(reply->size()) + "\r\n\r\n" + *reply);
        s->disconnectFromHost();
    }

    QTcpServer server_;
    QHash<QTcpSocket *, QByteArray> buffers_;
};

} // namespace tw::test
