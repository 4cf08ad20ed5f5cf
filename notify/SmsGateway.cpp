/*
 * Builds the gateway's form body from a request by percent-encoding each field's GBK bytes, and
 * posts it to the endpoint's URL. send() waits in a local event loop until one of three things
 * happens: the reply finishes, a single-shot timer aborts it, or cancel() aborts it through
 * running_. It then returns either the reply body or a message for the operator. running_ and
 * cancelled_ are the state that cancel() shares with a send in progress.
 */
#include "notify/SmsGateway.h"

#include "base/Log.h"

#include "base/AppState.h"
#include "base/Errors.h"
#include "base/Gbk.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace tw {

namespace {

// Bytes copied as they are: printable ASCII except those a form body or the
// gateway reads as syntax ("&", "=", "+", "#") and the gateway's own set.
bool keptAsIs(unsigned char b)
{
    // Space, control bytes, DEL and every byte of 0x80 or above, such as the GBK bytes of Chinese
    // text, are escaped.
    if (b <= 0x20 || b >= 0x7F)
        return false;
    static const QByteArray escaped("\"%<>[\\]^_`{|}~&=+#");
    return !escaped.contains(char(b));
}

} // namespace

QByteArray smsPercentEncode(const QByteArray &bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (keptAsIs(b)) {
            out += c;
        } else {
            // Example: a space, 0x20, gives hex[2] and hex[0], so the output is "%20".
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 0x0F];
        }
    }
    return out;
}

QByteArray smsRequestBody(const SmsRequest &r)
{
    // MD5str has no value; it is still written as "MD5str=" so the gateway's field order is kept.
    const std::pair<const char *, const QString *> fields[] = {
        {"CorpID", &r.corpId},     {"LoginName", &r.loginName}, {"Password", &r.password},
        {"MD5str", nullptr},       {"MsgFormat", &r.msgFormat}, {"Mobs", &r.mobs},
        {"MmsTitle", &r.mmsTitle}, {"Msg", &r.msg},             {"MTLevel", &r.mtLevel},
        {"SubNumber", &r.subNumber}, {"LinkID", &r.linkId},
    };
    QByteArray body;
    for (const auto &[name, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        body += name;
        body += '=';
        if (value)
            body += smsPercentEncode(toGbk(*value));
    }
    return body;
}

// Any reply whose first three characters are 100 counts, whatever follows them.
bool smsAccepted(const QString &reply) { return reply.startsWith(QLatin1String("100")); }

QUrl SmsEndpoint::url() const
{
    const QString h = host.trimmed();
    if (h.isEmpty())
        throw UserError(QStringLiteral("没有设置短信网关地址（login.ini 的 sms_host）！"));
    // The scheme is always plain http; a host such as "gw:8080" keeps its port.
    QUrl u(QStringLiteral("http://") + h);
    const QString p = path.trimmed();
    u.setPath(p.isEmpty() ? QStringLiteral("/sms/putMt/") : p);
    // Validity is checked only after the path is set, and a URL that parses with an empty host
    // also fails.
    if (!u.isValid() || u.host().isEmpty())
        throw UserError(QStringLiteral("短信网关地址不正确：") + h);
    return u;
}

SmsEndpoint SmsEndpoint::configured()
{
    const LoginSettings &l = appState().login;
    return SmsEndpoint{l.sms_host, l.sms_path};
}

SmsGateway::SmsGateway(SmsEndpoint endpoint, QObject *parent) : QObject(parent), endpoint_(std::move(endpoint)) {}

QString SmsGateway::send(const SmsRequest &r)
{
    QNetworkRequest request(endpoint_.url());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

    // A manager of its own: a fresh connection and cookie store for every send.
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.post(request, smsRequestBody(r));
    // Set before waiting so that cancel() can abort this reply; the QPointer becomes null once the
    // reply is destroyed.
    running_ = reply;
    // A cancel() made while no send was running is forgotten here.
    cancelled_ = false;

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    // An abort, whether from the timer or from cancel(), also emits finished, so the loop ends in
    // every case.
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(endpoint_.timeoutMs);
    // A reply that has already finished would never emit again, so the loop is skipped for it.
    if (!reply->isFinished())
        loop.exec();
    timer.stop();
    running_ = nullptr;

    QString text;
    // The time-out and cancel checks come before the error check because an aborted reply also
    // reports an error, which would otherwise be taken for a network failure; the default of 15000
    // ms shows as 15 seconds.
    if (timedOut)
        text = QStringLiteral("短信网关在 %1 秒内没有应答").arg(endpoint_.timeoutMs / 1000.0);
    else if (cancelled_)
        text = QStringLiteral("已取消发送");
    else if (reply->error() != QNetworkReply::NoError) {
        // The network library's words go to the log.
        LogDetail(QStringLiteral("SMS gateway"), reply->errorString());
        // This is 0 when no HTTP response arrived, which selects the generic message below.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        switch (reply->error()) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::TimeoutError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::UnknownNetworkError:
            text = QStringLiteral("无法连接短信网关，请检查网络和短信网关地址!");
            break;
        case QNetworkReply::SslHandshakeFailedError:
            text = QStringLiteral("与短信网关的安全连接失败，请检查短信网关地址!");
            break;
        default:
            text = status > 0 ? QStringLiteral("短信网关返回错误（HTTP %1），请稍后再试或联系短信服务商!").arg(status)
                              : QStringLiteral("短信发送失败（详细原因已记入日志），请稍后再试!");
        }
    }
    else
        text = fromGbk(reply->readAll());
    return text; // the manager takes the reply with it
}

void SmsGateway::cancel()
{
    cancelled_ = true;
    if (running_)
        running_->abort();
}

} // namespace tw
