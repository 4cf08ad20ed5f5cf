/*
 * Keeps the paired phones in table phone_devices. A token is 32 random bytes written as hex, and
 * only its SHA-256 hex hash is stored, so a lookup hashes the presented token and searches by
 * hash. Timestamps go in and out as text through stampText and stampOf. Revoking only sets a flag,
 * so revoked phones still appear in the list.
 */
#include "phone/PhoneDevices.h"

#include "base/Clock.h"
#include "data/DataModule.h"
#include "data/Query.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace tw {

namespace {

QDateTime fromStamp(const QVariant &v) { return stampOf(v.toString()); }

PhoneDevice deviceAt(const Query &q, int row)
{
    PhoneDevice d;
    d.id = q.value(row, QStringLiteral("id")).toLongLong();
    d.name = q.value(row, QStringLiteral("name")).toString();
    d.created = fromStamp(q.value(row, QStringLiteral("created")));
    d.expires = fromStamp(q.value(row, QStringLiteral("expires")));
    d.lastSeen = fromStamp(q.value(row, QStringLiteral("last_seen")));
    // Any nonzero stored value counts as revoked.
    d.revoked = q.value(row, QStringLiteral("revoked")).toInt() != 0;
    return d;
}

} // namespace

QString NewPhoneToken()
{
    QByteArray bytes(32, Qt::Uninitialized);
    // Fills the 32 bytes as eight 32-bit words; hex encoding gives 64 characters, the length
    // PhoneOfToken insists on.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toHex());
}

QString PhoneTokenHash(const QString &token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

PhoneDevice AddPhoneDevice(TDM &dm, const QString &name, const QString &token, const QString &op, const QDateTime &now)
{
    PhoneDevice d;
    // Trimmed and cut to 40 characters, with "手机" for a name that is empty after trimming; an
    // all-space name becomes "手机".
    d.name = name.trimmed().left(40);
    if (d.name.isEmpty())
        d.name = QStringLiteral("手机");
    d.created = now;
    d.expires = now.addDays(kTokenDays);
    // The insert and the read-back share one transaction; the id is found again by the token hash
    // because the insert does not return it.
    dm.inTransaction([&] {
        dm.Exec(Statement(QStringLiteral("insert into phone_devices(name, token_hash, oprman, created, expires, revoked) "
                                         "values(?, ?, ?, ?, ?, 0)"),
                          {d.name, PhoneTokenHash(token), op, stampText(d.created), stampText(d.expires)}));
        d.id = dm.Scalar(Statement(QStringLiteral("select id from phone_devices where token_hash = ?"), {PhoneTokenHash(token)}))
                   .toLongLong();
    });
    return d;
}

std::optional<PhoneDevice> PhoneOfToken(TDM &dm, const QString &token, const QDateTime &now)
{
    // Any length other than 64 is refused without touching the database.
    if (token.size() != 64)
        return std::nullopt;
    Query q(&dm, QStringLiteral("phoneToken"));
    dm.OpenQuery(Statement(QStringLiteral("select * from phone_devices where token_hash = ?"), {PhoneTokenHash(token)}), q);
    if (q.isEmpty())
        return std::nullopt;
    PhoneDevice d = deviceAt(q, 0);
    // Expired or revoked phones give nothing, and their last_seen is left unchanged.
    if (!d.usable(now))
        return std::nullopt;
    d.lastSeen = now;
    dm.Exec(Statement(QStringLiteral("update phone_devices set last_seen = ? where id = ?"), {stampText(now), d.id}));
    return d;
}

std::vector<PhoneDevice> PhoneDevices(TDM &dm)
{
    Query q(&dm, QStringLiteral("phoneDevices"));
    dm.OpenQuery(Statement(QStringLiteral("select * from phone_devices order by id")), q);
    std::vector<PhoneDevice> out;
    for (int row = 0; row < q.recordCount(); ++row)
        out.push_back(deviceAt(q, row));
    return out;
}

// An unknown id updates no row; a revoked row stays listed but PhoneOfToken refuses it from then
// on.
void RevokePhoneDevice(TDM &dm, qint64 id)
{
    dm.Exec(Statement(QStringLiteral("update phone_devices set revoked = 1 where id = ?"), {id}));
}

} // namespace tw
