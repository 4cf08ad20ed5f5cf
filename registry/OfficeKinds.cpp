/*
 * Builds the editor kinds of the office forms and the two decision kinds once, as function-local
 * statics. Each kind starts from makeKind, gets its list columns and panel fields, and is closed
 * by finished with its defaults for a new record, focus column, required fields and delete name.
 * officeKind looks a form code up among these kinds. decisionKind returns the approval or
 * execution kind, whose rows share flag and table with the work-request and leader-task kinds, so
 * decisions land on records entered there.
 */
#include "registry/OfficeKinds.h"

namespace tw {

namespace {

// Every literal here is UTF-8 source text, and this turns it into a QString.
QString u(const char *text) { return QString::fromUtf8(text); }

BaseinfoKind makeKind(int code, int flag, const char *caption, const char *query, const char *statement,
                      const char *panel)
{
    BaseinfoKind k = kindOf(code, flag, caption, query, statement, panel);
    // The surrounding spaces keep a longer table name from matching: a statement reading from
    // baseinfo1 switches the kind's table, and the rest keep the table kindOf set.
    if (k.statement.contains(QLatin1String(" baseinfo1 ")))
        k.table = QStringLiteral("baseinfo1");
    return k;
}

// These wrappers only fix the FieldKind or ColumnShow so the tables below stay short.
PanelField field(const char *column, const char *label, FieldKind kind = FieldKind::Text)
{
    return panelField(column, label, kind);
}
PanelField date(const char *column, const char *label) { return panelField(column, label, FieldKind::Date); }
PanelField memo(const char *column, const char *label) { return panelField(column, label, FieldKind::Memo); }
PanelField check(const char *column, const char *label) { return panelField(column, label, FieldKind::Check); }
ListColumn ticked(const char *column, const char *caption) { return listColumn(column, caption, ColumnShow::Check); }

// Plain text fields become the ReadOnly kind; dates, memos and checks keep their kind and only get
// the readOnly flag.
PanelField shownOnly(PanelField f)
{
    if (f.kind == FieldKind::Text)
        f.kind = FieldKind::ReadOnly;
    f.readOnly = true;
    return f;
}

PanelField inBox(PanelField f, const char *box)
{
    f.box = u(box);
    return f;
}

RequiredField req(const char *column, const char *label) { return {u(column), u(label)}; }

// Today and Operator carry no value of their own; Text carries the given value.
FieldDefault today(const char *column) { return {u(column), FieldDefault::Today, {}}; }
FieldDefault byOperator(const char *column) { return {u(column), FieldDefault::Operator, {}}; }
FieldDefault text(const char *column, const QString &value) { return {u(column), FieldDefault::Text, value}; }

// The kind completed with what a new record starts with, where the cursor
// goes, what saving needs and the name deleting asks about.
BaseinfoKind finished(BaseinfoKind k, QList<FieldDefault> defaults, const char *focus, QList<RequiredField> required,
                      const char *deleteName)
{
    // Overwrites whatever defaults, focus, required fields and delete name the kind had.
    k.defaults = std::move(defaults);
    k.focusColumn = u(focus);
    k.required = std::move(required);
    k.deleteName = u(deleteName);
    return k;
}

BaseinfoKind weeklyReports(int code, const char *caption, const char *deleteName)
{
    // Entry and review share one flag and statement; the review flag changes which fields are
    // writable, the focus and alwaysEditable.
    const bool review = code == formcode::WeeklyReportReview;
    BaseinfoKind k = makeKind(code, 61, caption, "cdsGzzb", "select * from baseinfo1 where flag =61", "工作周报信息录入");
    k.columns = {listColumn("code", "岗位"), listColumn("name", "姓名"), listColumn("expand9", "登记日期"),
                 listColumn("memo1", "本周工作完成情况")};
    k.fields = {field("code", "岗位"),
                field("name", "姓名"),
                date("expand9", "登记日期"),
                memo("memo1", "本周工作完成情况"),
                memo("memo2", "下周工作计划"),
                memo("memo3", "待协调处理及未完成事项"),
                memo("memo4", "详细说明")};
    // On the review page every entry field is made shown-only, so only the comment added below
    // stays writable there.
    if (review)
        for (PanelField &f : k.fields)
            f = shownOnly(f);
    // The leader's comment: written on the review page, shown on the entry page.
    PanelField comment = inBox(memo("memo5", "领导审批"), "领导审批");
    // The comment is appended after the loop, so the review page keeps it writable while the entry
    // page gets a shown-only copy.
    k.fields << (review ? comment : shownOnly(comment));
    k.exportable = false;
    // The review page's panel only shows; its comment is typed at any time.
    k.alwaysEditable = review;
    // A new report starts dated today, named after the operator and with the template text in
    // memo1; memo1 is required on both pages.
    return finished(k, {today("expand9"), byOperator("name"), text("memo1", weeklyReportTemplate())},
                    review ? "memo5" : "memo1", {req("memo1", "本周工作完成情况")}, deleteName);
}

// Each block builds one kind and appends it; the order here is the order of the returned list.
QList<BaseinfoKind> buildKinds()
{
    QList<BaseinfoKind> kinds;
    {
        BaseinfoKind k = makeKind(formcode::DecorationDeposits, 88, "装修押金", "cdszx", "select * from baseinfo where flag =88",
                                  "装修押金收入输入框");
        k.columns = {listColumn("code", "房号"), listColumn("expand1", "客户名称"), listColumn("expand3", "金额"),
                     listColumn("expand9", "登记日期"), ticked("expand11", "已退回")};
        k.fields = {field("code", "房号", FieldKind::RoomNumber), field("expand1", "客户名称"),
                    field("expand3", "金额", FieldKind::Number), date("expand9", "登记日期"), check("expand11", "已退回"),
                    memo("expand20", "详细说明")};
        // Deposits keep the room id in bm_id.
        k.roomIdColumn = QStringLiteral("bm_id");
        // A new deposit is dated today with amount 0, the cursor starts at the customer name, and
        // only the room number is required.
        kinds << finished(k, {today("expand9"), text("expand3", QStringLiteral("0"))}, "expand1", {req("code", "房号")}, "装修押金");
    }
    {
        BaseinfoKind k = makeKind(formcode::ServiceCompanies, 33, "服务公司", "cdsFwGs", "select * from baseinfo where flag =33",
                                  "服务公司输入框");
        k.columns = {listColumn("name", "公司名称"),   listColumn("expand1", "服务标题"), listColumn("expand2", "联系人"),
                     listColumn("expand3", "联系电话"), listColumn("expand4", "公司地址"), listColumn("expand5", "提成（%）"),
                     listColumn("expand6", "介绍人"),   listColumn("expand7", "登记人"),   listColumn("expand9", "登记日期")};
        PanelField share = field("expand5", "物业提成");
        // The percent sign is a suffix on the field, while the list column carries it in its
        // caption.
        share.suffix = u("（%）");
        k.fields = {field("name", "公司名称"), field("expand1", "服务标题"), field("expand2", "联系人"),
                    field("expand3", "联系电话"), field("expand4", "公司地址"), share,
                    field("expand6", "介绍人"),   field("expand7", "登记人"),   date("expand9", "登记日期"),
                    memo("expand20", "服务内容")};
        // Company, title, contact person and telephone are all required.
        kinds << finished(k, {today("expand9")}, "name",
               {req("name", "公司名称"), req("expand1", "服务标题"), req("expand2", "联系人"), req("expand3", "联系电话")},
               "服务公司");
    }
    {
        BaseinfoKind k = makeKind(formcode::Announcements, 69, "公告", "cdsSq_gg", "select * from baseinfo where flag =69",
                                  "公告输入框");
        k.columns = {listColumn("code", "公告标题"), listColumn("expand1", "发布部门"), listColumn("name", "发布人"),
                     listColumn("expand15", "登记日期"), listColumn("expand16", "有效截止日期")};
        k.fields = {field("code", "公告标题"),     field("expand1", "发布部门"), field("name", "发布人"),
                    date("expand15", "登记日期"), date("expand16", "有效截止日期"), memo("expand20", "公告内容")};
        // Both the registration date and the expiry date start as today.
        kinds << finished(k, {today("expand15"), today("expand16")}, "code", {req("code", "公告")}, "公告");
    }
    {
        BaseinfoKind k = makeKind(formcode::WorkRequests, 85, "工作请示", "cdsGzqk", "select * from baseinfo1 where flag = 85",
                                  "工作情况输入框");
        k.columns = {listColumn("code", "工作标题"),  listColumn("name", "起草人"),     listColumn("expand2", "请示领导"),
                     listColumn("expand9", "登记日期"), listColumn("expand1", "审批人"),   listColumn("expand10", "审批日期"),
                     listColumn("memo2", "审批结果"),   ticked("expand11", "已审批")};
        k.fields = {field("code", "工作标题"), memo("memo1", "工作内容"), date("expand9", "登记日期"),
                    field("name", "起草人", FieldKind::ReadOnly), field("expand2", "请示领导")};
        // The done flag is expand11, the column the approval decision sets on these same flag-85
        // rows in baseinfo1.
        k.doneColumn = QStringLiteral("expand11");
        k.doneMessage = u("该工作已经审批,不能进行修改!");
        kinds << finished(k, {today("expand9"), byOperator("name")}, "code", {req("code", "工作标题")}, "工作情况信息");
    }
    {
        BaseinfoKind k = makeKind(formcode::Consignors, 59, "委托人", "cdsWtr", "select * from baseinfo where flag = 59",
                                  "委托人登记输入框");
        k.columns = {listColumn("name", "委托人名称"), listColumn("expand2", "联系电话"), listColumn("expand9", "登记日期"),
                     listColumn("expand1", "地址")};
        // Each person in charge beside the telephone number that goes with them.
        k.fields = {field("name", "委托人名称"),     field("expand2", "联系电话"),
                    field("expand1", "地址"),         field("expand30", "委托管理面积"),
                    field("expand3", "法定代表人"),   field("expand4", "联系电话"),
                    field("expand5", "租赁事务负责人"), field("expand6", "联系电话"),
                    field("expand7", "财务负责人"),   field("expand18", "联系电话"),
                    field("expand19", "水电负责人"),  field("zdb", "联系电话"),
                    field("zjyxq", "安全负责人"),     field("expand23", "联系电话"),
                    date("expand9", "登记日期"),
                    check("is_field1", "住宅"),       check("is_field2", "宿舍"),
                    check("is_field3", "商铺"),       check("is_field4", "办公"),
                    memo("expand20", "详细说明")};
        kinds << finished(k, {today("expand9")}, "name", {req("name", "委托人")}, "委托人");
    }
    {
        BaseinfoKind k = makeKind(formcode::SafetyInspections, 60, "安全检查", "cdsAq", "select * from baseinfo where flag =60",
                                  "安全隐患检查和整改情况输入框");
        k.columns = {listColumn("code", "房号"),          listColumn("expand9", "登记日期"),   listColumn("expand5", "客户名称"),
                     listColumn("expand6", "联系电话"),   listColumn("expand1", "员工人数"),   listColumn("name", "已整改项目"),
                     listColumn("expand2", "检查人姓名"), listColumn("expand3", "检查人身份"), listColumn("expand4", "检查人电话")};
        k.fields = {field("code", "房号", FieldKind::RoomNumber), field("expand5", "客户名称"),
                    field("expand6", "联系电话"),  field("expand1", "员工人数"),
                    memo("expand20", "安全隐患"),   field("name", "已整改项目"),
                    field("expand2", "检查人姓名"), field("expand3", "检查人身份"),
                    field("expand4", "检查人电话"), date("expand9", "登记日期")};
        // Inspections keep the room id in expand8, not bm_id as deposits do, and stay editable at
        // all times.
        k.roomIdColumn = QStringLiteral("expand8");
        k.alwaysEditable = true;
        // The staff count starts at 1.
        kinds << finished(k, {today("expand9"), text("expand1", QStringLiteral("1"))}, "expand5", {req("code", "房号")}, "安全检查");
    }
    // Entry and review are separate form codes over the same flag-61 records.
    kinds << weeklyReports(formcode::WeeklyReports, "工作周报", "工作周报");
    kinds << weeklyReports(formcode::WeeklyReportReview, "工作周报查看", "工作周报查看");
    {
        BaseinfoKind k = makeKind(formcode::LeaderTasks, 87, "领导任务下达", "cdsLdrw", "select * from baseinfo1 where flag =87",
                                  "领导下达任务输入框");
        // Both expand2 and expand1 are captioned as executor: the one assigned here and the one
        // the execution decision writes.
        k.columns = {listColumn("code", "任务标题"),  listColumn("name", "领导"),       listColumn("expand2", "执行人"),
                     listColumn("expand9", "登记日期"), listColumn("expand1", "执行人"),   listColumn("expand10", "执行日期"),
                     listColumn("memo2", "执行结果"),   ticked("expand11", "已执行")};
        k.fields = {field("code", "任务标题"), memo("memo1", "任务内容"), date("expand9", "登记日期"), field("name", "领导"),
                    field("expand2", "执行人")};
        kinds << finished(k, {today("expand9"), byOperator("name")}, "code", {req("code", "任务标题")}, "领导任务信息");
    }
    {
        BaseinfoKind k = makeKind(formcode::ContactSheets, 89, "工作联系单", "cdsGzlxd", "select * from baseinfo1 where flag =89",
                                  "工作联系单输入框");
        k.columns = {listColumn("code", "主题"),      listColumn("expand2", "拟文人"),   listColumn("expand9", "登记日期"),
                     listColumn("expand1", "拟文部门"), listColumn("expand4", "收文人"),   listColumn("expand3", "办文部门"),
                     listColumn("expand10", "反馈日期"), listColumn("expand5", "事由")};
        k.fields = {field("expand1", "拟文部门"), field("expand2", "拟文人"),    field("expand3", "办文部门"),
                    field("expand4", "收文人"),   field("code", "主题"),         field("expand5", "事由"),
                    date("expand9", "登记日期"),  date("expand10", "反馈日期"), memo("memo1", "办事内容"),
                    memo("memo2", "工作要求"),    memo("memo3", "跟踪结果反馈")};
        // Both the registration date and the feedback date start as today.
        kinds << finished(k, {today("expand9"), today("expand10")}, "expand1", {req("code", "主题")}, "工作联系单");
    }
    {
        BaseinfoKind k = makeKind(formcode::ClientChanges, 99, "客户异动", "cdsKhyd", "select * from baseinfo where flag =99",
                                  "客户异动信息输入框");
        k.columns = {listColumn("name", "客户名称"), listColumn("code", "异动类型"), listColumn("expand1", "房号"),
                     listColumn("expand2", "负责人"), listColumn("expand3", "联系电话"), listColumn("expand9", "登记日期")};
        k.fields = {field("name", "客户名称"),  field("code", "异动类型"),    field("expand1", "房号"),
                    field("expand2", "负责人"), field("expand3", "联系电话"), date("expand9", "登记日期"),
                    memo("expand20", "详细说明")};
        kinds << finished(k, {today("expand9")}, "name", {req("name", "客户名称")}, "客户异动");
    }
    return kinds;
}

// Filled positionally below, so the members must keep this order.
struct DecisionTexts {
    int code;
    int flag;
    const char *caption, *statement, *recordBox, *decisionBox;
    const char *title, *content, *author, *asked, *done;
    const char *result, *by, *on;
    const char *decide, *withdraw, *nothingToDecide, *decided, *nothingToWithdraw, *withdrawn;
};

DecisionKind makeDecision(const DecisionTexts &t)
{
    DecisionKind d;
    BaseinfoKind &k = d.kind;
    // Both decision kinds use the query name cdsTscl; the table follows from the statement, which
    // names baseinfo1.
    k = makeKind(t.code, t.flag, t.caption, "cdsTscl", t.statement, t.recordBox);
    k.columns = {listColumn("code", t.title), listColumn("name", t.author), listColumn("expand9", "登记日期"),
                 listColumn("expand2", t.asked), ticked("expand11", t.done)};
    // The record's own fields are shown only. The result, decider and date sit in the decision
    // box, where expand1 and expand10 are what Decide fills when blank.
    k.fields = {shownOnly(field("code", t.title)), shownOnly(memo("memo1", t.content)),
                shownOnly(field("name", t.author)), shownOnly(date("expand9", "登记日期")),
                inBox(memo("memo2", t.result), t.decisionBox), inBox(field("expand1", t.by), t.decisionBox),
                inBox(date("expand10", t.on), t.decisionBox)};
    // Unlike the office kinds, no defaults, required fields or delete name are set here, and the
    // cursor starts in the result memo.
    k.focusColumn = QStringLiteral("memo2");
    d.decideCaption = u(t.decide);
    d.withdrawCaption = u(t.withdraw);
    d.nothingToDecide = u(t.nothingToDecide);
    d.decided = u(t.decided);
    d.nothingToWithdraw = u(t.nothingToWithdraw);
    d.withdrawn = u(t.withdrawn);
    return d;
}

} // namespace

QString weeklyReportTemplate()
{
    // Three headings joined with CRLF; the first two are each followed by two empty lines, and the
    // text ends with one CRLF.
    const QString crlf = QStringLiteral("\r\n");
    return u("租户动态分析:(欠租金和管理费/欠薪/生产情况/设备投入等)") + crlf + crlf + crlf
           + u("本周日常工作完成情况:(保洁/安全管理/设备设施情况/事务处理等)") + crlf + crlf + crlf + u("其他：") + crlf;
}

const QList<BaseinfoKind> &officeKinds()
{
    // Built on the first call and reused, so every caller gets the same list.
    static const QList<BaseinfoKind> kinds = buildKinds();
    return kinds;
}

const BaseinfoKind *officeKind(int formCode) { return findKind(officeKinds(), formCode); }

const DecisionKind *decisionKind(int formCode)
{
    // Both kinds are built on the first call, whatever code is asked for, and other codes get
    // nullptr. The twenty values fill DecisionTexts in declaration order, from the form code to
    // the withdrawn message.
    static const DecisionKind approval = makeDecision(
        {formcode::WorkApproval, 85, "工作审批", "select * from baseinfo1 where flag=85", "工作情况信息框",
         "工作情况审批处理", "工作标题", "工作内容", "起草人", "请示领导", "已审批", "审批结果", "审批人", "审批日期",
         "审批", "取消审批", "没有需要审批的工作!", "审批完毕!", "没有需要取消审批的工作!", "取消审批完毕!"});
    // Flag 87 and baseinfo1 match the leader-task kind, so execution marks those task records.
    static const DecisionKind execution = makeDecision(
        {formcode::TaskExecution, 87, "员工查看任务", "select * from baseinfo1 where flag=87", "员工任务信息框",
         "任务执行情况录入", "任务标题", "任务内容", "领导", "任务执行人", "已执行", "执行结果", "执行人", "执行日期",
         "确定", "取消执行", "没有执行的工作!", "执行完毕!", "没有需要取消执行的工作!", "取消执行完毕!"});
    if (formCode == formcode::WorkApproval)
        return &approval;
    if (formCode == formcode::TaskExecution)
        return &execution;
    return nullptr;
}

} // namespace tw
