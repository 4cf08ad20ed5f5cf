#include "domain/OperatorRights.h"

#include "data/Query.h"

namespace tw {

const QList<OperatorRight> &operatorRights()
{
    static const QList<OperatorRight> rights = [] {
        struct Row {
            const char *column;
            const char *caption;
            RightScope scope;
            const char *control;
        };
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
        };
        QList<OperatorRight> list;
        for (const Row &r : rows)
            list.append({QString::fromUtf8(r.column), QString::fromUtf8(r.caption), r.scope,
                         QString::fromUtf8(r.control)});
        return list;
    }();
    return rights;
}

QList<OperatorRight> operatorRights(RightScope scope)
{
    QList<OperatorRight> list;
    for (const OperatorRight &r : operatorRights())
        if (r.scope == scope)
            list.append(r);
    return list;
}

QHash<QString, bool> rightsOf(const Records &q, int row)
{
    QHash<QString, bool> rights;
    for (const OperatorRight &r : operatorRights())
        rights.insert(r.column, q.hasField(r.column) && q.value(row, r.column).toInt() != 0);
    return rights;
}

void applyRights(const QHash<QString, bool> &rights, RightScope scope, RightsTarget &target)
{
    for (const OperatorRight &r : operatorRights())
        if (r.scope == scope)
            target.setRightEnabled(r.control, rights.value(r.column, false));
}

} // namespace tw
