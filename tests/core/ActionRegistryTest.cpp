/*
 * Checks the action registry singleton `TclassNameChange` and the operator-rights table against
 * fixed expectations. `kRegistry` lists every action's name, form code and registry caption, and
 * each is looked up by name. Other tests check that unknown names fall back to code zero, no
 * caption and null, that shortcuts and codes hold, and how rights are scoped. The `DbFixture`
 * tests read the `baseinfo` table's columns and the delivered "system" row. They then apply one
 * operator's rights through a recording `RightsTarget` to see which controls each scope reaches.
 */
#include "domain/ActionRegistry.h"
#include "domain/OperatorRights.h"
#include "support/DbFixture.h"

#include <QSet>
#include <QSqlRecord>
#include <gtest/gtest.h>

using namespace tw;

namespace {

// One row of the expected registry: the action name, its form code and the caption the registry
// gives it, which may differ from the action's own caption.
struct Expected {
    const char *name;
    int code;
    const char *caption;
};

// Every registered action with its form code and registry caption.
const Expected kRegistry[] = {
    {"act_client_fh", 1, "信息综合查询"},   {"act_stat_mx", 2, "今天情况"},
    {"act_df", 4, "订房"},                 {"act_start_system", 5, "基本设置"},
    {"act_plcb", 9, "批量结算"},           {"act_ylfx", 10, "盈利分析图解"},
    {"act_zhlx", 11, "租户类型设置"},       {"act_client_lr", 13, "客户资料"},
    {"act_client_fw", 14, "房屋信息"},      {"act_other_sbpc", 17, "其它收入"},
    {"act_other_khsj", 18, "客户事件"},     {"act_zxyj", 19, "装修押金"},
    {"act_help_about", 22, "供应商"},       {"act_client_into", 26, "客户入住纠正"},
    {"act_sf_cb", 27, "单个结算"},          {"act_sf", 28, "租户交钱"},
    {"act_opr_edit", 35, "操作员"},         {"act_change_pwd", 40, "更改密码"},
    {"act_close", 41, "退出"},             {"act_databack", 42, "数据备份"},
    {"act_datarestore", 43, "数据恢复"},    {"act_qry_cb", 52, "抄表数据浏览"},
    {"act_qry_money", 53, "房屋收费浏览"},  {"act_base_hx", 66, "房屋类型"},
    {"act_base_maintp", 68, "主页..."},    {"act_base_add", 81, "房屋楼栋设置"},
    {"act_other_whtype", 83, "支出类型"},   {"act_other_wh", 84, "支出"},
    {"act_sftf", 87, "退房信息纠正"},       {"act_qry_tf", 90, "退房浏览"},
    {"act_wy_fwgs", 100, "服务公司"},       {"act_kzt", 109, "控制台"},
    {"act_qry1", 110, "数据浏览"},          {"act_cwjz", 111, "错误纠正"},
    {"act_sf1", 112, "收费数据纠正"},       {"act_qry_rz", 113, "客户入住浏览"},
    {"act_yb", 115, "月收费报表"},          {"act_qry_day", 119, "日收费报表"},
    {"act_plfh", 141, "批量增加房屋信息"}, {"act_fwsx", 142, "房屋信息显示的顺序调整窗体"},
    {"act_yskbg", 143, "房屋信息强行变更"},
    {"act_sq_gg", 160, "公告"},            {"act_base_gzqk", 176, "工作请示"},
    {"act_base_gzqksp", 177, "工作审批"},   {"act_wtr", 190, "委托人"},
    {"act_aq", 191, "安全检查"},            {"act_gzzb", 192, "工作周报"},
    {"act_gzzb1", 193, "工作周报查看"},     {"act_ldrwxd", 196, "领导任务下达"},
    {"act_ygckrw", 197, "员工查看任务"},    {"act_gzlxd", 199, "工作联系单"},
    {"act_sbxx", 200, "设备资料管理"},      {"act_fwsb", 201, "房屋设备查看"},
    {"act_qtsr_type", 203, "其他收入类型"}, {"act_khyd", 204, "客户异动"},
    {"act_czrz", 205, "操作日志"},
    {"act_dx", 300, "短信群发收费通知"},    {"act_dx1", 301, "短信群发祝福"},
    {"act_qf", 1059, "欠费明细"},           {"act_dzd", 1060, "对账单"},
};

} // namespace

// `SCOPED_TRACE` names the failing action in each message. The size check makes the table
// exhaustive, so registering a new action also needs a row in `kRegistry`.
TEST(ActionRegistry, MapsEveryNameToItsCodeAndCaption)
{
    const TclassNameChange &r = TclassNameChange::instance();
    for (const Expected &e : kRegistry) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(r.FormCode(QString::fromUtf8(e.name)), e.code);
        EXPECT_EQ(r.Caption(QString::fromUtf8(e.name)), QString::fromUtf8(e.caption));
    }
    // Nothing more is registered than the table above.
    EXPECT_EQ(r.actions().size(), qsizetype(std::size(kRegistry)));
}

// Lookups are exact and case-sensitive: upper or mixed case, a leading or trailing space, a prefix
// such as "act_client", a form class name and the empty text all miss. Each must give code 0, an
// empty caption and no entry.
TEST(ActionRegistry, UnknownNamesGiveCodeZeroAndNoCaption)
{
    const TclassNameChange &r = TclassNameChange::instance();
    for (const char *name : {"", "act_unknown", "ACT_CLIENT_FW", "Act_client_fw", "act_client_fw ", " act_sf",
                             "act_client", "TfrmFw"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(r.FormCode(QString::fromUtf8(name)), 0);
        EXPECT_TRUE(r.Caption(QString::fromUtf8(name)).isEmpty());
        EXPECT_EQ(r.find(QString::fromUtf8(name)), nullptr);
    }
}

// `ActionInfo` carries two captions: `caption` is the registry's, `actionCaption` the one on the
// action itself. The two may differ by a character or by spacing, as these two rows show.
TEST(ActionRegistry, RegistryCaptionDiffersFromActionCaptionWhereTheTableSaysSo)
{
    const ActionInfo *a = TclassNameChange::instance().find(QStringLiteral("act_other_sbpc"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->caption, QStringLiteral("其它收入"));
    EXPECT_EQ(a->actionCaption, QStringLiteral("其他收入"));

    const ActionInfo *about = TclassNameChange::instance().find(QStringLiteral("act_help_about"));
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->actionCaption, QStringLiteral("供 应 商"));
    EXPECT_EQ(about->caption, QStringLiteral("供应商"));
}

TEST(ActionRegistry, ShortcutsAndUniqueCodes)
{
    const TclassNameChange &r = TclassNameChange::instance();
    // Only these five actions carry a shortcut. `QHash::value` gives an empty `QString` for any
    // other name, so every other action must have an empty shortcut.
    const QHash<QString, QString> shortcuts = {
        {"act_databack", "Ctrl+B"}, {"act_client_fw", "Ctrl+F"}, {"act_client_into", "Ctrl+R"},
        {"act_sf", "Ctrl+M"},       {"act_sf_cb", "F2"},
    };
    QSet<int> codes;
    for (const ActionInfo &a : r.actions()) {
        SCOPED_TRACE(a.name.toStdString());
        EXPECT_EQ(a.shortcut, shortcuts.value(a.name));
        EXPECT_FALSE(codes.contains(a.code)) << "code used twice";
        codes.insert(a.code);
        // `findByCode` must return the very element held in `actions()`, compared by address, not
        // a copy with equal fields.
        EXPECT_EQ(r.findByCode(a.code), &a);
    }
    EXPECT_EQ(r.findByCode(0), nullptr);
}

// Every toolbar control must be a registered action name. Home-page controls need not be: `isby25`
// names a caption, not an action. A column such as `is_field1` can belong to no scope at all.
TEST(OperatorRightsTable, SevenToolbarButtonsAndFifteenHomePageButtons)
{
    const QList<OperatorRight> toolbar = operatorRights(RightScope::Toolbar);
    const QList<OperatorRight> home = operatorRights(RightScope::HomePage);
    EXPECT_EQ(toolbar.size(), 7);
    EXPECT_EQ(home.size(), 15);
    for (const OperatorRight &r : toolbar)
        EXPECT_NE(TclassNameChange::instance().find(r.control), nullptr) << r.control.toStdString();

    // Scans the list `operatorRights()` returns without a scope. A default `OperatorRight` comes
    // back when no column matches, so a misspelled column fails on the field comparison instead of
    // crashing.
    const auto byColumn = [](const QString &column) {
        for (const OperatorRight &r : operatorRights())
            if (r.column == column)
                return r;
        return OperatorRight{};
    };
    EXPECT_EQ(byColumn("isby9").control, "act_qry_day");
    EXPECT_EQ(byColumn("isby9").editorCaption, QStringLiteral("日收费报表"));
    EXPECT_EQ(byColumn("expand22").editorCaption, QStringLiteral("费用纠正"));
    EXPECT_EQ(byColumn("isby25").control, QStringLiteral("房屋信息强行变更"));
    EXPECT_EQ(byColumn("is_field1").scope, RightScope::None);
}

using OperatorRightsDb = tw::test::DbFixture;

// Every rights column exists on the operator table, and the delivered
// operator "system" holds every right.
TEST_F(OperatorRightsDb, ColumnsExistAndSystemHoldsEveryRight)
{
    // `indexOf` gives -1 for a field the table lacks, which fails the check.
    const QSqlRecord rec = dm->db().record(QStringLiteral("baseinfo"));
    for (const OperatorRight &r : operatorRights())
        EXPECT_GE(rec.indexOf(r.column), 0) << r.column.toStdString();

    Query q(dm.get(), "q");
    // `flag = 9` with code "system" selects the delivered operator, which must exist exactly once.
    // `rightsOf(q, 0)` turns its row into a column-to-bool map.
    dm->OpenQuery(Statement("select * from baseinfo where flag = 9 and code = ?", {"system"}), q);
    ASSERT_EQ(q.recordCount(), 1);
    const QHash<QString, bool> rights = rightsOf(q, 0);
    for (const OperatorRight &r : operatorRights())
        EXPECT_TRUE(rights.value(r.column)) << r.column.toStdString();
}

TEST_F(OperatorRightsDb, ApplyRightsReachesOnlyTheControlsOfTheScope)
{
    // Sets one right to 0 and another to null on operator 1, so both a false and a null value are
    // exercised.
    ASSERT_TRUE(dm->ExecSql(Statement("update baseinfo set isby9 = 0, isby25 = null where id = 1")));
    Query q(dm.get(), "q");
    dm->OpenQuery(Statement("select * from baseinfo where id = 1"), q);

    // Records each control's flag, so the test can count which controls a scope touched and with
    // what value.
    struct Recorder : RightsTarget {
        void setRightEnabled(const QString &control, bool enabled) override { seen[control] = enabled; }
        QHash<QString, bool> seen;
    };
    Recorder toolbar, home;
    const QHash<QString, bool> rights = rightsOf(q, 0);
    applyRights(rights, RightScope::Toolbar, toolbar);
    applyRights(rights, RightScope::HomePage, home);

    EXPECT_EQ(toolbar.seen.size(), 7);
    // Defaulting to true makes a missing entry fail as well as an enabled one.
    EXPECT_FALSE(toolbar.seen.value("act_qry_day", true));
    EXPECT_TRUE(toolbar.seen.value("act_kzt"));
    EXPECT_EQ(home.seen.size(), 15);
    EXPECT_FALSE(home.seen.value(QStringLiteral("房屋信息强行变更"), true)) << "a null right is no right";
    EXPECT_TRUE(home.seen.value(QStringLiteral("房屋信息")));
}
