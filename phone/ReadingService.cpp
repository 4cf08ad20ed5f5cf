/*
 * Answers the phone page's requests without any socket: handle checks the caller's rate and body
 * size, serves the page or pairing openly, and for every other /api/ path first turns the bearer
 * token into a paired phone before routing to rooms, saveReading or readings. The reading sheet of
 * the month and building is built lazily and cached in sheet_, and rooms() rebuilds it on each
 * call while saveReading reuses the cached copy. Pairing compares against a single eight-character
 * code that is replaced once used, after ten minutes only by being refused. The log, paired and
 * saved callbacks are each called only when set.
 */
#include "phone/ReadingService.h"

#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Numbers.h"
#include "charging/MeterPhotos.h"
#include "charging/PhoneReadings.h"
#include "charging/SingleSettlement.h"
#include "data/DataModule.h"
#include "domain/Database.h"
#include "phone/PhoneDevices.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace tw {

namespace {

PhoneResponse json(int status, const QJsonObject &object)
{
    return {status, "application/json; charset=utf-8", QJsonDocument(object).toJson(QJsonDocument::Compact)};
}

// Every refusal is a JSON object with one "error" text, so the page can show the message whatever
// the status.
PhoneResponse refused(int status, const QString &message)
{
    return json(status, {{QStringLiteral("error"), message}});
}

// The floor of a room number: the digits after the building, less the last
// two (A#305 is on floor 3); 0 when it has none.
int floorOf(const QString &room)
{
    // lastIndexOf gives -1 when there is no '#', so the +1 makes the whole text count; for
    // "A#1205" the digits are "1205" and the floor is 12, while "A#12" has only two digits and
    // gives 0.
    QString digits;
    for (QChar c : room.mid(room.lastIndexOf(QLatin1Char('#')) + 1))
        if (c.isDigit())
            digits += c;
    return digits.size() > 2 ? digits.left(digits.size() - 2).toInt() : 0;
}

// The photo of a data URL or plain base64, if it is a JPEG or PNG.
std::optional<QByteArray> photoOf(const QString &text, QString &suffix)
{
    // Only the part after the first comma of a data URL is base64; plain base64 is taken whole.
    QString data = text;
    if (data.startsWith(QStringLiteral("data:")))
        data = data.mid(data.indexOf(QLatin1Char(',')) + 1);
    // With AbortOnBase64DecodingErrors a bad character gives an empty array, which matches neither
    // signature and so ends as nullopt.
    const QByteArray bytes = QByteArray::fromBase64(data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (bytes.startsWith("\xFF\xD8\xFF")) {
        suffix = QStringLiteral("jpg");
        return bytes;
    }
    if (bytes.startsWith("\x89PNG\r\n\x1a\n")) {
        suffix = QStringLiteral("png");
        return bytes;
    }
    return std::nullopt;
}

} // namespace

PhoneReadingService::PhoneReadingService(TDM &dm, const QString &month, const QString &building, const QString &op,
                                         PhoneLimits limits)
    : dm_(dm), month_(month), building_(building), op_(op), limits_(limits)
{
    newPairingCode();
}

void PhoneReadingService::newPairingCode()
{
    // sizeof alphabet - 1 leaves out the closing NUL, so bounded() picks among the 32 listed
    // characters only.
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    pairingCode_.clear();
    for (int i = 0; i < 8; ++i)
        pairingCode_ += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))]);
    // The code stays valid for 600 seconds from now; pair() also spends it at once on success.
    pairingExpires_ = now().addSecs(600);
}

// A sliding window per caller address: stamps older than limits_.seconds are dropped first, and a
// refused call is not recorded. With the defaults, 120 calls within 60 seconds pass and the 121st
// is refused until the oldest stamp is a minute old.
bool PhoneReadingService::withinRate(const QString &remote)
{
    std::deque<QDateTime> &calls = calls_[remote];
    const QDateTime at = now();
    while (!calls.empty() && calls.front().secsTo(at) >= limits_.seconds)
        calls.pop_front();
    if (int(calls.size()) >= limits_.requests)
        return false;
    calls.push_back(at);
    return true;
}

const ReadingSheet &PhoneReadingService::sheet()
{
    // Built only when no sheet is cached; rooms() clears the cache so its list reflects rooms
    // settled or let in the meantime.
    if (!sheet_)
        sheet_ = BuildReadingSheet(dm_, month_, building_, CurrentSettlementPolicy(dm_));
    return *sheet_;
}

PhoneResponse PhoneReadingService::handle(const PhoneRequest &request)
{
    QString who = QStringLiteral("-");
    PhoneResponse response;
    // The rate is checked before anything else, so oversized or unauthorised requests still use up
    // the caller's allowance.
    if (!withinRate(request.remote)) {
        response = refused(429, QStringLiteral("请求太频繁，请稍后再试"));
    } else if (request.body.size() > limits_.maxBody) {
        response = refused(413, QStringLiteral("内容太大"));
    } else if (request.method == "GET" && (request.path == QLatin1String("/") || request.path == QLatin1String("/index.html"))) {
        response = {200, "text/html; charset=utf-8", PhoneReadingPage()};
    } else if (request.method == "POST" && request.path == QLatin1String("/api/pair")) {
        response = pair(request);
    } else if (request.path.startsWith(QLatin1String("/api/"))) {
        std::optional<PhoneDevice> device;
        // A missing or non-Bearer header, an unknown or expired token and a lookup that throws all
        // leave device empty and end in a bare 401.
        try {
            // mid(7) skips the seven characters of "Bearer " before the token is trimmed.
            if (request.authorization.startsWith("Bearer "))
                device = PhoneOfToken(dm_, QString::fromLatin1(request.authorization.mid(7).trimmed()), now());
        } catch (const Error &) {
            device.reset();
        }
        if (!device) {
            response = {401, "text/plain; charset=utf-8", {}};
        } else {
            // Only requests with a known phone are logged with its name and id; all others keep
            // "-".
            who = QStringLiteral("%1(%2)").arg(device->name).arg(device->id);
            try {
                if (request.method == "GET" && request.path == QLatin1String("/api/rooms"))
                    response = rooms();
                else if (request.method == "POST" && request.path == QLatin1String("/api/readings"))
                    response = saveReading(request, device->id, device->name);
                else if (request.method == "GET" && request.path == QLatin1String("/api/readings"))
                    response = readings();
                else
                    response = refused(404, QStringLiteral("没有这个功能"));
            } catch (const Error &e) {
                // A UserError with a message is the caller's fault and becomes 400 with that
                // message; an error without text becomes 500.
                response = refused(e.message().isEmpty() ? 500 : 400, e.message());
            }
        }
    } else {
        response = refused(404, QStringLiteral("没有这个页面"));
    }
    if (log)
        log(QStringLiteral("%1 %2 %3 %4 %5 -> %6")
                .arg(stampText(now()), request.remote, who,
                     QString::fromLatin1(request.method), request.path)
                .arg(response.status));
    return response;
}

PhoneResponse PhoneReadingService::pair(const PhoneRequest &request)
{
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QString code = body.value(QStringLiteral("code")).toString().trimmed().toUpper();
    // The code is trimmed and upper-cased, so a code typed in lower case still matches; an expired
    // code is refused the same way as a wrong one.
    if (code.isEmpty() || code != pairingCode_ || now() > pairingExpires_)
        return {401, "text/plain; charset=utf-8", {}};
    const QString token = NewPhoneToken();
    const PhoneDevice device = AddPhoneDevice(dm_, body.value(QStringLiteral("name")).toString(), token, op_, now());
    // The new code is made before paired is called, so a listener that shows the code shows the
    // fresh one.
    newPairingCode(); // used once
    if (paired)
        paired(device.name);
    return json(200, {{QStringLiteral("token"), token},
                      {QStringLiteral("device"), device.name},
                      {QStringLiteral("expires"), device.expires.toString(Qt::ISODate)}});
}

PhoneResponse PhoneReadingService::rooms()
{
    // Forces sheet() to rebuild on this call.
    sheet_.reset(); // rooms settled or let since the last call
    const ReadingSheet &s = sheet();
    const std::array<double, 4> limits = settingsOf(dm_).usageLimits;
    QJsonArray rooms;
    for (const DueReading &row : s.rows) {
        QJsonArray meters;
        // Only meters the sheet uses and this room is read by are listed; the index u is what
        // saveReading expects back as "meter".
        for (int u = 0; u < 4; ++u) {
            if (!s.meters[size_t(u)] || !row.metered[size_t(u)])
                continue;
            meters.append(QJsonObject{{QStringLiteral("meter"), u},
                                      {QStringLiteral("caption"), s.captions[size_t(u)]},
                                      {QStringLiteral("previous"), row.previousReadings()[size_t(u)]},
                                      {QStringLiteral("previousUse"), row.previousUsages()[size_t(u)]},
                                      {QStringLiteral("limit"), limits[size_t(u)]}});
        }
        rooms.append(QJsonObject{{QStringLiteral("id"), row.start.charge.roomId},
                                 {QStringLiteral("room"), row.start.charge.roomCode},
                                 {QStringLiteral("building"), row.building},
                                 {QStringLiteral("floor"), floorOf(row.start.charge.roomCode)},
                                 {QStringLiteral("tenant"), row.tenant},
                                 {QStringLiteral("previousDate"), row.start.charge.previousReadingDate.toString(Qt::ISODate)},
                                 {QStringLiteral("meters"), meters}});
    }
    // month_ is yyyymm, so the page gets it as one number such as 202405.
    return json(200, {{QStringLiteral("month"), month_.toInt()}, {QStringLiteral("rooms"), rooms}});
}

PhoneResponse PhoneReadingService::saveReading(const PhoneRequest &request, qint64 deviceId, const QString &deviceName)
{
    QJsonParseError parsed;
    const QJsonObject body = QJsonDocument::fromJson(request.body, &parsed).object();
    // An empty or malformed body fails here rather than reading as an empty object with no room.
    if (parsed.error != QJsonParseError::NoError)
        return refused(400, QStringLiteral("内容格式不正确"));
    const qint64 roomId = body.value(QStringLiteral("room")).toVariant().toLongLong();
    const int meter = body.value(QStringLiteral("meter")).toInt(-1);
    // The reading as typed goes through the same parser as at the desk.
    const QString typed = body.value(QStringLiteral("reading")).toVariant().toString();
    const std::optional<double> reading = ParseNumber(typed, NumberKind::Reading);
    // Blank text is refused even where the parser would accept it, so an empty field never saves a
    // zero.
    if (!reading || typed.trimmed().isEmpty())
        return refused(400, NumberMessage(NumberKind::Reading));
    // Only the rooms of the sheet, and the meters they are read by.
    const ReadingSheet &s = sheet();
    const DueReading *row = nullptr;
    // The room must be on the sheet held now, which may predate the last rooms() call only if none
    // was made since; with repeated ids the last row wins.
    for (const DueReading &r : s.rows)
        if (r.start.charge.roomId == roomId)
            row = &r;
    if (!row)
        return refused(400, QStringLiteral("这个房间本月不用抄表"));
    // Meter indexes 0 to 3 match the four-entry arrays of the sheet and row.
    if (meter < 0 || meter > 3 || !s.meters[size_t(meter)] || !row->metered[size_t(meter)])
        return refused(400, QStringLiteral("这个房间没有这种表"));
    PhoneReading r;
    r.roomId = roomId;
    r.month = month_.toInt();
    r.meter = meter;
    r.reading = *reading;
    r.deviceId = deviceId;
    r.deviceName = deviceName;
    r.received = now();
    const QString photo = body.value(QStringLiteral("photo")).toString();
    if (!photo.isEmpty()) {
        // A cheap check before decoding: base64 takes four characters per three bytes, plus room
        // for a data URL prefix. With the default 5 MiB limit the text may be up to 6990570
        // characters; the decoded size is checked again below.
        if (photo.size() > limits_.maxPhoto * 4 / 3 + 64)
            return refused(413, QStringLiteral("照片太大"));
        QString suffix;
        const std::optional<QByteArray> bytes = photoOf(photo, suffix);
        if (!bytes)
            return refused(415, QStringLiteral("照片只能是 JPEG 或 PNG"));
        if (bytes->size() > limits_.maxPhoto)
            return refused(413, QStringLiteral("照片太大"));
        // The photo is written to a temporary folder only to hand StoreMeterPhoto a file; the
        // folder goes away when work leaves scope.
        QTemporaryDir work;
        const QString file = work.filePath(QStringLiteral("photo.") + suffix);
        QFile out(file);
        // A failed open or short write throws a UserError, which handle turns into a 400 with its
        // message.
        if (!out.open(QIODevice::WriteOnly) || out.write(*bytes) != bytes->size())
            throw UserError(QStringLiteral("无法保存照片"));
        out.close();
        r.photo = StoreMeterPhoto(file, roomId, month_);
    }
    try {
        SavePhoneReading(dm_, r);
    } catch (...) {
        DiscardMeterPhoto(r.photo);
        throw;
    }
    if (saved)
        saved(row->start.charge.roomCode, meter, deviceName);
    return json(200, {{QStringLiteral("saved"), true},
                      {QStringLiteral("room"), roomId},
                      {QStringLiteral("meter"), meter},
                      {QStringLiteral("reading"), *reading}});
}

PhoneResponse PhoneReadingService::readings()
{
    QJsonArray list;
    // Only whether a photo exists is sent back, never the photo itself.
    for (const PhoneReading &r : PhoneReadingsOf(dm_, month_.toInt()))
        list.append(QJsonObject{{QStringLiteral("room"), r.roomId},
                                {QStringLiteral("meter"), r.meter},
                                {QStringLiteral("reading"), r.reading},
                                {QStringLiteral("photo"), !r.photo.isEmpty()},
                                {QStringLiteral("device"), r.deviceName},
                                {QStringLiteral("received"), r.received.toString(Qt::ISODate)}});
    return json(200, {{QStringLiteral("readings"), list}});
}

QByteArray PhoneReadingPage()
{
    QFile page(QStringLiteral(":/phone/index.html"));
    // When the resource cannot be opened a small fallback page is served instead, still with
    // status 200.
    return page.open(QIODevice::ReadOnly) ? page.readAll() : QByteArray("<html><body>页面缺失</body></html>");
}

} // namespace tw
