#pragma once
// How the registry's rules read a list a window shows.
#include "base/Records.h"
#include "data/Sql.h"

namespace tw {

// Reads the statement into the list, which keeps it as its statement from
// now on (refresh() reads it again). The list stays on the record with the
// same id, or at the same row when that record is gone; a list read for the
// first time starts at its first record. Throws DbError.
void readList(Records &list, const Statement &s);

} // namespace tw
