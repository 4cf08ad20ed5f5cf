/*
 * Appends timestamped lines to a log file named for the current day, and turns a failed file
 * operation into an operator sentence after logging the library's own message with the file name.
 */
#include "base/Log.h"

#include "base/AppState.h"
#include "base/Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

namespace tw {

QString LogFilePath()
{
    return QDir(appState().dataFile(QStringLiteral("logs")))
        .filePath(today().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("Log.Txt"));
}

void LogDetail(const QString &where, const QString &detail)
{
    // Until a data folder is set, calls are dropped.
    if (appState().dataDir.isEmpty())
        return;
    // One static mutex serializes appends from all threads so their lines do not interleave.
    static QMutex mutex;
    const QMutexLocker locked(&mutex);
    const QString path = LogFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append)) {
        QString line = now().toString(QStringLiteral("hh:mm:ss ")) + where;
        if (!detail.isEmpty())
            line += QStringLiteral(" -- ") + detail;
        // Newlines become spaces so each call is one log line; a failed open drops the line
        // silently.
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        f.write((line + QStringLiteral("\r\n")).toUtf8());
    }
}

QString FileProblem(const QFileDevice &file)
{
    LogDetail(file.fileName(), file.errorString());
    switch (file.error()) {
    case QFileDevice::PermissionsError:
        return QStringLiteral("没有权限");
    case QFileDevice::OpenError:
        // OpenError covers both a missing file and one that exists but cannot be opened, so
        // existence picks the message.
        return QFileInfo::exists(file.fileName()) ? QStringLiteral("文件无法打开（可能正被其他程序使用）")
                                                  : QStringLiteral("文件不存在");
    case QFileDevice::ResourceError:
        return QStringLiteral("磁盘已满或系统资源不足");
    case QFileDevice::ReadError:
        return QStringLiteral("读取出错");
    case QFileDevice::WriteError:
        return QStringLiteral("写入出错（磁盘可能已满）");
    default:
        return QStringLiteral("文件操作失败（详细原因已记入日志）");
    }
}

} // namespace tw
