/*
 * Imports rooms, and for let rooms their running tenancies, from the first sheet of a workbook
 * whose first row names the columns. readWorkbook gives the rows; checkWorkbook maps each header
 * to a column key through propertyImportColumns, then checks every non-blank row with a RowCheck
 * against what knownOf read from the database and against earlier rows, collecting every reason
 * instead of stopping at the first. CheckPropertyWorkbook only reports those problems.
 * ImportPropertyWorkbook checks again inside a transaction and writes nothing unless no row has a
 * problem; it then inserts each room and, for a let room, a client, a confirmed check-in without a
 * first charge, and any opening balance. WritePropertyTemplate writes the headers of the same
 * column list with one sample row.
 */
#include "tenancy/PropertyImport.h"

#include "base/Numbers.h"
#include "data/DataModule.h"
#include "data/Dialect.h"
#include "domain/OperationLog.h"
#include "domain/PaymentCycles.h"
#include "print/GridExport.h"
#include "registry/ClientImport.h"
#include "registry/Clients.h"
#include "registry/IdNumber.h"
#include "registry/RoomAccount.h"
#include "registry/RoomBatch.h"
#include "registry/Rooms.h"
#include "registry/Workbook.h"
#include "tenancy/CheckIn.h"
#include "tenancy/FirstCharge.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStandardItemModel>

#include <optional>
#include <vector>

namespace tw {

namespace {

// Both limits are handed to readFirstSheet through SheetReadOptions as the last row and the number
// of columns to read.
constexpr int kLastRow = 10000;
constexpr int kColumnsRead = 64;
// Checked by RowCheck::text, which only the room number, tenant name and phone go through.
constexpr int kLongestText = 200;

// The same text form serves as statement parameter, log value and the template's sample start
// date.
QString iso(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// Header texts compare without blanks and the mark of a required column.
QString headerKey(const QString &text)
{
    // For example "*楼栋号 " and "楼栋号＊" both give "楼栋号"; the ASCII and the full-width asterisk are
    // both dropped.
    QString t = text;
    t.remove(QRegularExpression(QStringLiteral("[\\s*＊]")));
    return t;
}

const char *const kFeeKeys[8] = {"field0", "field01", "field1", "field2", "field3", "field4", "field5", "field6"};

QString feeCaption(const FieldCaptions &c, int i)
{
    // i runs 0..7: 0 and 1 take field0 and field01, 2..7 take field[0]..field[5].
    return i == 0 ? c.field0 : i == 1 ? c.field01 : c.field[size_t(i - 2)];
}

// The meters' captions in the order of the unit prices (cold water, hot
// water, electricity, gas).
std::array<QString, 4> meterCaptions(const FieldCaptions &c) { return {c.ls, c.rs, c.db, c.mq}; }

// A let room's tenancy as the workbook gives it, checked.
struct ImportedTenancy {
    QString name, phone, idNumber;
    // end and paidUpTo may be filled by defaults in checkTenancy when their cells are empty.
    QDate start, end, paidUpTo;
    QString payDay, cycle;
    std::array<double, 4> readings{}; // cold water, hot water, electricity, gas
    // Rounded to cents; letImportedRoom adds it to the room balance only when it is not zero.
    Money opening;
};

// One room of the workbook, checked.
struct ImportedRoom {
    // The row number as the spreadsheet shows it: the header is row 1, so the first data row is 2.
    int row = 0;
    QString piece; // the room number after the building's
    // building + "#" + piece; set only when both are present and the piece has no "#" or comma.
    QString code;
    // input keeps the cells as text; figures holds what CheckedRoomFigures made of them, filled
    // only for rows without reasons.
    BatchRoomsInput input;
    RoomFigures figures;
    // Present only when the tenant name cell is filled.
    std::optional<ImportedTenancy> tenancy;
};

// rooms holds only rows without reasons; the import writes anything only when problems is empty.
struct CheckedWorkbook {
    QList<ImportProblem> problems;
    std::vector<ImportedRoom> rooms;
};

// What the database holds that the rows are checked against.
struct Known {
    // buildings are the building numbers, types maps a room type's code (flag 13) to its id, codes
    // and internalCodes the existing rooms' codes and non-empty dxze values.
    QSet<QString> buildings;
    QHash<QString, qint64> types;
    QSet<QString> codes, internalCodes;
};

// One query over flags 4 and 13; every row that is not flag 13 is taken as a room.
Known knownOf(TDM &dm)
{
    Known k;
    for (const auto &[number, address] : buildingNumbers(dm))
        k.buildings.insert(number);
    Query q(&dm, QStringLiteral("known"));
    dm.OpenQuery(Statement(QStringLiteral("select id, flag, code, dxze from baseinfo where flag in (4, 13)")), q);
    for (int r = 0; r < q.recordCount(); ++r) {
        const QString code = q.value(r, QStringLiteral("code")).toString().trimmed();
        if (q.value(r, QStringLiteral("flag")).toInt() == 13) {
            // When two room types share a code, the first row the query returns keeps the code;
            // the query has no order.
            if (!k.types.contains(code))
                k.types.insert(code, q.value(r, QStringLiteral("id")).toLongLong());
            continue;
        }
        k.codes.insert(code);
        const QString internal = q.value(r, QStringLiteral("dxze")).toString().trimmed();
        if (!internal.isEmpty())
            k.internalCodes.insert(internal);
    }
    return k;
}

// Only WorkbookError becomes the UserError with kNotAWorkbookMessage; other exceptions pass
// through unchanged.
std::vector<QStringList> readWorkbook(const QString &path)
{
    SheetReadOptions options;
    options.lastRow = kLastRow;
    options.columns = kColumnsRead;
    try {
        return readFirstSheet(path, options);
    } catch (const WorkbookError &) {
        throw UserError(kNotAWorkbookMessage);
    }
}

// The checks of one row, collecting every reason.
class RowCheck {
public:
    // Holds references only, so a RowCheck must not outlive the header map, the row's cells or the
    // caption map; checkWorkbook builds one per row inside the loop.
    RowCheck(const QHash<QString, int> &at, const QStringList &cells, const QHash<QString, QString> &headers)
        : at_(at), cells_(cells), headers_(headers)
    {
    }
    QString cell(const QString &key) const
    {
        // A key without a header, or a row shorter than the column index, reads as an empty cell.
        const int i = at_.value(key, -1);
        return i >= 0 && i < cells_.size() ? cells_[i].trimmed() : QString();
    }
    // A key without a caption is named by the key itself.
    QString header(const QString &key) const { return headers_.value(key, key); }
    bool blank() const
    {
        // Only mapped columns count, so text in a column the import does not know still leaves the
        // row blank and skipped.
        for (auto it = at_.cbegin(); it != at_.cend(); ++it)
            if (!cell(it.key()).isEmpty())
                return false;
        return true;
    }
    // Reasons only accumulate; no check stops the following ones.
    void refuse(const QString &reason) { reasons << reason; }
    // The cell's number of its kind; the reason names the column.
    double number(const QString &key, NumberKind kind)
    {
        // On failure the reason holds the caption, the cell text in quotes and NumberMessage of
        // the kind, and 0 is returned so later checks can still run; the row is refused anyway.
        const std::optional<double> v = ParseNumber(cell(key), kind);
        if (!v) {
            refuse(header(key) + QStringLiteral("“") + cell(key) + QStringLiteral("”：") + NumberMessage(kind));
            return 0;
        }
        return *v;
    }
    QDate date(const QString &key)
    {
        // An empty cell is not refused here: the caller decides whether the date is required.
        if (cell(key).isEmpty())
            return {};
        const QDate d = importedDate(cell(key));
        // The invalid date is still returned, so callers test isValid before comparing.
        if (!d.isValid())
            refuse(header(key) + QStringLiteral("“") + cell(key) + QStringLiteral("”不是日期（例如 2024-05-01）"));
        return d;
    }
    void text(const QString &key)
    {
        // size() counts UTF-16 units, not characters as shown.
        if (cell(key).size() > kLongestText)
            refuse(header(key) + QStringLiteral("太长，最多%1个字").arg(kLongestText));
    }

    QStringList reasons;

private:
    const QHash<QString, int> &at_;
    const QStringList &cells_;
    const QHash<QString, QString> &headers_;
};

QStringList tenancyKeys()
{
    // The tenancy columns a vacant room must leave empty or at zero; "tenant" is not among them
    // because its emptiness is what makes the room vacant.
    return {QStringLiteral("phone"),    QStringLiteral("idno"),     QStringLiteral("start"),
            QStringLiteral("end"),      QStringLiteral("payday"),   QStringLiteral("cycle"),
            QStringLiteral("paidup"),   QStringLiteral("reading0"), QStringLiteral("reading1"),
            QStringLiteral("reading2"), QStringLiteral("reading3"), QStringLiteral("opening")};
}

// Returns nullopt for a vacant room, refused or not; for a let room it returns the tenancy even
// when reasons were added, and checkWorkbook then drops the row.
std::optional<ImportedTenancy> checkTenancy(TDM &dm, RowCheck &c, const QDate &today)
{
    const QString name = c.cell(QStringLiteral("tenant"));
    if (name.isEmpty()) {
        // A vacant room: nothing of a tenancy may be filled in, zeros aside.
        QStringList filled;
        for (const QString &key : tenancyKeys()) {
            const QString v = c.cell(key);
            // "0" or "0.00" passes, so a copied template row with its zero opening balance can
            // stay; a text that is not an amount, such as a date, fails to parse and counts as
            // filled.
            if (!v.isEmpty() && ParseNumber(v, NumberKind::Amount) != std::optional<double>(0))
                filled << c.header(key);
        }
        if (!filled.isEmpty())
            c.refuse(QStringLiteral("没有填写%1，不能填写%2（空房请不要填写租户的资料）")
                         .arg(c.header(QStringLiteral("tenant")), filled.join(QStringLiteral("、"))));
        return std::nullopt;
    }
    ImportedTenancy t;
    t.name = name;
    c.text(QStringLiteral("tenant"));
    t.phone = c.cell(QStringLiteral("phone"));
    c.text(QStringLiteral("phone"));
    t.idNumber = c.cell(QStringLiteral("idno"));
    TIDNumInfo info;
    // The ID number is optional; when given it must decode against today.
    if (!t.idNumber.isEmpty() && !DecodeIdNumber(t.idNumber, info, today))
        c.refuse(c.header(QStringLiteral("idno")) + QStringLiteral("“") + t.idNumber
                 + QStringLiteral("”不正确（表格中身份证号一列请设为文本格式）"));

    t.start = c.date(QStringLiteral("start"));
    // A start after today is refused because such a tenancy belongs to check-in, not to the
    // import.
    if (c.cell(QStringLiteral("start")).isEmpty())
        c.refuse(c.header(QStringLiteral("start")) + QStringLiteral("不能为空"));
    else if (t.start.isValid() && t.start > today)
        c.refuse(c.header(QStringLiteral("start")) + QStringLiteral("不能晚于今天（以后入住的租户请用入住登记办理）"));
    t.end = c.date(QStringLiteral("end"));
    // The order is compared only when both dates are valid; an unreadable end was already refused
    // by date().
    if (t.start.isValid() && !c.cell(QStringLiteral("end")).isEmpty() && t.end.isValid() && t.end < t.start)
        c.refuse(c.header(QStringLiteral("end")) + QStringLiteral("不能早于") + c.header(QStringLiteral("start")));
    // An empty end takes DefaultContractEnd: a start of 2024-05-10 gives 2025-05-09.
    if (t.start.isValid() && t.end.isNull())
        t.end = DefaultContractEnd(t.start);

    t.cycle = c.cell(QStringLiteral("cycle"));
    // An empty cell takes the first cycle of paymentCycles(); any other text must match one of
    // them exactly.
    if (t.cycle.isEmpty())
        t.cycle = paymentCycles().first();
    else if (!paymentCycles().contains(t.cycle))
        c.refuse(c.header(QStringLiteral("cycle")) + QStringLiteral("“") + t.cycle + QStringLiteral("”应为：")
                 + paymentCycles().join(QStringLiteral("、")));

    // With the settings' "-1" the default is the day before the start, not before today: a start
    // on the 10th gives 9, one on the 1st, 30th or 31st gives 0. Without a valid start payDay
    // stays empty, which also blocks the paid-up default below.
    if (c.cell(QStringLiteral("payday")).isEmpty()) {
        if (t.start.isValid())
            t.payDay = QString::number(DefaultPayDay(dm.settings().mrjz, t.start));
    } else {
        // The parsed number is truncated and stored as text, the form CalcRentValidUntil and the
        // check-in take.
        t.payDay = QString::number(int(c.number(QStringLiteral("payday"), NumberKind::PayDay)));
    }

    t.paidUpTo = c.date(QStringLiteral("paidup"));
    if (t.paidUpTo.isValid() && t.start.isValid() && t.paidUpTo < t.start)
        c.refuse(c.header(QStringLiteral("paidup")) + QStringLiteral("不能早于") + c.header(QStringLiteral("start")));
    // Only an empty cell is defaulted; an unreadable one was refused. For a cycle of K months and
    // pay day 15, today 2024-05-10 gives the 15th K − 1 months after May, today 2024-05-20 the
    // 15th K months after May.
    if (t.paidUpTo.isNull() && c.cell(QStringLiteral("paidup")).isEmpty() && !t.payDay.isEmpty()) {
        // Paid up to where the current period ends: what is owed before
        // today is the opening balance.
        t.paidUpTo = t.cycle == kDailyCycle ? today : CalcRentValidUntil(t.cycle, t.payDay, today);
    }

    // Cells reading0..reading3 fill the readings in the meters' order.
    for (int u = 0; u < 4; ++u)
        t.readings[size_t(u)] = c.number(QStringLiteral("reading%1").arg(u), NumberKind::Reading);
    const double opening = c.number(QStringLiteral("opening"), NumberKind::Amount);
    t.opening = RoundCents(opening);
    return t;
}

CheckedWorkbook checkWorkbook(TDM &dm, const std::vector<QStringList> &sheet, const PropertyImportOptions &options)
{
    CheckedWorkbook out;
    const QList<PropertyColumn> columns = propertyImportColumns(options.captions);
    // Which header names which column: its own header first, then aliases.
    QHash<QString, QString> keyOfHeader, headerOfKey;
    for (const PropertyColumn &c : columns) {
        keyOfHeader.insert(headerKey(c.header), c.key);
        headerOfKey.insert(c.key, c.header);
    }
    for (const PropertyColumn &c : columns)
        for (const QString &alias : c.aliases)
            if (!keyOfHeader.contains(headerKey(alias)))
                keyOfHeader.insert(headerKey(alias), c.key);

    QHash<QString, int> at;
    QStringList headerReasons;
    // The first row is the header; an empty sheet has none, so every required column is reported
    // missing.
    const QStringList headers = sheet.empty() ? QStringList() : sheet.front();
    for (int i = 0; i < headers.size(); ++i) {
        // Headers that name no column are ignored, and their cells are never read.
        const QString key = keyOfHeader.value(headerKey(headers[i]));
        if (key.isEmpty())
            continue;
        // Two headers naming one key, such as "月租金" and its alias "租金", are refused rather than
        // one silently winning.
        if (at.contains(key))
            headerReasons << QStringLiteral("“%1”和“%2”是同一列，只能有一个")
                                 .arg(headers[at.value(key)].trimmed(), headers[i].trimmed());
        else
            at.insert(key, i);
    }
    QStringList missing;
    for (const PropertyColumn &c : columns)
        if (c.required && !at.contains(c.key))
            missing << c.header;
    if (!missing.isEmpty())
        headerReasons << QStringLiteral("缺少这些列：") + missing.join(QStringLiteral("、"))
                             + QStringLiteral("（请用“保存导入模板”得到的表格填写）");
    // Header problems are reported as row 1 and end the check before the database is read or any
    // row is looked at.
    if (!headerReasons.isEmpty()) {
        out.problems.append({1, headerReasons});
        return out;
    }

    const Known known = knownOf(dm);
    // Code and internal code to the latest row that used them, so a third duplicate is reported
    // against the second.
    QHash<QString, int> rowOfCode, rowOfInternal;
    for (size_t i = 1; i < sheet.size(); ++i) {
        // Sheet index 1 is spreadsheet row 2.
        const int row = int(i) + 1;
        RowCheck c(at, sheet[i], headerOfKey);
        if (c.blank())
            continue;
        ImportedRoom room;
        room.row = row;
        BatchRoomsInput &in = room.input;
        in.office = options.office.trimmed().isEmpty() ? QStringLiteral("管理处") : options.office.trimmed();

        in.building = c.cell(QStringLiteral("building"));
        if (in.building.isEmpty())
            c.refuse(QStringLiteral("楼栋号不能为空"));
        else if (!known.buildings.contains(in.building))
            c.refuse(QStringLiteral("楼栋号“%1”不存在，请先增加这个楼栋").arg(in.building));
        room.piece = c.cell(QStringLiteral("number"));
        c.text(QStringLiteral("number"));
        if (room.piece.isEmpty()) {
            c.refuse(QStringLiteral("房号不能为空"));
        } else if (room.piece.contains(QRegularExpression(QStringLiteral("[#,，]")))) {
            c.refuse(QStringLiteral("房号“%1”不能含有“#”或逗号（楼栋号写在楼栋号一列）").arg(room.piece));
        } else if (!in.building.isEmpty()) {
            room.code = in.building + QLatin1Char('#') + room.piece;
            const QString internal = in.building + room.piece;
            // The internal code is checked apart from the code because different pairs can join to
            // the same text: building "1" with number "01" and building "10" with number "1" both
            // give "101".
            if (known.codes.contains(room.code))
                c.refuse(QStringLiteral("房号“%1”已经存在（已经导入或增加过的房屋不能再导入）").arg(room.code));
            else if (known.internalCodes.contains(internal))
                c.refuse(QStringLiteral("内部编码“%1”已经存在").arg(internal));
            else if (rowOfCode.contains(room.code))
                c.refuse(QStringLiteral("房号“%1”与第%2行重复").arg(room.code).arg(rowOfCode.value(room.code)));
            else if (rowOfInternal.contains(internal))
                c.refuse(QStringLiteral("内部编码“%1”与第%2行重复").arg(internal).arg(rowOfInternal.value(internal)));
            // Recorded even for a refused row, so later rows are still compared with it.
            rowOfCode.insert(room.code, row);
            rowOfInternal.insert(internal, row);
        }
        const QString type = c.cell(QStringLiteral("type"));
        if (type.isEmpty())
            c.refuse(QStringLiteral("房屋类型不能为空"));
        else if (!known.types.contains(type))
            c.refuse(QStringLiteral("房屋类型“%1”不存在，请先增加这个房屋类型").arg(type));
        else
            in.roomType = known.types.value(type);

        // The figures, each through the parser of its kind.
        in.area = c.cell(QStringLiteral("area"));
        // An area parsing to exactly zero counts as not filled; any other value goes through
        // number(), which refuses what does not parse.
        if (ParseNumber(in.area, NumberKind::Area) == std::optional<double>(0))
            c.refuse(QStringLiteral("请填写房屋面积"));
        else
            c.number(QStringLiteral("area"), NumberKind::Area);
        // The figures stay as cell text in the input; number() only validates them, and
        // CheckedRoomFigures converts them later.
        in.rent = c.cell(QStringLiteral("rent"));
        c.number(QStringLiteral("rent"), NumberKind::Payment);
        // Only the first two of the four deposits come from the sheet; the other two stay empty.
        in.deposits = {c.cell(QStringLiteral("deposit1")), c.cell(QStringLiteral("deposit2")), QString(), QString()};
        c.number(QStringLiteral("deposit1"), NumberKind::Payment);
        c.number(QStringLiteral("deposit2"), NumberKind::Payment);
        for (int f = 0; f < 8; ++f) {
            in.fees[size_t(f)] = c.cell(QStringLiteral("fee%1").arg(f));
            c.number(QStringLiteral("fee%1").arg(f), NumberKind::Payment);
        }
        for (int p = 0; p < 4; ++p) {
            in.prices[size_t(p)] = c.cell(QStringLiteral("price%1").arg(p));
            c.number(QStringLiteral("price%1").arg(p), NumberKind::Price);
        }
        // Checked even when the room's own checks failed, so one row lists all its reasons at
        // once.
        room.tenancy = checkTenancy(dm, c, options.today);

        if (!c.reasons.isEmpty()) {
            out.problems.append({row, c.reasons});
            continue;
        }
        in.numbers = room.piece;
        // Reached only by rows without reasons.
        room.figures = CheckedRoomFigures(in);
        out.rooms.push_back(std::move(room));
    }
    // A sheet with headers but no filled row gets one problem with row 0, which
    // ImportProblem::text shows without a row prefix.
    if (out.problems.isEmpty() && out.rooms.empty())
        out.problems.append({0, {QStringLiteral("表格中没有房屋资料（第1行是列名，从第2行起每行一间房屋）")}});
    return out;
}

// The tenant as a client record (kind 2); returns its id.
qint64 insertClient(TDM &dm, const ImportedTenancy &t, const QDate &today)
{
    // The new record's id is also its code, as text; flag 2 marks it as a client.
    const qint64 id = dm.NextId(QStringLiteral("baseinfo"));
    // Birth date, sex and native place come from the ID number when one was given; otherwise those
    // columns get null.
    const std::optional<IdNumberFields> person =
        t.idNumber.isEmpty() ? std::nullopt : idNumberFields(t.idNumber, today);
    dm.Exec(
        Statement(QStringLiteral("insert into baseinfo(id, flag, code, expand15, name, expand4, expand2, expand7, "
                                 "expand8, istrue, expand9, expand1, expand5) "
                                 "values(?, 2, ?, ?, ?, ?, ?, ?, 1, 1, ?, ?, ?)"),
                  {id, QString::number(id), iso(today), t.name, t.phone, t.idNumber, dm.settings().comp,
                   person ? QVariant(iso(person->birthDate)) : QVariant(), person ? QVariant(person->sex) : QVariant(),
                   person && !person->nativePlace.isEmpty() ? QVariant(person->nativePlace) : QVariant()}));
    logOperation(
        dm, QStringLiteral("导入客户"), QStringLiteral("%1（编号 %2）").arg(t.name).arg(id),
        ChangeList().value(QStringLiteral("电话"), t.phone).value(QStringLiteral("身份证号"), t.idNumber).text());
    return id;
}

void letImportedRoom(TDM &dm, qint64 roomId, const ImportedRoom &room, const PropertyImportOptions &options)
{
    // Called only for rooms whose tenancy is set.
    const ImportedTenancy &t = *room.tenancy;
    // NewCheckIn gives the defaults; the fields below replace them with the workbook's tenancy.
    CheckInRecord r = NewCheckIn(dm, roomId, options.today);
    r.clientId = insertClient(dm, t, options.today);
    r.clientName = t.name;
    r.phone = t.phone;
    r.idNumber = t.idNumber;
    r.start = t.start;
    r.end = t.end;
    r.payDay = t.payDay;
    r.cycle = t.cycle;
    // The tenancy runs already: no first charge; what the tenant owes or
    // has paid ahead is the opening balance.
    r.charge = FirstCharge{};
    r.amountDue = 0;
    // The rent counts as paid up to the paid-up date, given or defaulted in checkTenancy.
    r.validUntil = t.paidUpTo;
    r.registered = options.today;
    r.memo = QStringLiteral("期初导入");
    for (int u = 0; u < 4; ++u)
        r.readings[u] = t.readings[size_t(u)];
    // The update below must follow ConfirmCheckIn, since it addresses the check-in by r.id.
    ConfirmCheckIn(dm, r, options.op);
    // The start readings were read for the import, not on the start day.
    dm.Exec(
        Statement(QStringLiteral("update client_into set cs_cb_date = ? where id = ?"), {iso(options.today), r.id}));
    // A zero opening balance leaves the balance, its change log and the operation log untouched.
    if (!t.opening.isZero()) {
        AddToRoomBalance(dm, roomId, t.opening);
        LogBalanceChange(dm, roomId, t.opening, options.op,
                         QStringLiteral("期初结余：房号%1，%2元").arg(room.code, t.opening.text()));
        logOperation(dm, QStringLiteral("期初结余"), room.code,
                     ChangeList().value(QStringLiteral("期初结余"), t.opening).text());
    }
}

} // namespace

QString ImportProblem::text() const
{
    // For example row 3 with two reasons gives "第3行：" followed by both joined with "；".
    const QString what = reasons.join(QStringLiteral("；"));
    return row > 0 ? QStringLiteral("第%1行：").arg(row) + what : what;
}

PropertyImportRefused::PropertyImportRefused(QList<ImportProblem> problems)
    : UserError([&] {
          // A single problem on row 0 or 1 means the header is wrong or no row was filled, so the
          // message has no row count. The lambda reads problems before the move into problems_,
          // because the base class is built before members.
          QStringList lines{
              problems.size() == 1 && problems.front().row <= 1
                  ? QStringLiteral("表格不能导入，没有导入任何数据：")
                  : QStringLiteral("表格中有%1行不正确，没有导入任何数据，请改正后再导入：").arg(problems.size())};
          for (const ImportProblem &p : problems)
              lines << p.text();
          return lines.join(QLatin1Char('\n'));
      }()),
      problems_(std::move(problems))
{
}

QString PropertyImportResult::summary() const
{
    QString text = QStringLiteral("已导入%1间房屋，其中%2间已出租（租户、入住登记和起始读数已建立）")
                       .arg(rooms.size())
                       .arg(tenants);
    // The opening balances are named only when their sum is not zero.
    if (!openingBalances.isZero())
        text += QStringLiteral("，期初结余合计%1元").arg(openingBalances.text());
    return text + QStringLiteral("。");
}

QList<PropertyColumn> propertyImportColumns(const FieldCaptions &captions)
{
    // The order of the add calls is the template's column order; taken keeps every header unique
    // once compared through headerKey.
    QList<PropertyColumn> columns;
    QSet<QString> taken;
    const auto u = [](const char *text) { return QString::fromUtf8(text); };
    // `place` names a column whose caption is empty, and one whose caption
    // another column has already, after it.
    const auto add = [&](const QString &key, QString header, QStringList aliases = {}, bool required = false,
                         const QString &place = {}) {
        // A fee with an empty caption becomes "费用3"; a fee captioned "月租金" would become
        // "月租金（费用1）", since that header is taken.
        header = header.trimmed();
        if (header.isEmpty())
            header = place;
        else if (taken.contains(headerKey(header)))
            header += QStringLiteral("（") + (place.isEmpty() ? key : place) + QStringLiteral("）");
        taken.insert(headerKey(header));
        columns.append({key, header, aliases, required});
    };
    // Only these four columns are required; a missing one refuses the whole sheet.
    add(QStringLiteral("building"), u("楼栋号"), {u("楼栋")}, true);
    add(QStringLiteral("number"), u("房号"), {u("房间号")}, true);
    add(QStringLiteral("type"), u("房屋类型"), {u("房型")}, true);
    add(QStringLiteral("area"), u("面积"), {u("房屋面积")}, true);
    add(QStringLiteral("rent"), u("月租金"), {u("租金"), u("房屋租金")});
    add(QStringLiteral("deposit1"), u("房屋押金"), {u("押金")});
    add(QStringLiteral("deposit2"), u("水电押金"));
    for (int f = 0; f < 8; ++f)
        add(QStringLiteral("fee%1").arg(f), feeCaption(captions, f), {}, false, u("费用%1").arg(f + 1));
    const std::array<QString, 4> meters = meterCaptions(captions);
    const QStringList priceAliases[4] = {{u("水费单价"), u("水单价"), u("冷水单价")},
                                         {u("热水单价")},
                                         {u("电费单价"), u("电单价"), u("电表单价")},
                                         {u("燃气单价"), u("气费单价"), u("煤气单价")}};
    for (int p = 0; p < 4; ++p)
        add(QStringLiteral("price%1").arg(p), meters[size_t(p)].trimmed() + u("单价"), priceAliases[p], false,
            u("单价%1").arg(p + 1));
    add(QStringLiteral("tenant"), u("租户姓名"), {u("租户"), u("客户名称"), u("姓名")});
    add(QStringLiteral("phone"), u("联系电话"), {u("电话"), u("手机")});
    add(QStringLiteral("idno"), u("身份证号"), {u("身份证号码"), u("身份证")});
    add(QStringLiteral("start"), u("入住日期"), {u("开始日期"), u("起租日期")});
    add(QStringLiteral("end"), u("合同到期日"), {u("结束日期"), u("到期日期")});
    add(QStringLiteral("payday"), u("交租日"), {u("收费时间"), u("每月交租日")});
    add(QStringLiteral("cycle"), u("收费类型"), {u("交租方式")});
    add(QStringLiteral("paidup"), u("租金交至"), {u("租金有效期"), u("租金交到")});
    const QStringList readingAliases[4] = {{u("水表起始读数"), u("冷水起始读数")},
                                           {u("热水起始读数")},
                                           {u("电表起始读数"), u("电起始读数")},
                                           {u("燃气起始读数"), u("煤气起始读数")}};
    for (int r = 0; r < 4; ++r)
        add(QStringLiteral("reading%1").arg(r), meters[size_t(r)].trimmed() + u("起始读数"),
            readingAliases[r] + QStringList{meters[size_t(r)].trimmed() + u("读数")}, false,
            u("起始读数%1").arg(r + 1));
    add(QStringLiteral("opening"), u("期初结余"), {u("期初欠款")});
    return columns;
}

void WritePropertyTemplate(TDM &dm, const QString &path, const FieldCaptions &captions, const QDate &today)
{
    const QList<PropertyColumn> columns = propertyImportColumns(captions);
    const QList<QPair<QString, QString>> buildings = buildingNumbers(dm);
    // The sample room type is the room type with the lowest id, or a fixed text when none exists.
    const QVariant firstType = dm.Scalar(Statement(QStringLiteral("select code from baseinfo where flag = 13 ")
                                                   + sql::orderBy({"id"}) + QStringLiteral(" limit 1")));
    // Keys without a sample give a null value, which leaves their cells empty.
    const QHash<QString, QVariant> sample{
        {QStringLiteral("building"), buildings.isEmpty() ? QStringLiteral("1栋") : buildings.front().first},
        {QStringLiteral("number"), QStringLiteral("101")},
        {QStringLiteral("type"), firstType.isNull() ? QStringLiteral("单间") : firstType.toString()},
        {QStringLiteral("area"), 20.0},
        {QStringLiteral("rent"), 1200.0},
        {QStringLiteral("deposit1"), 1200.0},
        {QStringLiteral("price0"), 5.0},
        {QStringLiteral("price2"), 1.2},
        {QStringLiteral("tenant"), QStringLiteral("张三")},
        {QStringLiteral("phone"), QStringLiteral("13800000000")},
        {QStringLiteral("start"), iso(QDate(today.year(), today.month(), 1))},
        {QStringLiteral("cycle"), paymentCycles().first()},
        {QStringLiteral("payday"), 1},
        {QStringLiteral("reading0"), 100.0},
        {QStringLiteral("reading2"), 2000.0},
        {QStringLiteral("opening"), 0.0},
    };
    // One data row; the headers carry the column captions the import will look for.
    QStandardItemModel model(1, int(columns.size()));
    for (int i = 0; i < columns.size(); ++i) {
        model.setHeaderData(i, Qt::Horizontal, columns[i].header);
        model.setData(model.index(0, i), sample.value(columns[i].key));
    }
    TclassForm::WriteWorkbook(model, TclassForm::ModelColumns(model), path);
}

QDate importedDate(const QString &text)
{
    // Only the part before the first space or "T" is read, so "2024-05-01 08:00:00" and
    // "2024-05-01T08:00" both read as 2024-05-01.
    const QString t = text.trimmed().section(QLatin1Char(' '), 0, 0).section(QLatin1Char('T'), 0, 0);
    // Accepts 2024-05-01, 2024/5/1, 2024.5.1 and 2024年5月1日; an impossible day such as 2024-02-30
    // gives an invalid date.
    static const QRegularExpression ymd(QStringLiteral("^(\\d{4})[-/.年](\\d{1,2})[-/.月](\\d{1,2})日?$"));
    if (const QRegularExpressionMatch m = ymd.match(t); m.hasMatch())
        return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    static const QRegularExpression digits(QStringLiteral("^\\d{8}$"));
    // Eight digits read as yyyyMMdd, e.g. "20240501"; the day-number pattern below only takes up
    // to six.
    if (digits.match(t).hasMatch())
        return QDate::fromString(t, QStringLiteral("yyyyMMdd"));
    // A date cell read as the spreadsheet's day number (day 1 is 1900-01-01;
    // the day numbers count 1900-02-29, which never was).
    static const QRegularExpression serial(QStringLiteral("^(\\d{1,6})(\\.\\d+)?$"));
    if (const QRegularExpressionMatch m = serial.match(t); m.hasMatch()) {
        const int day = m.captured(1).toInt();
        // From day 61 on, counting from 1899-12-30 gives the right date, because days before it
        // precede the counted 1900-02-29: 45413 gives 2024-05-01. A fraction, the time of day, is
        // ignored.
        if (day >= 61 && day <= 2958465)
            return QDate(1899, 12, 30).addDays(day);
    }
    return {};
}

QList<ImportProblem> CheckPropertyWorkbook(TDM &dm, const QString &path, const PropertyImportOptions &options)
{
    // Reads the database but writes nothing; a file that is not a workbook raises UserError
    // instead of returning problems.
    return checkWorkbook(dm, readWorkbook(path), options).problems;
}

PropertyImportResult ImportPropertyWorkbook(TDM &dm, const QString &path, const PropertyImportOptions &options)
{
    // Read once, outside the transaction; only the check and the writes run inside it.
    const std::vector<QStringList> sheet = readWorkbook(path);
    PropertyImportResult result;
    dm.inTransaction([&] {
        // Cleared at the start of the body, so the result counts only this body's work.
        result = {};
        // Checked again with the database held: another workstation may have
        // added a room since the operator's check.
        CheckedWorkbook checked = checkWorkbook(dm, sheet, options);
        if (!checked.problems.isEmpty())
            throw PropertyImportRefused(checked.problems);
        for (const ImportedRoom &room : checked.rooms) {
            // The new room's id links the check-in and the opening balance to it.
            const qint64 roomId = InsertBatchRoom(dm, room.input, room.figures, room.piece, QStringLiteral("导入房屋"));
            result.rooms << room.code;
            if (!room.tenancy)
                continue;
            letImportedRoom(dm, roomId, room, options);
            ++result.tenants;
            result.openingBalances += room.tenancy->opening;
        }
        // One summary entry for the whole import, naming the file without its folder.
        logOperation(dm, QStringLiteral("导入房屋资料"), QFileInfo(path).fileName(),
                     ChangeList()
                         .value(QStringLiteral("房屋"), int(result.rooms.size()))
                         .value(QStringLiteral("出租"), result.tenants)
                         .value(QStringLiteral("期初结余合计"), result.openingBalances)
                         .text());
    });
    return result;
}

} // namespace tw
