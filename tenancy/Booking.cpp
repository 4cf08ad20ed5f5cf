/*
 * Records a booking whose two writes stand or fall together: the room's booking text is
 * overwritten first, which also proves the room exists, then a new booking row under a fresh
 * baseinfo id is inserted and logged. The booker is trimmed and checked and the deposit parsed
 * before any database work starts.
 */
#include "tenancy/Booking.h"

#include "base/Numbers.h"

#include "base/Errors.h"
#include "base/Money.h"
#include "data/DataModule.h"
#include "domain/OperationLog.h"

namespace tw {

qint64 SaveBooking(TDM &dm, const BookingRecord &b)
{
    const QString booker = b.booker.trimmed();
    if (booker.isEmpty())
        throw FieldError(QStringLiteral("name"), QStringLiteral("定房人不能为空！"));
    // Negative: a deposit set off against the first charge.
    const Money deposit =
        RequireMoney(b.deposit, NumberKind::Amount, QStringLiteral("expand12"), QStringLiteral("订金"));
    const QString phone = b.phone.trimmed();
    qint64 id = 0;
    dm.inTransaction([&] {
        // Zero changed rows means no flag-4 row has this id; the throw comes before NextId and the
        // insert, so a missing room gets no booking row.
        if (dm.Exec(Statement(QStringLiteral("update baseinfo set tp = ? where flag = 4 and id = ?"),
                              {QStringLiteral("定房") + booker + phone, b.roomId}))
            == 0)
            throw UserError(QStringLiteral("请选择房号!"));
        id = dm.NextId(QStringLiteral("baseinfo"));
        // The date goes in as ISO text; an invalid QDate turns into an empty string, not an error.
        dm.Exec(Statement(QStringLiteral("insert into baseinfo(id, flag, expand12, name, expand1, expand9, expand20, bm_id, "
                                         "code, expand30) values(?, 29, ?, ?, ?, ?, ?, ?, ?, ?)"),
                          {id, deposit, booker, phone, b.date.toString(Qt::ISODate), b.remarks, b.roomId, b.roomCode,
                           b.office}));
        logOperation(dm, QStringLiteral("订房"), b.roomCode,
                     ChangeList()
                         .value(QStringLiteral("定房人"), booker)
                         .value(QStringLiteral("电话"), phone)
                         .value(QStringLiteral("订金"), deposit)
                         .value(QStringLiteral("日期"), b.date)
                         .value(QStringLiteral("说明"), b.remarks)
                         .text());
    });
    return id;
}

} // namespace tw
