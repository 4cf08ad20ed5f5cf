/*
 * Serves the phone reading requests over HTTP, or over HTTPS when a certificate is given.
 * LoadOrMakeCertificate reads a certificate and key pair from the data folder, first generating a
 * self-signed one with the openssl command when either file is missing. The server turns each
 * request into a PhoneRequest, lets the service build a PhoneResponse, and writes it back with
 * headers that forbid caching and content sniffing. stop also drops connections already open, and
 * LanAddresses lists the addresses a phone could reach.
 */
#include "phone/ReadingServer.h"

#include "base/Errors.h"

#include <QDir>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QNetworkInterface>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

namespace tw {

QString ServerCertificate::fingerprint() const
{
    // Uppercase hex of the SHA-256 digest, split into byte pairs joined by colons; the bytes AB 01
    // become "AB:01", and the whole digest gives 32 pairs.
    const QByteArray digest = certificate.digest(QCryptographicHash::Sha256).toHex().toUpper();
    QStringList pairs;
    for (int i = 0; i < digest.size(); i += 2)
        pairs << QString::fromLatin1(digest.mid(i, 2));
    return pairs.join(QLatin1Char(':'));
}

ServerCertificate LoadOrMakeCertificate(const QString &folder)
{
    const QString crt = QDir(folder).filePath(QStringLiteral("phone-server.crt"));
    const QString key = QDir(folder).filePath(QStringLiteral("phone-server.key"));
    // If only one of the two files is missing, both are made again so they match.
    if (!QFile::exists(crt) || !QFile::exists(key)) {
        QProcess openssl;
        // A self-signed 2048-bit RSA certificate, valid for 3650 days; -nodes leaves the key
        // without a passphrase so it can be read here unattended.
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                       QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("3650"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=Tenwick phone readings"), QStringLiteral("-keyout"), key, QStringLiteral("-out"),
                       crt});
        // Waits up to 60 seconds; a timeout, a missing program or a nonzero exit all give the same
        // error.
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
            throw UserError(QStringLiteral("无法生成加密证书（需要 openssl），可以改用不加密的方式。"));
        // The key file is made readable and writable by its owner only.
        QFile::setPermissions(key, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    QFile c(crt), k(key);
    if (!c.open(QIODevice::ReadOnly) || !k.open(QIODevice::ReadOnly))
        throw UserError(QStringLiteral("无法读取加密证书"));
    ServerCertificate out{QSslCertificate(&c, QSsl::Pem), QSslKey(&k, QSsl::Rsa, QSsl::Pem)};
    // Files that exist but do not parse as PEM give an error naming the two files to delete.
    if (out.certificate.isNull() || out.key.isNull())
        throw UserError(QStringLiteral("加密证书已损坏，请删除数据文件夹中的 phone-server.crt 和 phone-server.key 后重试。"));
    return out;
}

PhoneReadingServer::PhoneReadingServer(std::unique_ptr<PhoneReadingService> service, QObject *parent)
    : QAbstractHttpServer(parent), service_(std::move(service))
{
}

PhoneReadingServer::~PhoneReadingServer() { stop(); }

// Without tls the server listens in plain HTTP; the result is whatever listen returns, 0 when
// listening failed.
quint16 PhoneReadingServer::start(const QHostAddress &address, quint16 port, const ServerCertificate *tls)
{
    if (tls)
        sslSetup(tls->certificate, tls->key);
    return listen(address, port);
}

void PhoneReadingServer::stop()
{
    // No new connections, and the open ones end too: a stopped server
    // answers nothing more.
    for (QTcpServer *server : servers()) {
        // Sockets are aborted both under each listening server and under this object, so open
        // connections end wherever they are parented.
        server->close();
        for (QTcpSocket *socket : server->findChildren<QTcpSocket *>())
            socket->abort();
    }
    for (QTcpSocket *socket : findChildren<QTcpSocket *>())
        socket->abort();
}

bool PhoneReadingServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    PhoneRequest r;
    // Methods other than GET and POST reach the service as "OTHER", leaving the service to refuse
    // them.
    switch (request.method()) {
    case QHttpServerRequest::Method::Get: r.method = "GET"; break;
    case QHttpServerRequest::Method::Post: r.method = "POST"; break;
    default: r.method = "OTHER"; break;
    }
    r.path = request.url().path();
    r.authorization = request.value("authorization");
    r.body = request.body();
    r.remote = request.remoteAddress().toString();
    // The service's status, body and content type are written unchanged; true tells the base class
    // the request was answered.
    const PhoneResponse answer = service_->handle(r);
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.write(answer.body,
                    {{"Content-Type", answer.contentType}, {"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}},
                    QHttpServerResponder::StatusCode(answer.status));
    return true;
}

void PhoneReadingServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // Answers 404 with no body.
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

QList<QHostAddress> LanAddresses()
{
    QList<QHostAddress> out;
    for (const QHostAddress &a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            out << a;
    return out;
}

} // namespace tw
