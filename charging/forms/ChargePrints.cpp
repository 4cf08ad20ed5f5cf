/*
 * Prints charge records. The caller's open function fills a fresh "charges" list, which is printed
 * with the given template, the notice flag, the footer and a payment code whenever one can be
 * added.
 */
#include "charging/forms/ChargePrints.h"

#include "base/Notifier.h"
#include "domain/Database.h"
#include "print/PaymentCode.h"

namespace tw {

void PrintCharges(TDM &dm, const std::function<void(Records &)> &open, const QString &templateName, bool notice,
                  EmptyRows empty)
{
    // The list is owned here and freed when the function returns, after printing is done.
    const std::unique_ptr<Records> q = newList(dm, QStringLiteral("charges"));
    try {
        open(*q);
    } catch (const Error &e) {
        notifier().warn(e.message());
        // If the records cannot be opened, nothing is printed.
        return;
    }
    PrintJob job = documentJob(templateName, q.get(), settingsOf(dm).comp, empty);
    job.writeNotice = notice;
    job.writeFooter = true;
    // Only a UserError from the payment code is caught and reported, and printing carries on. Any
    // other error passes to the caller.
    try {
        addPaymentCode(job, settingsOf(dm));
    } catch (const UserError &e) {
        // The bill is still wanted; the operator learns why the code is missing.
        notifier().warn(e.message() + QStringLiteral("\n本次打印不含收款码。"));
    }
    PrintDocument(job);
}

} // namespace tw
