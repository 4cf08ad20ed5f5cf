// Where the data lives: an explicit folder, the program's folder only when it
// already holds the data or says it is portable, else the user's folder.
#include "base/AppState.h"
#include "support/AppStateGuard.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace tw;

TEST(DataFolder, TheProgramsFolderOnlyWhenItHoldsTheDataOrIsPortable)
{
    test::TempDir home, program, chosen;
    const QByteArray savedXdg = qgetenv("XDG_DATA_HOME"), savedHome = qgetenv("TENWICK_HOME");
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    qunsetenv("TENWICK_HOME");
    const QString user = QDir(home.path()).filePath("Tenwick");

    // A fresh program folder, writable as a source tree's build is: the user's folder.
    DataDirChoice c = chooseDataDirWithReason({}, program.path());
    EXPECT_EQ(c.dir, user);
    EXPECT_TRUE(QDir(user).exists());
    EXPECT_EQ(userDataDir(), user);

    // An explicit folder wins; then TENWICK_HOME.
    EXPECT_EQ(chooseDataDirWithReason(chosen.path(), program.path()).dir, QDir(chosen.path()).absolutePath());
    qputenv("TENWICK_HOME", chosen.file("env").toUtf8());
    EXPECT_EQ(chooseDataDirWithReason({}, program.path()).dir, chosen.file("env"));
    qunsetenv("TENWICK_HOME");

    // An installation that keeps its data beside the program goes on doing so.
    QFile db(program.file("fw.db"));
    ASSERT_TRUE(db.open(QIODevice::WriteOnly));
    db.close();
    c = chooseDataDirWithReason({}, program.path());
    EXPECT_EQ(c.dir, QDir(program.path()).absolutePath());
    EXPECT_TRUE(c.reason.contains("已有数据"));
    QFile::remove(program.file("fw.db"));

    // So does one marked portable.
    QFile marker(program.file(kPortableMarker));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    EXPECT_EQ(chooseDataDirWithReason({}, program.path()).dir, QDir(program.path()).absolutePath());

    qputenv("XDG_DATA_HOME", savedXdg);
    if (!savedHome.isEmpty())
        qputenv("TENWICK_HOME", savedHome);
}

TEST(DeliveredFiles, AreFoundBesideTheProgramOrWhereItIsInstalled)
{
    test::TempDir root;
    QDir(root.path()).mkpath("usr/bin");
    QDir(root.path()).mkpath("usr/share/tenwick/report");
    QFile installed(root.file("usr/share/tenwick/report/bill.html"));
    ASSERT_TRUE(installed.open(QIODevice::WriteOnly));
    installed.close();
    test::AppStateGuard guard;
    appState().programDir = root.file("usr/bin");
    EXPECT_EQ(appState().programFile("report/bill.html"), root.file("usr/share/tenwick/report/bill.html"));
    EXPECT_EQ(appState().programFile("regioncode.dat"), root.file("usr/bin/regioncode.dat")) << "missing: where it belongs";
    QFile beside(root.file("usr/bin/regioncode.dat"));
    ASSERT_TRUE(beside.open(QIODevice::WriteOnly));
    beside.close();
    EXPECT_EQ(appState().programFile("regioncode.dat"), root.file("usr/bin/regioncode.dat"));
}
