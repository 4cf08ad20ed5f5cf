#pragma once
// What the phone reading page may ask, answered without a socket: the page
// itself, pairing, the rooms to read, saving a reading (with a photo) and
// reading back what was saved. Every call but the page and pairing needs a
// paired phone's token ("Authorization: Bearer <token>") and gets 401 and
// nothing else without one. Bodies, photos and the rate of requests are
// limited; every request is logged with the phone it came from.
#include "charging/ReadingSheet.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <deque>
#include <functional>

namespace tw {

class TDM;

struct PhoneRequest {
    QByteArray method; // GET, POST
    QString path;      // /, /api/pair, /api/rooms, /api/readings
    QByteArray authorization;
    QByteArray body;
    QString remote;    // the caller's address, for the rate limit and the log
};

struct PhoneResponse {
    int status = 200;
    QByteArray contentType = "application/json; charset=utf-8";
    QByteArray body;
};

struct PhoneLimits {
    qsizetype maxBody = 8 * 1024 * 1024;  // a request's body
    qsizetype maxPhoto = 5 * 1024 * 1024; // a photo, decoded
    int requests = 120;                    // per address within `seconds`
    int seconds = 60;
};

class PhoneReadingService {
public:
    // Serves the rooms due in `month` (yyyymm) of `building` (empty: all).
    PhoneReadingService(TDM &dm, const QString &month, const QString &building, const QString &op,
                        PhoneLimits limits = {});

    // The one-time pairing code the QR code carries, valid for ten minutes
    // and until a phone uses it; newPairingCode makes another.
    QString pairingCode() const { return pairingCode_; }
    void newPairingCode();

    PhoneResponse handle(const PhoneRequest &request);

    // Hears one line per request: time, address, phone, what and outcome.
    std::function<void(const QString &line)> log;
    // Hears each phone paired (its name), once the code is spent and a new
    // one made.
    std::function<void(const QString &phone)> paired;
    // Hears each reading saved (room number, meter, phone), for the window.
    std::function<void(const QString &room, int meter, const QString &phone)> saved;

    const QString &month() const { return month_; }

private:
    PhoneResponse pair(const PhoneRequest &request);
    PhoneResponse rooms();
    PhoneResponse saveReading(const PhoneRequest &request, qint64 deviceId, const QString &deviceName);
    PhoneResponse readings();
    bool withinRate(const QString &remote);
    const ReadingSheet &sheet();

    TDM &dm_;
    QString month_, building_, op_;
    PhoneLimits limits_;
    QString pairingCode_;
    QDateTime pairingExpires_;
    QHash<QString, std::deque<QDateTime>> calls_;
    std::optional<ReadingSheet> sheet_;
};

// The reading page the phones open (HTML with its script and styles).
QByteArray PhoneReadingPage();

} // namespace tw
