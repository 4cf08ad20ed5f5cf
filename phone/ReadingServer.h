#pragma once
// The phone reading page served on the office network: a QAbstractHttpServer
// that hands every request to a PhoneReadingService and writes its answer.
// It listens on the one address chosen (never every address unless asked
// for), over TLS with a certificate the program makes, or plain HTTP when
// the administrator chooses so.
#include "phone/ReadingService.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>
#include <memory>

namespace tw {

// A certificate and key for the server: kept in the data folder
// (phone-server.crt, phone-server.key) and made once with the openssl
// command for ten years. Throws UserError when it cannot be made.
struct ServerCertificate {
    QSslCertificate certificate;
    QSslKey key;
    // The SHA-256 fingerprint as the phone's browser shows it: "AB:CD:...".
    QString fingerprint() const;
};
ServerCertificate LoadOrMakeCertificate(const QString &folder);

class PhoneReadingServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    explicit PhoneReadingServer(std::unique_ptr<PhoneReadingService> service, QObject *parent = nullptr);
    ~PhoneReadingServer() override;

    // Starts listening; the port (0 when the address or port is refused).
    // With a certificate the server speaks only TLS.
    quint16 start(const QHostAddress &address, quint16 port, const ServerCertificate *tls);
    void stop();

    PhoneReadingService &service() { return *service_; }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    std::unique_ptr<PhoneReadingService> service_;
};

// The addresses of this computer on its networks (IPv4, not loopback), for
// the window to offer.
QList<QHostAddress> LanAddresses();

} // namespace tw
