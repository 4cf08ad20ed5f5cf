// The batch meter reading window, and the same batch run from the command
// line of the program.
#include "base/Clock.h"
#include "charging/forms/BatchReadingForm.h"
#include "shell/forms/FormRegistry.h"
#include "gui/RunProgram.h"
#include "support/DbFixture.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <memory>

using namespace tw;

// Fixture seeding rooms 1001–1003 (codes F1–F3), each with one tenancy 1101–1103 whose jfdate is
// its index. It also writes a fields.ini naming the four meters and pins the clock to 2024-05-20,
// the date the 202405 month in the tests matches.
class BatchReadingWindow : public test::DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // The file must exist before loadConfiguration runs, because the hidden meter columns
        // checked after the build take their captions from these four names.
        test::writeFile(dir.file("fields.ini"), "[Ffield]\nrs=热水表\nls=冷水表\ndb=电表\nmq=燃气表\n");
        appState().loadConfiguration();
        for (int i = 1; i <= 3; ++i) {
            // All three rooms get the same flag, expand5, zjyxq, yskye and expand10 and differ
            // only in id and code, so the one settle failure later comes solely from the update
            // made in the test.
            dm->Exec(Statement("insert into baseinfo(id, flag, code, expand5, zjyxq, yskye, expand10) "
                               "values(?, 4, ?, '900', '2024-05-10', 0, 1)",
                               {1000 + i, QStringLiteral("F%1").arg(i)}));
            dm->Exec(Statement("insert into client_into(id, istrue, fw_id, zkhname, jzlx, jfdate, jznum, startdate, "
                               "enddate, cs_cb_date) values(?, 1, ?, ?, '月交租', ?, 1, '2024-01-01', '2025-12-31', "
                               "'2024-01-01')",
                               {1100 + i, 1000 + i, QStringLiteral("客户%1").arg(i), i}));
        }
    }
    // Reads display text through the view's model, so it sees the rows in the order the form
    // presents them.
    QString cell(int row, int column) const { return form->view()->model()->index(row, column).data().toString(); }
    // Finds a popup entry by its exact caption and returns nullptr when no caption matches.
    QAction *menuCommand(const QString &text) const
    {
        for (QAction *a : form->popupMenu()->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }
    // The form holds the raw dm pointer it was built with, so it is destroyed before the fixture
    // tears the database down.
    void TearDown() override
    {
        form.reset();
        DbFixture::TearDown();
    }

    ScopedClock clock{QDate(2024, 5, 20)};
    // Built inside each test rather than in SetUp, because the first test writes cb_error.txt
    // before the window exists and the memo shows that file on opening.
    std::unique_ptr<TfrmOperation2> form;
};

TEST_F(BatchReadingWindow, BuildsDeletesAndSettlesTheListAndKeepsTheFailures)
{
    // The memo shows this file's line without the trailing newline.
    test::writeFile(dir.file("cb_error.txt"), "第1条数据：X9无法识别\n");
    form = std::make_unique<TfrmOperation2>(nullptr, dm.get());
    form->show();
    QApplication::processEvents();
    EXPECT_EQ(form->windowTitle(), "批量抄表处理");
    EXPECT_EQ(form->memo()->toPlainText(), "第1条数据：X9无法识别"); // the last run's failures

    // Build yields one row per seeded tenancy and hides the current and previous reading columns
    // for each of the four configured meters, eight in all.
    form->findChild<QPushButton *>("build")->click();
    EXPECT_EQ(messages.messages.value(0), "查询完毕！");
    ASSERT_EQ(form->rows().size(), 3u);
    EXPECT_EQ(cell(0, 0), "202405");
    EXPECT_EQ(cell(0, 1), "F1");
    EXPECT_EQ(cell(0, 2), "客户1");
    QStringList hidden;
    for (int c = 0; c < form->view()->model()->columnCount(); ++c)
        if (form->view()->isColumnHidden(c))
            hidden << form->view()->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(hidden, QStringList({"热水表现刻度", "冷水表现刻度", "电表现刻度", "燃气表现刻度", "热水表前刻度",
                                   "冷水表前刻度", "电表前刻度", "燃气表前刻度"}));
    EXPECT_EQ(form->progressBar()->value(), form->progressBar()->maximum());

    // 单个删除 asks first; No keeps the row.
    form->view()->selectRow(1);
    // messages.answer is the reply the fixture gives to the next question, with false meaning No.
    messages.answer = false;
    menuCommand("单个删除")->trigger();
    EXPECT_EQ(messages.questions.value(0), "是否要删除该信息?");
    EXPECT_EQ(form->rows().size(), 3u);
    messages.answer = true;
    menuCommand("单个删除")->trigger();
    ASSERT_EQ(form->rows().size(), 2u);
    // With F2 at row 1 removed, F3 moves up from row 2 to row 1.
    EXPECT_EQ(cell(1, 1), "F3");

    // F3 was vacated since the list was built. Settling asks first, naming
    // how many rooms and the month; No settles nothing.
    dm->Exec("update baseinfo set expand10 = 0 where id = 1003");
    messages.answer = false;
    form->findChild<QPushButton *>("settle")->click();
    EXPECT_TRUE(messages.questions.last().startsWith(QStringLiteral("确认为 2 间房结算 2024年05月"))) << messages.questions.last().toStdString();
    EXPECT_EQ(dm->Scalar("select count(*) from cb").toInt(), 0);
    messages.answer = true;
    form->findChild<QPushButton *>("settle")->click();
    EXPECT_EQ(messages.messages.value(1), "处理完毕！");
    // F3 is reported as item 2, its position in the two-row list. The new failure replaces both
    // the memo text and cb_error.txt, so the old X9 line is gone.
    EXPECT_EQ(form->memo()->toPlainText(), "第2条数据：F3无法识别");
    EXPECT_EQ(test::readFile(dir.file("cb_error.txt")).trimmed(), QByteArray("第2条数据：F3无法识别"));
    EXPECT_EQ(dm->Scalar("select count(*) from cb where fw_id = 1001 and oprman_cb = '张三'").toInt(), 1);
    EXPECT_EQ(dm->Scalar("select count(*) from cb").toInt(), 1);
    EXPECT_FALSE(form->isBusy());
}

TEST_F(BatchReadingWindow, TheProgramOpensItAsForm9)
{
    // The global TDM instance is swapped only around createForm and restored before any assertion,
    // so a failed check cannot leave it pointing at the fixture's dm.
    registerProgramForms();
    TDM *saved = TDM::instance();
    TDM::setInstance(dm.get());
    std::unique_ptr<QDialog> created(createForm(9, nullptr));
    TDM::setInstance(saved);
    EXPECT_NE(qobject_cast<TfrmOperation2 *>(created.get()), nullptr);
}

TEST_F(BatchReadingWindow, TheProgramSettlesFromTheCommandLineWithoutAWindow)
{
    // Runs the program as a separate process, returning its exit code and putting its output into
    // out.
    auto run = [](const QStringList &args, QString *out) { return test::runProgram(args, out); };
    QString out;
    // A month written as yyyyMM with operator system settles all three rooms. The stored operator
    // name is 系统管理员, not the word passed on the command line.
    EXPECT_EQ(run({"--data-dir", dir.path(), "--batch-settle", "202405", "--operator", "system"}, &out), 0);
    EXPECT_EQ(out, "批量结算202405：应结算3间，已结算3间，失败0间");
    EXPECT_EQ(dm->Scalar("select count(*) from cb where thismonth = 202405 and oprman_cb = '系统管理员'").toInt(), 3);
    // A dashed month, and then a missing month with a nonexistent data directory, both exit with
    // 1. The missing directory is not created.
    EXPECT_EQ(run({"--data-dir", dir.path(), "--batch-settle", "2024-05"}, &out), 1);
    EXPECT_EQ(run({"--data-dir", dir.file("missing"), "--batch-settle"}, &out), 1);
    EXPECT_FALSE(QFile::exists(dir.file("missing")));
}
