// The about window names what this run works on: the program's version,
// the data folder and the database, for the operator to tell the supplier.
#include "base/AppState.h"
#include "base/Version.h"
#include "gui/OperatorInput.h"
#include "reports/forms/WelcomeForm.h"
#include "support/AppStateGuard.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QLabel>
#include <gtest/gtest.h>

using namespace tw;

namespace {

TEST(AboutWindow, NamesTheVersionTheDataFolderAndTheDatabase)
{
    test::TempDir dir;
    test::AppStateGuard state(dir.path(), dir.path());
    // With no data module, the about window's database line comes from appState().database.
    test::ProgramDm noDatabase(nullptr); // the settings of the process decide
    const QString dataFolder = QDir::toNativeSeparators(dir.path());

    // Default settings name SQLite and the fw.db file in the data folder. A PostgreSQL server
    // shows its database, host:port and name. Without a host, it shows 本机.
    const struct {
        DatabaseSettings settings;
        QStringList named; // what the database's line names
    } cases[] = {
        {{}, {QStringLiteral("SQLite"), QDir::toNativeSeparators(dir.file(QStringLiteral("fw.db")))}},
        {{QStringLiteral("postgresql"), QStringLiteral("192.168.1.10"), QStringLiteral("5432"),
          QStringLiteral("tenwick"), QStringLiteral("office")},
         {QStringLiteral("PostgreSQL"), QStringLiteral("tenwick"), QStringLiteral("192.168.1.10:5432"),
          QStringLiteral("office")}},
        {{QStringLiteral("postgresql"), {}, {}, QStringLiteral("rooms"), {}},
         {QStringLiteral("PostgreSQL"), QStringLiteral("rooms"), QStringLiteral("本机")}},
    };
    for (const auto &c : cases) {
        appState().database = c.settings;
        TfrmWelcome about;
        const auto text = [&](const char *name) {
            const QLabel *label = about.findChild<QLabel *>(QString::fromLatin1(name));
            return label ? label->text() : QStringLiteral("<none>");
        };
        EXPECT_EQ(text("version"), programVersion());
        EXPECT_FALSE(programVersion().isEmpty());
        // The product label ends with the same version text.
        EXPECT_TRUE(about.findChild<QLabel *>(QStringLiteral("product"))->text().endsWith(programVersion()));
        EXPECT_EQ(text("dataFolder"), dataFolder);
        const QString database = text("database");
        for (const QString &piece : c.named)
            EXPECT_TRUE(database.contains(piece)) << database.toStdString() << " lacks " << piece.toStdString();
    }
}

} // namespace
