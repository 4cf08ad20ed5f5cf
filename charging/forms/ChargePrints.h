#pragma once
// Printing charge records: bills, notices and receipts.
#include "base/Records.h"
#include "print/forms/PrintDocument.h"

#include <functional>

namespace tw {

class TDM;

// Prints the rows `open` reads into the list it is given (one of the
// charge features' Open functions) with the template: the notice asked for
// and written when `notice`, the banner always, the landlord's name and the
// captions of fields.ini where the template shows them. Failures are shown
// to the operator.
void PrintCharges(TDM &dm, const std::function<void(Records &)> &open, const QString &templateName, bool notice,
                  EmptyRows empty);

} // namespace tw
