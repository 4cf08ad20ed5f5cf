/*
 * Points a list at a statement and reads it, refusing a list without a data module.
 */
#include "registry/Lists.h"

#include "data/Query.h"

namespace tw {

void readList(Records &list, const Statement &s)
{
    Query &q = asQuery(list);
    if (!q.dm())
        throw DbError(s.sql, QStringLiteral("The list has no data module."));
    q.setStatement(s);
    q.refresh();
}

} // namespace tw
