#include "registry/RoomBatch.h"

#include "base/Numbers.h"

#include "base/Errors.h"
#include "base/Money.h"
#include "data/DataModule.h"
#include "domain/OperationLog.h"
#include "registry/Rooms.h"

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
    RequireNumber(text, kind, column);
    return text.trimmed();
}

QString shortest(double value) { return QLocale::c().toString(value, 'g', QLocale::FloatingPointShortest); }

} // namespace

const std::array<QString, 8> &batchFeeColumns()
{
    static const std::array<QString, 8> columns{QStringLiteral("expand13"), QStringLiteral("expand14"),
                                                QStringLiteral("field1"),   QStringLiteral("field2"),
                                                QStringLiteral("field3"),   QStringLiteral("field4"),
                                                QStringLiteral("field5"),   QStringLiteral("field6")};
    return columns;
}

QStringList batchRoomPieces(const QString &numbers)
{
    static const QRegularExpression separator(QStringLiteral("[,，]"));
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
    const auto total = sumOf(QStringList(deposits.begin(), deposits.end()));
    if (!total)
        return std::nullopt;
    return shortest(RoundCents(*total).yuan());
}

BatchRoomsResult CreateBatchRooms(TDM &dm, const BatchRoomsInput &in)
{
    if (in.area == QLatin1String("0"))
        throw FieldError(QStringLiteral("expand1"), QStringLiteral("请填写房屋面积！"));
    const QString building = in.building.trimmed();
    if (building.isEmpty())
        throw FieldError(QStringLiteral("expand7"), QStringLiteral("楼栋号不能为空!"));
    if (in.numbers.trimmed().isEmpty())
        throw FieldError(QStringLiteral("code"), QStringLiteral("房号不能为空!"));
    if (in.roomType == 0)
        throw FieldError(QStringLiteral("expand8"), QStringLiteral("房屋类型不能为空!"));

    const QString area = numberText(in.area, QStringLiteral("expand1"), NumberKind::Area);
    std::array<Money, 4> deposits{};
    for (size_t i = 0; i < deposits.size(); ++i)
        deposits[i] = amountOf(in.deposits[i], QStringLiteral("yj%1").arg(i + 1));
    const QString rent = numberText(in.rent, QStringLiteral("expand5"), NumberKind::Payment);
    std::array<Money, 8> fees{};
    for (size_t i = 0; i < fees.size(); ++i)
        fees[i] = amountOf(in.fees[i], batchFeeColumns()[i]);
    const QString depositTotal = *depositTotalText(in.deposits);

    BatchRoomsResult result;
    try {
        dm.inTransaction([&] {
            const QVariant typeName = dm.Scalar(
                Statement(QStringLiteral("select code from baseinfo where flag=13 and id=?"), {in.roomType}));
            if (typeName.isNull())
                throw FieldError(QStringLiteral("expand8"), QStringLiteral("房屋类型不能为空!"));
            const QString rentalKind = buildingInfo(dm, building).rentalKind;

            // The room numbers and internal codes taken, by rooms stored and by
            // those of this batch.
            QSet<QString> codes, internalCodes;
            Query taken(&dm, QStringLiteral("taken"));
            dm.OpenQuery(Statement(QStringLiteral("select code, dxze from baseinfo where flag=4")), taken);
            for (int r = 0; r < taken.recordCount(); ++r) {
                codes.insert(taken.value(r, QStringLiteral("code")).toString());
                const QString internal = taken.value(r, QStringLiteral("dxze")).toString().trimmed();
                if (!internal.isEmpty())
                    internalCodes.insert(internal);
            }

            QString sql = QStringLiteral(
                "insert into baseinfo(id,flag,expand7,code,dxze,expand8,fwlx,expand18,expand1,expand2,expand4,expand5,"
                "expand13,expand14,field1,field2,field3,field4,field5,field6,expand11,expand12,expand30,expand6,zdb,ckzj,"
                "z1,z2,z3,z4,yj1,yj2,yj3,yj4,expand10,bm_id");
            for (int n = 1; n <= 20; ++n)
                sql += QStringLiteral(",sbsl%1").arg(n);
            sql += QStringLiteral(") values(?") + QStringLiteral(",?").repeated(35 + 20) + QLatin1Char(')');

            const QStringList pieces = batchRoomPieces(in.numbers);
            for (int i = 0; i < pieces.size(); ++i) {
                const QString &piece = pieces[i];
                const QString code = building + QLatin1Char('#') + piece;
                const QString internal = building + piece;
                if (piece.isEmpty() || codes.contains(code) || internalCodes.contains(internal)) {
                    const SkippedPiece::Reason why = piece.isEmpty()         ? SkippedPiece::Empty
                                                     : codes.contains(code) ? SkippedPiece::CodeTaken
                                                                            : SkippedPiece::InternalCodeTaken;
                    result.skipped.append({i + 1, piece, why});
                    continue;
                }
                QVariantList values{dm.NextId(QStringLiteral("baseinfo")), 4, building, code, internal, in.roomType,
                                    typeName, rentalKind, area, QString(), depositTotal, rent};
                for (Money fee : fees)
                    values << fee;
                values << 0 << Money() << in.office << QStringLiteral("总水表") << QStringLiteral("总电表") << 0.0
                       << 0.0 << 0.0 << 0.0 << 0.0;
                for (Money deposit : deposits)
                    values << deposit;
                values << 0 << QVariant(); // vacant, no display order
                for (int quantity : in.quantities)
                    values << quantity;
                dm.Exec(Statement(sql, values));
                logOperation(dm, QStringLiteral("批量增加房屋"), code,
                             ChangeList()
                                 .value(QStringLiteral("房屋类型"), typeName)
                                 .value(QStringLiteral("面积"), area)
                                 .value(QStringLiteral("房屋租金"), rent)
                                 .value(QStringLiteral("押金合计"), depositTotal)
                                 .value(QStringLiteral("管理处"), in.office)
                                 .text());
                codes.insert(code);
                internalCodes.insert(internal);
                result.created << code;
            }
        });
    } catch (const DbError &e) {
        // Another workstation added one of these rooms after the checks.
        if (!e.isUniqueViolation())
            throw;
        throw UserError(QStringLiteral("其他工作站刚刚增加了相同房号的房屋，本次没有增加房屋，请重新批量增加!"));
    }
    return result;
}

QString batchRoomsReport(const BatchRoomsResult &result)
{
    QString text = result.created.isEmpty()
                       ? QStringLiteral("没有增加房屋!")
                       : QStringLiteral("批量增加完毕!\n共增加%1间房屋。").arg(result.created.size());
    if (result.skipped.isEmpty())
        return text;
    text += QStringLiteral("\n以下房号没有增加：");
    for (const SkippedPiece &s : result.skipped) {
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
