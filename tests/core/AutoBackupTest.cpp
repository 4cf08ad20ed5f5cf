#include "shell/AutoBackup.h"
#include "base/Clock.h"
#include "base/TemporaryFiles.h"
#include "data/DatabaseBackup.h"
#include "support/DbFixture.h"
#include "domain/OperationLog.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringList>

using namespace tw;
using tw::test::DbFixture;

namespace {

QStringList sortedNames(QStringList names)
{
    names.sort();
    return names;
}

QStringList autoNames(std::initializer_list<QDate> days)
{
    QStringList names;
    for (const QDate &d : days)
        names << automaticBackupName(d);
    return sortedNames(names);
}

// Runs the policy day by day over a listing held in memory: a copy on each
// day in `days`, the rotation after it. Returns what is left.
QStringList simulate(const AutoBackupPolicy &policy, const QList<QDate> &days, QStringList listing)
{
    for (const QDate &day : days) {
        EXPECT_TRUE(policy.isDue(day, listing)) << day.toString(Qt::ISODate).toStdString();
        listing << automaticBackupName(day);
        EXPECT_FALSE(policy.isDue(day, listing));
        for (const QString &name : policy.toRemove(listing))
            listing.removeOne(name);
    }
    return sortedNames(listing);
}

} // namespace

TEST(AutoBackupNames, OnlyTheAutomaticPatternWithARealDayCounts)
{
    EXPECT_EQ(automaticBackupName(QDate(2026, 3, 1)), "fw-auto-20260301.jbk");
    EXPECT_EQ(automaticBackupDay("fw-auto-20260301.jbk"), QDate(2026, 3, 1));
    for (const char *other : {"fw20260301.jbk", "fw-auto-20260301.jbk.part-1234.tmp", "fw-auto-20261301.jbk",
                              "x-fw-auto-20260301.jbk", "fw-auto-2026031.jbk", "fw-auto-20260301.JBK"})
        EXPECT_FALSE(automaticBackupDay(other).isValid()) << other;
}

TEST(AutoBackupRotation, SixtyDaysKeepTheLastSevenDaysAndFourWeeksAndEveryManualCopy)
{
    const QStringList manual = {"fw20260105.jbk", "月底备份.jbk", "fw-auto-notes.txt"};
    QList<QDate> days;
    for (int i = 0; i < 60; ++i)
        days << QDate(2026, 1, 1).addDays(i); // Thursday 1 January to Sunday 1 March
    const QStringList left = simulate(AutoBackupPolicy(7, 4), days, manual);

    // Daily: 23 February to 1 March; weekly: the Sundays of the four weeks before.
    QStringList expected = autoNames({QDate(2026, 2, 1), QDate(2026, 2, 8), QDate(2026, 2, 15), QDate(2026, 2, 22),
                                      QDate(2026, 2, 23), QDate(2026, 2, 24), QDate(2026, 2, 25), QDate(2026, 2, 26),
                                      QDate(2026, 2, 27), QDate(2026, 2, 28), QDate(2026, 3, 1)});
    expected << manual;
    EXPECT_EQ(left, sortedNames(expected));
}

TEST(AutoBackupRotation, GapsAndOtherCountsKeepTheNewestOfEachWeek)
{
    // Only on working days (Monday to Friday) for 60 days, 3 daily and 2 weekly.
    QList<QDate> days;
    for (int i = 0; i < 60; ++i) {
        const QDate d = QDate(2026, 1, 1).addDays(i);
        if (d.dayOfWeek() <= 5)
            days << d;
    }
    const QStringList left = simulate(AutoBackupPolicy(3, 2), days, {});
    // Last working day Friday 27 February: 25, 26, 27 February daily; the week
    // of 23 February keeps 24 February (its newest copy before the daily ones),
    // the week before its Friday, 20 February.
    EXPECT_EQ(left, autoNames({QDate(2026, 2, 20), QDate(2026, 2, 24), QDate(2026, 2, 25), QDate(2026, 2, 26),
                               QDate(2026, 2, 27)}));

    // No weekly copies at all; a day count below one still keeps today's copy.
    EXPECT_EQ(simulate(AutoBackupPolicy(2, 0), days, {}), autoNames({QDate(2026, 2, 26), QDate(2026, 2, 27)}));
    EXPECT_EQ(simulate(AutoBackupPolicy(0, 0), days, {}), autoNames({QDate(2026, 2, 27)}));
}

namespace {

class AutoBackupRun : public DbFixture {
protected:
    QString folder() const { return backupFolderPath(dir.path()); }
    QStringList listing() const { return sortedNames(QDir(folder()).entryList(QDir::Files)); }
};

} // namespace

TEST_F(AutoBackupRun, DueCopyIsCheckedRotatedAndReplacedLaterTheSameDay)
{
    QDir().mkpath(folder());
    // Older automatic copies (contents do not matter to the rotation) and a manual one.
    for (const char *name : {"fw-auto-20260220.jbk", "fw-auto-20260220.jbk.anchor", "fw-auto-20260221.jbk",
                             "fw-auto-20260222.jbk", "fw20260101.jbk"})
        test::writeFile(QDir(folder()).filePath(name), "old");
    const AutoBackupPolicy policy(2, 0);
    ScopedClock clock(QDate(2026, 2, 23));
    logOperation(*dm, "收款", "A1#101");

    const auto made = runDueAutomaticBackup(DatabaseSource::of(*dm), dir.path(), today(), policy);
    ASSERT_TRUE(made.has_value());
    EXPECT_TRUE(made->ok) << made->error.toStdString();
    EXPECT_EQ(sortedNames(made->removed), QStringList({"fw-auto-20260220.jbk", "fw-auto-20260221.jbk"}));
    // The copy's anchor beside it; a removed copy's goes with it.
    EXPECT_EQ(listing(), QStringList({"fw-auto-20260222.jbk", "fw-auto-20260223.jbk", "fw-auto-20260223.jbk.anchor",
                                      "fw20260101.jbk"}));
    ASSERT_TRUE(readOperationAnchor(made->file + ".anchor").has_value());
    EXPECT_EQ(readOperationAnchor(made->file + ".anchor")->records, 1);
    EXPECT_NO_THROW(checkBackup(DatabaseSource::of(*dm), made->file));
    EXPECT_FALSE(runDueAutomaticBackup(DatabaseSource::of(*dm), dir.path(), today(), policy).has_value());

    // A later copy of the same day replaces the first with the newer data.
    dm->Exec("update cs set comp = '晚间数据' where id = 1");
    const AutoBackupOutcome again = makeAutomaticBackup(DatabaseSource::of(*dm), folder(), today(), policy);
    EXPECT_TRUE(again.ok) << again.error.toStdString();
    EXPECT_EQ(listing(), QStringList({"fw-auto-20260222.jbk", "fw-auto-20260223.jbk", "fw-auto-20260223.jbk.anchor",
                                      "fw20260101.jbk"}));
    // Put back in place of changed data, the copy brings the evening's data.
    dm->Exec("update cs set comp = '更晚的数据' where id = 1");
    ASSERT_NO_THROW(restoreDatabase(*dm, again.file));
    EXPECT_EQ(secondWorkstation()->settings().comp, "晚间数据");
    EXPECT_TRUE(pendingBackupFailures(dir.path()).isEmpty());
}

TEST_F(AutoBackupRun, FailureIsRecordedUntilShownAndLaterLinesStay)
{
    ScopedClock clock(QDateTime(QDate(2026, 2, 23), QTime(8, 30)));
    // The backup folder's name is taken by a file.
    test::writeFile(folder(), "not a folder");
    const auto made = runDueAutomaticBackup(DatabaseSource::of(*dm), dir.path(), today(), AutoBackupPolicy(7, 4));
    ASSERT_TRUE(made.has_value());
    EXPECT_FALSE(made->ok);
    const QStringList pending = pendingBackupFailures(dir.path());
    ASSERT_EQ(pending.size(), 1);
    EXPECT_TRUE(pending[0].startsWith("2026-02-23 08:30:00 自动备份失败：")) << pending[0].toStdString();

    recordBackupFailure(dir.path(), "计划备份失败：磁盘已满");
    clearBackupFailures(dir.path(), pending);
    EXPECT_EQ(pendingBackupFailures(dir.path()), QStringList({"2026-02-23 08:30:00 计划备份失败：磁盘已满"}));
    clearBackupFailures(dir.path(), pendingBackupFailures(dir.path()));
    EXPECT_FALSE(QFile::exists(backupFailureFile(dir.path())));
}

TEST_F(AutoBackupRun, NewCopyThatCannotTakeTodaysNameFailsAndLeavesNothingBehind)
{
    ScopedClock clock(QDate(2026, 2, 23));
    // Today's name is taken by a folder with a file in it: the finished copy
    // cannot be renamed onto it.
    test::writeFile(QDir(folder()).filePath(automaticBackupName(today()) + "/keep.txt"), "mine");
    const auto made = runDueAutomaticBackup(DatabaseSource::of(*dm), dir.path(), today(), AutoBackupPolicy(7, 4));
    ASSERT_TRUE(made.has_value());
    EXPECT_FALSE(made->ok);
    EXPECT_TRUE(made->error.startsWith("无法写入文件：")) << made->error.toStdString();
    EXPECT_TRUE(listing().isEmpty()) << listing().join(' ').toStdString();
    EXPECT_TRUE(temporaries::recorded(dir.path()).isEmpty());
    EXPECT_EQ(pendingBackupFailures(dir.path()).size(), 1);
}

TEST(AutoBackupCommand, ParsesWithAndWithoutFile)
{
    EXPECT_FALSE(ParseBackupCommand({"tenwick", "--data-dir", "D"}).has_value());
    const auto plain = ParseBackupCommand({"tenwick", "--data-dir", "D", "--backup"});
    ASSERT_TRUE(plain.has_value());
    EXPECT_TRUE(plain->file.isEmpty());
    EXPECT_EQ(ParseBackupCommand({"tenwick", "--backup", "/x/a.jbk", "--data-dir", "D"})->file, "/x/a.jbk");
    EXPECT_EQ(ParseBackupCommand({"tenwick", "--backup=/x/b.jbk"})->file, "/x/b.jbk");
    EXPECT_TRUE(ParseBackupCommand({"tenwick", "--backup", "--data-dir", "D"})->file.isEmpty());
}
