/*
 * Drives the profit analysis window over a small fixture database with the clock fixed, so that
 * "the month so far" is predictable. The database holds two rooms, a check-in with a deposit on
 * one room and a move-out record with a penalty amount on the other. The test walks the tabs
 * through showTrend, showVacancy, selectTab and showRange and checks their charts, grid models and
 * labels. It then saves the current tab's chart as a picture through a captured file choice.
 */
#include "reports/forms/ProfitAnalysisForm.h"
#include "base/Clock.h"
#include "data/Query.h"
#include "gui/OperatorInput.h"
#include "support/Desktop.h"
#include "support/DbFixture.h"

#include <QImage>
#include <QTabWidget>
#include <QTableView>
#include <gtest/gtest.h>

#include <QLabel>

using namespace tw;
using test::str;

namespace {

class ProfitAnalysisWindow : public test::DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // Two rooms in the same area; only room 201 has a value in expand1.
        dm->Exec("insert into baseinfo(id, flag, code, expand30, expand1, expand5) values"
                 "(201, 4, 'A101', '一区', '30', '1000'), (202, 4, 'A102', '一区', '', '800')");
        // A check-in of room 201 whose sbyj of 500 later appears as the deposit total.
        dm->Exec("insert into client_into(id, istrue, fw_id, fw_code, startdate, sbyj) values"
                 "(1, 1, 201, 'A101', '2024-03-08', 500)");
        // A move-out of room 202 with wyj 120, the single row of the Penalty grid.
        dm->Exec("insert into tf(id, fw_id, fw_code, tfdate, wyj) values(1, 202, 'A102', '2024-03-02', 120)");
    }
    // The fixed clock keeps the month-so-far range used by selectTab stable.
    ScopedClock clock{QDate(2024, 3, 20)};
};

TEST_F(ProfitAnalysisWindow, TabsShowTheirChartsGridsAndEmptyPeriods)
{
    Tfrm_ylfx w(nullptr, dm.get());
    ASSERT_EQ(w.tabs()->count(), int(Tfrm_ylfx::TabCount));
    EXPECT_EQ(str(w.tabs()->tabText(Tfrm_ylfx::Vacancy)), "房屋闲置分析");

    ASSERT_TRUE(w.showTrend(202402, 202403));
    EXPECT_FALSE(w.chart(Tfrm_ylfx::Trend)->isEmptyChart());
    EXPECT_TRUE(w.trendNote().contains(QStringLiteral("A102"))) << str(w.trendNote());
    // A start after the end still returns true but yields an empty chart titled as having no data,
    // whereas showRange rejects a reversed range.
    ASSERT_TRUE(w.showTrend(202404, 202403));
    EXPECT_TRUE(w.chart(Tfrm_ylfx::Trend)->isEmptyChart());
    EXPECT_TRUE(w.chart(Tfrm_ylfx::Trend)->title().contains(QStringLiteral("没有数据")));

    ASSERT_TRUE(w.showVacancy(2024, 3));
    const QAbstractItemModel *grid = w.grid(Tfrm_ylfx::Vacancy)->model();
    // One row per room.
    ASSERT_EQ(grid->rowCount(), 2);
    // Day columns start at column 3, so day d sits in column 2+d.
    EXPECT_EQ(grid->headerData(3, Qt::Horizontal).toString(), "1");
    // The check-in on the 8th leaves days 1 to 7 vacant, hence a count of 7.
    EXPECT_EQ(grid->index(0, 2).data().toInt(), 7);
    EXPECT_EQ(grid->index(0, 3).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::red));
    // Column 3+7 is day 8, the check-in day, so it holds no value.
    EXPECT_FALSE(grid->index(0, 3 + 7).data().isValid()) << "let from the 8th";

    // Entering a date tab runs it for the month so far.
    w.selectTab(Tfrm_ylfx::Penalty);
    EXPECT_FALSE(w.chart(Tfrm_ylfx::Penalty)->isEmptyChart());
    EXPECT_EQ(w.grid(Tfrm_ylfx::Penalty)->model()->rowCount(), 1);
    ASSERT_TRUE(w.showRange(Tfrm_ylfx::Penalty, QDate(2024, 1, 1), QDate(2024, 1, 31)));
    EXPECT_TRUE(w.chart(Tfrm_ylfx::Penalty)->isEmptyChart());
    // A reversed range returns false and adds exactly one message.
    EXPECT_FALSE(w.showRange(Tfrm_ylfx::CheckIns, QDate(2024, 3, 2), QDate(2024, 3, 1)));
    EXPECT_EQ(messages.messages.size(), 1);

    w.selectTab(Tfrm_ylfx::Deposits);
    EXPECT_EQ(w.grid(Tfrm_ylfx::Deposits)->model()->rowCount(), 1);
    EXPECT_EQ(w.findChild<QLabel *>("depositTotal")->text(), QStringLiteral("在租 1 户，押金合计 ¥500.00"));

    // The chart of the current tab as a picture.
    w.selectTab(Tfrm_ylfx::CheckIns);
    const QString picture = dir.file(QStringLiteral("chart.png"));
    test::CapturedFiles files;
    files.choose = [&](const QString &) { return picture; };
    w.saveChartPicture();
    // The chosen path must now hold a loadable image.
    EXPECT_FALSE(QImage(picture).isNull());
}

} // namespace
