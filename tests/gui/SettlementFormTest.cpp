#include "charging/forms/OperationForm.h"
#include "data/Query.h"
#include "support/DbFixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <gtest/gtest.h>

using namespace tw;

class SettlementForm : public tw::test::DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        dm->Exec("insert into baseinfo(id, flag, code, expand5, z1, z2, z3, zjyxq, yskye, expand10) "
                 "values(30, 4, 'A1#101', '1000', 20, 3, 0.5, '2024-03-10', 0, 1)");
        dm->Exec("insert into baseinfo(id, flag, code, name, istrue) values(40, 2, '40', '李四', 1)");
        dm->Exec("insert into client_into(id, istrue, fw_id, kh_id, jzlx, jfdate, jznum, startdate, enddate, "
                 "ls, rs, df, mq, cs_cb_date) values(50, 1, 30, 40, '月交租', 10, 2, '2023-10-10', '2024-10-09', "
                 "5, 6, 7, 8, '2023-10-10')");
    }
    void settleNovember(TfrmOperation &w)
    {
        w.startNew(30);
        w.yearBox()->setValue(2023);
        w.monthBox()->setValue(11);
    }
};

TEST_F(SettlementForm, ComputesOnReadingsSavesAndRefusesASecondChargeOfTheMonth)
{
    TfrmOperation w(nullptr, dm.get());
    settleNovember(w);
    ASSERT_TRUE(w.computed());
    const double before = w.computed()->total;
    w.readingEntry(Power)->setText("17");
    Q_EMIT w.readingEntry(Power)->editingFinished();
    ASSERT_TRUE(w.computed());
    EXPECT_DOUBLE_EQ(w.computed()->total - before, 10 * 0.5);

    ASSERT_TRUE(w.save());
    EXPECT_FALSE(w.isEditing());
    EXPECT_EQ(w.list().recordCount(), 1);
    EXPECT_EQ(w.list().value(0, "df").toDouble(), 17);

    settleNovember(w);
    EXPECT_FALSE(w.save());
    EXPECT_TRUE(w.isEditing());
    EXPECT_EQ(messages.messages.value(messages.messages.size() - 1),
              QStringLiteral("一个房号,一个月只能结算一次，如果是退房，请在退房的地方直接退房处理！"));
    EXPECT_EQ(count(Statement("select * from cb")), 1);
}
