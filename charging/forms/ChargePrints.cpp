#include "charging/forms/ChargePrints.h"

#include "base/Notifier.h"
#include "data/DataModule.h"
#include "data/Query.h"
#include "print/PaymentCode.h"

namespace tw {

void PrintCharges(TDM &dm, const std::function<void(Query &)> &open, const QString &templateName, bool notice,
                  EmptyRows empty)
{
    Query q(&dm, QStringLiteral("charges"));
    try {
        open(q);
    } catch (const Error &e) {
        notifier().warn(e.message());
        return;
    }
    PrintJob job = documentJob(templateName, &q, dm.settings().comp, empty);
    job.writeNotice = notice;
    job.writeFooter = true;
    try {
        addPaymentCode(job, dm.settings());
    } catch (const UserError &e) {
        // The bill is still wanted; the operator learns why the code is missing.
        notifier().warn(e.message() + QStringLiteral("\n本次打印不含收款码。"));
    }
    PrintDocument(job);
}

} // namespace tw
