#pragma once
// Data clearing: empties the business tables and keeps the delivered master
// rows, so that the installation starts afresh. Widget-free.
#include <QString>

namespace tw {

class TDM;

// Empties the business tables in one transaction (all or nothing): base
// information above the delivered ids, tenancies, charges, check-outs,
// ledgers, logs and the id counters; the next base-information id is then
// the first after the delivered rows. Throws DbError when anything fails, in
// which case nothing was cleared. The shared queries are reopened afterwards.
// backup names the copy made before, for the record of operations.
void clearBusinessData(TDM &dm, const QString &backup = {});

} // namespace tw
