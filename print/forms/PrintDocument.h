#pragma once
// Printing a document: the whole command from the rows to the preview.
#include "print/ReportEngine.h"
#include "widgets/Services.h"

namespace tw {

// Shows prepared pages to the operator: by default modally in the shared
// preview window TFrmPreView; a test installs its own (ScopedService).
class Previews {
public:
    virtual ~Previews() = default;
    virtual void show(const Report &report);
};
inline Previews &previews() { return Installed<Previews>::get(); }

// Runs a print command: stops on an empty query ("没有数据打印" unless the job
// says otherwise), loads the template afresh, asks for the notice when the
// template carries Memo_tz and the settings ask for it, writes the named
// texts, prepares the pages and shows them in the preview window. Failures
// are shown to the operator ("没有数据打印" as an information, the others as
// warnings). `dialog` defaults to TfrmPrint_Tz; the pages go to previews().
// True when the pages were shown.
bool PrintDocument(const PrintJob &job, const NoticeDialog &dialog = {});

// Shorthand for the common case.
bool PrintDocument(const QString &templateName, const QMap<QString, QString> &texts,
                   const QList<ReportLink> &links, EmptyRows emptyRows = EmptyRows::Message);

} // namespace tw
