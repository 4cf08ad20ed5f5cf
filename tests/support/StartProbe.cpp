// A program run for tests that need more than one process.
//
//   tenwick_start_probe --data-dir DIR
//     starts as the program does, without windows: process state from the
//     command line, then the database is opened (created on a new folder)
//     and connected with its shared queries. Exit code 0 when started.
//
//   tenwick_start_probe --hold-temporary DATA FILE
//     does what a backup does up to the middle of writing its copy FILE,
//     prints "temporary-in-flight" and waits to be killed.
#include "base/Startup.h"
#include "base/TemporaryFiles.h"
#include "data/DataModule.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <cstdio>

namespace {

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

int holdTemporary(const QString &data, const QString &file)
{
    auto *inFlight = new tw::temporaries::InFlight(data, file); // never finished
    if (!inFlight->recorded())
        return 1;
    writeBytes(file, QByteArray(4096, 'p'));
    writeBytes(file + QStringLiteral("-journal"), QByteArray(512, 'j'));
    std::printf("temporary-in-flight\n");
    std::fflush(stdout);
    QThread::sleep(60);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--hold-temporary"))
        return holdTemporary(args[2], args[3]);
    tw::initialiseProcessState(QCoreApplication::applicationDirPath(), tw::parseStartOptions(app.arguments()));
    tw::TDM dm;
    try {
        dm.openConnection();
        dm.Disconnect();
        dm.ConnectDatabase();
    } catch (const tw::Error &e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 1;
    }
    return 0;
}
