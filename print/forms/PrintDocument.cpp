/*
 * Joins preparing and showing a print job. PrintDocument fills a Report through prepareDocument
 * and, on success, hands it to the installed Previews, whose default shows it modally in the
 * shared preview window.
 */
#include "print/forms/PrintDocument.h"

#include "print/forms/NoticeDialog.h"
#include "print/forms/PreviewWindow.h"

#include "base/Notifier.h"

#include <QApplication>

namespace tw {

void Previews::show(const Report &report)
{
    TFrmPreView &preview = TFrmPreView::instance();
    preview.setReport(report);
    preview.showModal();
}

bool PrintDocument(const PrintJob &job, const NoticeDialog &dialog)
{
    // An empty NoticeDialog falls back to TfrmPrint_Tz, parented to whichever window is active
    // when it is asked.
    const NoticeDialog askNotice = dialog ? dialog : [] { TfrmPrint_Tz::ask(QApplication::activeWindow()); };
    Report report;
    // NoDataToPrint is caught first, so an empty result reaches the operator as information rather
    // than as a warning. A false result ends the command without any message.
    try {
        if (!prepareDocument(job, report, askNotice))
            return false;
    } catch (const NoDataToPrint &e) {
        notifier().inform(e.message());
        return false;
    } catch (const Error &e) {
        notifier().warn(e.message());
        return false;
    }
    // Show here returns only after the modal preview has been closed.
    previews().show(report);
    return true;
}

bool PrintDocument(const QString &templateName, const QMap<QString, QString> &texts,
                   const QList<ReportLink> &links, EmptyRows emptyRows)
{
    PrintJob job;
    job.templateName = templateName;
    job.texts = texts;
    job.links = links;
    job.emptyRows = emptyRows;
    return PrintDocument(job);
}

} // namespace tw
