/*
 * Tests the maintenance features: clearing business data and its safeguards, pruning restore
 * safety copies, and changing operator passwords. The DataClearing fixture fills tables that
 * clearing empties and tables it keeps (start_month, the cs settings, an operator). The tests then
 * check what survives, that a failure partway rolls everything back, and that clearing needs a
 * right, a confirming word and a verified backup made before any delete. The password cases check
 * that stored passwords become hashes and that refused changes leave them untouched.
 */
#include "shell/AutoBackup.h"
#include "shell/DataClearing.h"
#include "shell/Safeguards.h"
#include "domain/OperatorRights.h"
#include "support/AppStateGuard.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include "shell/PasswordChange.h"
#include "data/Passwords.h"
#include "domain/OperationLog.h"
#include "support/DbFixture.h"

using namespace tw;
using tw::test::DbFixture;

class DataClearing : public DbFixture {
protected:
    // Some business data in most of the cleared tables and in kept ones.
    void fill()
    {
        // Three flag-4 rows and one flag-9 operator. Only the operator should outlive the
        // clearing.
        for (int i = 0; i < 3; ++i) {
            const qint64 id = dm->NextId("baseinfo");
            ASSERT_TRUE(dm->ExecSql(Statement("insert into baseinfo(id, flag, code) values(?, 4, ?)",
                                              {id, QString("R%1").arg(i)})));
        }
        const qint64 op = dm->NextId("baseinfo");
        ASSERT_TRUE(dm->ExecSql(Statement("insert into baseinfo(id, flag, code) values(?, 9, 'clerk')", {op})));
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(dm->ExecSql(Statement("insert into baseinfo1(id, flag, code) values(?, 19, 'note')",
                                              {dm->NextId("baseinfo1")})));
        ASSERT_TRUE(dm->ExecSql(Statement("insert into client_into(id, fw_id) values(?, 16)", {dm->NextId("client_into")})));
        ASSERT_TRUE(dm->ExecSql(Statement("insert into cb(id, fw_id, ysje) values(?, 16, 100)", {dm->NextId("cb")})));
        ASSERT_TRUE(dm->ExecSql(Statement("insert into tf(id, fw_id) values(?, 16)", {dm->NextId("tf")})));
        ASSERT_TRUE(dm->ExecSql("insert into bfy(fw_id, hj) values(16, 5)"));
        ASSERT_TRUE(dm->ExecSql("insert into dzday(fw_code, ssje) values('1#101', 100)"));
        ASSERT_TRUE(dm->ExecSql("insert into log(oprman, memo) values('张三', 'x')"));
        ASSERT_TRUE(dm->ExecSql("insert into start_month(glc, fw_code, month1) values('1', '1#101', 5)"));
        ASSERT_TRUE(dm->ExecSql(Statement("update cs set comp = ? where id = 1", {"某某公司"})));
    }
    // The table name is spliced into the SQL, so only literal names from the tests are passed
    // here.
    int rows(const char *table) { return dm->Scalar(Statement(QString("select count(*) from ") + table)).toInt(); }
};

TEST_F(DataClearing, KeepsDeliveredRowsAndSettingsAndRestartsIds)
{
    fill();
    // Logged before the clearing, so the operation log holds this entry and then the clearing's
    // own.
    logOperation(*dm, "收款", "R1", "实收金额：100.00");
    clearBusinessData(*dm);
    // The record of operations outlives the data it tells of, and tells of
    // the clearing too.
    EXPECT_EQ(rows("oplog"), 2);
    EXPECT_EQ(dm->Scalar("select operation from oplog where seq = 2").toString(), QStringLiteral("数据清零"));
    // The log's chain still verifies after clearing, because the oplog rows are not deleted.
    EXPECT_TRUE(verifyOperationLog(*dm).intact);

    // The rows with ids up to 15 and the added operator remain. Every other added baseinfo row is
    // gone.
    EXPECT_EQ(rows("baseinfo"), 16);
    EXPECT_EQ(count("select * from baseinfo where id > 15 and flag <> 9"), 0);
    for (const char *t : {"cb", "cb1", "client_into", "dz", "dzday", "fwcz_wt", "gz", "log", "mon", "sfyk", "tf",
                          "tf1", "wcb", "wcb1", "bfy", "baseinfo1"})
        EXPECT_EQ(rows(t), 0) << t;
    EXPECT_EQ(rows("start_month"), 1);
    EXPECT_EQ(dm->Scalar("select comp from cs where id = 1").toString(), "某某公司");

    // The operators stay and log in as before: nobody clears away the
    // people who work on the data.
    EXPECT_TRUE(dm->FindOperator("system", "").has_value());
    EXPECT_TRUE(dm->FindOperator("clerk", "").has_value());
    // The shared snapshots were refreshed.
    EXPECT_EQ(dm->cdsOpr->recordCount(), 2);

    // New ids follow the kept operator's.
    EXPECT_EQ(dm->NextId("baseinfo"), 20);
    const qint64 office = dm->NextId("baseinfo1");
    // The first baseinfo1 id handed out after clearing can be inserted without a clash.
    EXPECT_TRUE(dm->ExecSql(Statement("insert into baseinfo1(id, flag, code) values(?, 19, 'new')", {office})));
    // Cleared tables start their ids again from 1.
    EXPECT_EQ(dm->NextId("cb"), 1);
}

TEST_F(DataClearing, FailureClearsNothing)
{
    fill();
    // The counter table is checked too, since clearing resets ids and must not do so when it
    // fails.
    const int baseinfo = rows("baseinfo"), cb = rows("cb"), maxvalue = rows("maxvalue");

    // A table late in the list is missing: the earlier deletes are undone.
    ASSERT_TRUE(dm->ExecSql("drop table bfy"));
    // Dropping bfy makes a delete late in the sequence fail. The whole clearing runs in one
    // transaction, so the earlier deletes roll back and no message is shown.
    EXPECT_THROW(clearBusinessData(*dm), DbError);
    EXPECT_EQ(rows("baseinfo"), baseinfo);
    EXPECT_EQ(rows("cb"), cb);
    EXPECT_EQ(rows("maxvalue"), maxvalue);
    EXPECT_FALSE(dm->inTransaction());
    EXPECT_TRUE(messages.messages.isEmpty());
}

TEST_F(DataClearing, NeedsItsRightTheTypedWordAndAVerifiedBackupFirst)
{
    test::AppStateGuard state;
    fill();
    const int before = rows("baseinfo");
    const QString backups = backupFolderPath(DatabaseSource::of(*dm).dataFolder());

    // A right that does not cover clearing is refused both through the safeguards and by a direct
    // call, so the right is checked inside clearBusinessData itself.
    grantRights({{QStringLiteral("is_field3"), true}}); // manages operators, may not clear
    EXPECT_EQ(test::refusal([&] { clearWithSafeguards(*dm, QStringLiteral("清零")); }), kNoRightMessage);
    EXPECT_EQ(test::refusal([&] { clearBusinessData(*dm); }), kNoRightMessage);

    grantRights({{QStringLiteral("qx_ql"), true}});
    // The company's name or the word; anything else is refused.
    for (const char *typed : {"", "清 零", "某某", "clear"})
        EXPECT_TRUE(test::refusal([&] { clearWithSafeguards(*dm, QString::fromUtf8(typed)); }).startsWith(
            QStringLiteral("确认文字不对")))
            << typed;
    // Refused confirmations delete nothing and make no backup, so the backup folder is missing or
    // empty.
    EXPECT_EQ(rows("baseinfo"), before);
    EXPECT_FALSE(QDir(backups).exists() && !QDir(backups).isEmpty());

    // Blanks around the word are trimmed. The backup is written into the data folder's backup
    // folder before the data goes.
    const QString backup = clearWithSafeguards(*dm, QStringLiteral(" 清零 "));
    EXPECT_EQ(QFileInfo(backup).absolutePath(), QFileInfo(backups).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(backup).fileName().startsWith(QStringLiteral("fw-before-clearing-")));
    // The backup must pass checkBackup against the database it was taken from.
    EXPECT_NO_THROW(checkBackup(DatabaseSource::of(*dm), backup));
    EXPECT_EQ(rows("cb"), 0);
    EXPECT_EQ(rows("baseinfo"), 16);
    // The clearing is the newest record of operations, naming the backup.
    EXPECT_EQ(dm->Scalar("select operation from oplog order by seq desc").toString(), QStringLiteral("数据清零"));
    // The newest log entry names the backup file, so the copy can be found again.
    EXPECT_TRUE(dm->Scalar("select changes from oplog order by seq desc").toString().contains(QFileInfo(backup).fileName()));
}

TEST(Confirmation, IsTheCompanysNameOrTheOperationsWord)
{
    const struct {
        const char *typed, *company;
        bool confirms;
    } cases[] = {
        {"清零", "", true},         {" 清零 ", "某某公司", true}, {"某某公司", "某某公司", true},
        {"某某公司 ", " 某某公司", true}, {"", "", false},         {"清 零", "", false},
        {"某某", "某某公司", false}, {"恢复", "", false},          {"", "  ", false},
    };
    // Both sides are trimmed before comparing. A blank company name never confirms, and a space
    // inside the word is refused.
    for (const auto &c : cases)
        EXPECT_EQ(isConfirmation(QString::fromUtf8(c.typed), QString::fromUtf8(c.company), kClearingWord), c.confirms)
            << c.typed << " / " << c.company;
}

TEST(RestoreSafetyCopies, RotateLikeTheAutomaticBackups)
{
    // 20 days, two times a day and two kinds of copy make 80 copies. Three unrelated files and a
    // -wal sidecar come on top.
    test::TempDir dir;
    // Two copies a day for twenty days, of both kinds, and other files.
    QStringList names;
    for (int d = 1; d <= 20; ++d)
        for (const char *time : {"090000", "170000"}) {
            const QString day = QDate(2026, 11, d).toString(QStringLiteral("yyyyMMdd"));
            names << QStringLiteral("fw.db.before-restore-%1-%2").arg(day, QLatin1String(time))
                  << QStringLiteral("fw-before-restore-%1-%2.jbk").arg(day, QLatin1String(time));
        }
    names << QStringLiteral("fw.db") << QStringLiteral("fw-auto-20261101.jbk") << QStringLiteral("mine.jbk");
    for (const QString &n : names)
        test::writeFile(dir.file(n), "x");
    test::writeFile(dir.file(QStringLiteral("fw.db.before-restore-20261101-090000-wal")), "x");

    // Keeps the three newest copies, then the newest of each of two earlier weeks, counting both
    // kinds together.
    const AutoBackupPolicy policy(3, 2);
    const QStringList removed = pruneRestoreSafetyCopies(dir.path(), policy);
    const QStringList left = QDir(dir.path()).entryList(QDir::Files);
    // The newest three copies, then the newest of each of two earlier weeks.
    int kept = 0;
    for (const QString &n : left)
        kept += restoreSafetyCopyDay(n).isValid();
    EXPECT_EQ(kept, 5) << left.join(' ').toStdString();
    // The removed list has 75 entries, one per copy. The three unrelated files are never touched.
    EXPECT_EQ(removed.size(), 80 - 5);
    for (const char *stays : {"fw.db", "fw-auto-20261101.jbk", "mine.jbk", "fw.db.before-restore-20261120-170000",
                              "fw-before-restore-20261120-170000.jbk"})
        EXPECT_TRUE(left.contains(QString::fromUtf8(stays))) << stays;
    // The sidecar of a pruned copy disappears along with it.
    EXPECT_FALSE(left.contains(QStringLiteral("fw.db.before-restore-20261101-090000-wal")));
}

class PasswordChange : public DbFixture {
protected:
    QVariant stored(qint64 id) { return dm->Scalar(Statement("select expand1 from baseinfo where id = ?", {id})); }
    // The operator's message of the refused change; "" when it went through.
    QString refusal(const char *code, const char *old, const char *fresh, const char *confirmation)
    {
        try {
            // Any UserError is turned into its message. Other exceptions propagate and fail the
            // test.
            ChangeOperatorPassword(*dm, code, old, fresh, confirmation);
        } catch (const UserError &e) {
            return e.message();
        }
        return {};
    }
};

TEST_F(PasswordChange, FromEmptyToValueAndBackStoresHashes)
{
    // A record of another kind with the same code stays as it is.
    ASSERT_TRUE(dm->ExecSql(Statement("insert into baseinfo(id, flag, code, expand1) values(40, 2, 'system', 'x')")));

    // The code and the new password are trimmed, and an empty old password matches an operator
    // with no stored password.
    EXPECT_EQ(refusal(" system ", "", " s3cret ", "s3cret"), "");
    EXPECT_TRUE(messages.messages.isEmpty());
    EXPECT_TRUE(passwords::isHash(stored(1).toString()));
    EXPECT_FALSE(stored(1).toString().contains("s3cret"));
    EXPECT_TRUE(dm->FindOperator("system", "s3cret").has_value());
    EXPECT_FALSE(dm->FindOperator("system", "").has_value());
    // The row with the same code but flag 2 keeps its plain value, so only the operator row is
    // changed.
    EXPECT_EQ(stored(40).toString(), "x");
    // The operator list shows the stored password.
    ASSERT_EQ(dm->cdsOpr->recordCount(), 1);
    EXPECT_EQ(dm->cdsOpr->value(0, "expand1"), stored(1));

    // Setting the password back to empty stores null, which lets the operator log in with an empty
    // password again.
    EXPECT_TRUE(ChangePassword(*dm, "system", "", "s3cret"));
    EXPECT_TRUE(stored(1).isNull());
    EXPECT_TRUE(dm->FindOperator("system", "").has_value());
    EXPECT_EQ(stored(40).toString(), "x");
}

TEST_F(PasswordChange, RefusalsChangeNothing)
{
    ASSERT_TRUE(dm->ExecSql(Statement("insert into baseinfo(id, flag, code, expand1) values(30, 9, 'old', 'plain')")));

    struct Case {
        const char *code, *old, *fresh, *confirm, *message;
    } cases[] = {
        {"old", "plain", "a", "b", "新密码和确认密码不一致!"},
        {"old", "wrong", "a", "a", "密码错误!"},
        {"old", "", "a", "a", "密码错误!"},
        {"nobody", "", "a", "a", "密码错误!"},
        {"system", "x", "a", "a", "密码错误!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code + std::string("/") + c.old);
        // Each refusal leaves both operators' stored passwords as they were. A mismatched
        // confirmation is refused even when the old password is right.
        EXPECT_EQ(refusal(c.code, c.old, c.fresh, c.confirm), QString::fromUtf8(c.message));
        EXPECT_EQ(stored(30).toString(), "plain");
        EXPECT_TRUE(stored(1).isNull());
    }

    // A password kept as plain text by an older installation is accepted as
    // the old password and replaced by a hash.
    EXPECT_EQ(refusal("old", "plain", "neu", "neu"), "");
    EXPECT_TRUE(passwords::isHash(stored(30).toString()));
    EXPECT_TRUE(dm->FindOperator("old", "neu").has_value());
}
