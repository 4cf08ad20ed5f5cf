#include "charging/forms/ChargePrints.h"

#include "base/Notifier.h"
#include "data/DataModule.h"
#include "data/Query.h"

namespace tw {

void PrintCharges(TDM &dm, const Statement &rows, const QString &templateName, bool notice, EmptyRows empty,
                  const PreviewShower &show)
{
    Query q(&dm, QStringLiteral("charges"));
    try {
        dm.OpenQuery(rows, q);
    } catch (const Error &e) {
        notifier().warn(e.message());
        return;
    }
    PrintJob job = documentJob(templateName, &q, dm.settings().comp, empty);
    job.writeNotice = notice;
    job.writeFooter = true;
    PrintDocument(job, {}, show);
}

} // namespace tw
