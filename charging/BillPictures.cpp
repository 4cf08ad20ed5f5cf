#include "charging/BillPictures.h"

#include "base/AppState.h"
#include "base/Errors.h"
#include "base/Log.h"
#include "charging/Payments.h"
#include "data/DataModule.h"
#include "data/Query.h"
#include "domain/Database.h"
#include "print/PaymentCode.h"
#include "print/Picture.h"
#include "print/ReportEngine.h"

#include <QDir>

namespace tw {

namespace {

inline const QString kBillPictureTemplate = QStringLiteral("bill_picture");

Report reportOf(TDM &dm, Query &rows)
{
    PrintJob job = documentJob(kBillPictureTemplate, &rows, settingsOf(dm).comp, EmptyRows::Message);
    addPaymentCode(job, settingsOf(dm));
    Report report;
    prepareDocument(job, report, {});
    return report;
}

QString monthFolder(int month)
{
    return month > 0 ? QStringLiteral("%1年%2月").arg(month / 100).arg(month % 100, 2, 10, QLatin1Char('0'))
                     : QStringLiteral("未分月份");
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
    for (qint64 id : chargeIds) {
        QString room = QStringLiteral("#%1").arg(id);
        try {
            Query rows(&dm, QStringLiteral("billPicture"));
            OpenBill(dm, rows, id, op);
            if (rows.isEmpty())
                throw UserError(QStringLiteral("收费单已不存在"));
            room = rows.text(QStringLiteral("fw_code"));
            const QString folder = QDir(root).filePath(monthFolder(rows.value(0, QStringLiteral("thismonth")).toInt()));
            if (!QDir().mkpath(folder))
                throw UserError(QStringLiteral("无法建立文件夹“%1”").arg(QDir::toNativeSeparators(folder)));
            const QString file = QDir(folder).filePath(pictureFileName(room) + QStringLiteral(".png"));
            if (!renderPicture(reportOf(dm, rows)).save(file, "PNG"))
                throw UserError(QStringLiteral("无法写入文件“%1”").arg(QDir::toNativeSeparators(file)));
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
