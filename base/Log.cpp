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
    if (appState().dataDir.isEmpty())
        return;
    static QMutex mutex;
    const QMutexLocker locked(&mutex);
    const QString path = LogFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append)) {
        QString line = now().toString(QStringLiteral("hh:mm:ss ")) + where;
        if (!detail.isEmpty())
            line += QStringLiteral(" -- ") + detail;
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        f.write((line + QStringLiteral("\r\n")).toUtf8());
    }
}

} // namespace tw
