/*
 * Keeps one fixed table of operator rights (the operator record's column, caption, scope and the
 * control it governs) and maps window codes and commands to the right each needs. rightsOf reads
 * an operator's rights from a record row, and grantRights stores the held ones in the process
 * state. operatorHolds and requireRight then check a right against that state. applyRights enables
 * or disables the controls of one scope. While rightsEnforced is unset, every right passes.
 */
#include "domain/OperatorRights.h"

#include "base/Errors.h"
#include "data/Query.h"

namespace tw {

const QList<OperatorRight> &operatorRights()
{
    // Built once, on the first call, as a function-local static. Its row order is the order that
    // the scoped lists and applyRights follow.
    static const QList<OperatorRight> rights = [] {
        struct Row {
            const char *column;
            const char *caption;
            RightScope scope;
            const char *control;
        };
        // Toolbar controls are named by action name and home-page controls by caption. Rights of
        // scope None have no control and are checked only by name.
        const Row rows[] = {
            {"expand10", "控制台", RightScope::Toolbar, "act_kzt"},
            {"expand11", "数据浏览", RightScope::Toolbar, "act_qry1"},
            {"expand17", "今天情况", RightScope::Toolbar, "act_stat_mx"},
            {"expand22", "费用纠正", RightScope::Toolbar, "act_cwjz"},
            {"is_field3", "操作员管理", RightScope::Toolbar, "act_opr_edit"},
            {"is_field4", "月收费报表", RightScope::Toolbar, "act_yb"},
            {"isby9", "日收费报表", RightScope::Toolbar, "act_qry_day"},
            {"expand25", "房屋信息", RightScope::HomePage, "房屋信息"},
            {"is_field2", "租户交钱", RightScope::HomePage, "租户交钱"},
            {"expand21", "客户资料", RightScope::HomePage, "客户资料"},
            {"isby1", "盈利分析图解", RightScope::HomePage, "盈利分析图解"},
            {"isby2", "其他收入", RightScope::HomePage, "其他收入"},
            {"isby4", "其他支出", RightScope::HomePage, "其他支出"},
            {"isby5", "客户事件", RightScope::HomePage, "客户事件"},
            {"isby7", "订房登记", RightScope::HomePage, "订房登记"},
            {"isby8", "信息综合查询", RightScope::HomePage, "信息综合查询"},
            {"isby21", "公告管理", RightScope::HomePage, "公告管理"},
            {"isby22", "领导任务下达", RightScope::HomePage, "领导任务下达"},
            {"isby23", "工作审批", RightScope::HomePage, "工作审批"},
            {"isby24", "工作周报查看", RightScope::HomePage, "工作周报查看"},
            {"isby25", "房屋信息强行变更", RightScope::HomePage, "房屋信息强行变更"},
            {"isby26", "短信群发收费通知", RightScope::HomePage, "短信群发收费通知"},
            {"is_field1", "每月抄表", RightScope::None, ""},
            {"qx_rz", "入住登记", RightScope::None, ""},
            {"qx_tf", "退房处理", RightScope::None, ""},
            {"qx_set", "基本设置", RightScope::None, ""},
            {"qx_bgs", "办公管理", RightScope::None, ""},
            {"qx_log", "操作日志", RightScope::None, ""},
            {"qx_bak", "数据备份", RightScope::None, ""},
            {"qx_hf", "数据恢复", RightScope::None, ""},
            {"qx_ql", "数据清零", RightScope::None, ""},
        };
        QList<OperatorRight> list;
        // fromUtf8 is needed because the captions and home-page control names are Chinese
        // literals.
        for (const Row &r : rows)
            list.append({QString::fromUtf8(r.column), QString::fromUtf8(r.caption), r.scope,
                         QString::fromUtf8(r.control)});
        return list;
    }();
    return rights;
}

// Filters the table and keeps its order, for example 15 rights for RightScope::HomePage, 7 for
// Toolbar and 9 for None.
QList<OperatorRight> operatorRights(RightScope scope)
{
    QList<OperatorRight> list;
    for (const OperatorRight &r : operatorRights())
        if (r.scope == scope)
            list.append(r);
    return list;
}

// Every right in the table gets an entry. A column the records lack counts as false, and any
// nonzero integer counts as true, so a stored 2 grants the right. The hasField check comes first,
// so the value of a missing column is never read.
QHash<QString, bool> rightsOf(const Records &q, int row)
{
    QHash<QString, bool> rights;
    for (const OperatorRight &r : operatorRights())
        rights.insert(r.column, q.hasField(r.column) && q.value(row, r.column).toInt() != 0);
    return rights;
}

QString rightOfForm(int code)
{
    // Every window the program opens by code, with the right it needs; an
    // empty right: anyone logged in (leaving, the home page, the about box,
    // one's own password). A code missing here needs a right nobody has.
    static const QHash<int, QString> rights = [] {
        const struct {
            int code;
            const char *right;
        } rows[] = {
            {1, "isby8"},       {2, "expand17"},    {4, "isby7"},       {5, "qx_set"},      {9, "is_field1"},
            {10, "isby1"},      {11, "qx_set"},     {13, "expand21"},   {14, "expand25"},   {17, "isby2"},
            {18, "isby5"},      {19, "isby2"},      {22, ""},           {26, "expand22"},   {27, "is_field1"},
            {28, "is_field2"},  {35, "is_field3"},  {40, ""},           {41, ""},           {42, "qx_bak"},
            {43, "qx_hf"},      {52, "expand11"},   {53, "expand11"},   {66, "qx_set"},     {68, ""},
            {81, "qx_set"},     {83, "qx_set"},     {84, "isby4"},      {87, "expand22"},   {90, "expand11"},
            {100, "qx_bgs"},    {109, "expand10"},  {110, "expand11"},  {111, "expand22"},  {112, "expand22"},
            {113, "expand11"},  {115, "is_field4"}, {119, "isby9"},     {141, "expand25"},  {142, "expand25"},
            {143, "isby25"},    {160, "isby21"},    {176, "qx_bgs"},    {177, "isby23"},    {190, "qx_bgs"},
            {191, "qx_bgs"},    {192, "qx_bgs"},    {193, "isby24"},    {196, "isby22"},    {197, "qx_bgs"},
            {199, "qx_bgs"},    {200, "qx_set"},    {201, "expand25"},  {203, "qx_set"},    {204, "qx_bgs"},
            {205, "qx_log"},    {300, "isby26"},    {301, "isby26"},    {1055, "is_field2"}, {1056, "is_field1"},
            {1057, "is_field1"}, {1058, "qx_set"},
            {1059, "is_field4"}, {1060, "is_field4"}, {1061, "qx_set"},
        };
        QHash<int, QString> map;
        for (const auto &r : rows)
            map.insert(r.code, QString::fromLatin1(r.right));
        return map;
    }();
    const auto it = rights.constFind(code);
    // A code absent from the table yields kUnknownRight rather than an empty string, which would
    // let anyone in.
    return it == rights.constEnd() ? kUnknownRight : *it;
}

QString rightOfCommand(Command command)
{
    // Several commands share a right: SettleAndCollect and Supplementary both need is_field2, and
    // RoomChange, BatchRooms and LedgerDetail all need expand25.
    switch (command) {
    case Command::CheckIn: return QStringLiteral("qx_rz");
    case Command::CheckOut: return QStringLiteral("qx_tf");
    case Command::SettleAndCollect:
    case Command::Supplementary: return QStringLiteral("is_field2");
    case Command::Booking: return QStringLiteral("isby7");
    case Command::CheckInCorrection: return QStringLiteral("expand22");
    case Command::ForcedChange: return QStringLiteral("isby25");
    case Command::RoomChange:
    case Command::BatchRooms:
    case Command::LedgerDetail: return QStringLiteral("expand25");
    case Command::Backup: return QStringLiteral("qx_bak");
    case Command::Restore: return QStringLiteral("qx_hf");
    case Command::Clearing: return QStringLiteral("qx_ql");
    case Command::Settlement: return QStringLiteral("is_field1");
    }
    // Reached for any value the switch does not name, which is then refused like an unknown window
    // code.
    return kUnknownRight;
}

bool operatorHolds(const QString &right)
{
    const AppState &s = appState();
    // The empty right is tested before enforcement, so windows mapped to "" by rightOfForm open
    // for any operator in every state.
    if (right.isEmpty())
        return true;
    if (!s.rightsEnforced)
        return true;
    // The name is looked up as given, so it must match a column name of the table exactly.
    return s.rights.contains(right);
}

void requireRight(const QString &right)
{
    // Callers use this to refuse an operation before it starts, with the shared no-right message
    // as the UserError text.
    if (!operatorHolds(right))
        throw UserError(kNoRightMessage);
}

const QList<RoleColumn> &roleColumns()
{
    static const QList<RoleColumn> roles{
        {Role::Employee, QStringLiteral("role_staff"), QStringLiteral("员工")},
        {Role::Administrator, QStringLiteral("role_admin"), QStringLiteral("管理员")},
        {Role::Leader, QStringLiteral("role_leader"), QStringLiteral("领导")},
    };
    return roles;
}

bool mayEnterRole(const Records &q, int row, Role role)
{
    // The delivered operator can always enter every role, so that the
    // program can never be locked against its administrator.
    if (q.value(row, QStringLiteral("code")).toString().trimmed() == QLatin1String("system"))
        return true;
    // A role that roleColumns does not list, or whose column the records lack, is refused.
    for (const RoleColumn &r : roleColumns())
        if (r.role == role)
            return q.hasField(r.column) && q.value(row, r.column).toInt() != 0;
    return false;
}

void grantRights(const QHash<QString, bool> &rights)
{
    AppState &s = appState();
    // The set is replaced, not merged, so rights of a previous operator do not carry over to the
    // next login.
    s.rights.clear();
    for (auto it = rights.constBegin(); it != rights.constEnd(); ++it)
        if (it.value())
            s.rights.insert(it.key());
    // From here on, operatorHolds consults the set, and a right that was false or absent in the
    // hash is refused.
    s.rightsEnforced = true;
}

void applyRights(const QHash<QString, bool> &rights, RightScope scope, RightsTarget &target)
{
    // Only rights of the given scope are touched. A right missing from the hash defaults to false,
    // so its control is disabled.
    for (const OperatorRight &r : operatorRights())
        if (r.scope == scope)
            target.setRightEnabled(r.control, rights.value(r.column, false));
}

} // namespace tw
