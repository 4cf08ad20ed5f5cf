#include "base/AppState.h"
#include "base/Startup.h"
#include "base/Version.h"
#include "shell/forms/FormRegistry.h"
#include "shell/forms/LoadForm.h"
#include "app/forms/ChineseTexts.h"
#include "app/forms/MainForm.h"
#include "shell/forms/MessageBoxNotifier.h"
#include "data/DataModule.h"
#include "data/DatabaseCopy.h"
#include "registry/IdNumber.h"
#include "charging/BatchSettlement.h"
#include "shell/AutoBackup.h"
#include "demo/DemoData.h"
#include "shell/forms/SmallForm.h"
#include "tenancy/forms/FirstSetupWizard.h"
#include "base/Clock.h"
#include "domain/OperationLog.h"

#include <QAction>
#include <cstdio>
#include <QInputDialog>
#include <QLineEdit>
#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QTextStream>

#include <functional>

namespace {

// A scheduled run (batch settlement, backup): no window, a summary line, an
// exit code. `notRun` is the command's code for a data folder it cannot use.
int runWithoutWindow(int argc, char *argv[], int notRun,
                     const std::function<int(QTextStream &out, QTextStream &err)> &command)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    const tw::StartOptions options = tw::parseStartOptions(QCoreApplication::arguments());
    // A mistyped folder is reported, not made into a new data folder.
    if (!options.dataDir.isEmpty() && !QDir(options.dataDir).exists()) {
        err << QStringLiteral("找不到数据文件夹：") << options.dataDir << '\n';
        return notRun;
    }
    tw::initialiseProcessState(QCoreApplication::applicationDirPath(), options);
    return command(out, err);
}

// "--copy-database FROM TO": no window, a summary line, an exit code.
int runDatabaseCopy(int argc, char *argv[], const QString &from, const QString &to)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    return tw::dbcopy::RunCopyCommand(from, to, out, err);
}

// The role's password of a shared database when the password file has none:
// asked for until the server takes it or the operator gives up. Held for
// this run only.
bool askDatabasePassword(tw::TDM &dm)
{
    tw::DatabaseSettings &settings = tw::appState().database;
    if (!settings.isPostgres())
        return true;
    for (;;) {
        try {
            dm.openConnection();
            dm.Disconnect();
            return true;
        } catch (const tw::DbError &e) {
            if (!tw::isMissingPassword(e))
                return true; // the login tells the operator
            bool ok = false;
            const QString password = QInputDialog::getText(
                nullptr, QStringLiteral("数据库密码"),
                QStringLiteral("请输入数据库用户 %1 的密码：").arg(settings.role), QLineEdit::Password, {}, &ok);
            if (!ok)
                return false;
            settings.password = password;
        }
    }
}

// "--help": the ways to start, as the manual page gives them.
const char kUsage[] =
    "usage: tenwick [--data-dir DIR] [--database URL] [--demo]\n"
    "       tenwick [--data-dir DIR] --batch-settle [yyyymm] [--operator CODE]\n"
    "       tenwick [--data-dir DIR] --backup [FILE]\n"
    "       tenwick [--data-dir DIR] --verify-log\n"
    "       tenwick --copy-database FROM TO\n"
    "       tenwick --version\n"
    "See man tenwick.\n";

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("-h"))) {
        fputs(kUsage, stdout);
        return 0;
    }
    if (arguments.contains(QLatin1String("--version"))) {
        printf("tenwick %s\n", qPrintable(tw::programVersion()));
        return 0;
    }
    if (const auto batch = tw::ParseBatchCommand(arguments))
        return runWithoutWindow(argc, argv, tw::kBatchNotRun, [&](QTextStream &out, QTextStream &err) {
            return tw::RunBatchCommand(*batch, out, err);
        });
    if (tw::ParseVerifyLogCommand(arguments))
        return runWithoutWindow(argc, argv, tw::kLogNotRead,
                                [](QTextStream &out, QTextStream &err) { return tw::RunVerifyLogCommand(out, err); });
    if (const auto backup = tw::ParseBackupCommand(arguments))
        return runWithoutWindow(argc, argv, tw::kBackupNotRun, [&](QTextStream &out, QTextStream &err) {
            return tw::RunBackupCommand(*backup, out, err);
        });
    if (const qsizetype i = arguments.indexOf(QStringLiteral("--copy-database")); i > 0) {
        if (i + 2 >= arguments.size()) {
            fprintf(stderr, "usage: tenwick --copy-database FROM TO (a SQLite file or postgresql://role@host:port/name)\n");
            return tw::dbcopy::kCopyNotRun;
        }
        return runDatabaseCopy(argc, argv, arguments[i + 1], arguments[i + 2]);
    }

    // Qt's file dialog writes dates as the desktop's time locale does:
    // Chinese, as everything else, on a desktop set up in another language.
    if (qEnvironmentVariableIsEmpty("LC_ALL")) {
        const QByteArray time = qEnvironmentVariableIsEmpty("LC_TIME") ? qgetenv("LANG") : qgetenv("LC_TIME");
        if (!time.startsWith("zh"))
            qputenv("LC_TIME", "zh_CN.UTF-8");
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tenwick"));
    // No display name: Qt would append it to every window's title, and a
    // message box's "提示信息" would be cut to make room for it.
    QApplication::setApplicationVersion(tw::programVersion());
    // The menu entry the desktop shows the running program under.
    QGuiApplication::setDesktopFileName(QStringLiteral("tenwick"));

    tw::installChineseTexts();

    tw::MessageBoxNotifier messages;
    tw::setNotifier(&messages);
    const tw::StartOptions options = tw::parseStartOptions(QCoreApplication::arguments());
    if (!options.database.isEmpty()) {
        try {
            tw::DatabaseSettings::fromUrl(options.database);
        } catch (const tw::UserError &e) {
            fprintf(stderr, "--database: %s\n", qUtf8Printable(e.message()));
            return 2;
        }
    }
    tw::initialiseProcessState(QCoreApplication::applicationDirPath(), options);

    // The data module reads the configuration; the login opens the database.
    tw::TDM dm;
    tw::TDM::setInstance(&dm);
    if (!askDatabasePassword(dm))
        return 0;
    // A new data folder gets its database with the delivered rows at once;
    // the connection the program works on is opened by the login.
    try {
        dm.openConnection();
        dm.Disconnect();
    } catch (const tw::DbError &) {
        // The login tells the operator when the database cannot be opened.
    }
    // --demo: the demonstration property, made once in its own data folder.
    if (options.demo) {
        try {
            const tw::DemoStart demo = tw::PrepareDemoProperty(dm, tw::today());
            qInfo("%s: %s", demo.generated ? "Demonstration data made" : "Demonstration data found",
                  qUtf8Printable(tw::describe(demo.figures)));
        } catch (const tw::Error &e) {
            qCritical("Demonstration data: %s", qUtf8Printable(e.message()));
            return 1;
        }
    }
    tw::registerProgramForms();

    tw::TfrmMain mainWindow;
    // Start from the whole work area, also where no window manager maximises.
    if (const QScreen *screen = mainWindow.screen())
        mainWindow.setGeometry(screen->availableGeometry());
    // Nothing of the main window is shown before an operator has logged in:
    // the login comes first, on its own.
    {
        tw::TLoadForm login(dm, mainWindow);
        if (login.exec() != QDialog::Accepted) {
            // Cancelled: the program ends without the closing step.
            tw::setNotifier(nullptr);
            return 0;
        }
    }
    // Region names of identity numbers, for the whole run.
    tw::LoadRegionTable(tw::appState().programFile(QStringLiteral("regioncode.dat")));
    mainWindow.showMaximized();
    mainWindow.activateWindow();
    mainWindow.action(QStringLiteral("act_base_maintp"))->trigger();
    mainWindow.messagePanel()->clear();
    // The day's automatic backup, and what went wrong with earlier ones; then,
    // on a property without rooms, the set-up assistant.
    QTimer::singleShot(0, &mainWindow, [&] {
        tw::backupAfterLogin(&mainWindow, dm);
        tw::offerFirstSetup(&mainWindow, dm);
    });

    const int rc = app.exec();
    // The program closes its database: the anchor of the record of
    // operations follows the newest record.
    tw::updateOperationAnchor(dm);
    tw::setNotifier(nullptr);
    return rc;
}
