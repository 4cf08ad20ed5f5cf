/*
 * Drives three windows through their public accessors against a fixture database: the settings
 * window TfrmSystem2, the small TfrmSmallForm that serves the password, backup and restore pages,
 * and the data-clearing TfrmSjql. The tests check recorded messages, stored rows and how often the
 * end-program callback ran. Each fixture sets the form codes in appState before building a window,
 * because the window picks its page from the current code and puts the previous code (68) back
 * when it is destroyed. Message boxes and question answers go through the messages recorder, and
 * file choices through dialogs. A test therefore sets messages.answer or dialogs.chooseFile before
 * it calls confirm, save or click.
 */
#include "base/IniFile.h"
#include "base/Clock.h"
#include "shell/Backup.h"
#include "shell/forms/DataClearingForm.h"
#include "shell/forms/SmallForm.h"
#include "shell/forms/SystemSettingsForm.h"
#include "data/DatabaseBackup.h"
#include "support/Desktop.h"
#include "support/AppStateGuard.h"
#include "support/DbFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include "domain/OperationLog.h"
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>

using namespace tw;
using tw::test::DbFixture;

namespace {

// Gives UTF-8 std::string, so EXPECT_EQ compares against the Chinese literals directly and prints
// readable text when a check fails.
std::string str(const QString &s) { return s.toStdString(); }

} // namespace

class SettingsForm : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // 68 is the code the window must hand back to currentFormCode when it is destroyed; the
        // first test checks this right after form.reset().
        appState().previousFormCode = 68;
        appState().currentFormCode = 5;
        // These meter names feed the captions of the price and limit labels, e.g. priceLabel1
        // reads 热水单价： and limitLabel3 starts with 电表.
        appState().fields.rs = QStringLiteral("热水");
        appState().fields.db = QStringLiteral("电表");
        // Built only after the state above is set; the first test reads the captions straight
        // after construction, with nothing else run in between.
        form = std::make_unique<TfrmSystem2>(nullptr, dm.get());
        // Counts calls instead of ending the test process, so a test can tell from ended whether a
        // save finished the program.
        form->setEndProgram([this] { ++ended; });
    }
    void TearDown() override
    {
        form.reset();
        DbFixture::TearDown();
    }
    // Reads one column of the row with id 1 in table cs, e.g. cs("comp") runs select comp from cs
    // where id = 1. The field name is pasted into the SQL text, so callers pass only fixed column
    // names.
    QVariant cs(const char *field) { return dm->Scalar(Statement(QString("select %1 from cs where id = 1").arg(field))); }
    // Fills the two entries save() refuses to go without, so a test can reach the checks that come
    // after them.
    void fillRequired()
    {
        form->edit("comp")->setText("某某物业");
        form->edit("lxdh")->setText("0571-1234567");
    }

    tw::test::AppStateGuard state;
    std::unique_ptr<TfrmSystem2> form;
    int ended = 0;
};

TEST_F(SettingsForm, ShowsTheBasicPageWithItsControlsAndCaptionsFromTheMeters)
{
    EXPECT_EQ(str(form->windowTitle()), "基本设置");
    // Four tabs, and the window opens on the first one.
    ASSERT_EQ(form->pages()->count(), 4);
    EXPECT_EQ(form->pages()->currentIndex(), 0);
    // Every page is offered: the prices and readings a landlord sets, and the names.
    QStringList tabs;
    for (int i = 0; i < form->pages()->count(); ++i) {
        EXPECT_TRUE(form->pages()->isTabVisible(i)) << i;
        tabs << form->pages()->tabText(i);
    }
    EXPECT_EQ(str(tabs.join(' ')), "基础信息 单价设置 抄表设置 名称设置");
    // The pay-day spin box runs from -1 to 28; the save test sets -1 and finds -1 stored in mrjz.
    EXPECT_EQ(form->payDayEdit()->minimum(), -1);
    EXPECT_EQ(form->payDayEdit()->maximum(), 28);
    EXPECT_EQ(str(form->findChild<QLabel *>("priceLabel1")->text()), "热水单价：");
    EXPECT_EQ(str(form->findChild<QLabel *>("limitLabel3")->text()), "电表前后月用量差大于等于：");

    // Destroying the window turns currentFormCode from 5 back into the previous code, 68.
    form.reset();
    EXPECT_EQ(appState().currentFormCode, 68);
}

TEST_F(SettingsForm, NamesOfFeesMetersAndEquipmentAreSavedToFieldsIni)
{
    form->edit("comp")->setText("某某物业");
    form->edit("lxdh")->setText("123");
    form->captionEdit("field0")->setText("管理费");
    // Surrounding spaces are trimmed on save, as the check on field1 below shows.
    form->captionEdit("field1")->setText(" 宽带费 ");
    form->captionEdit("sb20")->setText("保险柜");
    form->captionEdit("mq")->clear(); // left empty: the shipped name stands
    ASSERT_TRUE(form->save());
    // Read back from the file at appState().fieldsIniPath(), apart from the window; the names sit
    // in the Ffield section.
    const IniFile ini = IniFile::load(appState().fieldsIniPath());
    const auto value = [&](const char *key) { return str(ini.value("Ffield", key)); };
    EXPECT_EQ(value("field1"), "宽带费");
    EXPECT_EQ(value("sb20"), "保险柜");
    EXPECT_EQ(value("mq"), "煤气");
    EXPECT_EQ(value("field0"), "管理费");
}

TEST_F(SettingsForm, EnterMovesThroughTheEntriesWithoutSaving)
{
    // The window has to be shown and active, or QApplication::focusWidget would report no entry
    // holding focus.
    form->show();
    form->activateWindow();
    QApplication::processEvents();
    QStringList visited;
    // At most 11 presses, stopping early if no widget holds focus. Each Return goes to the widget
    // holding focus, and the chain has to end on okButton without saving: no message and no end.
    for (int i = 0; i < 11 && QApplication::focusWidget(); ++i) {
        QWidget *w = QApplication::focusWidget();
        visited << w->objectName();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(w, &enter);
        QApplication::processEvents();
    }
    // Records where focus rests after the last press, which has to be okButton.
    if (QApplication::focusWidget())
        visited << QApplication::focusWidget()->objectName();
    EXPECT_EQ(str(visited.join(' ')), "comp lxdh mrjz ismoney znl fday khbh start_n skm_link bak_days bak_weeks okButton");
    EXPECT_TRUE(messages.messages.isEmpty());
    EXPECT_EQ(ended, 0);
}

TEST_F(SettingsForm, MissingCompanyOrTelephoneIsNotSaved)
{
    const struct {
        const char *comp, *lxdh, *message;
    } cases[] = {{"", "123", "公司名称不能为空!"}, {"  ", "", "公司名称不能为空!"}, {"某某物业", " ", "联系电话不能为空!"}};
    for (const auto &c : cases) {
        messages.messages.clear();
        form->edit("comp")->setText(c.comp);
        form->edit("lxdh")->setText(c.lxdh);
        EXPECT_FALSE(form->save());
        EXPECT_EQ(messages.messages, QStringList{QString::fromUtf8(c.message)});
    }
    // No case wrote the row, so comp in cs stays empty.
    EXPECT_EQ(cs("comp").toString(), "");
    EXPECT_EQ(ended, 0);
    EXPECT_NE(form->result(), QDialog::Accepted);
}

TEST_F(SettingsForm, ValueThatIsNotANumberBlocksTheSave)
{
    fillRequired();
    const struct {
        const char *field, *message;
    } refused[] = {
        {"znl", "请输入正确的比率（0至1，百分之2就填0.02，最多六位小数）!"},
        {"fday", "请输入正确的数量（0至999999的整数）!"},
        {"khbh", "请输入正确的比率（0至1，百分之2就填0.02，最多六位小数）!"},
        {"start_n", "请输入正确的数量（0至999999的整数）!"},
    };
    // Each numeric entry in turn gets a number with a unit after it, and the message names the
    // kind of value expected. The entry is then set to 1, so the next case fails only on its own
    // field.
    for (const auto &r : refused) {
        SCOPED_TRACE(r.field);
        messages.messages.clear();
        form->edit(r.field)->setText("0.02元");
        EXPECT_FALSE(form->save());
        EXPECT_EQ(messages.messages, QStringList{QString::fromUtf8(r.message)});
        form->edit(r.field)->setText("1");
    }
    // Also a carried unit price (taken over from the row, normally never typed).
    form->edit("rs")->setText("abc");
    EXPECT_FALSE(form->save());
    // None of the refused saves reached the table.
    EXPECT_EQ(cs("comp").toString(), "");
    EXPECT_EQ(ended, 0);
}

TEST_F(SettingsForm, SaveStoresTheRowWithEmptyPricesAsZeroAndEndsTheProgram)
{
    // Puts NULLs and non-zero values into the row, then rebuilds the window so that it loads them:
    // ls shows 2.5 and the NULL rs shows empty.
    ASSERT_TRUE(dm->ExecSql("update cs set rs = null, df2 = null, mq3 = 7.5, ls = 2.5, md2 = 1, start_y = '2020', "
                            "clientflag = null where id = 1"));
    form = std::make_unique<TfrmSystem2>(nullptr, dm.get());
    form->setEndProgram([this] { ++ended; });
    EXPECT_EQ(str(form->edit("ls")->text()), "2.5");
    EXPECT_EQ(str(form->edit("rs")->text()), "");

    fillRequired();
    // -1 is the spin box minimum and comes back as mrjz -1.
    form->payDayEdit()->setValue(-1);
    form->edit("znl")->setText(" 0.02 ");
    // An empty count is saved as NULL, unlike the empty prices below.
    form->edit("fday")->setText("");
    form->edit("khbh")->setText("0.01");
    form->edit("start_n")->setText("5");
    // A blank price is stored as 0.0, not NULL, just like the NULL rs and df2 the window loaded.
    form->edit("ls")->setText("   ");
    form->findChild<QWidget *>("ismoney")->setProperty("checked", true);

    // A successful save shows the restart message, calls the end-program callback once and accepts
    // the dialog.
    EXPECT_TRUE(form->save());
    EXPECT_EQ(messages.messages, QStringList{"启动系统成功,请重新启动本系统!"});
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(form->result(), QDialog::Accepted);

    EXPECT_EQ(cs("comp").toString(), "某某物业");
    EXPECT_EQ(cs("lxdh").toString(), "0571-1234567");
    EXPECT_EQ(cs("mrjz").toInt(), -1);
    EXPECT_DOUBLE_EQ(cs("znl").toDouble(), 0.02);
    EXPECT_TRUE(cs("fday").isNull());
    EXPECT_DOUBLE_EQ(cs("khbh").toDouble(), 0.01);
    EXPECT_EQ(cs("ismoney").toInt(), 1);
    // rs and df2 were NULL in the row and ls was typed blank; all three come back as a non-null 0.
    for (const char *price : {"rs", "ls", "df2"}) {
        EXPECT_FALSE(cs(price).isNull()) << price;
        EXPECT_EQ(cs(price).toDouble(), 0.0) << price;
    }
    // Columns without an entry on the window keep their stored values: mq3 7.5, md2 1, start_y
    // 2020.
    EXPECT_DOUBLE_EQ(cs("mq3").toDouble(), 7.5);
    EXPECT_EQ(cs("md2").toInt(), 1);
    EXPECT_EQ(cs("start_y").toString(), "2020");
    // clientflag, NULL before the save, is written by it.
    EXPECT_EQ(cs("clientflag").toString(), "6666666666");
    // The settings of the current run follow the saved row.
    EXPECT_EQ(dm->settings().comp, "某某物业");
    EXPECT_EQ(dm->settings().znl, "0.02");
    EXPECT_TRUE(dm->settings().ismoney);
}

TEST_F(SettingsForm, RefusedEntryTakesTheFocusAndANumberIsReportedOnce)
{
    form->show();
    form->activateWindow();
    QApplication::processEvents();
    const struct {
        const char *comp, *lxdh, *fday, *focused;
    } cases[] = {{" ", "1", "1", "comp"}, {"某某物业", "", "1", "lxdh"}, {"某某物业", "1", "三天", "fday"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.focused);
        form->edit("comp")->setText(c.comp);
        form->edit("lxdh")->setText(c.lxdh);
        form->edit("fday")->setText(c.fday);
        // Focus is moved elsewhere first, so the check proves that save moved it back.
        form->edit("znl")->setFocus();
        EXPECT_FALSE(form->save());
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(str(QApplication::focusWidget()->objectName()), c.focused);
        // The tab stays on the first page in every case.
        EXPECT_EQ(form->pages()->currentIndex(), 0);
    }
    // The refused text is left selected in fday.
    EXPECT_EQ(str(form->edit("fday")->selectedText()), "三天");

    // Leaving the field reports it; "确定" right after does not say it again.
    messages.messages.clear();
    // Across the signal and the save only one message is recorded, yet save still returns false.
    Q_EMIT form->edit("fday")->editingFinished();
    EXPECT_FALSE(form->save());
    EXPECT_EQ(messages.messages, QStringList{"输入不正确,请输入数值型!"});
    EXPECT_EQ(ended, 0);
}

TEST_F(SettingsForm, DatabaseFailuresAreShownAndNothingIsSaved)
{
    // A trigger that aborts any update of cs makes the write fail inside the database.
    ASSERT_TRUE(dm->ExecSql("create trigger keep_cs before update on cs begin select raise(abort, 'cs is kept'); end"));
    fillRequired();
    EXPECT_FALSE(form->save());
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_TRUE(messages.messages[0].startsWith("保存失败!\n")) << str(messages.messages[0]);
    // The operator reads a sentence; the database's words are in the log.
    EXPECT_TRUE(messages.messages[0].contains("数据库操作失败")) << str(messages.messages[0]);
    EXPECT_FALSE(messages.messages[0].contains("cs is kept")) << str(messages.messages[0]);
    EXPECT_TRUE(QString::fromUtf8(test::readFile(dm->logFilePath())).contains("cs is kept"));
    EXPECT_EQ(cs("comp").toString(), "");
    // The failed save leaves no transaction open.
    EXPECT_FALSE(dm->inTransaction());
    EXPECT_EQ(ended, 0);

    // A settings row that cannot be read: the window says so and saves nothing.
    ASSERT_TRUE(dm->ExecSql("drop table cs"));
    messages.messages.clear();
    form = std::make_unique<TfrmSystem2>(nullptr, dm.get());
    form->setEndProgram([this] { ++ended; });
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_TRUE(messages.messages[0].startsWith("读取系统参数失败!\n")) << str(messages.messages[0]);
    fillRequired();
    EXPECT_FALSE(form->save());
    // save then refuses with a message of its own instead of trying to write.
    EXPECT_EQ(messages.messages.last(), "没有可保存的系统参数!");
    EXPECT_EQ(ended, 0);
}

TEST_F(SettingsForm, SavingUnchangedSettingsStillEndsTheProgram)
{
    // With both required values already in the row, save passes with nothing typed, and the
    // end-program callback still runs once.
    ASSERT_TRUE(dm->ExecSql("update cs set comp = '甲', lxdh = '1' where id = 1"));
    form = std::make_unique<TfrmSystem2>(nullptr, dm.get());
    form->setEndProgram([this] { ++ended; });
    EXPECT_TRUE(form->save());
    EXPECT_EQ(ended, 1);
}

class SmallForm : public DbFixture {
protected:
    // The form code is set before construction because it picks the page (40, 42 and 43 below);
    // endProgram is wired to the counter.
    std::unique_ptr<TfrmSmallForm> open(int code, const char *caption = "")
    {
        appState().previousFormCode = 68;
        appState().currentFormCode = code;
        appState().currentFormCaption = QString::fromUtf8(caption);
        auto form = std::make_unique<TfrmSmallForm>(nullptr, dm.get());
        form->endProgram = [this] { ++ended; };
        return form;
    }
    tw::test::AppStateGuard state;
    // Holds the chosen backup and restore files for one test.
    tw::test::TempDir files;
    test::CapturedDialogs dialogs;
    int ended = 0;
};

TEST_F(SmallForm, FormCodeChoosesThePage)
{
    // The clock is pinned, so the backup page's date entry shows 2031-07-04.
    ScopedClock clock(QDate(2031, 7, 4));
    const struct {
        int code;
        const char *caption;
        const char *page;
    } cases[] = {{40, "更改密码", "passwordPage"}, {42, "数据备份", "backupPage"}, {43, "数据恢复", "restorePage"}};
    for (const auto &c : cases) {
        auto form = open(c.code, c.caption);
        // page() returns the form code the window was opened with.
        EXPECT_EQ(form->page(), c.code);
        EXPECT_EQ(str(form->windowTitle()), c.caption);
        EXPECT_EQ(str(form->findChild<QStackedWidget *>()->currentWidget()->objectName()), c.page);
        EXPECT_TRUE(form->okButton()->isDefault());
        EXPECT_EQ(str(form->okButton()->text()), "确定");
        EXPECT_EQ(str(form->exitButton()->text()), "退出");
        form.reset();
        // Each destroyed window resets the current form code to 68.
        EXPECT_EQ(appState().currentFormCode, 68);
    }
    auto backup = open(42);
    // The backup page fills its operator and date entries with nothing typed.
    EXPECT_EQ(str(backup->findChild<QLineEdit *>("backupOperator")->text()), "张三");
    EXPECT_EQ(str(backup->findChild<QLineEdit *>("backupDate")->text()), "2031-07-04");
}

TEST_F(SmallForm, PasswordPageChangesThePasswordAndEmptiesItsEdits)
{
    auto form = open(40, "更改密码");
    ASSERT_GE(form->operatorBox()->findText("system"), 0);
    form->operatorBox()->setCurrentIndex(form->operatorBox()->findText("system"));
    EXPECT_EQ(form->newPasswordEdit()->echoMode(), QLineEdit::Password);

    // Mismatched new and confirm entries are refused, and the entries are kept.
    form->newPasswordEdit()->setText("abc");
    form->confirmPasswordEdit()->setText("abd");
    form->confirm();
    EXPECT_EQ(messages.messages, QStringList{"新密码和确认密码不一致!"});
    EXPECT_EQ(str(form->newPasswordEdit()->text()), "abc");

    form->confirmPasswordEdit()->setText("abc");
    // After a match the password changes, all three entries are emptied and the window stays open
    // for another change.
    form->confirm();
    EXPECT_EQ(messages.messages.last(), "密码修改成功!");
    EXPECT_TRUE(form->oldPasswordEdit()->text().isEmpty());
    EXPECT_TRUE(form->newPasswordEdit()->text().isEmpty());
    EXPECT_TRUE(form->confirmPasswordEdit()->text().isEmpty());
    EXPECT_NE(form->result(), QDialog::Accepted); // stays open
    EXPECT_TRUE(dm->FindOperator("system", "abc").has_value());

    // The old-password entry is still empty from the last success, so the check of the old
    // password fails and the new text is kept.
    form->newPasswordEdit()->setText("x");
    form->confirmPasswordEdit()->setText("x");
    form->confirm();
    EXPECT_EQ(messages.messages.last(), "密码错误!");
    EXPECT_EQ(str(form->newPasswordEdit()->text()), "x");

    // The database refuses the change: the failure in the operator's words,
    // the database's own in the log.
    ASSERT_TRUE(dm->ExecSql("create trigger keep_passwords before update on baseinfo "
                            "begin select raise(abort, 'passwords are kept'); end"));
    // Old password abc now matches, so the update is tried and hits the trigger. The entries stay
    // filled, and the stored password is still abc.
    form->oldPasswordEdit()->setText("abc");
    form->confirm();
    EXPECT_TRUE(messages.messages.last().startsWith("密码修改失败!\n")) << str(messages.messages.last());
    EXPECT_FALSE(messages.messages.last().contains("passwords are kept")) << str(messages.messages.last());
    EXPECT_TRUE(QString::fromUtf8(test::readFile(dm->logFilePath())).contains("passwords are kept"));
    EXPECT_EQ(str(form->oldPasswordEdit()->text()), "abc");
    EXPECT_TRUE(dm->FindOperator("system", "abc").has_value());
}

TEST_F(SmallForm, BackupPageWritesTheRenamedFileOnAWorkerThread)
{
    auto form = open(42, "数据备份");
    // The chosen name ends in .txt; the file is written as .jbk and nothing under the typed suffix
    // is left.
    dialogs.chooseFile([&] { return files.file("本期备份.txt"); });
    form->confirm();
    EXPECT_EQ(messages.messages, QStringList{"数据备份成功!"});
    EXPECT_EQ(form->result(), QDialog::Accepted);
    // The written copy passes dbfile::check without throwing.
    EXPECT_NO_THROW(dbfile::check(files.file("本期备份.jbk")));
    EXPECT_FALSE(QFile::exists(files.file("本期备份.txt")));

    // The same name again: nothing is copied.
    const QByteArray before = tw::test::readFile(files.file("本期备份.jbk"));
    // The new row changes the database, so an unchanged file afterwards shows that no copy was
    // made.
    ASSERT_TRUE(dm->ExecSql(Statement("insert into baseinfo(id, flag, code) values(300, 4, 'x')")));
    messages.messages.clear();
    form = open(42);
    dialogs.chooseFile([&] { return files.file("本期备份.jbk"); });
    form->confirm();
    EXPECT_EQ(messages.messages, QStringList{"该文件已经存在,请手工删除该文件,再进行备份?"});
    EXPECT_EQ(tw::test::readFile(files.file("本期备份.jbk")), before);

    // Cancelled file dialog: nothing happens, the window closes.
    messages.messages.clear();
    form = open(42);
    // An empty name stands for a cancelled dialog.
    dialogs.chooseFile([] { return QString(); });
    form->confirm();
    EXPECT_TRUE(messages.messages.isEmpty());
    EXPECT_EQ(form->result(), QDialog::Accepted);
}

TEST_F(SmallForm, FailedBackupIsReportedAsFailure)
{
    // A TDM pointed at a database file that does not exist makes the backup fail.
    TDM other;
    other.setDatabasePath(files.file("missing.db"));
    appState().currentFormCode = 42;
    TfrmSmallForm form(nullptr, &other);
    dialogs.chooseFile([&] { return files.file("b.jbk"); });
    form.confirm();
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_TRUE(messages.messages[0].startsWith("备份数据失败!\n")) << str(messages.messages[0]);
    // No file is left at the chosen path after the failure.
    EXPECT_FALSE(QFile::exists(files.file("b.jbk")));
}

TEST_F(SmallForm, RestorePagePutsTheBackupBackAndEndsTheProgram)
{
    // old.Jbk holds the data from before row 300 was added, so a good restore drops that row; the
    // mixed-case suffix is accepted.
    ASSERT_NO_THROW(backupDatabase(dm->databasePath(), files.file("old.Jbk")));
    ASSERT_TRUE(dm->ExecSql(Statement("insert into baseinfo(id, flag, code) values(300, 4, 'new')")));
    // A .jbk file holding plain text is what makes the second restore fail.
    tw::test::writeFile(files.file("notes.jbk"), "just some text");

    // Without the typed confirmation nothing is even asked; cancelled at the
    // question, then a file that is no backup: data stays.
    auto form = open(43, "数据恢复");
    // Nothing is typed in the confirmation entry, so it is refused with one message and no
    // question.
    form->confirm();
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_TRUE(messages.messages[0].startsWith("确认文字不对，数据没有恢复。")) << str(messages.messages[0]);
    messages.messages.clear();
    form->restoreConfirmEdit()->setText("恢复");
    dialogs.chooseFile([&] { return files.file("old.Jbk"); });
    // Answering no to the question ends without any message.
    messages.answer = false;
    form->confirm();
    EXPECT_EQ(messages.questions, QStringList{"确定要恢复吗?"});
    EXPECT_TRUE(messages.messages.isEmpty());

    messages.answer = true;
    dialogs.chooseFile([&] { return files.file("notes.jbk"); });
    form->confirm();
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_TRUE(messages.messages[0].startsWith("数据恢复失败")) << str(messages.messages[0]);
    // The failed restore leaves the connection up and row 300 in place.
    EXPECT_TRUE(dm->isConnected());
    EXPECT_EQ(count("select * from baseinfo where id = 300"), 1);
    EXPECT_EQ(ended, 0);

    messages.messages.clear();
    dialogs.chooseFile([&] { return files.file("old.Jbk"); });
    form->confirm();
    ASSERT_EQ(messages.messages.size(), 1);
    const QStringList lines = messages.messages[0].split('\n');
    EXPECT_EQ(str(lines.value(0)), "数据恢复完毕!");
    // The data before the restore, backed up and checked, under a name shown.
    EXPECT_TRUE(QFileInfo(lines.value(2)).fileName().startsWith("fw-before-restore-")) << str(messages.messages[0]);
    EXPECT_NO_THROW(checkBackup(DatabaseSource(dm->databasePath()), lines.value(2)));
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(form->result(), QDialog::Accepted);
    // After a good restore the connection is closed and endProgram has run.
    EXPECT_FALSE(dm->isConnected());

    // A new TDM connects and reads what the restore left behind.
    dm = std::make_unique<TDM>();
    ASSERT_NO_THROW(dm->ConnectDatabase());
    EXPECT_EQ(count("select * from baseinfo where id = 300"), 0);
    // The restored data's record of operations goes on with the restore, and
    // checks out against its anchor.
    EXPECT_EQ(dm->Scalar("select operation from oplog order by seq desc").toString(), QStringLiteral("数据恢复"));
    EXPECT_TRUE(verifyOperationLog(*dm).intact) << str(verifyOperationLog(*dm).summary());
}

TEST_F(SmallForm, BackupPageOnClosingCanBeSkipped)
{
    appState().currentFormCode = 68;
    appState().previousFormCode = 68;
    QString title;
    int page = 0;
    // This zero-delay timer fires once the modal window's event loop runs. It reads the window's
    // title and page, then clicks exit so that runBackupPageOnClose returns.
    QTimer::singleShot(0, [&] {
        if (auto *w = qobject_cast<TfrmSmallForm *>(QApplication::activeModalWidget())) {
            title = w->windowTitle();
            page = w->page();
            w->exitButton()->click();
        }
    });
    // Opens the backup page modally; skipping it raises no message.
    runBackupPageOnClose(nullptr);
    EXPECT_EQ(str(title), "数据备份");
    EXPECT_EQ(page, 42);
    EXPECT_TRUE(messages.messages.isEmpty());
}

class DataClearingWindow : public DbFixture {
protected:
    tw::test::AppStateGuard state;
};

TEST_F(DataClearingWindow, ClearsOnlyAfterTheTypedConfirmationAndABackupWhoseNameIsShown)
{
    // One row with flag 4 and one operator with flag 9 on top of the fixture's rows, 17 in all.
    ASSERT_TRUE(dm->ExecSql(Statement("insert into baseinfo(id, flag, code) values(?, 4, 'r')", {dm->NextId("baseinfo")})));
    const qint64 clerk = dm->NextId("baseinfo");
    ASSERT_TRUE(dm->ExecSql(Statement("insert into baseinfo(id, flag, code) values(?, 9, 'clerk')", {clerk})));
    TfrmSjql window(nullptr, dm.get());
    EXPECT_EQ(str(window.windowTitle()), "数据清零");
    EXPECT_EQ(str(window.okButton()->text()), "确定");
    EXPECT_EQ(str(window.backButton()->text()), "返回");
    EXPECT_EQ(str(window.findChild<QLabel *>("confirmPrompt")->text()), "请输入“清零”两个字以确认：");

    // Nothing typed, or something else: refused before any question.
    window.okButton()->click();
    window.confirmText()->setText("清 零");
    window.okButton()->click();
    EXPECT_TRUE(messages.questions.isEmpty());
    ASSERT_EQ(messages.messages.size(), 2);
    EXPECT_TRUE(messages.messages[1].startsWith("确认文字不对，数据没有清零。")) << str(messages.messages[1]);
    EXPECT_EQ(count("select * from baseinfo"), 17);

    messages.messages.clear();
    // Surrounding spaces are accepted, and answering no to the question leaves all 17 rows.
    window.confirmText()->setText(" 清零 ");
    messages.answer = false;
    window.okButton()->click();
    EXPECT_EQ(count("select * from baseinfo"), 17);

    messages.answer = true;
    window.okButton()->click();
    // Both clicks that passed the typed check asked the question once each.
    EXPECT_EQ(messages.questions, (QStringList{"确定要清零吗?", "确定要清零吗?"}));
    ASSERT_EQ(messages.messages.size(), 1);
    const QStringList lines = messages.messages[0].split('\n');
    EXPECT_EQ(str(lines.value(0)), "数据清零完毕!");
    const QString backup = lines.value(2);
    EXPECT_TRUE(QFileInfo::exists(backup)) << str(backup);
    EXPECT_TRUE(QFileInfo(backup).fileName().startsWith("fw-before-clearing-")) << str(backup);
    // The business rows went; the operators stay, and new ids follow them.
    EXPECT_EQ(count("select * from baseinfo where flag <> 9"), 14);
    EXPECT_EQ(count("select * from baseinfo where flag = 9"), 2);
    EXPECT_EQ(dm->NextId("baseinfo"), clerk + 1);
}

TEST_F(DataClearingWindow, FailureIsShownAndNothingIsCleared)
{
    ASSERT_TRUE(dm->ExecSql(Statement("insert into baseinfo(id, flag, code) values(?, 4, 'r')", {dm->NextId("baseinfo")})));
    // A table late in the clearing order is missing.
    ASSERT_TRUE(dm->ExecSql("drop table bfy"));
    TfrmSjql window(nullptr, dm.get());
    window.confirmText()->setText("清零");
    window.okButton()->click();
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_TRUE(messages.messages[0].startsWith("数据清零失败，数据未作任何改动。\n")) << str(messages.messages[0]);
    // Still 16 rows: no row was removed, although the missing table comes late in the clearing
    // order.
    EXPECT_EQ(count("select * from baseinfo"), 16);
    // The window is accepted even when the clearing failed.
    EXPECT_EQ(window.result(), QDialog::Accepted);
}
