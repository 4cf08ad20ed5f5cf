/*
 * Describes and reads rooms, the baseinfo rows with flag 4. Cached BaseinfoKind descriptors give
 * the columns and panel fields of the room window, the room and leader boards, and the lists built
 * by roomListKind. Statement builders and Open* functions fill a Records list ordered by bm_id,
 * and lookup helpers read current tenancies, room balances and buildings (flag 16) into plain
 * values. checkRoomCommand guards commands on the current record; ToggleCheckOutMark and
 * LockAllRooms write and log in one transaction. The *Texts functions build the named texts of the
 * printed contract, deposit slip and check-in receipt.
 */
#include "registry/Rooms.h"

#include "base/AmountInWords.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Money.h"
#include "data/DataModule.h"
#include "data/Dialect.h"
#include "data/Query.h"
#include "data/Statements.h"
#include "domain/OperationLog.h"
#include "registry/RoomAccount.h"
#include "registry/Lists.h"

#include <QLocale>

namespace tw {

namespace {

QString u(const char *text) { return QString::fromUtf8(text); }

// The label is left empty and configKey names the caption key that supplies it, as for the fees
// and the four unit prices.
PanelField configured(const char *column, const char *key, FieldKind kind, bool hidden = false)
{
    PanelField f = panelField(column, "", kind);
    f.configKey = QString::fromLatin1(key);
    f.hidden = hidden;
    return f;
}

PanelField hiddenField(const char *column, const char *label, FieldKind kind)
{
    PanelField f = panelField(column, label, kind);
    f.hidden = true;
    return f;
}

// The twenty equipment boxes: 1-6 is_field1..6, 7-15 isby1..9, 16-20 isby21..25.
QString equipmentColumn(int n)
{
    // Example: n 6 gives is_field6, n 7 gives isby1, n 15 gives isby9, n 16 gives isby21 and n 20
    // gives isby25; isby10..isby20 are never produced.
    if (n <= 6)
        return QStringLiteral("is_field%1").arg(n);
    if (n <= 15)
        return QStringLiteral("isby%1").arg(n - 6);
    return QStringLiteral("isby%1").arg(n + 5);
}

BaseinfoKind buildRoomKind()
{
    BaseinfoKind k;
    k.formCode = formcode::Rooms;
    k.flag = 4;
    k.caption = u("房屋信息");
    k.queryName = QStringLiteral("cdsFw");
    // The window's query uses the unfiltered room list, so it shows every room in bm_id order.
    k.statement = roomListStatement(RoomFilter::All).sql;
    k.panelCaption = u("房屋信息输入框");
    k.columns = {listColumn("expand30", "管理处"),   listColumn("expand7", "楼栋号"),      listColumn("code", "房号"),
                 listColumn("dxze", "内部编码"),      listColumn("zkhname", "客户名称", ColumnShow::Tenancy),
                 listColumn("jzlx", "收费类型", ColumnShow::Tenancy), listColumn("yskye", "结余"), listColumn("zjyxq", "租金有效期"),
                 listColumn("tp", "特殊标志"),        listColumn("jfdate", "结算时间", ColumnShow::Tenancy),
                 listColumn("expand9", "退房日期"),   listColumn("fwlx", "房屋类型"),        listColumn("expand1", "面积"),
                 listColumn("expand2", "租金单价"),   listColumn("ckzj", "管理费单价"),      listColumn("expand5", "房屋租金"),
                 listColumn("expand13", "", ColumnShow::Value, "field0"), listColumn("expand14", "", ColumnShow::Value, "field01")};
    // The six extra fees have no fixed label; the fieldN caption key names each list column, like
    // expand13 and expand14 above.
    for (int i = 1; i <= 6; ++i)
        k.columns << ListColumn{QStringLiteral("field%1").arg(i), QString(), ColumnShow::Value, QStringLiteral("field%1").arg(i)};
    k.columns << listColumn("expand10", "已入住", ColumnShow::Check) << listColumn("expand4", "押金合计") << listColumn("yj1", "房屋押金")
              << listColumn("yj2", "水电押金") << listColumn("yj3", "设备押金") << listColumn("yj4", "其他押金") << listColumn("expand20", "详细说明")
              << listColumn("js_man", "加锁人") << listColumn("js_date", "加锁/解锁时间");

    PanelField type = panelField("expand8", "房屋类型", FieldKind::TypeLookup);
    type.lookupFlag = 13;
    k.fields = {panelField("expand7", "楼栋号", FieldKind::Building),
                panelField("code", "房号"),
                panelField("dxze", "内部编码"),
                type,
                hiddenField("expand18", "出租类型", FieldKind::ReadOnly),
                panelField("expand1", "面积", FieldKind::Number),
                panelField("expand2", "租金单价", FieldKind::Number),
                panelField("expand5", "房屋租金", FieldKind::Number),
                panelField("ckzj", "管理费单价", FieldKind::Amount),
                configured("expand13", "field0", FieldKind::Amount),
                configured("expand14", "field01", FieldKind::Amount)};
    // These fields are default-constructed rather than made by panelField, so only column, caption
    // key and kind are set.
    for (int i = 1; i <= 6; ++i) {
        PanelField f;
        f.column = QStringLiteral("field%1").arg(i);
        f.configKey = f.column;
        f.kind = FieldKind::Amount;
        k.fields << f;
    }
    k.fields << panelField("yj1", "房屋押金", FieldKind::Amount) << panelField("yj2", "水电押金", FieldKind::Amount)
             << panelField("yj3", "设备押金", FieldKind::Amount) << panelField("yj4", "其他押金", FieldKind::Amount)
             << panelField("expand4", "押金合计", FieldKind::ReadOnly) << panelField("expand30", "管理处")
             << panelField("expand20", "详细说明", FieldKind::Memo) << panelField("js_man", "加锁人", FieldKind::ReadOnly)
             << configured("z1", "rs", FieldKind::Amount) << configured("z2", "ls", FieldKind::Amount)
             << configured("z3", "db", FieldKind::Amount) << configured("z4", "mq", FieldKind::Amount)
             << hiddenField("expand11", "平摊冷水费", FieldKind::Check)
             << hiddenField("expand12", "平摊冷水费", FieldKind::Amount)
             << hiddenField("expand17", "固定长期公共费用", FieldKind::Check)
             << hiddenField("expand19", "固定长期公共费用", FieldKind::Number)
             << hiddenField("expand3", "设备简称", FieldKind::Text);
    // Each equipment box pairs its check column with a quantity column sbslN; the caption key sbN
    // follows the box number, not the column name.
    for (int n = 1; n <= 20; ++n) {
        PanelField f;
        f.column = equipmentColumn(n);
        f.configKey = QStringLiteral("sb%1").arg(n);
        f.kind = FieldKind::Check;
        f.quantityColumn = QStringLiteral("sbsl%1").arg(n);
        k.fields << f;
    }
    k.focusColumn = QStringLiteral("code");
    // Each pair gives a column that must be filled and the name used for it.
    k.required = {{QStringLiteral("code"), u("房号")},
                  {QStringLiteral("expand8"), u("房屋类型")},
                  {QStringLiteral("expand18"), u("出租类型")},
                  {QStringLiteral("expand7"), u("房屋地址")},
                  {QStringLiteral("expand30"), u("管理处")}};
    k.keyColumn = QStringLiteral("code");
    k.keyName = u("房屋信息");
    k.deleteName = u("房屋信息");
    k.locks = true;
    return k;
}

// Trimmed empty text counts as 0 and is accepted. The C locale reads "1.5" and refuses "1,5"
// whatever the user's locale. value must point to a double.
bool isNumber(const QString &text, double *value)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        *value = 0;
        return true;
    }
    bool ok = false;
    *value = QLocale::c().toDouble(t, &ok);
    return ok;
}

// Empty when the list has no current record, as well as when the code is blank.
QString roomCode(const Records &rooms) { return rooms.atEnd() ? QString() : rooms.text(QStringLiteral("code")).trimmed(); }

} // namespace

const BaseinfoKind &roomKind()
{
    // Built on the first call and shared afterwards; the descriptor is never modified.
    static const BaseinfoKind kind = buildRoomKind();
    return kind;
}

const BaseinfoKind &roomBoardKind()
{
    static const BaseinfoKind kind = [] {
        // The copy keeps roomKind's flag, statement, panel fields and required columns; only the
        // list columns change.
        BaseinfoKind k = roomKind();
        k.columns = {listColumn("expand30", "管理处"),    listColumn("expand7", "楼栋号"),
                     listColumn("code", "房号"),          listColumn("dxze", "内部编码"),
                     listColumn("zkhname", "客户", ColumnShow::Tenancy), listColumn("jzlx", "收费类型", ColumnShow::Tenancy),
                     listColumn("yskye", "结余"),         listColumn("zjyxq", "租金有效期"),
                     listColumn("tp", "特殊标志"),        listColumn("lxdh", "联系电话", ColumnShow::Tenancy),
                     listColumn("jfdate", "结算时间", ColumnShow::Tenancy), listColumn("expand9", "退房日期"),
                     listColumn("js_man", "加锁人"),      listColumn("js_date", "加锁/解锁时间")};
        return k;
    }();
    return kind;
}

const BaseinfoKind &leaderBoardKind()
{
    static const BaseinfoKind kind = [] {
        // Derived from roomBoardKind, so everything but caption and columns comes from roomKind.
        BaseinfoKind k = roomBoardKind();
        k.caption = QStringLiteral("领导主页");
        k.columns = {listColumn("expand30", "管理处"),    listColumn("expand7", "楼栋号"),
                     listColumn("code", "房号"),          listColumn("dxze", "内部编码"),
                     listColumn("zkhname", "客户", ColumnShow::Tenancy), listColumn("jzlx", "收费类型", ColumnShow::Tenancy),
                     listColumn("yskye", "结余"),         listColumn("zjyxq", "租金有效期"),
                     listColumn("tp", "特殊标志"),        listColumn("lxdh", "联系电话", ColumnShow::Tenancy),
                     listColumn("expand5", "房屋租金"),   listColumn("expand1", "面积"),
                     listColumn("expand2", "租金单价"),   listColumn("jfdate", "结算时间", ColumnShow::Tenancy),
                     listColumn("expand9", "退房日期"),   listColumn("js_man", "加锁人"),
                     listColumn("js_date", "加锁/解锁时间"), listColumn("expand20", "详细说明")};
        return k;
    }();
    return kind;
}

Statement arrearsRoomsStatement()
{
    // Only occupied rooms (expand10=1) owing more than 0.004, as computed by roomOwedSql, are
    // listed, in bm_id order.
    return {QStringLiteral("select * from baseinfo where flag=4 and expand10=1 and %1 > 0.004 %2")
                .arg(roomOwedSql(QStringLiteral("baseinfo")), sql::orderBy({"bm_id"}))};
}

BaseinfoKind roomListKind(const QString &caption, const Statement &statement, QList<ListColumn> columns)
{
    // Only flag, caption, statement and columns are set; every other descriptor member keeps its
    // default.
    BaseinfoKind k;
    k.flag = 4;
    k.caption = caption;
    k.statement = statement.sql;
    k.columns = std::move(columns);
    return k;
}

// Later checks override earlier ones. Occupied gives Green; occupied with a valid date on or
// before today gives Orange; any debt gives Red; a blank validUntil text gives White over
// everything, even an occupied room in debt. Only the first ten characters are parsed, as
// yyyy-MM-dd.
RoomColour roomColour(bool occupied, const QVariant &validUntil, double owed, const QDate &today)
{
    RoomColour colour = RoomColour::None;
    const QString text = validUntil.toString().trimmed();
    const QDate until = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    if (occupied)
        colour = RoomColour::Green;
    if (occupied && until.isValid() && until <= today)
        colour = RoomColour::Orange;
    // owed is rounded to cents before it is compared with zero money.
    if (RoundCents(owed) > Money())
        colour = RoomColour::Red;
    if (text.isEmpty())
        colour = RoomColour::White;
    return colour;
}

Statement roomListStatement(RoomFilter filter)
{
    // Each filter selects by expand10 (0 vacant, 1 occupied), and every variant orders by bm_id.
    switch (filter) {
    case RoomFilter::Vacant:
        return {QStringLiteral("select * from baseinfo where flag=4 and expand10=0 ") + sql::orderBy({"bm_id"})};
    case RoomFilter::Occupied:
        return {QStringLiteral("select * from baseinfo where flag=4 and expand10=1 ") + sql::orderBy({"bm_id"})};
    case RoomFilter::All:
        break;
    }
    return {QStringLiteral("select * from baseinfo where flag=4 ") + sql::orderBy({"bm_id"})};
}

Statement roomSearchStatement(const QString &room, const QString &internalCode, const QString &client)
{
    // Both LIKE clauses on code and dxze are always present, so their parameters come first and in
    // this order.
    QString sql = QStringLiteral("select * from baseinfo where flag=4 and %1 and %2")
                      .arg(sql::likeClause(QStringLiteral("code")), sql::likeClause(QStringLiteral("dxze")));
    QVariantList params{sql::likePattern(room), sql::likePattern(internalCode)};
    if (!client.isEmpty()) {
        // The rooms of the current tenancies whose tenant's name matches.
        sql += QStringLiteral(" and id in (select fw_id from client_into where istrue=1 and %1)")
                   .arg(sql::likeClause(QStringLiteral("zkhname")));
        // The client pattern is added last, matching the position of its clause.
        params << sql::likePattern(client);
    }
    return {sql + QLatin1Char(' ') + sql::orderBy({"bm_id"}), params};
}

void OpenRoomList(Records &rooms, RoomFilter filter) { readList(rooms, roomListStatement(filter)); }

void OpenRoomSearch(Records &rooms, const QString &room, const QString &internalCode, const QString &client)
{
    readList(rooms, roomSearchStatement(room, internalCode, client));
}

void OpenArrearsRooms(Records &rooms) { readList(rooms, arrearsRoomsStatement()); }

// Keyed by room id. QHash::insert replaces earlier entries, so if two current tenancies share a
// room, the later row read wins.
QHash<qint64, CurrentTenancy> currentTenancies(TDM &dm)
{
    Query q(&dm, QStringLiteral("tenancies"));
    dm.OpenQuery(Statement(QStringLiteral("select fw_id,zkhname,jzlx,jfdate,lxdh,startdate,enddate from client_into where istrue=1")),
                 q);
    QHash<qint64, CurrentTenancy> out;
    for (int r = 0; r < q.recordCount(); ++r)
        out.insert(q.value(r, QStringLiteral("fw_id")).toLongLong(),
                   {q.value(r, QStringLiteral("zkhname")).toString(), q.value(r, QStringLiteral("jzlx")).toString(),
                    q.value(r, QStringLiteral("jfdate")), q.value(r, QStringLiteral("lxdh")).toString(),
                    q.value(r, QStringLiteral("startdate")), q.value(r, QStringLiteral("enddate"))});
    return out;
}

// Maps room id to its code and yskye balance, read as a double.
QHash<qint64, RoomSummary> roomSummaries(TDM &dm)
{
    Query q(&dm, QStringLiteral("rooms"));
    dm.OpenQuery(Statement(QStringLiteral("select id,code,yskye from baseinfo where flag=4")), q);
    QHash<qint64, RoomSummary> out;
    for (int r = 0; r < q.recordCount(); ++r)
        out.insert(q.value(r, QStringLiteral("id")).toLongLong(),
                   {q.value(r, QStringLiteral("code")).toString(), q.value(r, QStringLiteral("yskye")).toDouble()});
    return out;
}

// Returns an empty BuildingInfo for a blank number or when no flag 16 row has that expand4.
// Otherwise the code, expand18 and tp1 texts come from the query's current record.
// CreateBatchRooms takes expand18 as the rental kind.
BuildingInfo buildingInfo(TDM &dm, const QString &buildingNumber)
{
    if (buildingNumber.trimmed().isEmpty())
        return {};
    Query q(&dm, QStringLiteral("building"));
    dm.OpenQuery(Statement(QStringLiteral("select code, expand18, tp1 from baseinfo where flag=16 and expand4=?"),
                           {buildingNumber.trimmed()}),
                 q);
    if (q.isEmpty())
        return {};
    return {q.text(QStringLiteral("code")), q.text(QStringLiteral("expand18")), q.text(QStringLiteral("tp1"))};
}

// Pairs of building number and code in id order. Blank numbers are left out, so roomSetupHint sees
// no building when all numbers are blank.
QList<QPair<QString, QString>> buildingNumbers(TDM &dm)
{
    Query q(&dm, QStringLiteral("buildings"));
    dm.OpenQuery(Statement(QStringLiteral("select expand4, code from baseinfo where flag=16 ") + sql::orderBy({"id"})),
                 q);
    QList<QPair<QString, QString>> out;
    for (int r = 0; r < q.recordCount(); ++r) {
        const QString number = q.value(r, QStringLiteral("expand4")).toString().trimmed();
        if (!number.isEmpty())
            out.append({number, q.value(r, QStringLiteral("code")).toString()});
    }
    return out;
}

// Example: building "A" and typed "101" give "A#101"; typed "B#7" is kept as it stands, whatever
// the building.
QString composeRoomNumber(const QString &building, const QString &typed)
{
    if (typed.contains(QLatin1Char('#')))
        return typed;
    return building + QLatin1Char('#') + typed;
}

// Splits at the first '#': "A#101" gives "101", and a code without '#' is returned whole.
QString roomNumberPart(const QString &code)
{
    const int hash = int(code.indexOf(QLatin1Char('#')));
    return hash < 0 ? code : code.mid(hash + 1);
}

// Empty texts count as 0; "12.5" and "40" give 500. Either text not being a number gives nothing.
std::optional<double> productOf(const QString &a, const QString &b)
{
    double x = 0, y = 0;
    if (!isNumber(a, &x) || !isNumber(b, &y))
        return std::nullopt;
    return x * y;
}

// Returns at the first text that is not a number. An empty list sums to 0.
std::optional<double> sumOf(const QStringList &texts)
{
    double total = 0;
    for (const QString &t : texts) {
        double v = 0;
        if (!isNumber(t, &v))
            return std::nullopt;
        total += v;
    }
    return total;
}

void checkRoomCommand(RoomCommand command, const Records &rooms)
{
    const QString r = roomCode(rooms);
    // With no current record the room counts as vacant; otherwise expand10 decides.
    const bool occupied = !rooms.atEnd() && rooms.boolean(QStringLiteral("expand10"));
    switch (command) {
    // CheckIn and CheckOut treat a blank room code as no selection. The other commands test only
    // for a current record.
    case RoomCommand::CheckIn:
        if (r.isEmpty())
            throw UserError(QStringLiteral("请选择房号!"));
        if (occupied)
            throw UserError(r + QStringLiteral("房号已出租,请核对!"));
        return;
    case RoomCommand::CheckOut:
        if (r.isEmpty())
            throw UserError(QStringLiteral("请选择房号!"));
        if (!occupied)
            throw UserError(r + QStringLiteral("房号") + QStringLiteral("还没出租，请核对!"));
        return;
    case RoomCommand::Settle:
        if (rooms.atEnd())
            throw UserError(QStringLiteral("请选择房号!"));
        if (!occupied)
            throw UserError(r + QStringLiteral("房号还没出租，不能结算租金水电费用，请核对！"));
        return;
    case RoomCommand::Supplementary:
        if (rooms.atEnd())
            throw UserError(QStringLiteral("请选择房号!"));
        if (!occupied)
            throw UserError(r + QStringLiteral("房号还没出租，不能补交费用，请核对！"));
        return;
    case RoomCommand::CheckOutMark:
        if (rooms.atEnd())
            throw UserError(QStringLiteral("请选择房号!"));
        if (!occupied)
            throw UserError(r + QStringLiteral("房号还没出租，不能做退房标志，请核对！"));
        return;
    case RoomCommand::PrintContract:
    case RoomCommand::PrintDeposit:
        if (rooms.atEnd())
            throw UserError(QStringLiteral("请选择房号!"));
        if (!occupied)
            throw UserError(QStringLiteral("房号还没入住,不能打印"));
        return;
    }
}

// With no current record the default SelectedRoom is returned unchanged.
SelectedRoom selectedRoomOf(const Records &rooms)
{
    SelectedRoom s;
    if (rooms.atEnd())
        return s;
    s.id = rooms.integer(QStringLiteral("id"));
    s.code = rooms.text(QStringLiteral("code"));
    s.internalCode = rooms.text(QStringLiteral("dxze"));
    s.office = rooms.text(QStringLiteral("expand30"));
    s.waterMeter = rooms.text(QStringLiteral("expand6"));
    s.powerMeter = rooms.text(QStringLiteral("zdb"));
    s.balance = rooms.number(QStringLiteral("yskye"));
    return s;
}

void ToggleCheckOutMark(Records &rooms)
{
    checkRoomCommand(RoomCommand::CheckOutMark, rooms);
    // Any non-blank tp counts as marked and is cleared; an unmarked room gets "准备退房". before is
    // read before setValue so the log shows the old text.
    const bool marked = !rooms.text(QStringLiteral("tp")).trimmed().isEmpty();
    const QString before = rooms.text(QStringLiteral("tp"));
    rooms.setValue(QStringLiteral("tp"), marked ? QString() : QStringLiteral("准备退房"));
    try {
        Query &q = asQuery(rooms);
        q.dm()->inTransaction([&] {
            q.post();
            logOperation(*q.dm(), marked ? QStringLiteral("取消退房标志") : QStringLiteral("退房标志"), roomCode(rooms),
                         ChangeList().add(QStringLiteral("特殊标志"), before, rooms.text(QStringLiteral("tp"))).text());
        });
    } catch (...) {
        // On any failure the pending edit is dropped, so the list shows the stored mark again
        // before the exception propagates.
        rooms.cancel();
        throw;
    }
}

void LockAllRooms(TDM &dm, const QString &op)
{
    dm.inTransaction([&] {
        // Exec's result is the number of rooms updated, which is written to the log entry together
        // with the locking user.
        const int rooms =
            dm.Exec(Statement(QStringLiteral("update baseinfo set js_man=?, js_date=? where flag=4"), {op, today()}));
        logOperation(dm, QStringLiteral("全部房屋加锁"), QStringLiteral("全部房屋"),
                     ChangeList().value(QStringLiteral("加锁人"), op).value(QStringLiteral("房屋数"), rooms).text());
    });
}

// Quantities pair with captions.sb by index, up to the shorter of the two. Zero or negative
// quantities are left out: quantities 2, 0, 1 with captions A, B, C give "A2个，C1个".
QString equipmentText(const FieldCaptions &captions, const QList<int> &quantities)
{
    QStringList items;
    for (int i = 0; i < quantities.size() && i < int(captions.sb.size()); ++i)
        if (quantities[i] > 0)
            items << captions.sb[size_t(i)] + QString::number(quantities[i]) + QStringLiteral("个");
    return items.join(QStringLiteral("，"));
}

void OpenContract(TDM &dm, Records &rows, qint64 roomId)
{
    dm.OpenQuery(tenancyContractStatement(roomId), asQuery(rows));
}

QMap<QString, QString> contractTexts(const Records &contract, const QString &roomCode, const QString &company,
                                     const FieldCaptions &captions)
{
    // All twenty sbslN quantities are read from the contract record, in box order, for
    // equipmentText.
    QList<int> quantities;
    for (int n = 1; n <= 20; ++n)
        quantities << int(contract.integer(QStringLiteral("sbsl%1").arg(n)));
    // Memojf is added only for pay day "0"; for any other pay day the map has no Memojf entry.
    QMap<QString, QString> texts{{QStringLiteral("Memofh"), roomCode},
                                 {QStringLiteral("Memocz"), company},
                                 {QStringLiteral("Memosb"), equipmentText(captions, quantities)}};
    // Pay day 0 is the last day of every month.
    if (!contract.atEnd() && contract.value(QStringLiteral("jfdate")).toString() == QLatin1String("0"))
        texts.insert(QStringLiteral("Memojf"), QStringLiteral("每月月底"));
    return texts;
}

QMap<QString, QString> depositSlipTexts(const Records &slip, const QString &company, const QString &op)
{
    // sbyj is the deposit amount that appears in words.
    return {{QStringLiteral("dxze1"), AmountInWords(slip.number(QStringLiteral("sbyj")))},
            {QStringLiteral("Memocz"), company},
            {QStringLiteral("memo_kdr"), op}};
}

void OpenDepositSlip(TDM &dm, Records &rows, qint64 roomId)
{
    // Joins the room's current tenancy (istrue=1) with its kh_id row of flag 2 and its room row.
    // The aliases fh, dsf and qtf expose the room's code, expand13 and expand14.
    dm.OpenQuery(
        Statement(QStringLiteral("select a.*,b.expand2,b.expand3,b.expand4,b.name,c.expand20,c.code as fh,"
                                 "c.expand13 as dsf,c.expand14 as qtf from client_into a,baseinfo b,baseinfo c "
                                 "where a.istrue=1 and a.kh_id=b.id and b.flag=2 and a.fw_id=c.id and c.flag=4 "
                                 "and a.fw_id = ?"),
                  {roomId}),
        asQuery(rows));
}

QMap<QString, QString> checkInReceiptTexts(const Records &tenancy, const FieldCaptions &captions,
                                           const QString &company, const QString &op)
{
    // Each fee pairs its configured caption with its tenancy column: field0 with rzds, field01
    // with rzqt, and field[i] with fieldN for N = i+1.
    QList<QPair<QString, QString>> fees{{captions.field0, QStringLiteral("rzds")},
                                        {captions.field01, QStringLiteral("rzqt")}};
    for (int i = 0; i < int(captions.field.size()); ++i)
        fees.append({captions.field[size_t(i)], QStringLiteral("field%1").arg(i + 1)});
    QStringList charged;
    for (const auto &[caption, column] : fees) {
        const Money amount = moneyOf(tenancy.value(column));
        // Only fees that are not zero are printed, as "caption amount".
        if (!amount.isZero())
            charged << caption + QLatin1Char(' ') + amount.text();
    }
    // The meters the tenancy starts from.
    const QList<QPair<QString, QString>> meters{{captions.ls, QStringLiteral("ls")},
                                                {captions.rs, QStringLiteral("rs")},
                                                {captions.db, QStringLiteral("df")},
                                                {captions.mq, QStringLiteral("mq")}};
    QStringList readings;
    for (const auto &[caption, column] : meters) {
        const double reading = tenancy.number(column);
        if (reading != 0)
            readings << caption + QLatin1Char(' ') + QString::number(reading, 'f', 2);
    }
    // A pay day that is not a positive number, including text toInt cannot read, prints as month
    // end; "15" prints as "每月15号".
    const QString payDay = tenancy.text(QStringLiteral("jfdate")).trimmed();
    QMap<QString, QString> texts{{QStringLiteral("Memokd"), readings.join(QStringLiteral("　"))},
            {QStringLiteral("dxze1"), AmountInWords(tenancy.number(QStringLiteral("ysje")))},
            {QStringLiteral("Memojf"), payDay.toInt() <= 0 ? QStringLiteral("每月月底")
                                                           : QStringLiteral("每月%1号").arg(payDay.toInt())},
            {QStringLiteral("Memofy"), charged.join(QStringLiteral("　"))},
            {QStringLiteral("Memocz"), company},
            {QStringLiteral("memo_kdr"), op}};
    // The first charge collected at check-in: what was received and how.
    const QString method = tenancy.text(QStringLiteral("pay_method")).trimmed();
    // The payment lines are added only when a pay method was recorded; the received total comes
    // from hj, and the reference is appended only when one was given.
    if (!method.isEmpty()) {
        const Money received = moneyOf(tenancy.value(QStringLiteral("hj")));
        const QString reference = tenancy.text(QStringLiteral("pay_ref")).trimmed();
        texts.insert(QStringLiteral("memo_hj"), QStringLiteral("￥%1(元)").arg(received.text()));
        texts.insert(QStringLiteral("memo_dx"), AmountInWords(received));
        texts.insert(QStringLiteral("memo_fkfs"),
                     reference.isEmpty() ? method : method + QStringLiteral("　单号：") + reference);
    }
    return texts;
}

} // namespace tw
