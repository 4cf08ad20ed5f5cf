/*
 * Describes each editable kind of baseinfo record: its form code, the flag value its statement
 * selects on, its list columns, its entry-panel fields, its required fields, its key, and switches
 * such as locks, vouchers, offset and footer. Small builders fill these structs from UTF-8
 * literals. buildKinds assembles every kind, and baseinfoKinds caches the result in a
 * function-local static, so pointers from baseinfoKind stay valid until exit. Fee and price labels
 * are resolved through configuredCaption, which reads the operator-set FieldCaptions in
 * appState(); fieldLabel uses it whenever a field carries a configKey.
 */
#include "domain/BaseinfoKinds.h"

#include "domain/OperatorRights.h"

#include "base/AppState.h"
#include <QHash>

namespace tw {

namespace {

// Every label and caption in this file is a UTF-8 literal, hence fromUtf8.
QString u(const char *text) { return QString::fromUtf8(text); }

} // namespace

// Sets only column, label and kind; every other PanelField member keeps its default.
PanelField panelField(const char *column, const char *label, FieldKind kind)
{
    PanelField f;
    f.column = u(column);
    f.label = u(label);
    f.kind = kind;
    return f;
}

// A configKey makes fieldLabel show the configured caption in place of the fixed label.
PanelField amountField(const char *column, const char *label, const char *configKey)
{
    PanelField f = panelField(column, label, FieldKind::Amount);
    f.configKey = u(configKey);
    return f;
}

// Gives eight amount fields in a fixed order: dsf under key field0, swf under field01, then field1
// to field6, each keyed by its own column name. Because each field has a configKey, fieldLabel
// never shows the "自定义费" label. For example, i = 3 gives column "field3", whose label is
// c.field[2] when c.field has at least three entries.
QList<PanelField> feeFields()
{
    QList<PanelField> fields{amountField("dsf", "管理费", "field0"), amountField("swf", "其它费", "field01")};
    for (int i = 1; i <= 6; ++i) {
        const QByteArray column = "field" + QByteArray::number(i);
        fields << amountField(column.constData(), "自定义费", column.constData());
    }
    return fields;
}

// Mirrors feeFields one to one and in the same order. Each column passes on its configKey so that
// list headers can take the configured caption.
QList<ListColumn> feeListColumns()
{
    QList<ListColumn> columns;
    for (const PanelField &f : feeFields())
        columns << ListColumn{f.column, f.label, ColumnShow::Value, f.configKey};
    return columns;
}

// The configKey is read as Latin-1, since keys such as "field3" are ASCII, while column and
// caption are read as UTF-8.
ListColumn listColumn(const char *column, const char *caption, ColumnShow show, const char *configKey)
{
    return {u(column), u(caption), show, QString::fromLatin1(configKey)};
}

// Fills only identity, query and panel caption. Columns, fields, required entries and switches are
// left to the caller.
BaseinfoKind kindOf(int code, int flag, const char *caption, const char *query, const char *statement,
                    const char *panel)
{
    BaseinfoKind k;
    k.formCode = code;
    k.flag = flag;
    k.caption = u(caption);
    k.queryName = u(query);
    k.statement = u(statement);
    k.panelCaption = u(panel);
    return k;
}

namespace {

// Unlike amountField, it sets no configKey, so the label stays fixed; an optional suffix such as
// "（元）" can follow the input.
PanelField amount(const char *column, const char *label, const char *suffix = "")
{
    PanelField f = panelField(column, label, FieldKind::Amount);
    f.suffix = u(suffix);
    return f;
}

PanelField choice(const char *column, const char *label, const QStringList &choices)
{
    PanelField f = panelField(column, label, FieldKind::Choice);
    f.choices = choices;
    return f;
}

// Always edits main_tree. The flag names the baseinfo rows offered as choices; for example, 114
// and 22 match the flags of the other-income-type and expense-type kinds built below.
PanelField lookup(const char *label, int flag)
{
    PanelField f = panelField("main_tree", label, FieldKind::TypeLookup);
    f.lookupFlag = flag;
    return f;
}

RequiredField req(const char *column, const char *label) { return {u(column), u(label)}; }

// A kind whose only entry is a type name under "类型名称".
BaseinfoKind typeKind(int code, int flag, const char *caption, const char *query, const char *statement,
                      const char *panel, const char *requiredLabel, const char *keyName)
{
    // The code column serves as list column, sole field, focus, required field and key at once,
    // and keyName doubles as deleteName. requiredLabel may differ from the list caption: tenant
    // types, for example, require "企业类型名称".
    BaseinfoKind k = kindOf(code, flag, caption, query, statement, panel);
    k.columns = {listColumn("code", "类型名称")};
    k.fields = {panelField("code", "类型名称")};
    k.focusColumn = QStringLiteral("code");
    k.required = {req("code", requiredLabel)};
    k.keyColumn = QStringLiteral("code");
    k.keyName = u(keyName);
    k.deleteName = u(keyName);
    return k;
}

// Kinds are appended in this order, and findKind returns the first kind whose form code matches.
QList<BaseinfoKind> buildKinds()
{
    QList<BaseinfoKind> kinds;

    {
        BaseinfoKind k;
        // The offset switch is set together with the note telling users to enter a negative
        // deposit once the booker checks in.
        k.formCode = formcode::BookingDeposits;
        k.flag = 29;
        k.caption = u("订房");
        k.queryName = QStringLiteral("cdsDf");
        k.statement = QStringLiteral("select * from baseinfo where flag = 29");
        k.panelCaption = u("订金输入框");
        k.columns = {listColumn("expand30", "管理处"), listColumn("name", "订房人"), listColumn("expand1", "联系电话"),
                     listColumn("code", "预订房号"), listColumn("expand12", "金额"), listColumn("expand9", "登记日期")};
        k.fields = {panelField("name", "定房人"), panelField("code", "预订房号", FieldKind::RoomNumber),
                    panelField("expand1", "联系电话"), amount("expand12", "金额"), panelField("expand9", "登记日期", FieldKind::Date),
                    panelField("expand20", "详细说明", FieldKind::Memo)};
        k.focusColumn = QStringLiteral("name");
        k.required = {req("name", "定房人"), req("code", "房号")};
        k.deleteName = u("订房");
        k.note = u("说明：如缴纳订金后来入住了，则要输入负的订金金额进行对冲，此费用项会纳入财务收费报表。");
        k.voucher = QStringLiteral("Deposit");
        k.voucherCaption = u("打印定金单");
        k.offset = true;
        kinds << k;
    }

    kinds << typeKind(formcode::TenantTypes, 115, "租户类型设置", "cdszh_type", "select * from baseinfo where flag=115",
                      "租户类型输入框", "企业类型名称", "企业类型");

    {
        BaseinfoKind k;
        k.formCode = formcode::OtherIncome;
        k.flag = 8;
        k.caption = u("其它收入");
        k.queryName = QStringLiteral("cdsSbpc");
        k.statement = QStringLiteral("select * from baseinfo where flag=8");
        k.panelCaption = u("其它收入输入框");
        k.columns = {listColumn("code", "房号"),       listColumn("expand3", "客户名称"), listColumn("expand2", "收入类型"),
                     listColumn("expand12", "金额"),   listColumn("expand9", "收费日期"), listColumn("expand20", "详细说明"),
                     listColumn("js_man", "加锁人"),   listColumn("js_date", "加锁/解锁时间")};
        // The client name and the locker are only shown, never edited, in the panel.
        PanelField client = panelField("expand3", "客户名称", FieldKind::ReadOnly);
        PanelField locker = panelField("js_man", "加锁人", FieldKind::ReadOnly);
        k.fields = {panelField("code", "房号", FieldKind::RoomNumber), client, lookup("收入类型", 114),
                    amount("expand12", "金额", "（元）"), panelField("expand9", "收费日期", FieldKind::Date),
                    panelField("expand20", "详细说明", FieldKind::Memo), locker};
        // Focus opens on the amount. Only the income type is required, so the room number may stay
        // empty.
        k.focusColumn = QStringLiteral("expand12");
        k.required = {req("main_tree", "收入类型")};
        k.deleteName = u("其它收入");
        // Locking goes with the js_man and js_date columns in the list and the read-only locker
        // field.
        k.locks = true;
        k.voucher = QStringLiteral("Other");
        k.voucherCaption = u("打印其他收入");
        k.footer = true;
        kinds << k;
    }

    {
        BaseinfoKind k;
        k.formCode = formcode::ClientEvents;
        k.flag = 10;
        k.caption = u("客户事件");
        k.queryName = QStringLiteral("cdsKhsj");
        k.statement = QStringLiteral("select * from baseinfo where flag=10");
        k.panelCaption = u("客户事件输入框");
        k.columns = {listColumn("code", "事件标题"), listColumn("expand9", "登记日期"), listColumn("expand20", "详细说明")};
        k.fields = {panelField("code", "事件标题"), panelField("expand9", "登记日期", FieldKind::Date),
                    panelField("expand20", "详细说明", FieldKind::Memo)};
        k.focusColumn = QStringLiteral("code");
        k.required = {req("code", "事件标题")};
        k.deleteName = u("客户事件");
        kinds << k;
    }

    {
        BaseinfoKind k;
        k.formCode = formcode::Operators;
        k.flag = 9;
        k.caption = u("操作员");
        k.queryName = QStringLiteral("cdsOpr");
        k.statement = QStringLiteral("select * from baseinfo where flag = 9");
        k.panelCaption = u("操作员输入框");
        // The password column shows a PasswordState rather than the stored value.
        k.columns = {listColumn("code", "操作员"), listColumn("expand1", "密码", ColumnShow::PasswordState)};
        k.fields = {panelField("code", "操作员"), panelField("expand1", "密码", FieldKind::Password)};
        // The roles the operator may log in as, then the rights, which hold
        // in every role.
        for (const RoleColumn &r : roleColumns()) {
            k.columns << ListColumn{r.column, r.caption + QStringLiteral("界面"), ColumnShow::Check};
            PanelField f;
            f.column = r.column;
            f.label = QStringLiteral("可进入") + r.caption + QStringLiteral("界面");
            f.kind = FieldKind::Check;
            k.fields << f;
        }
        for (const OperatorRight &r : operatorRights()) {
            k.columns << ListColumn{r.column, r.editorCaption, ColumnShow::Check};
            PanelField f;
            f.column = r.column;
            f.label = r.editorCaption;
            f.kind = FieldKind::Check;
            k.fields << f;
        }
        k.focusColumn = QStringLiteral("code");
        k.required = {req("code", "操作员")};
        k.keyColumn = QStringLiteral("code");
        k.keyName = u("操作员");
        k.deleteName = u("操作员");
        k.operators = true;
        kinds << k;
    }

    kinds << typeKind(formcode::RoomTypes, 13, "房屋类型", "cdsHx", "select * from baseinfo where flag = 13",
                      "房屋类型输入框", "房屋类型", "房屋类型");

    {
        BaseinfoKind k;
        k.formCode = formcode::Buildings;
        k.flag = 16;
        k.caption = u("房屋楼栋设置");
        k.queryName = QStringLiteral("cdsAdd");
        k.statement = QStringLiteral("select * from baseinfo where flag=16");
        k.panelCaption = u("房屋楼栋输入框");
        k.columns = {listColumn("expand4", "楼栋号"), listColumn("expand18", "出租类型"), listColumn("tp1", "房屋类型"), listColumn("code", "房屋地址")};
        k.fields = {panelField("expand4", "楼栋号"), choice("expand18", "出租类型", {u("房屋出租"), u("商铺出租")}),
                    choice("tp1", "房屋类型", {u("住宅"), u("商住楼"), u("商铺"), u("民房"), u("写字楼"), u("厂房"), u("宿舍")}),
                    panelField("code", "房屋地址")};
        k.focusColumn = QStringLiteral("expand4");
        k.required = {req("expand4", "楼栋号"), req("tp1", "房屋类型"), req("expand18", "出租类型"), req("code", "房屋地址")};
        // The building number is the key, but deletions are named by the address.
        k.keyColumn = QStringLiteral("expand4");
        k.keyName = u("楼栋号");
        k.deleteName = u("房屋地址");
        kinds << k;
    }

    kinds << typeKind(formcode::ExpenseTypes, 22, "支出类型", "cdsWhtype", "select * from baseinfo where flag=22",
                      "支出类型输入框", "支出类型", "支出类型");

    {
        BaseinfoKind k;
        k.formCode = formcode::OtherExpenses;
        k.flag = 23;
        k.caption = u("支出");
        k.queryName = QStringLiteral("cdsWh");
        k.statement = QStringLiteral("select * from baseinfo where flag=23");
        k.panelCaption = u("其他支出输入框");
        k.columns = {listColumn("name", "支出标题"), listColumn("expand2", "支出类型"), listColumn("expand12", "金额"),
                     listColumn("expand9", "支出日期"), listColumn("expand20", "详细说明"), listColumn("js_man", "加锁人"),
                     listColumn("js_date", "加锁/解锁时间")};
        k.fields = {panelField("name", "支出标题"), lookup("支出类型", 22), amount("expand12", "金额", "（元）"),
                    panelField("expand9", "支出日期", FieldKind::Date), panelField("expand20", "详细说明", FieldKind::Memo),
                    panelField("js_man", "加锁人", FieldKind::ReadOnly)};
        k.focusColumn = QStringLiteral("name");
        // The title field is required, with "支出" as its label in the required list, and so is the
        // expense type chosen through main_tree.
        k.required = {req("name", "支出"), req("main_tree", "支出类型")};
        k.deleteName = u("支出信息");
        k.locks = true;
        k.voucher = QStringLiteral("Other1");
        k.voucherCaption = u("打印其他支出");
        kinds << k;
    }

    {
        BaseinfoKind k;
        k.formCode = formcode::Equipment;
        k.flag = 112;
        k.caption = u("设备资料管理");
        k.queryName = QStringLiteral("cdsSbxx");
        k.statement = QStringLiteral("select * from baseinfo where flag=112");
        k.panelCaption = u("设备信息输入框");
        k.columns = {listColumn("code", "设备名称"), listColumn("name", "单价")};
        // The unit price is stored in the name column and entered as a number.
        k.fields = {panelField("code", "设备名称"), panelField("name", "单价", FieldKind::Number),
                    panelField("expand20", "详细说明", FieldKind::Memo)};
        k.focusColumn = QStringLiteral("code");
        k.required = {req("code", "设备名称")};
        k.deleteName = u("设备信息");
        kinds << k;
    }

    kinds << typeKind(formcode::OtherIncomeTypes, 114, "其他收入类型", "cdsQtsr_type",
                      "select * from baseinfo where flag=114", "其他收入类型输入框", "其他收入类型", "其他收入类型");
    return kinds;
}

} // namespace

const QList<BaseinfoKind> &baseinfoKinds()
{
    // Built once on first use; later calls return the same list.
    static const QList<BaseinfoKind> kinds = buildKinds();
    return kinds;
}

// Linear scan. The returned pointer refers into the list it was given, so that list must outlive
// the pointer.
const BaseinfoKind *findKind(const QList<BaseinfoKind> &kinds, int formCode)
{
    for (const BaseinfoKind &k : kinds)
        if (k.formCode == formCode)
            return &k;
    return nullptr;
}

// Searches the cached list, so its pointer stays valid until the program ends.
const BaseinfoKind *baseinfoKind(int formCode) { return findKind(baseinfoKinds(), formCode); }

QString configuredCaption(const QString &key)
{
    // The order of the checks matters. field0 and field01 are tested before the generic "field"
    // prefix. Without that, "field01" would parse as 1 and return c.field[0], and "field0" would
    // fail the range check and come back unchanged.
    const FieldCaptions &c = appState().fields;
    if (key == QLatin1String("field0"))
        return c.field0;
    if (key == QLatin1String("field01"))
        return c.field01;
    // Rebuilt on every call from the current captions. For example, "rs" gives c.rs followed by
    // "单价", and "kd_rs" gives c.rs followed by "初始刻度".
    const QHash<QString, QString> prices{{QStringLiteral("rs"), c.rs},
                                         {QStringLiteral("ls"), c.ls},
                                         {QStringLiteral("db"), c.db},
                                         {QStringLiteral("mq"), c.mq}};
    if (prices.contains(key))
        return prices.value(key) + QStringLiteral("单价");
    // A tenancy's start readings: kd_ls, kd_rs, kd_db, kd_mq.
    if (key.startsWith(QLatin1String("kd_")) && prices.contains(key.mid(3)))
        return prices.value(key.mid(3)) + QStringLiteral("初始刻度");
    bool ok = false;
    // A suffix that is not a number, is empty, or falls outside 1 to size fails here. The check
    // then falls through to the "sb" test and finally to returning the key itself, so "field9"
    // with six captions comes back as "field9".
    if (key.startsWith(QLatin1String("field"))) {
        const int n = key.mid(5).toInt(&ok);
        if (ok && n >= 1 && n <= int(c.field.size()))
            return c.field[size_t(n - 1)];
    }
    if (key.startsWith(QLatin1String("sb"))) {
        const int n = key.mid(2).toInt(&ok);
        if (ok && n >= 1 && n <= int(c.sb.size()))
            return c.sb[size_t(n - 1)];
    }
    return key;
}

// Fields without a configKey keep their fixed label; all others take the configured caption.
QString fieldLabel(const PanelField &f) { return f.configKey.isEmpty() ? f.label : configuredCaption(f.configKey); }

} // namespace tw
