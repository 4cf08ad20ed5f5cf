#include "app/AppState.h"
#include "app/Startup.h"
#include "app/forms/MessageBoxNotifier.h"
#include "data/DataModule.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tenwick"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tenwick"));

    tw::MessageBoxNotifier messages;
    tw::setNotifier(&messages);
    tw::initialiseProcessState(QCoreApplication::applicationDirPath(),
                               tw::parseStartOptions(QCoreApplication::arguments()));

    tw::TDM dm;
    tw::TDM::setInstance(&dm);
    if (!dm.ConnectDatabase(tw::appState().login.ip)) {
        QMessageBox::critical(nullptr, tw::kMessageTitle, QStringLiteral("连接不上数据库!") + QLatin1Char('\n') + dm.lastError());
        return 1;
    }

    QMainWindow main;
    main.setWindowTitle(QStringLiteral("Tenwick"));
    main.setCentralWidget(new QLabel(tw::appState().dataDir, &main));
    main.showMaximized();
    const int rc = app.exec();
    tw::setNotifier(nullptr);
    return rc;
}
