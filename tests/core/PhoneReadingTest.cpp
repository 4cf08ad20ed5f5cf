// Readings from phones: pairing, tokens, the calls of the reading page with
// and without a valid token, the checked numbers, photos, limits and
// idempotent retries, over the service and over a real socket.
#include "base/Clock.h"
#include "charging/PhoneReadings.h"
#include "phone/PhoneDevices.h"
#include "phone/ReadingServer.h"
#include "phone/ReadingService.h"
#include "support/DbFixture.h"

#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tw;

namespace {

class PhoneReadings : public test::DbFixture {
protected:
    // Each test starts with two rows in baseinfo (ids 1001 and 1002, codes A#101 and A#102) and
    // one client_into row for each. It builds a service for month "202405", and the fixed clock in
    // the fixture sets the day that token ages are counted from.
    void SetUp() override
    {
        DbFixture::SetUp();
        // For n = 1 and 2, the pair of rows shares the id 1000 + n: it is the baseinfo id and the
        // client_into fw_id, and the client_into row itself gets id 1200 + n.
        for (int n = 1; n <= 2; ++n) {
            const qint64 id = 1000 + n;
            // Of z1..z4 only z2 (3) and z3 (0.5) are nonzero, and the rooms test expects exactly
            // two meters from such a row.
            dm->Exec(Statement("insert into baseinfo(id, flag, code, expand7, bm_id, expand30, expand5, expand13, z1, z2, "
                               "z3, z4, zjyxq, yskye, expand10) values(?, 4, ?, 'A', ?, '一处', '1000', 50, 0, 3, 0.5, 0, "
                               "'2024-05-10', 0, 1)",
                               {id, QStringLiteral("A#10%1").arg(n), n}));
            // ls = 100 is the value the rooms test expects as the first meter's previous reading,
            // and istrue = 1 ties an active tenancy to the room through fw_id.
            dm->Exec(Statement("insert into client_into(id, istrue, fw_id, zkhname, jzlx, jfdate, jznum, startdate, "
                               "enddate, ls, rs, df, mq, cs_cb_date) values(?, 1, ?, ?, '月交租', 10, 1, '2023-01-01', "
                               "'2026-12-31', 100, 0, 2000, 0, '2023-01-01')",
                               {id + 200, id, QStringLiteral("租客%1").arg(n)}));
        }
        // Built with default limits and no log; the limits test and the socket test build their
        // own service instead.
        service = std::make_unique<PhoneReadingService>(*dm, "202405", QString(), "张三");
    }
    PhoneResponse call(const QByteArray &method, const QString &path, const QJsonObject &body = {},
                       const QString &bearer = {}, const QString &remote = "10.0.0.5")
    {
        PhoneRequest r{method, path, bearer.isEmpty() ? QByteArray() : "Bearer " + bearer.toLatin1(),
                       body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(), remote};
        return service->handle(r);
    }
    // Sends whatever pairingCode() returns at this moment. A code works once, so every pair() uses
    // up the current code, and a later pair() reads the next one. On a refused pairing this
    // returns an empty token.
    QString pair(const QString &name = "测试手机")
    {
        const PhoneResponse r = call("POST", "/api/pair", {{"code", service->pairingCode()}, {"name", name}});
        EXPECT_EQ(r.status, 200);
        return QJsonDocument::fromJson(r.body).object().value("token").toString();
    }
    // The month is fixed to the service's 202405. The value is a QJsonValue, so tests can send
    // strings as the phone would, and a photo key is added only when a photo is given.
    QJsonObject reading(qint64 room, int meter, const QJsonValue &value, const QString &photo = {})
    {
        QJsonObject o{{"room", room}, {"month", 202405}, {"meter", meter}, {"reading", value}};
        if (!photo.isEmpty())
            o.insert("photo", photo);
        return o;
    }
    // Encodes a small grey picture with Qt's JPEG writer and wraps it as a data URL with an
    // image/jpeg type, so it passes as an accepted photo.
    static QString jpeg()
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkGray);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG");
        return "data:image/jpeg;base64," + QString::fromLatin1(buffer.data().toBase64());
    }

    // Lives as long as the fixture, so each test sees 12 May 2024 unless it opens a later
    // ScopedClock inside.
    ScopedClock clock{QDate(2024, 5, 12)};
    std::unique_ptr<PhoneReadingService> service;
};

} // namespace

TEST_F(PhoneReadings, WithoutAValidTokenEveryCallGets401AndNothingElse)
{
    EXPECT_EQ(call("GET", "/").status, 200) << "the page itself";
    EXPECT_TRUE(call("GET", "/").body.contains("手机抄表"));
    const QString token = pair();
    // A token has 64 characters; the truncated bearer below is one character short of a valid one.
    ASSERT_EQ(token.size(), 64);
    EXPECT_EQ(call("GET", "/api/rooms", {}, token).status, 200);

    // A well-formed token that was never paired, so only its absence from the devices can refuse
    // it.
    const QString other = NewPhoneToken();
    // Four bearers (none, unpaired, truncated, SQL-like text) against three endpoints give twelve
    // calls. Each must get 401 with an empty body. The POST carries a valid reading, so the empty
    // list afterwards shows it was not stored.
    for (const QString &bearer : {QString(), other, token.left(63), QString("' or 1=1 --")}) {
        for (const auto &[method, path] : std::vector<std::pair<QByteArray, QString>>{
                 {"GET", "/api/rooms"}, {"GET", "/api/readings"}, {"POST", "/api/readings"}}) {
            const PhoneResponse r = call(method, path, reading(1001, 0, "150"), bearer);
            EXPECT_EQ(r.status, 401) << path.toStdString() << " " << bearer.toStdString();
            EXPECT_TRUE(r.body.isEmpty());
        }
    }
    EXPECT_TRUE(PhoneReadingsOf(*dm, 202405).empty());

    // The pairing code is used once; a wrong one pairs nothing.
    EXPECT_EQ(call("POST", "/api/pair", {{"code", "WRONG123"}}).status, 401);
    // The code has to be read before pair() uses it up, so it can be replayed once it is spent.
    const QString used = service->pairingCode();
    pair("第二台");
    EXPECT_EQ(call("POST", "/api/pair", {{"code", used}}).status, 401);
    // Two devices: the first pair() and "第二台". The wrong code and the replayed code added none.
    EXPECT_EQ(PhoneDevices(*dm).size(), 2u);

    // Only the hash is kept; a revoked token and an expired one are refused.
    for (const PhoneDevice &d : PhoneDevices(*dm))
        EXPECT_EQ(dm->Scalar(Statement("select count(*) from phone_devices where token_hash = ?", {token})).toInt(), 0)
            << d.name.toStdString();
    // The test counts on the first listed device being the one that holds the first token.
    RevokePhoneDevice(*dm, PhoneDevices(*dm).front().id);
    EXPECT_EQ(call("GET", "/api/rooms", {}, token).status, 401);
    const QString fresh = pair("第三台");
    EXPECT_EQ(call("GET", "/api/rooms", {}, fresh).status, 200);
    // The nested clock moves kTokenDays + 1 days past the day "fresh" was paired, so that token is
    // now past its age.
    ScopedClock later{QDate(2024, 5, 12).addDays(kTokenDays + 1)};
    EXPECT_EQ(call("GET", "/api/rooms", {}, fresh).status, 401);
}

TEST_F(PhoneReadings, RoomsComeWithPreviousReadingsAndReadingsAreCheckedAndKeptOncePerMeter)
{
    const QString token = pair();
    // The answer carries the service's month and one entry per room in code order, each with its
    // floor and priced meters.
    const QJsonObject rooms = QJsonDocument::fromJson(call("GET", "/api/rooms", {}, token).body).object();
    EXPECT_EQ(rooms.value("month").toInt(), 202405);
    const QJsonArray list = rooms.value("rooms").toArray();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].toObject().value("room").toString(), "A#101");
    EXPECT_EQ(list[0].toObject().value("floor").toInt(), 1);
    const QJsonArray meters = list[0].toObject().value("meters").toArray();
    ASSERT_EQ(meters.size(), 2) << "cold water and electricity are priced";
    // 100 is the ls value of the room's client_into row from SetUp.
    EXPECT_EQ(meters[0].toObject().value("previous").toDouble(), 100);

    // Numbers go through the checked parser; a meter the room has not, a
    // room not due, are refused; nothing is kept of a refusal.
    for (const QJsonValue &bad : {QJsonValue("abc"), QJsonValue("1e3"), QJsonValue("-5"), QJsonValue(""),
                                  QJsonValue("12,5"), QJsonValue("nan"), QJsonValue("99999999999")}) {
        // Letters, exponent, sign, empty, comma decimal, nan and an eleven-digit value are all
        // refused with 400, and the error text names 读数.
        const PhoneResponse r = call("POST", "/api/readings", reading(1001, 0, bad), token);
        EXPECT_EQ(r.status, 400) << bad.toVariant().toString().toStdString();
        EXPECT_TRUE(QJsonDocument::fromJson(r.body).object().value("error").toString().contains("读数"));
    }
    // The room has only two priced meters, so meter 1 is refused.
    EXPECT_EQ(call("POST", "/api/readings", reading(1001, 1, "5"), token).status, 400) << "no hot water";
    // 4711 matches no room in the fixture.
    EXPECT_EQ(call("POST", "/api/readings", reading(4711, 0, "5"), token).status, 400);
    EXPECT_TRUE(PhoneReadingsOf(*dm, 202405).empty());

    // Sent again (a retry after a lost answer) or corrected: one reading.
    for (const char *value : {"150", "150", "151.5"})
        EXPECT_EQ(call("POST", "/api/readings", reading(1001, 0, value), token).status, 200);
    // A reading for meter 2, this time with a photo.
    EXPECT_EQ(call("POST", "/api/readings", reading(1001, 2, "2100", jpeg()), token).status, 200);
    const std::vector<PhoneReading> kept = PhoneReadingsOf(*dm, 202405);
    // One reading for meter 0 and one for meter 2, in that order.
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].reading, 151.5);
    // deviceName is the name given at pairing.
    EXPECT_EQ(kept[0].deviceName, "测试手机");
    EXPECT_FALSE(kept[1].photo.isEmpty());
    const QJsonArray back =
        QJsonDocument::fromJson(call("GET", "/api/readings", {}, token).body).object().value("readings").toArray();
    EXPECT_EQ(back.size(), 2);
    // The listing reports only whether a photo exists, as a boolean, not the photo data.
    EXPECT_TRUE(back[1].toObject().value("photo").toBool());
}

TEST_F(PhoneReadings, BodiesPhotosAndTheRateOfRequestsAreLimited)
{
    // These limits are tight enough that a 5000-character photo is too large and a sixth call from
    // one address within 60 seconds is refused.
    service = std::make_unique<PhoneReadingService>(*dm, "202405", QString(), "张三",
                                                    PhoneLimits{4096, 2048, 5, 60});
    const QString token = pair();
    // The data URL says image/gif, a type not accepted, so the answer is 415.
    EXPECT_EQ(call("POST", "/api/readings", reading(1001, 0, "150", "data:image/gif;base64,R0lGODlhAQABAAAAACw="), token).status,
              415);
    // 5000 'A's exceed the limit and give 413, and the list stays empty, so neither refused POST
    // kept anything.
    EXPECT_EQ(call("POST", "/api/readings", reading(1001, 0, "150", QString(5000, 'A')), token).status, 413);
    EXPECT_TRUE(PhoneReadingsOf(*dm, 202405).empty());
    EXPECT_EQ(call("GET", "/api/rooms", {}, token).status, 200);
    EXPECT_EQ(call("GET", "/api/rooms", {}, token).status, 200);
    EXPECT_EQ(call("GET", "/api/rooms", {}, token).status, 429) << "a sixth call within a minute";
    EXPECT_EQ(call("GET", "/api/rooms", {}, token, "10.0.0.6").status, 200) << "counted per address";
}

TEST_F(PhoneReadings, TheServerAnswersOverASocketOnTheAddressChosen)
{
    QStringList logged;
    auto owned = std::make_unique<PhoneReadingService>(*dm, "202405", QString(), "张三");
    // Set before the service is moved into the server; afterwards it can only be reached through
    // the server.
    owned->log = [&](const QString &line) { logged << line; };
    // Read while the service is still reachable here; owned is empty after the move.
    const QString code = owned->pairingCode();
    PhoneReadingServer server(std::move(owned));
    // Port 0 lets the system pick a free port, and start() returns the port that is actually used.
    const quint16 port = server.start(QHostAddress::LocalHost, 0, nullptr);
    ASSERT_GT(port, 0);
    QNetworkAccessManager net;
    // Sends a GET when the body is empty and a POST otherwise, then waits in a local event loop
    // until the reply finishes. It returns the HTTP status and the body, and deletes the reply
    // later.
    const auto fetch = [&](const QString &path, const QByteArray &body = {}, const QByteArray &bearer = {}) {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        if (!bearer.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + bearer);
        QNetworkReply *reply = body.isEmpty() ? net.get(request) : net.post(request, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Bounds the wait at ten seconds, so a server that never answers ends the loop with status
        // 0 instead of hanging the test.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray answer = reply->readAll();
        reply->deleteLater();
        return std::make_pair(status, answer);
    };
    EXPECT_EQ(fetch("/").first, 200);
    EXPECT_EQ(fetch("/api/rooms").first, 401);
    const auto paired = fetch("/api/pair", QJsonDocument(QJsonObject{{"code", code}}).toJson());
    ASSERT_EQ(paired.first, 200);
    const QByteArray token = QJsonDocument::fromJson(paired.second).object().value("token").toString().toLatin1();
    EXPECT_EQ(fetch("/api/readings", QJsonDocument(reading(1002, 0, "120")).toJson(), token).first, 200);
    EXPECT_EQ(PhoneReadingsOf(*dm, 202405).size(), 1u);
    // One line per request: page, refused rooms call, pairing, and reading. The fourth line
    // belongs to the reading POST and shows its path and status.
    ASSERT_EQ(logged.size(), 4);
    EXPECT_TRUE(logged[3].contains("手机")) << logged[3].toStdString();
    EXPECT_TRUE(logged[3].contains("/api/readings -> 200"));
}
