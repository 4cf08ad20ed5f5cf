/*
 * Keeps meter photos as copies in one folder and records their names in cb.photo. A name must be a
 * bare file name before any path is built from it, so a stored name cannot reach outside the
 * folder. AttachMeterPhoto copies the file first and then records the name in a transaction. On
 * any failure the new copy is removed, and the old one is removed only after the commit.
 */
#include "charging/MeterPhotos.h"

#include "base/AppState.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "data/DataModule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tw {

QString MeterPhotoFolder() { return appState().dataFile(QStringLiteral("meter_photos")); }

QString MeterPhotoPath(const QString &fileName)
{
    // Only a plain file name ever points into the folder.
    if (fileName.isEmpty() || QFileInfo(fileName).fileName() != fileName)
        return {};
    return QDir(MeterPhotoFolder()).filePath(fileName);
}

QString StoreMeterPhoto(const QString &source, qint64 roomId, const QString &month)
{
    const QFileInfo from(source);
    if (!from.isFile() || !from.isReadable())
        throw UserError(QStringLiteral("无法读取照片文件：") + QDir::toNativeSeparators(source));
    QDir folder(MeterPhotoFolder());
    if (!folder.exists() && !QDir().mkpath(folder.path()))
        throw UserError(QStringLiteral("无法建立照片文件夹：") + QDir::toNativeSeparators(folder.path()));
    // The suffix is lowercased; a source without one gives a name without one.
    const QString suffix = from.suffix().isEmpty() ? QString() : QLatin1Char('.') + from.suffix().toLower();
    const QString stem = QStringLiteral("%1_%2_%3").arg(roomId).arg(month, now().toString(QStringLiteral("yyyyMMddHHmmss")));
    QString name = stem + suffix;
    // Photos stored for the same room and month within the same second get _2, _3 and so on, so an
    // existing file is never replaced.
    for (int n = 2; QFileInfo::exists(folder.filePath(name)); ++n)
        name = QStringLiteral("%1_%2%3").arg(stem).arg(n).arg(suffix);
    if (!QFile::copy(source, folder.filePath(name)))
        throw UserError(QStringLiteral("无法保存照片：") + QDir::toNativeSeparators(folder.filePath(name)));
    return name;
}

void DiscardMeterPhoto(const QString &fileName)
{
    const QString path = MeterPhotoPath(fileName);
    // An empty or non-plain name gives an empty path and removes nothing; a missing file is simply
    // not removed.
    if (!path.isEmpty())
        QFile::remove(path);
}

QString ChargePhoto(TDM &dm, qint64 chargeId)
{
    return dm.Scalar(Statement(QStringLiteral("select photo from cb where id = ?"), {chargeId})).toString();
}

QString AttachMeterPhoto(TDM &dm, qint64 chargeId, const QString &source)
{
    Query q(&dm, QStringLiteral("photoCharge"));
    // Room and month are read first because the new file name is built from them.
    dm.OpenQuery(Statement(QStringLiteral("select fw_id, thismonth from cb where id = ?"), {chargeId}), q);
    if (q.isEmpty())
        throw StaleRecordError();
    const QString name = StoreMeterPhoto(source, q.integer(QStringLiteral("fw_id")), q.text(QStringLiteral("thismonth")));
    QString old;
    try {
        dm.inTransaction([&] {
            // Read inside the transaction, so it is the name actually being replaced at commit.
            old = ChargePhoto(dm, chargeId);
            // No updated row means the charge was deleted after the read above.
            if (dm.Exec(Statement(QStringLiteral("update cb set photo = ? where id = ?"), {name, chargeId})) == 0)
                throw StaleRecordError();
        });
    } catch (...) {
        // Any exception removes the fresh copy before being rethrown, so no unrecorded file is
        // left behind.
        DiscardMeterPhoto(name);
        throw;
    }
    // An empty old name removes nothing, because MeterPhotoPath returns empty for it.
    if (old != name)
        DiscardMeterPhoto(old);
    return name;
}

} // namespace tw
