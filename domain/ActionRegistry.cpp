/*
 * Builds one shared, read-only action registry from a constant table of rows. Each row gives an
 * action's name, form code, two captions, category, shortcut and window class, and is converted
 * from UTF-8 into an ActionInfo when instance() is first called. Name and code look-ups scan that
 * list and return pointers into it. FormCode and Caption wrap the name look-up with fallbacks for
 * unknown names. showsOnly and actionDescription are separate fixed tables, keyed by form code and
 * by action name.
 */
#include "domain/ActionRegistry.h"

#include <QHash>
#include <QSet>


namespace tw {

namespace {

// Plain character pointers let the table be a constant array of literals; conversion to QString is
// left to the constructor. An empty string means no category, no shortcut or no window.
struct Row {
    const char *name;
    int code;
    const char *caption;
    const char *actionCaption;
    const char *category;
    const char *shortcut;
    const char *form;
};

// name, code, registry caption, action caption, category, shortcut, window.
// Several codes share a window class that picks its page by the form code.
const Row kRows[] = {
    {"act_client_fh", 1, "信息综合查询", "信息综合查询", "qry", "", "TfrmClient1"},
    {"act_stat_mx", 2, "今天情况", "今天情况", "stat", "", "TfrmStat_mx"},
    {"act_df", 4, "订房", "订房登记", "", "", "TfrmBaseinfo"},
    {"act_start_system", 5, "基本设置", "基本设置", "datasafe", "", "TfrmSystem2"},
    {"act_plcb", 9, "批量结算", "批量结算", "", "", "TfrmOperation2"},
    {"act_ylfx", 10, "盈利分析图解", "盈利分析图解", "", "", "Tfrm_ylfx"},
    {"act_zhlx", 11, "租户类型设置", "租户类型", "", "", "TfrmBaseinfo"},
    {"act_client_lr", 13, "客户资料", "客户资料", "client", "", "TfrmClient"},
    {"act_client_fw", 14, "房屋信息", "房屋信息", "client", "Ctrl+F", "TfrmFw"},
    {"act_other_sbpc", 17, "其它收入", "其他收入", "other", "", "TfrmBaseinfo"},
    {"act_other_khsj", 18, "客户事件", "客户事件", "other", "", "TfrmBaseinfo"},
    {"act_zxyj", 19, "装修押金", "装修押金收入", "", "", "TfrmBaseinfo1"},
    {"act_help_about", 22, "供应商", "供 应 商", "help", "", "TfrmWelcome"},
    {"act_client_into", 26, "客户入住纠正", "客户入住纠正", "client", "Ctrl+R", "TfrmRz1"},
    {"act_sf_cb", 27, "单个结算", "单个结算", "sf", "F2", "TfrmOperation"},
    {"act_sf", 28, "租户交钱", "租户交钱", "sf", "Ctrl+M", "TfrmSf"},
    {"act_opr_edit", 35, "操作员", "操作员管理", "opr", "", "TfrmBaseinfo"},
    {"act_change_pwd", 40, "更改密码", "更改密码", "system", "", "TfrmSmallForm"},
    {"act_close", 41, "退出", "退出", "system", "", ""},
    {"act_databack", 42, "数据备份", "数据备份", "system", "Ctrl+B", "TfrmSmallForm"},
    {"act_datarestore", 43, "数据恢复", "数据恢复", "system", "", "TfrmSmallForm"},
    {"act_qry_cb", 52, "抄表数据浏览", "抄表浏览", "qry", "", "TfrmQry_cb"},
    {"act_qry_money", 53, "房屋收费浏览", "收费浏览", "qry", "", "TfrmQry_money"},
    {"act_base_hx", 66, "房屋类型", "房屋类型", "base", "", "TfrmBaseinfo"},
    {"act_base_maintp", 68, "主页...", "主页...", "base", "", ""},
    {"act_base_add", 81, "房屋楼栋设置", "房屋楼栋", "base", "", "TfrmBaseinfo"},
    {"act_other_whtype", 83, "支出类型", "支出类型", "other", "", "TfrmBaseinfo"},
    {"act_other_wh", 84, "支出", "其他支出", "other", "", "TfrmBaseinfo"},
    {"act_sftf", 87, "退房信息纠正", "退房信息纠正", "sf", "", "TfrmSfTf1"},
    {"act_qry_tf", 90, "退房浏览", "退房浏览", "qry", "", "TfrmQry_tf"},
    {"act_wy_fwgs", 100, "服务公司", "服务公司登记", "", "", "TfrmBaseinfo1"},
    {"act_kzt", 109, "控制台", "控制台", "", "", "TfrmKzt"},
    {"act_qry1", 110, "数据浏览", "数据浏览", "qry", "", "TfrmQry1"},
    {"act_cwjz", 111, "错误纠正", "错误纠正", "", "", "TfrmCwjz"},
    {"act_sf1", 112, "收费数据纠正", "收费数据纠正", "sf", "", "TfrmSf1"},
    {"act_qry_rz", 113, "客户入住浏览", "客户入住浏览", "qry", "", "TfrmQry_rz"},
    {"act_yb", 115, "月收费报表", "月收费报表", "", "", "TfrmStat_mx2"},
    {"act_qry_day", 119, "日收费报表", "日收费报表", "stat", "", "TfrmStat_mx1"},
    {"act_plfh", 141, "批量增加房屋信息", "批量新增房间", "base", "", "TfrmPlfh"},
    {"act_fwsx", 142, "房屋信息显示的顺序调整窗体", "房屋信息顺序调整", "base", "", "TfrmFwsx"},
    {"act_yskbg", 143, "房屋信息强行变更", "房屋信息强行变更", "base", "", "TfrmYskbg"},
    {"act_sq_gg", 160, "公告", "公告管理", "", "", "TfrmBaseinfo1"},
    {"act_base_gzqk", 176, "工作请示", "工作请示", "", "", "TfrmBaseinfo1"},
    {"act_base_gzqksp", 177, "工作审批", "工作审批", "", "", "TfrmTscl1"},
    {"act_wtr", 190, "委托人", "委托人信息登记表", "", "", "TfrmBaseinfo1"},
    {"act_aq", 191, "安全检查", "安全隐患检查", "", "", "TfrmBaseinfo1"},
    {"act_gzzb", 192, "工作周报", "工作周报录入", "", "", "TfrmBaseinfo1"},
    {"act_gzzb1", 193, "工作周报查看", "工作周报查看", "", "", "TfrmBaseinfo1"},
    {"act_ldrwxd", 196, "领导任务下达", "领导任务下达", "", "", "TfrmBaseinfo1"},
    {"act_ygckrw", 197, "员工查看任务", "员工查看任务", "", "", "TfrmTscl2"},
    {"act_gzlxd", 199, "工作联系单", "工作联系单", "", "", "TfrmBaseinfo1"},
    {"act_sbxx", 200, "设备资料管理", "设备资料管理", "", "", "TfrmBaseinfo"},
    {"act_fwsb", 201, "房屋设备查看", "房屋设备查看", "", "", "TfrmQry_fwsb"},
    {"act_qtsr_type", 203, "其他收入类型", "收入类型", "", "", "TfrmBaseinfo"},
    {"act_khyd", 204, "客户异动", "客户异动登记", "", "", "TfrmBaseinfo1"},
    {"act_czrz", 205, "操作日志", "操作日志", "", "", "TfrmCzrz"},
    {"act_dx", 300, "短信群发收费通知", "短信群发收费通知", "", "", "TfrmDx"},
    {"act_dx1", 301, "短信群发祝福", "短信祝福", "", "", "TfrmDx1"},
    {"act_qf", 1059, "欠费明细", "欠费明细", "stat", "", "TfrmQfmx"},
    {"act_dzd", 1060, "对账单", "租户对账单", "stat", "", "TfrmDzd"},
};

} // namespace

// A function-local static is built once, on the first call, and that initialisation is thread-safe
// in C++11. Every caller gets the same object, which lives until the program exits, so pointers
// from find and findByCode stay valid that long.
const TclassNameChange &TclassNameChange::instance()
{
    static const TclassNameChange registry;
    return registry;
}

TclassNameChange::TclassNameChange()
{
    // Rows are appended in table order, so actions() lists them as the table does. A name or code
    // appearing twice would be found only at its first row.
    for (const Row &r : kRows) {
        actions_.append({QString::fromUtf8(r.name), r.code, QString::fromUtf8(r.caption),
                         QString::fromUtf8(r.actionCaption), QString::fromUtf8(r.category),
                         QString::fromUtf8(r.shortcut), QString::fromUtf8(r.form)});
    }
}

// Linear scan with exact, case-sensitive QString comparison. The pointer refers into actions_,
// which nothing changes after construction.
const ActionInfo *TclassNameChange::find(const QString &actionName) const
{
    for (const ActionInfo &a : actions_)
        if (a.name == actionName)
            return &a;
    return nullptr;
}

// Codes with no row return nullptr. For example, formcode::FirstSetup (1058) and
// formcode::PhoneReading (1061) match no entry of the table.
const ActionInfo *TclassNameChange::findByCode(int code) const
{
    for (const ActionInfo &a : actions_)
        if (a.code == code)
            return &a;
    return nullptr;
}

// For example, "act_sf" yields 28, the same value as formcode::Cashier; "act_unknown" yields
// formcode::None, which is 0.
int TclassNameChange::FormCode(const QString &actionName) const
{
    const ActionInfo *a = find(actionName);
    return a ? a->code : formcode::None;
}

// Gives the registry caption, not actionCaption. For example, "act_opr_edit" gives "操作员", while
// its buttons read "操作员管理".
QString TclassNameChange::Caption(const QString &actionName) const
{
    const ActionInfo *a = find(actionName);
    return a ? a->caption : QString();
}

// The set is built once. Any code not in it, including 0 and the codes without a registry row,
// gives false. formcode::Arrears and formcode::TenantStatement equal 1059 and 1060, the codes of
// act_qf and act_dzd.
bool showsOnly(int formCode)
{
    // 信息综合查询, 今天情况, 盈利分析图解, the browses and their launcher, the
    // month and day reports, 房屋设备查看, 操作日志, 欠费明细, 对账单.
    static const QSet<int> codes{1, 2, 10, 52, 53, 90, 110, 113, 115, 119, 201, 205, formcode::Arrears,
                                 formcode::TenantStatement};
    return codes.contains(formCode);
}

QString actionDescription(const QString &actionName)
{
    // The texts are keyed by action name. Actions absent here, such as act_zxyj, have no
    // description.
    static const QHash<QString, const char *> texts{
        {QStringLiteral("act_opr_edit"), "增加操作员，设定每人能进入的界面和能用的功能"},
        {QStringLiteral("act_change_pwd"), "修改自己的登录密码"},
        {QStringLiteral("act_kzt"), "检查数据、重新计算结余、设置自动备份等维护工作"},
        {QStringLiteral("act_yb"), "按月统计各项收费，可打印、导出"},
        {QStringLiteral("act_qry_day"), "按日统计各项收费，可打印、导出"},
        {QStringLiteral("act_stat_mx"), "今天（或所选日期）收了哪些钱，按付款方式合计，可核对现金和转账"},
        {QStringLiteral("act_qry1"), "浏览收费、抄表、退房和入住记录"},
        {QStringLiteral("act_cwjz"), "修改或删除录错的入住、收费和退房记录"},
        {QStringLiteral("act_close"), "退出程序（可先备份数据）"},
        {QStringLiteral("act_client_fw"), "房间的增加、修改、入住、退房和结算都从这里开始"},
        {QStringLiteral("act_df"), "登记订房和收取订金"},
        {QStringLiteral("act_client_lr"), "租户的姓名、电话、身份证等资料，可读身份证"},
        {QStringLiteral("act_client_fh"), "一个租户的房间、入住费用、押金、初始刻度和历次收费"},
        {QStringLiteral("act_sf_cb"), "为一个房间录入本月刻度并计算费用"},
        {QStringLiteral("act_plcb"), "一次为所有到期的房间计算本月费用"},
        {QStringLiteral("act_sf"), "收取租户交来的钱，打印收据"},
        {QStringLiteral("act_dx"), "给欠费或到期的租户发送收费短信"},
        {QStringLiteral("act_other_sbpc"), "登记房租以外的收入"},
        {QStringLiteral("act_other_wh"), "登记维修等支出"},
        {QStringLiteral("act_other_khsj"), "记录与租户有关的事情"},
        {QStringLiteral("act_ylfx"), "收入、支出和空房的图表"},
        {QStringLiteral("act_fwsb"), "各房间配备的设备和数量"},
        {QStringLiteral("act_help_about"), "程序版本、数据文件夹和所用的数据库"},
        {QStringLiteral("act_yskbg"), "直接改正房间的结余或有效期（会记入操作日志）"},
        {QStringLiteral("act_fwsx"), "调整房间在列表中的先后顺序"},
        {QStringLiteral("act_dx1"), "给租户发送节日或生日祝福短信"},
        {QStringLiteral("act_czrz"), "查看谁在什么时候做了哪些操作，并检查记录是否被改动"},
        {QStringLiteral("act_qf"), "谁欠多少钱、从哪个月欠起，按账龄和楼栋合计"},
        {QStringLiteral("act_dzd"), "一个租户本租期的每笔应收、已收和余额，可打印、导出PDF或生成图片"},
    };
    // QHash::value returns a default-constructed value, here nullptr, for a missing key. This
    // check turns that into an empty QString.
    const char *text = texts.value(actionName);
    return text ? QString::fromUtf8(text) : QString();
}

} // namespace tw
