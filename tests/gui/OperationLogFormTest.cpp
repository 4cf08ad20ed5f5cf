// The record of operations as the office sees it: the window opened from the
// administrator's page, its filters, export and check; and the program's
// --verify-log.
#include "base/Clock.h"
#include "data/DataModule.h"
#include "domain/OperationLog.h"
#include "gui/OperatorInput.h"
#include "reports/forms/AdminHomePage.h"
#include "reports/forms/BrowseForms.h"
#include "shell/forms/FormRegistry.h"
#include "support/DbFixture.h"
#include "support/Desktop.h"

#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include "gui/RunProgram.h"
#include <gtest/gtest.h>

using namespace tw;
using test::str;

namespace {

// Writes four log records over three days under two operators, each while a ScopedClock holds its
// day; the expectations take them as seq 1 to 4 in the order listed. The member clock keeps the
// 9th as today for every test.
class OperationLogWindow : public test::DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // Three days of records by two operators.
        const struct {
            QDate day;
            const char *name, *code, *operation, *target;
        } done[] = {
            {QDate(2026, 5, 1), "张三", "zs", "入住登记", "A1#101"},
            {QDate(2026, 5, 3), "李四", "ls", "收款", "A1#101"},
            {QDate(2026, 5, 3), "李四", "ls", "房屋修改", "B2#201"},
            {QDate(2026, 5, 9), "张三", "zs", "收款", "B2#201"},
        };
        for (const auto &d : done) {
            ScopedClock at(d.day);
            // logOperation takes the operator from appState, so the name and the code are set
            // before each record; the filter test matches on both.
            appState().currentOperator = QString::fromUtf8(d.name);
            appState().currentOperatorCode = QString::fromUtf8(d.code);
            logOperation(*dm, QString::fromUtf8(d.operation), QString::fromUtf8(d.target),
                         QStringLiteral("实收金额：100.00"));
        }
        // Windows find the program's data module through TDM::instance(). TearDown clears it
        // before the base fixture's own teardown.
        TDM::setInstance(dm.get());
    }
    void TearDown() override
    {
        TDM::setInstance(nullptr);
        DbFixture::TearDown();
    }
    // Reads one field of every record as text, in list order, so a whole ordering is compared in
    // one expectation. An empty list gives an empty QStringList.
    static QStringList column(const Records &list, const char *name)
    {
        QStringList out;
        for (int r = 0; r < list.recordCount(); ++r)
            out << list.value(r, QString::fromLatin1(name)).toString();
        return out;
    }
    ScopedClock clock{QDate(2026, 5, 9)};
};

TEST_F(OperationLogWindow, OpensFromTheOfficeTabAndListsTheWeekNewestFirst)
{
    registerBrowseForms();
    TfrmMain_tp page(nullptr, dm.get());
    QPushButton *button = page.button(QStringLiteral("操作日志"));
    ASSERT_NE(button, nullptr);
    // The check runs from a zero-delay timer inside the modal loop that the click starts. A failed
    // ASSERT there leaves only the lambda, and whileModal still closes the window afterwards.
    test::whileModal([&] { button->click(); },
                     [&](QWidget *shown) {
                         auto *form = qobject_cast<TfrmCzrz *>(shown);
                         ASSERT_NE(form, nullptr);
                         EXPECT_EQ(str(form->windowTitle()), "操作日志");
                         // Default range: the 9th minus seven days gives the 2nd. Record 1,
                         // written on the 1st, is left out, and seq 4, 3, 2 list newest first.
                         EXPECT_EQ(form->fromDate()->date(), QDate(2026, 5, 2));
                         EXPECT_EQ(column(form->list(), "seq"), QStringList({"4", "3", "2"}));
                         EXPECT_EQ(form->view()->model()->headerData(5, Qt::Horizontal).toString(), "操作");
                     });
    unregisterForm(205);
}

TEST_F(OperationLogWindow, FiltersByDaysOperatorOperationAndRoomAndExports)
{
    TfrmCzrz form(nullptr, dm.get());
    // Widened to the 1st so that every filter below starts from all four records.
    form.fromDate()->setDate(QDate(2026, 5, 1));
    // The filters combine. The operator text matches a name as well as a code, part of a text
    // matches (one character, a building prefix), and '%' matches no record, so it is not taken as
    // a wildcard.
    const struct {
        const char *op, *operation, *target;
        QStringList seqs;
    } filters[] = {
        {"", "", "", {"4", "3", "2", "1"}},
        {"李四", "", "", {"3", "2"}},
        {"zs", "", "", {"4", "1"}},
        {"", "收款", "", {"4", "2"}},
        {"", "", "B2", {"4", "3"}},
        {"李", "收款", "A1#101", {"2"}},
        {"", "", "%", {}},
    };
    for (const auto &f : filters) {
        SCOPED_TRACE(std::string(f.op) + "/" + f.operation + "/" + f.target);
        form.operatorFilter()->setText(QString::fromUtf8(f.op));
        form.operationFilter()->setText(QString::fromUtf8(f.operation));
        form.targetFilter()->setText(QString::fromUtf8(f.target));
        ASSERT_TRUE(form.refresh());
        EXPECT_EQ(column(form.list(), "seq"), f.seqs);
    }
    form.operatorFilter()->clear();
    form.operationFilter()->clear();
    form.targetFilter()->clear();
    // With every text filter cleared, the 1st to the 2nd leaves only record 1. Moving the start to
    // the 3rd makes the range run backwards, which refresh refuses with a message.
    form.toDate()->setDate(QDate(2026, 5, 2));
    ASSERT_TRUE(form.refresh());
    EXPECT_EQ(column(form.list(), "seq"), QStringList({"1"}));
    form.fromDate()->setDate(QDate(2026, 5, 3));
    EXPECT_FALSE(form.refresh());
    EXPECT_EQ(str(messages.messages.value(messages.messages.size() - 1)), "开始日期不能大于结束日期");

    QStringList opened;
    test::CapturedFiles files;
    // The chosen path lies in the fixture's temporary folder. opened records what the form opens
    // after writing, and a non-zero size shows that the export wrote something.
    files.choose = [&](const QString &) { return dir.file("log.xlsx"); };
    files.opened = [&](const QString &p) {
        opened << p;
        return true;
    };
    form.exportList();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(QFileInfo(opened[0]).size() > 0);
}

TEST_F(OperationLogWindow, TheCheckTellsWhetherTheRecordsAreAsWritten)
{
    TfrmCzrz form(nullptr, dm.get());
    EXPECT_EQ(str(form.verify()), "操作日志：已检查 4 条，完好");
    // The change goes straight to the table, past logOperation, so verify has only the stored rows
    // to go on when it finds that record 2 differs from what was written.
    dm->Exec("update oplog set changes = '实收金额：1.00' where seq = 2");
    EXPECT_EQ(str(form.verify()), "操作日志：已检查 4 条，第 2 条记录被改动");
    // verify also leaves its result as the latest message.
    EXPECT_EQ(str(messages.messages.value(messages.messages.size() - 1)), "操作日志：已检查 4 条，第 2 条记录被改动");
}

// --- the program's --verify-log ----------------------------------------------------------

TEST(VerifyLogCommandLine, ExitCodesTellIntactBrokenAndUnreadable)
{
    test::TempDir dir;
    // OutputAndErrors collects both streams into out, so the error text for a folder without a
    // database can be checked.
    const auto run = [](const QStringList &args, QString *out = nullptr) {
        return test::runProgram(args, out, test::Printed::OutputAndErrors);
    };
    const QString data = dir.file("data");
    QDir().mkpath(data);
    QString out;
    // A folder without a database, and a missing folder.
    EXPECT_EQ(run({"--data-dir", data, "--verify-log"}, &out), kLogNotRead);
    EXPECT_TRUE(out.startsWith("找不到数据库")) << str(out);
    EXPECT_EQ(run({"--data-dir", dir.file("missing"), "--verify-log"}), kLogNotRead);
    {
        // The guard restores the application state after the block. The module goes out of scope
        // before the program opens the same database.
        test::AppStateGuard state;
        appState().dataDir = data;
        appState().currentOperator = QStringLiteral("张三");
        TDM dm;
        dm.ConnectDatabase();
        for (int i = 0; i < 3; ++i)
            logOperation(dm, QStringLiteral("收款"), QStringLiteral("A1#101"), QStringLiteral("实收金额：100.00"));
        // The anchor written here is what the command line checks against, as its output says.
        ASSERT_TRUE(updateOperationAnchor(dm));
    }
    EXPECT_EQ(run({"--data-dir", data, "--verify-log"}, &out), kLogIntact);
    EXPECT_EQ(str(out), "操作日志：已检查 3 条，完好（已与锚文件核对）");
    {
        // The newest record cut off together with the head: the anchor remembers.
        test::AppStateGuard state;
        appState().dataDir = data;
        TDM dm;
        dm.ConnectDatabase();
        // Record 3 is dropped and the head is pointed at 2 records with record 2's hash, which
        // leaves the table consistent by itself. Only the anchor, still at 3 records, shows the
        // loss, hence kLogBroken naming records 3 to 3.
        const QString hash = dm.Scalar("select hash from oplog where seq = 2").toString();
        dm.Exec("delete from oplog where seq = 3");
        dm.Exec(Statement("update oplog_head set records = 2, hash = ?", {hash}));
    }
    EXPECT_EQ(run({"--data-dir", data, "--verify-log"}, &out), kLogBroken);
    EXPECT_EQ(str(out), "操作日志：已检查 2 条，最新的第 3 至 3 条记录被删除（锚文件记有 3 条）");
}

} // namespace
