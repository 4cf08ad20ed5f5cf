// Figures that are no amounts, given to the business functions directly (as
// an import, a batch or the command line would): each is refused with the
// operator's message, and nothing is written.
#include "charging/Payments.h"
#include "charging/SingleSettlement.h"
#include "charging/Supplementary.h"
#include "data/Query.h"
#include "support/DbFixture.h"
#include "support/TestDatabase.h"

#include <cmath>
#include <functional>
#include <limits>

using namespace tw;
using tw::test::DbFixture;

namespace {

// Non-finite figures used among the hostile inputs.
const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Fixture with one room, one client and a settled charge that every case can try to corrupt.
class HostileInput : public DbFixture {
protected:
    // Inserts room 30, row 40 and a client_into row 50 that links them through fw_id and kh_id,
    // then settles room 30 for 202403.
    void SetUp() override
    {
        DbFixture::SetUp();
        dm->Exec("insert into baseinfo(id, flag, code, expand5, expand13, z1, z2, z3, zjyxq, yskye, expand10) "
                 "values(30, 4, 'A1#101', '1000', 50, 20, 3, 0.5, '2024-03-10', 0, 1)");
        dm->Exec("insert into baseinfo(id, flag, code, name, istrue) values(40, 2, '40', '李四', 1)");
        dm->Exec("insert into client_into(id, istrue, fw_id, kh_id, zkhname, jzlx, jfdate, jznum, startdate, enddate, "
                 "ls, rs, df, mq, cs_cb_date) values(50, 1, 30, 40, '李四', '月交租', 10, 1, '2024-01-10', "
                 "'2025-01-09', 1, 2, 3, 4, '2024-01-10')");
        // Keeps the open charge from that settlement; cases copy it or pass its id and amountDue.
        open = SettleRoom(*dm, 30, "202403", QDate(2024, 3, 10), SettlementPolicy(), "张三");
    }
    // Everything a refused operation must leave as it was.
    QString state()
    {
        // Joins cb's row count and sums, room 30's yskye and zjyxq, and bfy's row count into one
        // "|"-separated string, so a single comparison covers them all.
        return dm->Scalar("select (select count(*) from cb) || '|' || (select sum(coalesce(ssje, 0)) from cb) || '|' || "
                          "(select sum(coalesce(ysje, 0)) from cb) || '|' || (select yskye from baseinfo where id = 30) "
                          "|| '|' || (select count(*) from bfy) || '|' || (select zjyxq from baseinfo where id = 30)")
            .toString();
    }
    // Filled by SetUp; cases never change it.
    ChargeRecord open;
};

} // namespace

TEST_F(HostileInput, EveryMoneyFunctionRefusesFiguresThatAreNoAmounts)
{
    const struct {
        const char *what;
        std::function<void()> run;
    } cases[] = {
        {"received nan", [&] { CollectCharge(*dm, {open.id, open.amountDue, kNan, QDate(2024, 3, 15), "张三"}); }},
        {"received inf", [&] { CollectCharge(*dm, {open.id, open.amountDue, kInf, QDate(2024, 3, 15), "张三"}); }},
        {"received 1e18", [&] { CollectCharge(*dm, {open.id, open.amountDue, 1e18, QDate(2024, 3, 15), "张三"}); }},
        {"received 17 digits",
         [&] { CollectCharge(*dm, {open.id, open.amountDue, 12345678901234567.0, QDate(2024, 3, 15), "张三"}); }},
        {"received -50", [&] { CollectCharge(*dm, {open.id, open.amountDue, -50, QDate(2024, 3, 15), "张三"}); }},
        {"adjusted rent inf",
         [&] {
             // Loads, changes one field and saves, so the refusal must come from
             // SaveChargeAdjustment's own checks.
             ChargeAdjustment a = LoadChargeAdjustment(*dm, open.id);
             a.rent = kInf;
             SaveChargeAdjustment(*dm, a, false);
         }},
        {"adjusted pay day 99",
         [&] {
             ChargeAdjustment a = LoadChargeAdjustment(*dm, open.id);
             // 99 is past the last day of any month.
             a.readingDay = 99;
             SaveChargeAdjustment(*dm, a, false);
         }},
        {"supplementary nan",
         [&] {
             SupplementaryCharge c = NewSupplementaryCharge(*dm, 30);
             // An ordinary new supplementary charge with a single NaN figure in it.
             c.custom[0] = kNan;
             SaveNewSupplementaryCharge(*dm, c);
         }},
        {"supplementary 1e16 received",
         [&] {
             SupplementaryCharge c = NewSupplementaryCharge(*dm, 30);
             c.received = 1e16;
             SaveNewSupplementaryCharge(*dm, c);
         }},
        {"reading nan",
         [&] {
             // Turns a copy of the open charge into a new April charge with id 0 that follows
             // 202403, so the NaN reading is the only fault.
             ChargeRecord c = open;
             c.id = 0;
             c.month = "202404";
             c.previousChargeMonth = 202403;
             c.rentFrom = QDate(2024, 4, 10);
             c.readings[ColdWater] = kNan;
             SaveSettledCharge(*dm, c, false);
         }},
        {"reading 1e308",
         [&] {
             SettlementStart s = BeginSettlement(*dm, 30, "202404");
             s.charge.readings[Power] = 1e308;
             SaveSingleSettlement(*dm, s, 0, SettlementPolicy(), "张三");
         }},
        {"reading 1e23",
         [&] {
             SettlementStart s = BeginSettlement(*dm, 30, "202404");
             // Finite but far too large for a reading; it must be refused like the 1e308 case.
             s.charge.readings[Power] = 1e23;
             SaveSingleSettlement(*dm, s, 0, SettlementPolicy(), "张三");
         }},
    };
    // Taken once before all cases, so any case that wrote something also breaks the comparisons
    // that follow it.
    const QString before = state();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.run();
            ADD_FAILURE() << "accepted";
        } catch (const UserError &e) {
            // Either message fragment is accepted, because the refusal may come from different
            // checks.
            EXPECT_TRUE(e.message().contains("请输入正确的") || e.message().contains("必须是"))
                << e.message().toStdString();
        }
        EXPECT_EQ(state(), before);
    }
}

// Below every window: whatever slips past the checks above never reaches the
// database as NaN or an infinity (PostgreSQL would store them), a NUL
// character or a pasted megabyte; the refusal is the operator's sentence.
TEST_F(HostileInput, TheDatabaseIsNeverGivenWhatNoFieldHolds)
{
    const QString before = state();
    // A NUL in the middle of a name, and a string of 1,048,576 characters (1 << 20).
    const QString nul = QStringLiteral("李") + QChar(0) + QStringLiteral("四");
    const QString huge(1 << 20, QLatin1Char('x'));
    const struct {
        const char *what;
        QVariant value;
        const char *message;
    } cases[] = {
        {"nan", kNan, "数值无效（不是有效的数字），本次操作没有保存!"},
        {"inf", kInf, "数值无效（不是有效的数字），本次操作没有保存!"},
        {"-inf", -kInf, "数值无效（不是有效的数字），本次操作没有保存!"},
        {"NUL", nul, "输入的内容含有不能保存的控制字符，本次操作没有保存!"},
        {"1 MB", huge, "输入的内容太长，本次操作没有保存!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Doubles go to yskye and strings to name, so each value reaches a column of its own type.
        const QString column = c.value.typeId() == QMetaType::Double ? "yskye" : "name";
        // The exact operator sentence that test::refusal yields for the transaction is compared,
        // and the state must be unchanged afterwards.
        EXPECT_EQ(test::refusal([&] {
                      dm->inTransaction([&] {
                          dm->Exec(Statement("update baseinfo set " + column + " = ? where id = 30", {c.value}));
                      });
                  }),
                  QString::fromUtf8(c.message));
        EXPECT_EQ(state(), before);
    }
    // A statement the database refuses: a sentence for the operator, the
    // statement and the database's words for the log, never the values.
    try {
        // The bound value must appear in neither the message nor the log. The table name may
        // appear only in the log.
        dm->Exec(Statement("update no_such_table set secret = ?", {QStringLiteral("秘密值")}));
        ADD_FAILURE();
    } catch (const DbError &e) {
        EXPECT_FALSE(e.message().contains("no_such_table")) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("数据库操作失败"));
        // Reads the file at logFilePath, where the refused statement and the database's words are
        // written.
        const QString log = QString::fromUtf8(test::readFile(dm->logFilePath()));
        EXPECT_TRUE(log.contains("no_such_table"));
        EXPECT_FALSE(log.contains("秘密值"));
    }
}
