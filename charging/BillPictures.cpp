/*
 * Draws the bills of open charges as pictures. Each bill's rows are opened by OpenBill into a
 * Query, made into a prepared Report from the bill_picture template with the payment code added,
 * and then rendered to an image. SaveBillPictures first reads the room and month of every
 * requested charge in one query, so it can pick each room's newest. It then draws only those and
 * the ids the query did not find, so a vanished charge shows up as a failure rather than being
 * counted as included. Errors are caught per charge, logged and collected, so one bad charge does
 * not stop the others.
 */
#include "charging/BillPictures.h"

#include "base/AppState.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Log.h"
#include "charging/Payments.h"
#include "data/DataModule.h"
#include "data/Sql.h"
#include "data/Query.h"
#include "domain/Database.h"
#include "print/PaymentCode.h"
#include "print/Picture.h"
#include "print/ReportEngine.h"

#include <QDir>
#include <QHash>
#include <QSet>

namespace tw {

namespace {

inline const QString kBillPictureTemplate = QStringLiteral("bill_picture");

// A month of zero or less, such as a missing thismonth read as an integer, goes to the no-month
// folder instead of producing a bad folder name.
QString monthFolder(int month) { return month > 0 ? billingMonthText(month) : QStringLiteral("未分月份"); }

// The month text comes from the first row's thismonth and is set only when there is a row. An
// empty Query is still prepared as a report.
Report reportOf(TDM &dm, Query &rows)
{
    PrintJob job = documentJob(kBillPictureTemplate, &rows, settingsOf(dm).comp, EmptyRows::Message);
    addPaymentCode(job, settingsOf(dm));
    if (!rows.isEmpty())
        job.optionalTexts.insert(QStringLiteral("month_text"), monthFolder(rows.value(0, QStringLiteral("thismonth")).toInt()));
    Report report;
    prepareDocument(job, report, {});
    return report;
}

} // namespace

Report BillPictureReport(TDM &dm, qint64 chargeId, const QString &op)
{
    Query rows(&dm, QStringLiteral("billPicture"));
    OpenBill(dm, rows, chargeId, op);
    return reportOf(dm, rows);
}

QImage BillPicture(TDM &dm, qint64 chargeId, const QString &op)
{
    return renderPicture(BillPictureReport(dm, chargeId, op));
}

SavedPictures SaveBillPictures(TDM &dm, const QList<qint64> &chargeIds, const QString &op, const QString &root)
{
    if (!QDir().mkpath(root))
        throw UserError(QStringLiteral("无法建立文件夹“%1”").arg(QDir::toNativeSeparators(root)));
    SavedPictures result;
    // The newest of each room's charges (by month, then number).
    QHash<qint64, QPair<int, qint64>> newest; // room -> (month, charge)
    // Ids the lookup returned no row for. They still go through the drawing loop so that each one
    // ends up named in failures.
    QList<qint64> unknown;
    // An empty list skips the lookup, whose in-list would otherwise have no placeholders.
    if (!chargeIds.isEmpty()) {
        Query rooms(&dm, QStringLiteral("billRooms"));
        QVariantList ids;
        for (qint64 id : chargeIds)
            ids << id;
        dm.OpenQuery(Statement(QStringLiteral("select id, fw_id, thismonth from cb where id in (%1)")
                                   .arg(placeholders(ids.size())),
                               ids),
                     rooms);
        QSet<qint64> found;
        for (int row = 0; row < rooms.recordCount(); ++row) {
            const qint64 id = rooms.value(row, QStringLiteral("id")).toLongLong();
            const qint64 room = rooms.value(row, QStringLiteral("fw_id")).toLongLong();
            const QPair<int, qint64> key{rooms.value(row, QStringLiteral("thismonth")).toInt(), id};
            found.insert(id);
            if (!newest.contains(room) || newest.value(room) < key)
                newest.insert(room, key);
        }
        for (qint64 id : chargeIds)
            if (!found.contains(id))
                unknown << id;
    }
    QSet<qint64> drawn;
    for (auto it = newest.cbegin(); it != newest.cend(); ++it)
        drawn.insert(it.value().second);
    // Goes in input order. A found charge that is not its room's newest counts as included and is
    // not drawn.
    for (qint64 id : chargeIds) {
        if (!drawn.contains(id) && !unknown.contains(id)) {
            ++result.included;
            continue;
        }
        // Starts as "#id" so that a failure before the bill's row is read still names the charge.
        QString room = QStringLiteral("#%1").arg(id);
        try {
            Query rows(&dm, QStringLiteral("billPicture"));
            OpenBill(dm, rows, id, op);
            if (rows.isEmpty())
                throw UserError(QStringLiteral("收费单已不存在"));
            room = rows.text(QStringLiteral("fw_code"));
            // The folder follows the bill row's own month, not the month read by the earlier
            // lookup.
            const QString folder = QDir(root).filePath(monthFolder(rows.value(0, QStringLiteral("thismonth")).toInt()));
            if (!QDir().mkpath(folder))
                throw UserError(QStringLiteral("无法建立文件夹“%1”").arg(QDir::toNativeSeparators(folder)));
            const QString file = QDir(folder).filePath(pictureFileName(room) + QStringLiteral(".png"));
            if (!renderPicture(reportOf(dm, rows)).save(file, "PNG"))
                throw UserError(QStringLiteral("无法写入文件“%1”").arg(QDir::toNativeSeparators(file)));
            // Each folder is listed once, in the order it was first written.
            if (!result.folders.contains(folder))
                result.folders << folder;
            ++result.saved;
        } catch (const Error &e) {
            LogDetail(QStringLiteral("bill picture"), QStringLiteral("charge %1: %2").arg(id).arg(e.message()));
            result.failures << QStringLiteral("%1：%2").arg(room, e.message());
        }
    }
    return result;
}

QString defaultPictureFolder() { return appState().dataFile(QStringLiteral("bills")); }

} // namespace tw
