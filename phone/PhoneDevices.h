#pragma once
// The phones allowed to send readings. A phone pairs once with the
// one-time code of the QR code the reading window shows and gets a token;
// only the token's hash is kept. A token expires after kTokenDays and can
// be revoked from the window.
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace tw {

class TDM;

inline constexpr int kTokenDays = 30;

struct PhoneDevice {
    qint64 id = 0;
    QString name;
    QDateTime created, expires, lastSeen;
    bool revoked = false;
    bool usable(const QDateTime &now) const { return !revoked && expires > now; }
};

// A new random token (64 hex characters) and the hash kept of it.
QString NewPhoneToken();
QString PhoneTokenHash(const QString &token);

// Records a paired phone under the token's hash; returns it. The name is
// trimmed and cut to 40 characters ("手机" when empty).
PhoneDevice AddPhoneDevice(TDM &dm, const QString &name, const QString &token, const QString &op, const QDateTime &now);

// The phone of a token that is neither expired nor revoked, its last use
// set to now; nothing for any other token.
std::optional<PhoneDevice> PhoneOfToken(TDM &dm, const QString &token, const QDateTime &now);

std::vector<PhoneDevice> PhoneDevices(TDM &dm);
void RevokePhoneDevice(TDM &dm, qint64 id);

} // namespace tw
