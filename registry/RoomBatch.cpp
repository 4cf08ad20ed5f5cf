/*
 * Creates many rooms at once from one set of entries and reports the outcome. CreateBatchRooms
 * validates the entries, runs CheckedRoomFigures once, then in one transaction loads the room
 * numbers and internal codes already taken and calls insertRoom for each piece of the room-number
 * text that is not empty or taken. insertRoom writes the baseinfo row through one fixed insert and
 * logs it. InsertBatchRoom exposes that single insert. batchRoomsReport turns the BatchRoomsResult
 * into the operator's message.
 */
#include "registry/RoomBatch.h"

#include "base/Numbers.h"

#include "base/Errors.h"
#include "base/Money.h"
#include "data/DataModule.h"
#include "domain/BaseinfoKinds.h"
#include "domain/OperationLog.h"
#include "registry/Rooms.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

namespace tw {

namespace {

// An amount typed into an entry: empty is 0; throws FieldError on the column
// when it is no amount a tenant pays.
Money amountOf(const QString &text, const QString &column) { return RequireMoney(text, NumberKind::Payment, column); }

// A number kept as text (area, rent): checked, stored trimmed.
QString numberText(const QString &text, const QString &column, NumberKind kind)
{
    // RequireNumber's value is dropped: it is called only so a bad text throws on its column, and
    // the trimmed text is what gets stored.
    RequireNumber(text, kind, column);
    return text.trimmed();
}

// The C locale keeps "." as the decimal point whatever the user's locale; the shortest form drops
// trailing zeros, so 650.0 prints as "650" and 650.5 as "650.5".
QString shortest(double value) { return QLocale::c().toString(value, 'g', QLocale::FloatingPointShortest); }

} // namespace

// Index i names the column of BatchRoomsInput::fees[i] and RoomFigures::fees[i]; insertRoom writes
// the fees in this order, which matches the expand13..field6 columns of its insert.
const std::array<QString, 8> &batchFeeColumns()
{
    static const std::array<QString, 8> columns{QStringLiteral("expand13"), QStringLiteral("expand14"),
                                                QStringLiteral("field1"),   QStringLiteral("field2"),
                                                QStringLiteral("field3"),   QStringLiteral("field4"),
                                                QStringLiteral("field5"),   QStringLiteral("field6")};
    return columns;
}

// Parallel to batchPriceCaptionKeys: entry i of both arrays is the same price, so z2 pairs with
// "ls" and z1 with "rs", as in the room panel's configured fields.
const std::array<QString, 4> &batchPriceColumns()
{
    // The settlement reads cold water from z2, hot water from z1.
    static const std::array<QString, 4> columns{QStringLiteral("z2"), QStringLiteral("z1"), QStringLiteral("z3"),
                                                QStringLiteral("z4")};
    return columns;
}

const std::array<QString, 4> &batchPriceCaptionKeys()
{
    static const std::array<QString, 4> keys{QStringLiteral("ls"), QStringLiteral("rs"), QStringLiteral("db"),
                                             QStringLiteral("mq")};
    return keys;
}

// Only expand7, expand18 and expand8 get a hint. A building counts only with a non-blank number,
// since buildingNumbers drops blank ones; a type is any flag 13 row. Both missing give one
// combined hint.
QString roomSetupHint(TDM &dm, const QString &column)
{
    if (column != QLatin1String("expand7") && column != QLatin1String("expand18") && column != QLatin1String("expand8"))
        return {};
    const bool noBuilding = buildingNumbers(dm).isEmpty();
    const bool noType =
        dm.Scalar(Statement(QStringLiteral("select count(*) from baseinfo where flag = 13"))).toInt() == 0;
    if (noBuilding && noType)
        return QStringLiteral("还没有房屋楼栋和房屋类型，请先在 基本设置 → 设置向导 或 房屋楼栋、房屋类型 中设置。");
    if (noBuilding)
        return QStringLiteral("还没有房屋楼栋，请先在 基本设置 → 设置向导 或 房屋楼栋 中设置楼栋。");
    if (noType)
        return QStringLiteral("还没有房屋类型，请先在 基本设置 → 设置向导 或 房屋类型 中设置房屋类型。");
    return {};
}

// The FieldErrors on these columns carry message and hint as one string, joined by a newline.
QString withRoomSetupHint(TDM &dm, const QString &column, const QString &message)
{
    const QString hint = roomSetupHint(dm, column);
    return hint.isEmpty() ? message : message + QLatin1Char('\n') + hint;
}

QStringList batchRoomPieces(const QString &numbers)
{
    static const QRegularExpression separator(QStringLiteral("[,，]"));
    // Example: "101,,102," splits to "101", "", "102", "", and the last empty piece is removed.
    // Only one is removed, so "101,," leaves an empty second piece that CreateBatchRooms reports.
    QStringList pieces = numbers.split(separator);
    for (QString &p : pieces)
        p = p.trimmed();
    // What follows the last comma is a piece only when it is not empty.
    if (!pieces.isEmpty() && pieces.last().isEmpty())
        pieces.removeLast();
    return pieces;
}

std::optional<QString> depositTotalText(const std::array<QString, 4> &deposits)
{
    // sumOf counts an empty text as 0 and gives nothing on any non-number; "300", "350.5", "", "0"
    // sum to 650.5, shown as "650.5".
    const auto total = sumOf(QStringList(deposits.begin(), deposits.end()));
    if (!total)
        return std::nullopt;
    return shortest(RoundCents(*total).yuan());
}

// Entries are checked in a fixed order: area, deposits yj1..yj4, rent, fees, prices. The first bad
// entry throws FieldError naming its column, and later entries are not checked.
RoomFigures CheckedRoomFigures(const BatchRoomsInput &in)
{
    RoomFigures f;
    f.area = numberText(in.area, QStringLiteral("expand1"), NumberKind::Area);
    for (size_t i = 0; i < f.deposits.size(); ++i)
        f.deposits[i] = amountOf(in.deposits[i], QStringLiteral("yj%1").arg(i + 1));
    f.rent = numberText(in.rent, QStringLiteral("expand5"), NumberKind::Payment);
    for (size_t i = 0; i < f.fees.size(); ++i)
        f.fees[i] = amountOf(in.fees[i], batchFeeColumns()[i]);
    for (size_t i = 0; i < f.prices.size(); ++i)
        f.prices[i] = RequireNumber(in.prices[i], NumberKind::Price, batchPriceColumns()[i]);
    f.depositTotal = *depositTotalText(in.deposits);
    return f;
}

namespace {

// The room's type name; FieldError when there is no such type.
QString roomTypeName(TDM &dm, qint64 typeId)
{
    // Null when the id matches no flag 13 row, which includes id 0.
    const QVariant name =
        dm.Scalar(Statement(QStringLiteral("select code from baseinfo where flag=13 and id=?"), {typeId}));
    if (name.isNull())
        throw FieldError(QStringLiteral("expand8"),
                         withRoomSetupHint(dm, QStringLiteral("expand8"), QStringLiteral("房屋类型不能为空!")));
    return name.toString();
}

// Writes one room row and its log entry. It checks nothing itself, so callers must have checked
// the type and figures and must run it inside a transaction.
qint64 insertRoom(TDM &dm, const BatchRoomsInput &in, const RoomFigures &f, const QString &piece,
                  const QString &typeName, const QString &rentalKind, const QString &operation)
{
    const QString building = in.building.trimmed();
    const QString code = building + QLatin1Char('#') + piece;
    const QString internal = building + piece;
    // Built once. The 36 named columns plus sbsl1..sbsl20 make 56, and "values(?" followed by 55
    // ",?" gives 56 placeholders. The values below must follow this column order exactly.
    static const QString sql = [] {
        QString text = QStringLiteral(
            "insert into baseinfo(id,flag,expand7,code,dxze,expand8,fwlx,expand18,expand1,expand2,expand4,expand5,"
            "expand13,expand14,field1,field2,field3,field4,field5,field6,expand11,expand12,expand30,expand6,zdb,ckzj,"
            "z1,z2,z3,z4,yj1,yj2,yj3,yj4,expand10,bm_id");
        for (int n = 1; n <= 20; ++n)
            text += QStringLiteral(",sbsl%1").arg(n);
        return text + QStringLiteral(") values(?") + QStringLiteral(",?").repeated(35 + 20) + QLatin1Char(')');
    }();
    // The prices by column: z1 hot water, z2 cold water, z3 electricity, z4 gas.
    QHash<QString, double> price;
    // batchPriceColumns lists z2 first while the insert lists z1..z4. Going through the hash by
    // name puts prices[0], the cold-water price, into z2.
    for (size_t i = 0; i < f.prices.size(); ++i)
        price.insert(batchPriceColumns()[i], f.prices[i]);

    const qint64 id = dm.NextId(QStringLiteral("baseinfo"));
    // The first twelve values fill id..expand5: flag 4 marks a room, expand2 stays empty, and
    // expand4 takes the deposit total text.
    QVariantList values{id, 4, building, code, internal, in.roomType, typeName, rentalKind, f.area, QString(),
                        f.depositTotal, f.rent};
    for (Money fee : f.fees)
        values << fee;
    // expand11 gets 0 and expand12 zero money; expand30 the office; expand6 and zdb the
    // master-meter names; ckzj 0.0; then the prices in z1..z4 order.
    values << 0 << Money() << in.office << QStringLiteral("总水表") << QStringLiteral("总电表") << 0.0
           << price.value(QStringLiteral("z1")) << price.value(QStringLiteral("z2")) << price.value(QStringLiteral("z3"))
           << price.value(QStringLiteral("z4"));
    for (Money deposit : f.deposits)
        values << deposit;
    values << 0 << QVariant(); // vacant, no display order
    for (int quantity : in.quantities)
        values << quantity;
    dm.Exec(Statement(sql, values));

    // The log names type, area, rent, deposit total and office. A price appears only when it is
    // not zero, under its configured caption.
    ChangeList changes;
    changes.value(QStringLiteral("房屋类型"), typeName)
        .value(QStringLiteral("面积"), f.area)
        .value(QStringLiteral("房屋租金"), f.rent)
        .value(QStringLiteral("押金合计"), f.depositTotal)
        .value(QStringLiteral("管理处"), in.office);
    for (size_t i = 0; i < f.prices.size(); ++i)
        if (f.prices[i] != 0)
            changes.value(configuredCaption(batchPriceCaptionKeys()[i]), f.prices[i]);
    logOperation(dm, operation, code, changes.text());
    return id;
}

} // namespace

qint64 InsertBatchRoom(TDM &dm, const BatchRoomsInput &in, const RoomFigures &figures, const QString &piece,
                       const QString &operation)
{
    // The type is looked up first, so an unknown type throws before any row is written. The rental
    // kind is empty when no building has that number.
    qint64 id = 0;
    dm.inTransaction([&] {
        const QString typeName = roomTypeName(dm, in.roomType);
        id = insertRoom(dm, in, figures, piece, typeName, buildingInfo(dm, in.building.trimmed()).rentalKind,
                        operation);
    });
    return id;
}

BatchRoomsResult CreateBatchRooms(TDM &dm, const BatchRoomsInput &in)
{
    // Only the literal text "0", which is BatchRoomsInput's default area, is refused here; other
    // texts go to the area check in CheckedRoomFigures.
    if (in.area == QLatin1String("0"))
        throw FieldError(QStringLiteral("expand1"), QStringLiteral("请填写房屋面积！"));
    const QString building = in.building.trimmed();
    if (building.isEmpty())
        throw FieldError(QStringLiteral("expand7"),
                         withRoomSetupHint(dm, QStringLiteral("expand7"), QStringLiteral("楼栋号不能为空!")));
    if (in.numbers.trimmed().isEmpty())
        throw FieldError(QStringLiteral("code"), QStringLiteral("房号不能为空!"));
    if (in.roomType == 0)
        throw FieldError(QStringLiteral("expand8"),
                         withRoomSetupHint(dm, QStringLiteral("expand8"), QStringLiteral("房屋类型不能为空!")));
    // Figures are checked before the transaction opens, so a bad figure throws before anything
    // touches the database.
    const RoomFigures figures = CheckedRoomFigures(in);

    BatchRoomsResult result;
    try {
        dm.inTransaction([&] {
            // Each run of the transaction body starts from an empty result, so the result
            // describes only the rows of that run.
            result = {};
            const QString typeName = roomTypeName(dm, in.roomType);
            const QString rentalKind = buildingInfo(dm, building).rentalKind;

            // The room numbers and internal codes taken, by rooms stored and by
            // those of this batch.
            QSet<QString> codes, internalCodes;
            // The taken set is loaded once. Codes are kept as stored; internal codes are trimmed,
            // and blank ones are dropped so a room without a dxze blocks nothing.
            Query taken(&dm, QStringLiteral("taken"));
            dm.OpenQuery(Statement(QStringLiteral("select code, dxze from baseinfo where flag=4")), taken);
            for (int r = 0; r < taken.recordCount(); ++r) {
                codes.insert(taken.value(r, QStringLiteral("code")).toString());
                const QString internal = taken.value(r, QStringLiteral("dxze")).toString().trimmed();
                if (!internal.isEmpty())
                    internalCodes.insert(internal);
            }

            const QStringList pieces = batchRoomPieces(in.numbers);
            for (int i = 0; i < pieces.size(); ++i) {
                const QString &piece = pieces[i];
                const QString code = building + QLatin1Char('#') + piece;
                const QString internal = building + piece;
                // With building "A", piece "101" gives code "A#101" and internal "A101". Building
                // "A1" with piece "01" also gives "A101", so it is skipped as InternalCodeTaken.
                // When several reasons hold, the reason is chosen in the order empty, code,
                // internal code.
                if (piece.isEmpty() || codes.contains(code) || internalCodes.contains(internal)) {
                    const SkippedPiece::Reason why = piece.isEmpty()         ? SkippedPiece::Empty
                                                     : codes.contains(code) ? SkippedPiece::CodeTaken
                                                                            : SkippedPiece::InternalCodeTaken;
                    // The position is 1-based and counts every piece, empty ones included, so in
                    // "101,,102" the empty piece is position 2.
                    result.skipped.append({i + 1, piece, why});
                    continue;
                }
                insertRoom(dm, in, figures, piece, typeName, rentalKind, QStringLiteral("批量增加房屋"));
                // Recorded after the insert so a repeat later in the same batch, as in "101,101",
                // is skipped as CodeTaken.
                codes.insert(code);
                internalCodes.insert(internal);
                result.created << code;
            }
        });
    } catch (const DbError &e) {
        // Another workstation added one of these rooms after the checks.
        if (!e.isUniqueViolation())
            throw;
        // Any other DbError propagates unchanged. A unique violation escapes the transaction and
        // becomes a UserError asking for the batch to be repeated.
        throw UserError(QStringLiteral("其他工作站刚刚增加了相同房号的房屋，本次没有增加房屋，请重新批量增加!"));
    }
    return result;
}

QString batchRoomsReport(const BatchRoomsResult &result)
{
    // Skipped pieces alone still give "没有增加房屋!"; otherwise the count of created rooms is shown.
    QString text = result.created.isEmpty()
                       ? QStringLiteral("没有增加房屋!")
                       : QStringLiteral("批量增加完毕!\n共增加%1间房屋。").arg(result.created.size());
    if (result.skipped.isEmpty())
        return text;
    text += QStringLiteral("\n以下房号没有增加：");
    for (const SkippedPiece &s : result.skipped) {
        // One line per skipped piece, in input order. An empty piece has no text, so it is named
        // by its position.
        switch (s.reason) {
        case SkippedPiece::Empty:
            text += QStringLiteral("\n第%1个房号为空").arg(s.position);
            break;
        case SkippedPiece::CodeTaken:
            text += QStringLiteral("\n%1：房号已经存在").arg(s.piece);
            break;
        case SkippedPiece::InternalCodeTaken:
            text += QStringLiteral("\n%1：内部编码已经存在").arg(s.piece);
            break;
        }
    }
    return text;
}

} // namespace tw
