// Starts as the program does, without windows: process state from the
// command line (--data-dir), then the database is opened (created on a new
// folder) and connected with its shared queries. Exit code 0 when started.
#include "base/Startup.h"
#include "data/DataModule.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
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
