#include "base/Startup.h"

#include "base/Log.h"

#include "base/AppState.h"
#include "base/TemporaryFiles.h"

#include <QDir>

namespace tw {

StartOptions parseStartOptions(const QStringList &arguments)
{
    StartOptions o;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (a == QLatin1String("--data-dir") && i + 1 < arguments.size())
            o.dataDir = arguments[++i];
        else if (a.startsWith(QLatin1String("--data-dir=")))
            o.dataDir = a.mid(int(qstrlen("--data-dir=")));
        else if (a == QLatin1String("--database") && i + 1 < arguments.size())
            o.database = arguments[++i];
        else if (a.startsWith(QLatin1String("--database=")))
            o.database = a.mid(int(qstrlen("--database=")));
        else if (a == QLatin1String("--demo"))
            o.demo = true;
    }
    return o;
}

void initialiseProcessState(const QString &programDir, const StartOptions &options)
{
    AppState &s = appState();
    s.programDir = QDir(programDir).absolutePath();
    const DataDirChoice choice = chooseDataDirWithReason(options.dataDir, s.programDir);
    s.dataDir = choice.dir;
    s.dataDirReason = choice.reason;
    // The demonstration property never shares the folder of the real one.
    if (options.demo && options.dataDir.isEmpty()) {
        s.dataDir = chooseDataDir(QDir(s.dataDir).filePath(QStringLiteral("demo")), s.programDir);
        s.dataDirReason = QStringLiteral("演示数据");
    }
    installDefaultConfiguration(s.dataDir);
    s.databaseUrl = options.database;
    s.loadConfiguration();
    // Copies of a backup or restore that a killed run left behind; before the
    // database is opened, which may be replaced only by a finished restore.
    temporaries::removeLeftovers(s.dataDir, QStringLiteral("fw.db"));
    LogDetail(QStringLiteral("start"), QStringLiteral("数据文件夹：%1（%2）").arg(s.dataDir, s.dataDirReason));
}

} // namespace tw
