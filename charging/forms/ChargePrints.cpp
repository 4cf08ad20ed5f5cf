#include "charging/forms/ChargePrints.h"

#include "base/AppState.h"
#include "base/Notifier.h"
#include "data/DataModule.h"
#include "data/Query.h"

namespace tw {

void PrintCharges(TDM &dm, const Statement &rows, const QString &templateName, bool notice, EmptyRows empty,
                  const PreviewShower &show, const QString &link)
{
    Query q(&dm, QStringLiteral("charges"));
    try {
        dm.OpenQuery(rows, q);
    } catch (const Error &e) {
        notifier().warn(e.message());
        return;
    }
    PrintJob job;
    job.templateName = templateName;
    job.links = {{link, &q}};
    job.writeNotice = notice;
    job.writeFooter = true;
    job.emptyRows = empty;
    job.optionalTexts = captionTexts(appState().fields);
    job.optionalTexts.insert(QStringLiteral("Memocz"), dm.settings().comp);
    job.optionalTexts.insert(QStringLiteral("memo_kdr"), appState().currentOperator);
    PrintDocument(job, {}, show);
}

} // namespace tw
