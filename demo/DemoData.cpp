/*
 * Fills a database with demonstration property by driving the program's own business operations
 * (baseinfo editing, check-in, settlement, collection, check-out) day by day over a year while a
 * fixed clock shows each simulated day. GenerateBulkDemoData instead inserts many rooms and
 * clients directly and settles them month by month in batches. Both draw every random value from a
 * QRandomGenerator seeded from their options, so a seed repeats the same draws, and both end with
 * CountProperty, whose figures describe() turns into one line. PrepareDemoProperty connects,
 * generates only when no room exists, counts and always disconnects.
 */
#include "demo/DemoData.h"

#include "base/AppState.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Money.h"
#include "charging/Payments.h"
#include "charging/Settlement.h"
#include "charging/SingleSettlement.h"
#include "data/DataModule.h"
#include "data/Query.h"
#include "registry/Baseinfo.h"
#include "registry/Clients.h"
#include "registry/IdNumber.h"
#include "registry/RoomBatch.h"
#include "registry/Rooms.h"
#include "shell/BasicSettings.h"
#include "tenancy/CheckIn.h"
#include "tenancy/CheckOut.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <vector>

namespace tw {

namespace {

QString u(const char *text) { return QString::fromUtf8(text); }

// --- people ------------------------------------------------------------------

// Districts whose codes the region table lists.
const char *const kRegions[] = {"110101", "310104", "320102", "330106", "370102",
                                "410105", "420106", "430102", "440305", "510107"};
// After conversion, at() picks one UTF-16 unit, which is a whole character only because these
// characters lie in the Basic Multilingual Plane.
const char *const kSurnames = "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐";
const char *const kGivenNames = "伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华文建国志红玉兰海波辉鹏飞雪梅婷";

struct Person {
    QString name;
    QString idNumber;
    QString phone;
};

// A tenant of plausible name, identity number (a listed district, born
// 1965 to 2002, the sequence's parity giving the sex, the right check
// character) and mobile number.
Person makePerson(QRandomGenerator &rng)
{
    // Static, so the two lists are converted from UTF-8 once, on first use.
    static const QString surnames = u(kSurnames), given = u(kGivenNames);
    Person p;
    p.name = surnames.at(int(rng.bounded(surnames.size())));
    // One name in three gets a single given character, the others two.
    const int parts = rng.bounded(3) == 0 ? 1 : 2;
    for (int i = 0; i < parts; ++i)
        p.name += given.at(int(rng.bounded(given.size())));
    // Up to 13500 days, about 37 years, after the first day of 1965.
    const QDate birth = QDate(1965, 1, 1).addDays(rng.bounded(13500));
    // Six district digits, eight birth-date digits and a three-digit zero-padded sequence make the
    // seventeen characters before the check character.
    const QString first17 = QString::fromLatin1(kRegions[rng.bounded(int(std::size(kRegions)))])
                            + birth.toString(QStringLiteral("yyyyMMdd"))
                            + QStringLiteral("%1").arg(rng.bounded(1000), 3, 10, QLatin1Char('0'));
    // CheckChar receives the seventeen characters with a '0' appended as an eighteenth, and what
    // it returns becomes the eighteenth character.
    p.idNumber = first17 + CheckChar(first17 + QLatin1Char('0'));
    static const char *const prefixes[] = {"138", "139", "135", "136", "150", "151", "158", "186", "187", "189"};
    // A three-digit prefix and eight zero-padded digits give an eleven-digit number.
    p.phone = QString::fromLatin1(prefixes[rng.bounded(int(std::size(prefixes)))])
              + QStringLiteral("%1").arg(rng.bounded(100000000), 8, 10, QLatin1Char('0'));
    return p;
}

// --- rooms -------------------------------------------------------------------

struct RoomType {
    const char *name;
    double area;
    double rent;
    double firstFee, secondFee; // expand13, expand14
    // Indexed by ColdWater, HotWater, Power and Gas; a price of 0 means the utility is not read
    // when settling.
    PerUtility prices;          // cold water, hot water, electricity, gas
};
// The single room prices neither hot water nor gas, so it gets no hot-water deposit and only cold
// water and electricity are read.
const RoomType kRoomTypes[] = {
    {"单间", 18, 850, 30, 10, {3.5, 0, 0.65, 0}},
    {"一室一厅", 38, 1400, 50, 15, {3.5, 25, 0.65, 3.2}},
    {"两室一厅", 65, 2200, 80, 20, {3.5, 25, 0.65, 3.2}},
};
// Room n of a floor (1 to 5): two single rooms, two one-bedroom flats, one two-bedroom flat.
int roomTypeOf(int n) { return n <= 2 ? 0 : n <= 4 ? 1 : 2; }

// What a tenant uses in a month: cold water and hot water in tonnes,
// electricity in kWh, gas in cubic metres.
PerUtility monthlyUsage(QRandomGenerator &rng)
{
    // Ranges: cold water 3 to 10, hot water 0 to 3, electricity 80 to 299, gas 5 to 20.
    return {double(3 + rng.bounded(8)), double(rng.bounded(4)), double(80 + rng.bounded(220)), double(5 + rng.bounded(16))};
}

// --- counting ----------------------------------------------------------------

int countOf(TDM &dm, const Statement &s) { return dm.Scalar(s).toInt(); }

// The operations of the business windows, driven by hand.
class Editor {
public:
    Editor(TDM &dm, const BaseinfoKind &kind, const QString &op) : ctr_(dm, kind, op) {}
    // A new record with the given values, saved as the window saves it.
    qint64 add(const QList<QPair<QString, QVariant>> &values)
    {
        // AddRecord must come first: the new record's id is read from the list's current row
        // before the values are written and SaveRecord stores them.
        ctr_.AddRecord();
        Query &q = ctr_.list();
        const qint64 id = q.integer(QStringLiteral("id"));
        for (const auto &[column, value] : values)
            q.setValue(column, value);
        ctr_.SaveRecord();
        return id;
    }
    // The id of the type (kind `flag`) named `code`.
    qint64 typeId(int flag, const QString &code) const
    {
        // A linear search of the kind's type choices by name; a missing name throws, which aborts
        // the whole generation.
        for (const auto &[id, name] : ctr_.typeChoices(flag))
            if (name == code)
                return id;
        throw UserError(code + u("不存在!"));
    }

private:
    Tclass_ctr_Baseinfo ctr_;
};

// --- the demonstration ------------------------------------------------------------

enum class Payer {
    Prompt,   // pays every charge in full
    Partial,  // pays the charge rounded down to the hundred
    Ahead,    // pays the charge rounded up to the next five hundred
    Late,     // has not paid the charges of the last weeks
    Lapsed,   // stopped paying; no settlement for months
    Leaving,  // pays in full, then checks out
};

// The planned fields are fixed when the tenancy is drawn; the running state below is advanced by
// the day loop.
struct DemoTenancy {
    qint64 roomId = 0;
    RoomType type;
    Person person;
    qint64 clientId = 0;
    QDate checkIn;
    int payDay = 0;
    QString cycle;
    Payer payer = Payer::Prompt;
    // Running state.
    bool let = false, gone = false;
    // The day the next settlement is due: the check-in's validUntil at first, then each charge's
    // rentValidUntil.
    QDate nextSettlement;
    // A settled charge waiting for its payment day, with the amount to collect.
    struct Pending {
        qint64 chargeId;
        double due;
        QDate payOn;
    };
    std::vector<Pending> pending;
    // The latest meter readings, from which the check-out continues.
    PerUtility lastReadings{};
};

// How a demonstration tenant pays: mostly by phone, some in cash, a few by
// bank transfer with its number.
Collection withMethod(Collection c)
{
    static const PaymentMethod methods[] = {PaymentMethod::WeChat, PaymentMethod::Cash, PaymentMethod::WeChat,
                                            PaymentMethod::Alipay, PaymentMethod::BankTransfer, PaymentMethod::WeChat,
                                            PaymentMethod::Cash};
    // The method follows chargeId modulo seven: three WeChat, two cash, one Alipay and one bank
    // transfer in every seven ids.
    c.method = methods[c.chargeId % 7];
    if (c.method == PaymentMethod::BankTransfer)
        c.reference = QStringLiteral("ZZ%1").arg(20260000 + c.chargeId);
    return c;
}

// Partial: 1234.5 due pays 1200, and 80 due pays 0. Ahead: 1234.5 pays ceil(1235.5/500)*500 =
// 1500; the added 1 makes a due of exactly 1000 pay 1500 rather than 1000.
double paymentFor(Payer payer, double due)
{
    switch (payer) {
    case Payer::Partial:
        return std::max(0.0, std::floor(due / 100) * 100);
    case Payer::Ahead:
        return std::ceil((due + 1) / 500) * 500;
    default:
        return due;
    }
}

// Loads the stored texts and changes three of them before saving, so every other setting keeps its
// value.
void recordSettings(TDM &dm)
{
    BasicSettings settings(dm);
    BasicSettingsTexts typed = settings.load();
    typed.comp = u("安居物业管理有限公司");
    typed.lxdh = u("0571-88886666");
    typed.mrjz = -1;
    settings.save(typed);
}

} // namespace

// Rooms are baseinfo flag 4 and let ones have expand10 = 1; owing and paid ahead are read from the
// sign of the room's yskye, and the rent-validity test binds today as ISO text.
PropertyFigures CountProperty(TDM &dm, const QDate &today)
{
    PropertyFigures f;
    const QString room = QStringLiteral("select count(*) from baseinfo where flag = 4");
    f.buildings = countOf(dm, Statement(QStringLiteral("select count(*) from baseinfo where flag = 16")));
    f.rooms = countOf(dm, Statement(room));
    f.letRooms = countOf(dm, Statement(room + QStringLiteral(" and expand10 = 1")));
    f.tenancies = countOf(dm, Statement(QStringLiteral("select count(*) from client_into")));
    f.checkOuts = countOf(dm, Statement(QStringLiteral("select count(*) from tf")));
    f.charges = countOf(dm, Statement(QStringLiteral("select count(*) from cb where istrue = 1")));
    f.openCharges = countOf(dm, Statement(QStringLiteral("select count(*) from cb where istrue = 1 and isover = 0")));
    f.roomsOwing = countOf(dm, Statement(room + QStringLiteral(" and expand10 = 1 and yskye > 0")));
    f.roomsInAdvance = countOf(dm, Statement(room + QStringLiteral(" and expand10 = 1 and yskye < 0")));
    f.roomsLapsed = countOf(dm, Statement(room + QStringLiteral(" and expand10 = 1 and zjyxq < ?"), {today.toString(Qt::ISODate)}));
    f.otherIncome = countOf(dm, Statement(QStringLiteral("select count(*) from baseinfo where flag = 8")));
    f.otherExpenses = countOf(dm, Statement(QStringLiteral("select count(*) from baseinfo where flag = 23")));
    // coalesce makes the sum 0 when no room owes, rather than null.
    f.owed = moneyOf(dm.Scalar(Statement(QStringLiteral("select coalesce(sum(yskye), 0) from baseinfo "
                                                        "where flag = 4 and expand10 = 1 and yskye > 0"))))
                 .yuan();
    return f;
}

QString describe(const PropertyFigures &f)
{
    // Each chained arg() fills the lowest-numbered remaining marker, so the values must follow %1
    // to %13 in order; the amount owed is shown with two decimals.
    return QStringLiteral("%1 buildings, %2 rooms (%3 let), %4 check-ins, %5 check-outs, %6 charges (%7 unpaid), "
                          "%8 rooms owing %9 in all, %10 paid ahead, %11 past their rent validity, "
                          "%12 other income, %13 other expenses")
        .arg(f.buildings).arg(f.rooms).arg(f.letRooms).arg(f.tenancies).arg(f.checkOuts).arg(f.charges)
        .arg(f.openCharges).arg(f.roomsOwing).arg(QString::number(f.owed, 'f', 2)).arg(f.roomsInAdvance)
        .arg(f.roomsLapsed).arg(f.otherIncome).arg(f.otherExpenses);
}

PropertyFigures GenerateDemoData(TDM &dm, const DemoOptions &o)
{
    // Refuses to run once any room exists, so demonstration data never mixes with real rooms.
    if (countOf(dm, Statement(QStringLiteral("select count(*) from baseinfo where flag = 4"))) > 0)
        throw UserError(u("已有房屋资料,不能生成演示数据!"));
    QRandomGenerator rng(o.seed);
    // The simulated year starts 365 days before the options' today, and the scoped clock shows
    // that day to every operation until it is moved.
    const QDate first = o.today.addDays(-365);
    ScopedClock clock(first);
    // The settlement policy is read once, before the transaction, and used for every settlement
    // and check-out.
    const SettlementPolicy policy = CurrentSettlementPolicy(dm);

    dm.inTransaction([&] {
        recordSettings(dm);

        // The buildings and room types, and forty rooms: four floors of five.
        Editor buildings(dm, *baseinfoKind(formcode::Buildings), o.op);
        const struct {
            const char *number, *address, *houseType, *office;
        } kBuildings[] = {{"A", "幸福路18号", "住宅", "幸福路管理处"}, {"B", "和平路6号", "商住楼", "和平路管理处"}};
        for (const auto &b : kBuildings)
            buildings.add({{QStringLiteral("expand4"), u(b.number)},
                           {QStringLiteral("code"), u(b.address)},
                           {QStringLiteral("tp1"), u(b.houseType)},
                           {QStringLiteral("expand18"), u("房屋出租")}});
        // The room types are among the delivered ones.
        Editor rooms(dm, roomKind(), o.op);
        // The three room types are looked up by name among the kind-13 choices; if one is missing,
        // typeId throws before any room is added.
        std::vector<qint64> typeIds;
        for (const RoomType &t : kRoomTypes)
            typeIds.push_back(rooms.typeId(13, u(t.name)));
        std::vector<std::pair<qint64, RoomType>> roomList;
        for (const auto &b : kBuildings)
            for (int floor = 1; floor <= 4; ++floor)
                for (int n = 1; n <= 5; ++n) {
                    const int typeIndex = roomTypeOf(n);
                    RoomType t = kRoomTypes[typeIndex];
                    // Rent rises 50 per floor above the first, plus 0, 50 or 100 at random: a
                    // single room on floor 3 costs 950 to 1050.
                    t.rent += 50 * (floor - 1) + 50 * int(rng.bounded(3));
                    // A month's rent, 300, 200 only where hot water is priced, and 0; their sum is
                    // stored as expand4.
                    const double deposits[4] = {t.rent, 300, t.prices[HotWater] > 0 ? 200.0 : 0.0, 0};
                    // The room code is floor*100+n, e.g. "305"; expand2 is rent per square metre,
                    // 850/18 giving "47.22".
                    const qint64 id = rooms.add({
                        {QStringLiteral("expand7"), u(b.number)},
                        {QStringLiteral("code"), QString::number(floor * 100 + n)},
                        {QStringLiteral("expand8"), typeIds[size_t(typeIndex)]},
                        {QStringLiteral("expand18"), u("房屋出租")},
                        {QStringLiteral("expand30"), u(b.office)},
                        {QStringLiteral("expand1"), QString::number(t.area)},
                        {QStringLiteral("expand2"), QString::number(t.rent / t.area, 'f', 2)},
                        {QStringLiteral("expand5"), QString::number(t.rent)},
                        {QStringLiteral("expand13"), t.firstFee},
                        {QStringLiteral("expand14"), t.secondFee},
                        {QStringLiteral("yj1"), deposits[0]},
                        {QStringLiteral("yj2"), deposits[1]},
                        {QStringLiteral("yj3"), deposits[2]},
                        {QStringLiteral("yj4"), deposits[3]},
                        {QStringLiteral("expand4"), QString::number(deposits[0] + deposits[1] + deposits[2] + deposits[3])},
                        {QStringLiteral("z2"), t.prices[ColdWater]},
                        {QStringLiteral("z1"), t.prices[HotWater]},
                        {QStringLiteral("z3"), t.prices[Power]},
                        {QStringLiteral("z4"), t.prices[Gas]},
                    });
                    // Rooms are listed building by building, floor by floor, so indexes 0 to 39
                    // are stable and the vacant list below can name them.
                    roomList.push_back({id, t});
                }

        // The tenants of 34 rooms, checked in over the year; six rooms stay vacant.
        Editor clients(dm, clientKind(), o.op);
        std::vector<DemoTenancy> tenancies;
        // Skipping these six room indexes leaves 34 tenancies; i below counts tenancies, not
        // rooms.
        const std::vector<size_t> vacant{7, 13, 26, 34, 38, 39};
        for (size_t roomIndex = 0; roomIndex < roomList.size(); ++roomIndex) {
            if (std::find(vacant.begin(), vacant.end(), roomIndex) != vacant.end())
                continue;
            const int i = int(tenancies.size());
            DemoTenancy t;
            t.roomId = roomList[roomIndex].first;
            t.type = roomList[roomIndex].second;
            t.person = makePerson(rng);
            // Check-ins fall ten days apart plus 0 to 5: the last, i = 33, lands at most 340 days
            // after the first day, inside the year.
            t.checkIn = first.addDays(5 + i * 10 + int(rng.bounded(6)));
            // Every fourth tenancy pays on the 10th, the others on their check-in day capped at 28
            // so that every month has that day.
            t.payDay = i % 4 == 0 ? 10 : std::min(t.checkIn.day(), 28);
            t.cycle = i % 7 == 3 ? u("季度交租") : u("月交租");
            static const Payer kPayers[] = {Payer::Prompt, Payer::Prompt, Payer::Partial, Payer::Prompt,
                                            Payer::Ahead,  Payer::Prompt, Payer::Late};
            // Payers cycle through the seven-entry table; tenancy 4 (which the table makes Ahead)
            // becomes Lapsed and tenancy 1 (Prompt) becomes Leaving.
            t.payer = kPayers[i % 7];
            if (i == 4)
                t.payer = Payer::Lapsed;
            if (i == 1)
                t.payer = Payer::Leaving;
            tenancies.push_back(t);
        }
        // The leaving tenant checks out on the first day from 40 days before today with nothing
        // pending; the lapsed tenant stops being settled after 120 days before today.
        const QDate leavingOn = o.today.addDays(-40);
        const QDate lapsedAfter = o.today.addDays(-120);
        for (QDate day = first; day <= o.today; day = day.addDays(1)) {
            // Every operation of a simulated day is stamped at 10:00 of that day.
            clock.fixed().set(day.startOfDay().addSecs(10 * 3600));
            for (DemoTenancy &t : tenancies) {
                if (t.gone)
                    continue;
                // A tenancy not yet let waits for its check-in day; on that day its client record
                // is saved and its check-in confirmed.
                if (!t.let) {
                    if (day != t.checkIn)
                        continue;
                    // When the identity number cannot be read, sex, birth date and native place
                    // are stored empty.
                    const std::optional<IdNumberFields> id = idNumberFields(t.person.idNumber, day);
                    t.clientId = clients.add({{QStringLiteral("name"), t.person.name},
                                              {QStringLiteral("expand3"), t.person.name},
                                              {QStringLiteral("expand2"), t.person.idNumber},
                                              {QStringLiteral("expand1"), id ? id->sex : QString()},
                                              {QStringLiteral("expand9"), id ? QVariant(id->birthDate) : QVariant()},
                                              {QStringLiteral("expand5"), id ? id->nativePlace : QString()},
                                              {QStringLiteral("expand4"), t.person.phone},
                                              {QStringLiteral("dxze"), u("个人")},
                                              {QStringLiteral("expand15"), day}});
                    CheckInRecord r = NewCheckIn(dm, t.roomId, day);
                    r.clientId = t.clientId;
                    r.clientName = t.person.name;
                    r.phone = t.person.phone;
                    r.idNumber = t.person.idNumber;
                    r.payDay = QString::number(t.payDay);
                    r.cycle = t.cycle;
                    // Starting readings are 0 to 499, electricity ten times that, and are kept as
                    // lastReadings as well.
                    for (size_t k = 0; k < 4; ++k)
                        r.readings[k] = t.lastReadings[k] = double(rng.bounded(500)) * (k == Power ? 10 : 1);
                    Recalculate(r, policy.wholeYuan);
                    ConfirmCheckIn(dm, r, o.op);
                    t.let = true;
                    t.nextSettlement = r.validUntil;
                    continue;
                }
                // Erasing returns the next iterator, so every charge due today is collected in one
                // pass and the rest stay pending.
                for (auto p = t.pending.begin(); p != t.pending.end();) {
                    if (p->payOn != day) {
                        ++p;
                        continue;
                    }
                    CollectCharge(dm, withMethod({p->chargeId, p->due, paymentFor(t.payer, p->due), day, o.op}));
                    p = t.pending.erase(p);
                }
                // The check-out waits until every pending charge is collected.
                if (t.payer == Payer::Leaving && day >= leavingOn && t.pending.empty()) {
                    CheckOutRecord out = NewCheckOut(dm, t.roomId, policy.wholeYuan);
                    const PerUtility used = monthlyUsage(rng);
                    for (size_t k = 0; k < 4; ++k) {
                        // Half a month of usage is added to the last readings, and each fee is its
                        // price times that half, rounded to cents.
                        out.finalReadings[k] = t.lastReadings[k] + used[k] / 2;
                        out.utilityFees[k] = RoundCents(t.type.prices[k] * used[k] / 2).yuan();
                    }
                    // The refund is computed only after the final readings and fees are set, since
                    // it depends on them.
                    out.refund = out.computedRefund(policy.wholeYuan);
                    out.memo = u("合同期满退房");
                    ConfirmCheckOut(dm, out, o.op);
                    t.gone = true;
                    continue;
                }
                // Nobody settled the lapsed tenant's months since he stopped
                // paying: today's settlement bills them all, shown as such.
                const bool catchUp = t.payer == Payer::Lapsed && day == o.today;
                // Others settle only on their due day; the lapsed tenant is skipped after
                // lapsedAfter and then settled once more on today, billing all the months since.
                if (!catchUp && (day != t.nextSettlement || (t.payer == Payer::Lapsed && day > lapsedAfter)))
                    continue;
                SettlementStart s = BeginSettlement(dm, t.roomId, day.toString(QStringLiteral("yyyyMM")));
                const PerUtility used = monthlyUsage(rng);
                const int months = CycleMonths(t.cycle);
                // Only priced utilities are read, each by one month's usage times the cycle's
                // months, so a quarterly tenancy uses three months' worth.
                for (size_t k = 0; k < 4; ++k)
                    if (t.type.prices[k] > 0)
                        s.charge.readings[k] = s.charge.previousReadings[k] + used[k] * months;
                const ChargeRecord c = SaveSingleSettlement(dm, s, 0, policy, o.op);
                t.lastReadings = c.readings;
                t.nextSettlement = c.rentValidUntil;
                // Most pay within three days; the late payers have let the last six weeks go.
                const QDate payOn = day.addDays(1 + int(rng.bounded(3)));
                // A late payer's charges settled in the last 45 days are never queued and stay
                // open.
                if (t.payer == Payer::Late && day > o.today.addDays(-45))
                    continue;
                t.pending.push_back({c.id, c.collected, payOn});
            }

            // Other income and expenses of the office, now and then.
            if (day.day() == 25 && day.month() % 3 == 0) {
                Editor income(dm, *baseinfoKind(formcode::OtherIncome), o.op);
                Editor expenses(dm, *baseinfoKind(formcode::OtherExpenses), o.op);
                const DemoTenancy &tenant = tenancies.front();
                const QString tenantRoom = dm.Scalar(Statement(QStringLiteral("select code from baseinfo where id = ?"),
                                                               {tenant.roomId}))
                                               .toString();
                income.add({{QStringLiteral("code"), tenantRoom},
                            {QStringLiteral("main_tree"), income.typeId(114, u("停车费"))},
                            {QStringLiteral("expand12"), 450.0},
                            {QStringLiteral("expand9"), day},
                            {QStringLiteral("expand20"), u("季度停车费")}});
                expenses.add({{QStringLiteral("name"), u("公共区域水电")},
                              {QStringLiteral("main_tree"), expenses.typeId(22, u("水电费"))},
                              {QStringLiteral("expand12"), 380.0 + rng.bounded(200)},
                              {QStringLiteral("expand9"), day},
                              {QStringLiteral("expand20"), u("楼道照明及水泵")}});
                // In June and December a repair expense is added as well.
                if (day.month() == 6 || day.month() == 12)
                    expenses.add({{QStringLiteral("name"), u("热水器维修")},
                                  {QStringLiteral("main_tree"), expenses.typeId(22, u("维修费"))},
                                  {QStringLiteral("expand12"), 260.0},
                                  {QStringLiteral("expand9"), day},
                                  {QStringLiteral("expand20"), u("更换加热管")}});
            }
        }
    });
    return CountProperty(dm, o.today);
}

PropertyFigures GenerateBulkDemoData(TDM &dm, const BulkDemoOptions &o)
{
    QRandomGenerator rng(o.seed);
    // With months 3, first is the first day four months back, so the months settled are the three
    // before the current one.
    const QDate first = QDate(o.today.year(), o.today.month(), 1).addMonths(-(o.months + 1));
    constexpr int kPerBuilding = 1000;
    dm.inTransaction([&] {
        // The smallest id of a room type named as the first demo type; CreateBatchRooms below
        // receives it.
        const qint64 typeId = dm.Scalar(Statement(QStringLiteral("select min(id) from baseinfo where flag = 13 and code = ?"),
                                                  {u(kRoomTypes[0].name)}))
                                  .toLongLong();
        // Buildings of a thousand rooms, ten floors of a hundred.
        QList<qint64> roomIds;
        // One building per started thousand rooms: 2500 rooms give buildings B1, B2 and B3.
        for (int b = 0; b * kPerBuilding < o.rooms; ++b) {
            const QString number = QStringLiteral("B%1").arg(b + 1);
            dm.Exec(Statement(QStringLiteral("insert into baseinfo(id, flag, expand4, code, tp1, expand18, clientflag) "
                                             "values(?, 16, ?, ?, ?, ?, '6666666666')"),
                              {dm.NextId(QStringLiteral("baseinfo")), number, u("工业园宿舍%1栋").arg(b + 1), u("宿舍"),
                               u("房屋出租")}));
            const RoomType &t = kRoomTypes[0];
            BatchRoomsInput in;
            in.building = number;
            in.roomType = typeId;
            in.area = QString::number(t.area);
            in.rent = QString::number(t.rent);
            in.deposits = {QString::number(t.rent), QStringLiteral("300"), QStringLiteral("0"), QStringLiteral("0")};
            in.fees[0] = QString::number(t.firstFee);
            in.fees[1] = QString::number(t.secondFee);
            QStringList numbers;
            for (int n = 0; n < kPerBuilding && b * kPerBuilding + n < o.rooms; ++n)
                numbers << QString::number((n / 100 + 1) * 1000 + n % 100 + 1);
            in.numbers = numbers.join(QLatin1Char(','));
            CreateBatchRooms(dm, in);
            // The batch-created rooms get their utility prices afterwards, found by their building
            // number in expand7.
            dm.Exec(Statement(QStringLiteral("update baseinfo set z2 = ?, z1 = ?, z3 = ?, z4 = ? where flag = 4 and expand7 = ?"),
                              {t.prices[0], t.prices[1], t.prices[2], t.prices[3], number}));
        }
        Query rooms(&dm, QStringLiteral("rooms"));
        // Every room in the table is read by id, not only those just created.
        dm.OpenQuery(Statement(QStringLiteral("select id from baseinfo where flag = 4 ") + sql::orderBy({"id"})),
                     rooms);
        const QString comp = dm.settings().comp;
        // The first month's day count; check-ins are spread over its days by r % days.
        const int days = int(first.daysTo(first.addMonths(1)));
        for (int r = 0; r < rooms.recordCount(); ++r) {
            // Every ninth room stays vacant.
            if (r % 9 == 8)
                continue;
            const qint64 roomId = rooms.value(r, QStringLiteral("id")).toLongLong();
            const Person p = makePerson(rng);
            const QDate day = first.addDays(r % days);
            // The client's id is drawn first because it is also stored as its code.
            const qint64 clientId = dm.NextId(QStringLiteral("baseinfo"));
            const std::optional<IdNumberFields> id = idNumberFields(p.idNumber, day);
            dm.Exec(Statement(QStringLiteral("insert into baseinfo(id, flag, code, name, expand3, expand2, expand1, expand9, "
                                             "expand5, expand4, expand7, expand8, expand15, dxze, clientflag) "
                                             "values(?, 2, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, '6666666666')"),
                              {clientId, QString::number(clientId), p.name, p.name, p.idNumber, id ? id->sex : QString(),
                               id ? QVariant(id->birthDate.toString(Qt::ISODate)) : QVariant(),
                               id ? id->nativePlace : QString(), p.phone, comp, day.toString(Qt::ISODate), u("个人")}));
            CheckInRecord in = NewCheckIn(dm, roomId, day);
            in.clientId = clientId;
            in.clientName = p.name;
            in.phone = p.phone;
            in.idNumber = p.idNumber;
            // Capped at 28 so the pay day exists in every month.
            in.payDay = QString::number(std::min(day.day(), 28));
            in.cycle = u("月交租");
            Recalculate(in, dm.settings().ismoney);
            ConfirmCheckIn(dm, in, o.op);
            roomIds << roomId;
        }

        // Each month read and settled in one batch, then collected.
        const SettlementPolicy policy = CurrentSettlementPolicy(dm);
        for (int m = 1; m <= o.months; ++m) {
            const QString month = first.addMonths(m).toString(QStringLiteral("yyyyMM"));
            // Each settlement is computed and completed in memory, then the month's charges are
            // saved together by SaveSettledCharges before any is collected.
            std::vector<SettlementStart> starts = BeginSettlements(dm, roomIds, month);
            std::vector<ChargeRecord> charges;
            charges.reserve(starts.size());
            for (SettlementStart &s : starts) {
                const PerUtility used = monthlyUsage(rng);
                for (size_t i = 0; i < 4; ++i)
                    if (s.room.prices[i] > 0)
                        s.charge.readings[i] = s.charge.previousReadings[i] + used[i];
                charges.push_back(Tclass_ctr_CB::Settle(s.charge, s.tenancy, s.room, policy));
                CompleteSingleSettlement(charges.back(), s.tenancy.payDay, o.op);
            }
            SaveSettledCharges(dm, charges, policy.wholeYuan);
            for (size_t i = 0; i < charges.size(); ++i) {
                const ChargeRecord &c = charges[i];
                // Payers by position: i % 7 == 3 partial, otherwise i % 11 == 5 ahead, the rest in
                // full.
                const Payer payer = i % 7 == 3 ? Payer::Partial : i % 11 == 5 ? Payer::Ahead : Payer::Prompt;
                // In the last month every thirteenth charge from index 6 stays unpaid.
                if (m == o.months && i % 13 == 6)
                    continue;
                // Each charge is collected three days after its reading date.
                CollectCharge(dm, withMethod({c.id, c.collected, paymentFor(payer, c.collected), c.readingDate.addDays(3), o.op}));
            }
        }
    });
    return CountProperty(dm, o.today);
}

// The region table is loaded, if still empty, before generation; any failure disconnects before
// rethrowing, and success disconnects too, so the connection never stays open.
DemoStart PrepareDemoProperty(TDM &dm, const QDate &today)
{
    DemoStart start;
    dm.ConnectDatabase();
    try {
        if (RegionTable::shared().isEmpty())
            LoadRegionTable(appState().programFile(QStringLiteral("regioncode.dat")));
        if (countOf(dm, Statement(QStringLiteral("select count(*) from baseinfo where flag = 4"))) == 0) {
            DemoOptions options;
            options.today = today;
            GenerateDemoData(dm, options);
            start.generated = true;
        }
        start.figures = CountProperty(dm, today);
    } catch (...) {
        dm.Disconnect();
        throw;
    }
    dm.Disconnect();
    return start;
}

} // namespace tw
