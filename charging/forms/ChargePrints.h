#pragma once
// Printing charge records: bills, notices and receipts.
#include "data/Sql.h"
#include "print/forms/PrintDocument.h"

namespace tw {

class TDM;

// Prints the rows of `rows` with the template: the notice asked for and
// written when `notice`, the banner always, the landlord's name and the
// captions of fields.ini where the template shows them. Failures are shown
// to the operator.
void PrintCharges(TDM &dm, const Statement &rows, const QString &templateName, bool notice, EmptyRows empty);

} // namespace tw
