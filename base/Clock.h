#pragma once
// The one source of "today" and "now". Rules and statements that depend on
// the date ask the clock; tests fix it with ScopedClock.
#include <QDate>
#include <QDateTime>
#include <QString>

namespace tw {

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    QDate today() const { return now().date(); }
};

// The clock in force: the system clock unless a test installed another.
const Clock &clock();
// Installs a clock (not owned); nullptr restores the system clock.
void setClock(const Clock *c);

// Shorthands for clock().today() and clock().now().
inline QDate today() { return clock().today(); }
inline QDateTime now() { return clock().now(); }

// A moment as the tables store it ("yyyy-MM-dd HH:mm:ss"), and back (an
// invalid moment for anything else).
inline QString stampText(const QDateTime &at) { return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }
inline QDateTime stampOf(const QString &text)
{
    return QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A billing month yyyymm as "2026年09月"; empty for none.
inline QString billingMonthText(int yyyymm)
{
    return yyyymm > 0 ? QStringLiteral("%1年%2月").arg(yyyymm / 100).arg(yyyymm % 100, 2, 10, QLatin1Char('0')) : QString();
}

// A clock standing still at a given moment (movable by hand).
class FixedClock : public Clock {
public:
    explicit FixedClock(QDateTime at) : at_(std::move(at)) {}
    explicit FixedClock(QDate day) : at_(day.startOfDay().addSecs(9 * 3600)) {}
    QDateTime now() const override { return at_; }
    void set(const QDateTime &at) { at_ = at; }
    void advanceDays(int days) { at_ = at_.addDays(days); }

private:
    QDateTime at_;
};

// Fixes the clock for the lifetime of the guard, then puts the previous one back.
class ScopedClock {
public:
    explicit ScopedClock(const QDate &day) : fixed_(day), previous_(&clock()) { setClock(&fixed_); }
    explicit ScopedClock(const QDateTime &at) : fixed_(at), previous_(&clock()) { setClock(&fixed_); }
    ~ScopedClock() { setClock(previous_); }
    ScopedClock(const ScopedClock &) = delete;
    ScopedClock &operator=(const ScopedClock &) = delete;
    FixedClock &fixed() { return fixed_; }

private:
    FixedClock fixed_;
    const Clock *previous_;
};

} // namespace tw
