#pragma once
// The forced change of let rooms (房屋信息强行变更): the state values that
// otherwise only check-in, payment and check-out write, set by hand: the
// balance, the rent-valid date and the check-out date of the room and the
// payment cycle of its current tenancy. Row locks are not consulted.
#include "base/Records.h"
#include "data/Sql.h"
#include "domain/BaseinfoKinds.h"

#include <QString>

namespace tw {

class TDM;

// The list of the window: let rooms with their current tenancy.
const BaseinfoKind &forcedChangeKind();
// The let rooms whose number and internal code contain the typed texts; all
// let rooms when both are empty. In display order.
Statement forcedChangeStatement(const QString &room = {}, const QString &internalCode = {});
// The same read into a list (its statement from now on), which stays on the
// room it showed; throws DbError.
void OpenForcedChanges(Records &rooms, const QString &room = {}, const QString &internalCode = {});

struct ForcedChange {
    qint64 roomId = 0;
    QString balance;      // yskye, as typed; empty is 0
    QString validUntil;   // zjyxq, "yyyy-mm-dd" or empty
    QString checkOutDate; // expand9, "yyyy-mm-dd" or empty
    QString cycle;        // jzlx of the current tenancy
    QString op = {};      // the operator, named in the log of a changed balance
};

// Writes the room's values and the cycle of its current tenancy (if any)
// in one transaction. Throws FieldError naming the column: a balance that
// is not a number ("输入不正确,请输入数值型!"), a date that does not exist
// ("租金有效期不是正确的日期，请按yyyy-mm-dd输入!", "退房日期..."), a cycle
// that is not one of the six ("收费类型只能是：月交租、..."); UserError when
// the room is no longer let; DbError when the database refuses. Nothing is
// written then.
void ApplyForcedChange(TDM &dm, const ForcedChange &change);

} // namespace tw
