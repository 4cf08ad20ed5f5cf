#pragma once
// Printing charge records: bills, notices and receipts.
#include "print/forms/PrintDocument.h"

#include <functional>

namespace tw {

class Query;
class TDM;

// Prints the rows `open` reads into the query it is given (one of the
// charge features' Open functions) with the template: the notice asked for
// and written when `notice`, the banner always, the landlord's name and the
// captions of fields.ini where the template shows them. Failures are shown
// to the operator.
void PrintCharges(TDM &dm, const std::function<void(Query &)> &open, const QString &templateName, bool notice,
                  EmptyRows empty);

} // namespace tw
