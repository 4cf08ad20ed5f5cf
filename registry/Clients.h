#pragma once
// Clients (tenants): base-information records of kind 2. The client kind of
// the editor, the client lists and pickers, and what an identity number
// fills in. Widget-free.
#include "base/Records.h"
#include "base/AppState.h"
#include "data/Sql.h"
#include "domain/BaseinfoKinds.h"

#include <QDate>
#include <optional>

namespace tw {

class Query;

namespace formcode {
inline constexpr int Clients = 13;
} // namespace formcode

// The client kind of the editor (list, panel, key, names).
const BaseinfoKind &clientKind();

// Every active client, and those whose name and identity number contain the
// typed texts.
Statement clientListStatement();
Statement clientSearchStatement(const QString &name, const QString &idNumber);

// What a valid identity number gives the client record: birth date
// (expand9), sex text "男"/"女" (expand1) and, when the region is known,
// native place (expand5). Nothing for a number that does not decode.
struct IdNumberFields {
    QDate birthDate;
    QString sex;
    QString nativePlace; // empty when the region is unknown
};
std::optional<IdNumberFields> idNumberFields(const QString &number, const QDate &today);

// The information window: the current tenancies (by room number), those
// whose room number and tenant name contain the typed texts, and one
// tenancy's room, client and settled charges.
Statement tenancyListStatement();
Statement tenancySearchStatement(const QString &room, const QString &client);
Statement tenancyRoomStatement(qint64 roomId);
Statement tenancyClientStatement(qint64 clientId);
Statement chargeHistoryStatement(qint64 roomId, const QString &tenant);

// The current row of a client list as the selected client.
SelectedClient selectedClientOf(const Records &clients);

} // namespace tw
