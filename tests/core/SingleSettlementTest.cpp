/*
 * Checks how a single-room settlement is completed and stored. CompleteSingleSettlement fills in
 * the reading day and date, the operator and the amount in words on an in-memory ChargeRecord. The
 * stored cases run BeginSettlement, SaveSingleSettlement, ReopenCharge and DeleteCharge against a
 * fixture database that holds one room, one client and one tenancy. A save is refused for a month
 * the room already has or a month before the tenancy starts, and deletes must go newest first.
 */
#include "charging/SingleSettlement.h"
#include "support/DbFixture.h"

#include <gtest/gtest.h>

using namespace tw;
using tw::test::DbFixture;

TEST(SingleSettlement, FirstSaveCompletesTheReadingDayAndLaterSavesKeepIt)
{
    ChargeRecord c;
    c.month = QStringLiteral("202402");
    c.cycle = QStringLiteral("月交租");
    c.collected = 100;
    // A day argument of "0" keeps the stored reading day; with none stored yet it becomes the
    // billing month's last day, 29 for February 2024.
    CompleteSingleSettlement(c, QStringLiteral("0"), QStringLiteral("张三"));
    EXPECT_EQ(c.readingDay, 29) << "month end: the billing month's last day";
    EXPECT_EQ(c.readingDate, QDate(2024, 2, 29));
    EXPECT_EQ(c.settledBy, QStringLiteral("张三"));
    EXPECT_EQ(c.amountInWords, QStringLiteral("壹佰元整"));

    c.readingDay = 28; // as stored
    CompleteSingleSettlement(c, QStringLiteral("0"), QStringLiteral("李四"));
    EXPECT_EQ(c.readingDate, QDate(2024, 2, 28));

    // A non-zero day replaces the stored one, but the date is clamped to the month, so day 31 in
    // February 2024 gives the 29th.
    CompleteSingleSettlement(c, QStringLiteral("31"), QStringLiteral("李四"));
    EXPECT_EQ(c.readingDay, 31);
    EXPECT_EQ(c.readingDate, QDate(2024, 2, 29)) << "a pay day the month lacks is its last day";
}

class StoredSingleSettlement : public DbFixture {
protected:
    void SetUp() override
    {
        // The base SetUp runs first so that dm exists before the inserts.
        DbFixture::SetUp();
        // Room 30; its zjyxq of 2024-03-10 is the value the deletes at the end must restore.
        dm->Exec("insert into baseinfo(id, flag, code, expand5, z1, z2, z3, zjyxq, yskye, expand10) "
                 "values(30, 4, 'A1#101', '1000', 20, 3, 0.5, '2024-03-10', 0, 1)");
        dm->Exec("insert into baseinfo(id, flag, code, name, istrue) values(40, 2, '40', '李四', 1)");
        // Tenancy from 2023-10-10 with jfdate 10, so a November save is dated 2023-11-10 and
        // 202310 is the earliest month allowed.
        dm->Exec("insert into client_into(id, istrue, fw_id, kh_id, jzlx, jfdate, jznum, startdate, enddate, "
                 "ls, rs, df, mq, cs_cb_date) values(50, 1, 30, 40, '月交租', 10, 2, '2023-10-10', '2024-10-09', "
                 "5, 6, 7, 8, '2023-10-10')");
    }
    // Runs one save and returns the Error's message, or an empty string when the save went
    // through; a successful call really writes the charge.
    std::string refusal(qint64 storedId, const QString &month)
    {
        try {
            SaveSingleSettlement(*dm, BeginSettlement(*dm, 30, month), storedId, SettlementPolicy(), "张三");
        } catch (const Error &e) {
            return e.message().toStdString();
        }
        return {};
    }
};

TEST_F(StoredSingleSettlement, OneChargePerRoomAndMonthAndNotBeforeTheTenancy)
{
    EXPECT_EQ(refusal(0, "202309"), "结算月份不能小于入住开始月份!");
    const ChargeRecord saved = SaveSingleSettlement(*dm, BeginSettlement(*dm, 30, "202311"), 0, SettlementPolicy(), "张三");
    EXPECT_EQ(saved.readingDate, QDate(2023, 11, 10));
    EXPECT_EQ(refusal(0, "202311"), "一个房号,一个月只能结算一次，如果是退房，请在退房的地方直接退房处理！");
    // Editing the saved one may keep its month; another one's month is refused.
    EXPECT_EQ(refusal(saved.id, "202311"), "");
    const ChargeRecord dec = SaveSingleSettlement(*dm, BeginSettlement(*dm, 30, "202312"), 0, SettlementPolicy(), "张三");
    EXPECT_EQ(refusal(dec.id, "202311"), "一个房号,一个月只能结算一次，如果是退房，请在退房的地方直接退房处理！");
    // Still two rows, so neither the refusals nor the accepted edit of saved added a charge.
    EXPECT_EQ(count(Statement("select * from cb where fw_id = 30")), 2);

    // Reopened, the stored charge keeps its dates and operator.
    const SettlementStart again = ReopenCharge(*dm, saved.id);
    EXPECT_EQ(again.charge.readingDate, saved.readingDate);
    EXPECT_EQ(again.charge.settledBy, QStringLiteral("张三"));
    // Only the newest charge may be taken back; then the one before it.
    EXPECT_THROW(DeleteCharge(*dm, saved.id), UserError);
    DeleteCharge(*dm, dec.id);
    DeleteCharge(*dm, saved.id);
    EXPECT_EQ(count(Statement("select * from cb where fw_id = 30")), 0);
    EXPECT_EQ(dm->Scalar("select zjyxq from baseinfo where id = 30").toString(), "2024-03-10")
        << "the paid-up date is back where it was";
}
