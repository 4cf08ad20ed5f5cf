/*
 * Checks the ledger windows and the batch lock against one let room, two cb rows for different
 * rooms and offices, and a flag 23 record dated the 6th, with the clock pinned to 2024-03-10. The
 * detail window is narrowed to one room. The summary spans both rooms and the expense, and opens
 * the detail for its selected row. The room window's ledger detail is opened through
 * openRoomWindow and read from a zero-delay timer inside its modal loop.
 */
#include "reports/forms/LedgerForms.h"
#include "base/Clock.h"
#include "data/Query.h"
#include "gui/OperatorInput.h"
#include "shell/forms/RoomWindows.h"
#include "support/Desktop.h"
#include "support/DbFixture.h"

#include <QApplication>
#include <QDateEdit>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tw;
using test::str;

namespace {

class LedgerWindows : public test::DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // Room 30, code A101, with one active contract whose hj and ysje are 1500; the contract
        // has no pay_method, so its money counts as unrecorded.
        dm->Exec("insert into baseinfo(id, flag, code, fwlx, expand5) values(30, 4, 'A101', '单间', '1000')");
        dm->Exec("insert into client_into(id, istrue, fw_id, fw_code, glc, zkhname, startdate, hj, ysje, sbyj) values"
                 "(1, 1, 30, 'A101', '一区', '李四', '2024-03-01', 1500, 1500, 500)");
        dm->Exec("insert into cb(id, fw_code, glc, lxr, isover, istrue, cldate, cbdatetime, ssje, ysje, fwzj, "
                 "pay_method) values"
                 "(1, 'A101', '一区', '李四', 1, 1, '2024-03-06', '2024-03-01', 800, 800, 1000, '微信'), "
                 "(2, 'B201', '二区', '王五', 1, 1, '2024-03-06', '2024-03-01', 600, 600, 600, '现金')");
        // A flag 23 record of 80 dated the 6th. The summary takes it off the unrecorded bucket:
        // 1500 minus 80 gives the 1,420.00 expected below, and 600 + 800 + 1420 gives the 2,820.00
        // total.
        dm->Exec("insert into baseinfo(id, flag, name, expand2, expand12, expand9) values(101, 23, '维修', '水管', 80, "
                 "'2024-03-06')");
    }
    ScopedClock clock{QDate(2024, 3, 10)};
};

TEST_F(LedgerWindows, DetailSummaryAndYearFollowTheLedger)
{
    TfrmStat_mx detail(nullptr, dm.get());
    detail.setRange(QDate(2024, 3, 1), QDate(2024, 3, 31), "A101");
    ASSERT_EQ(detail.list().recordCount(), 2);
    EXPECT_EQ(str(detail.view()->model()->index(0, 0).data().toString()), "2024-03-01");
    // 2,300.00 is A101's cb payment of 800 plus the contract's 1500; the B201 row lies outside the
    // room filter.
    EXPECT_TRUE(detail.footerText().contains(QStringLiteral("财务实收金额：2,300.00"))) << str(detail.footerText());
    // The contract start and room type are looked up by the room number.
    bool found = false;
    for (int c = 0; c < detail.view()->model()->columnCount(); ++c)
        if (detail.view()->model()->headerData(c, Qt::Horizontal).toString() == QStringLiteral("房型"))
            found = detail.view()->model()->index(0, c).data().toString() == QStringLiteral("单间");
    EXPECT_TRUE(found);
    // The room's money by how it was paid; the check-in before methods were
    // recorded has none.
    EXPECT_EQ(detail.methodTotalsText(),
              QStringLiteral("按付款方式：现金 ¥0.00，微信 ¥800.00，支付宝 ¥0.00，银行转账 ¥0.00，其他 ¥0.00，"
                             "未记录 ¥1,500.00，合计 ¥2,300.00"));

    TfrmStat_mx1 summary(nullptr, dm.get());
    ASSERT_TRUE(summary.refresh());
    // The range: both rooms and the expense (paid out, no method).
    EXPECT_EQ(summary.methodTotalsText(),
              QStringLiteral("按付款方式：现金 ¥600.00，微信 ¥800.00，支付宝 ¥0.00，银行转账 ¥0.00，其他 ¥0.00，"
                             "未记录 ¥1,420.00，合计 ¥2,820.00"));
    // 一区 on the 1st and the 6th, 二区 and the expense (no office) on the 6th.
    EXPECT_EQ(summary.list().recordCount(), 4);
    // lines stays -1 unless the handler ran, so the check below also shows that showDetail opened
    // a detail window.
    int lines = -1;
    test::CapturedDialogs dialogs;
    dialogs.handle<TfrmStat_mx>([&](TfrmStat_mx &d) { lines = d.list().recordCount(); });
    // Selects the row keyed 20240306 in thismonth, the day showDetail opens.
    for (int r = 0; r < summary.list().recordCount(); ++r)
        if (summary.list().value(r, "thismonth").toInt() == 20240306)
            summary.list().setCurrentRow(r);
    summary.showDetail();
    EXPECT_EQ(lines, 3) << "the detail of the 6th";

    TfrmStat_mx2 year(nullptr, dm.get());
    year.yearBox()->setValue(2024);
    ASSERT_TRUE(year.refresh());
    EXPECT_EQ(year.list().recordCount(), 3);
}

TEST_F(LedgerWindows, TheBatchLockRefusesAReversedRangeAndStampsAGoodOne)
{
    // The range is given as from, to; here from lies after to.
    Tfrm_pljs reversed(*dm, QDate(2024, 3, 7), QDate(2024, 3, 6));
    EXPECT_FALSE(reversed.confirm());
    EXPECT_EQ(messages.messages.value(messages.messages.size() - 1), QStringLiteral("开始日期不能大于结束日期"));
    // A refused range must leave every js_man empty.
    EXPECT_EQ(count("select * from cb where js_man is not null"), 0);

    Tfrm_pljs lock(*dm, QDate(2024, 3, 6), QDate(2024, 3, 6));
    EXPECT_TRUE(lock.confirm());
    EXPECT_EQ(messages.messages.value(messages.messages.size() - 1), QStringLiteral("批量加锁成功！"));
    // Both cb rows are dated the 6th, so both are stamped whatever their room.
    EXPECT_EQ(count("select * from cb where js_man = '张三'"), 2);
}

TEST_F(LedgerWindows, TheRoomListsOpenTheRoomsDetailOverAYear)
{
    registerLedgerForms();
    // Installs dm as the TDM instance for this test and puts back the previous one when the test's
    // scope ends.
    struct ProgramDm {
        explicit ProgramDm(TDM *dm) : saved(TDM::instance()) { TDM::setInstance(dm); }
        ~ProgramDm() { TDM::setInstance(saved); }
        TDM *saved;
    } programDm(dm.get());
    int lines = -1;
    QDate from;
    // Fires inside the modal loop that openRoomWindow starts. It records the detail's row count
    // and its first date edit, then rejects so openRoomWindow can return.
    QTimer::singleShot(0, [&] {
        if (auto *w = qobject_cast<TfrmStat_mx *>(QApplication::activeModalWidget())) {
            lines = w->list().recordCount();
            from = w->findChildren<QDateEdit *>().value(0)->date();
            w->reject();
        }
    });
    RoomWindowRequest request;
    request.room.id = 30;
    request.room.code = QStringLiteral("A101");
    openRoomWindow(RoomWindow::LedgerDetail, request);
    unregisterRoomWindow(RoomWindow::LedgerDetail);
    EXPECT_EQ(lines, 2);
    // The detail opens one year back from the pinned 2024-03-10.
    EXPECT_EQ(from, QDate(2023, 3, 10));
}

} // namespace
