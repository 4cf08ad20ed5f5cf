#pragma once
// The client of the SMS gateway: one HTTP form post per message, the reply
// text handed back unchanged. Only a reply beginning with "100" means the
// gateway accepted the message.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkReply;

namespace tw {

// One submission, with the gateway's field names.
struct SmsRequest {
    QString corpId;    // enterprise number of the account
    QString loginName; // account name
    QString password;  // in clear, as the gateway wants it
    QString msgFormat = QStringLiteral("2");
    QString mobs;      // recipient number(s)
    QString mmsTitle;
    QString msg;
    QString mtLevel;
    QString subNumber;
    QString linkId;
};

// Escapes every byte outside the printable ASCII range and the characters a
// form body or the gateway would take for something else, as "%XX" with
// upper-case hexadecimal digits.
QByteArray smsPercentEncode(const QByteArray &bytes);
// The form body: the fields in the gateway's order, each as GBK text,
// percent-encoded.
QByteArray smsRequestBody(const SmsRequest &r);
// True for the one reply that means accepted: its first three characters are "100".
bool smsAccepted(const QString &reply);

// Where the gateway is. host may carry ":port"; path defaults to "/sms/putMt/".
struct SmsEndpoint {
    QString host;
    QString path;
    int timeoutMs = 15000;

    // The address of the post; throws UserError when no host is configured.
    QUrl url() const;
    // The endpoint login.ini names.
    static SmsEndpoint configured();
};

class SmsGateway : public QObject {
    Q_OBJECT
public:
    explicit SmsGateway(SmsEndpoint endpoint, QObject *parent = nullptr);

    // Posts one request over a fresh connection and returns the reply body
    // as text; a transfer error, a time-out or a cancel returns its message
    // instead. Waits in a local event loop, so the windows keep painting and
    // take clicks meanwhile. Throws UserError when no host is configured.
    QString send(const SmsRequest &r);
    // Stops the send under way (its result is the cancel message).
    void cancel();

    const SmsEndpoint &endpoint() const { return endpoint_; }

private:
    SmsEndpoint endpoint_;
    QPointer<QNetworkReply> running_;
    bool cancelled_ = false;
};

} // namespace tw
