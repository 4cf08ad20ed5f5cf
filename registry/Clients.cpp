/*
 * Describes clients as a baseinfo kind (list columns, input panel fields, key column) and builds
 * the statements the client and tenancy screens use: listing and searching clients (flag 2) and
 * tenancies, fetching one room (flag 4) or one client by id, and a room's charge history for a
 * tenant. It also derives birth date, sex and native place from an ID number and takes the client
 * at the current row of a result set.
 */
#include "registry/Clients.h"

#include "data/DataModule.h"
#include "data/Dialect.h"
#include "registry/IdNumber.h"

namespace tw {

namespace {

// The literals are UTF-8 Chinese text, converted here.
QString u(const char *text) { return QString::fromUtf8(text); }

BaseinfoKind buildClientKind()
{
    BaseinfoKind k;
    k.formCode = formcode::Clients;
    k.flag = 2;
    k.caption = u("客户资料");
    k.queryName = QStringLiteral("cdsClient");
    k.statement = clientListStatement().sql;
    k.panelCaption = u("客户资料输入框");
    // Each pair is a column name and its heading; every column shows its value as stored.
    const char *columns[][2] = {{"name", "客户名称"},    {"expand8", "房号"},      {"expand3", "联系人"},
                                {"expand4", "联系电话"}, {"expand1", "性别"},      {"expand5", "籍贯"},
                                {"expand9", "出生日期"}, {"dxze", "租户类型"},     {"expand15", "登记时间"},
                                {"expand2", "身份证号"}, {"expand19", "银行帐号"}, {"expand20", "详细说明"}};
    for (const auto &c : columns)
        k.columns << ListColumn{u(c[0]), u(c[1]), ColumnShow::Value, {}};
    PanelField type = panelField("dxze", "租户类型", FieldKind::Choice); // choices: the tenant types (kind 115)
    type.lookupFlag = 115;
    // The panel lists its fields in its own order, not that of the list columns; the key column
    // code is not among the panel fields.
    k.fields = {panelField("name", "客户名称"),   panelField("expand3", "联系人"),    panelField("expand2", "身份证号"),
                panelField("expand1", "性别"),    panelField("expand5", "籍贯"),      panelField("expand9", "出生日期", FieldKind::Date),
                panelField("expand19", "银行账号"), panelField("expand4", "联系电话"), type,
                panelField("expand15", "登记时间", FieldKind::Date), panelField("expand20", "详细说明", FieldKind::Memo)};
    k.focusColumn = QStringLiteral("name");
    k.keyColumn = QStringLiteral("code");
    k.keyName = u("客户资料");
    k.deleteName = u("客户资料!");
    return k;
}

} // namespace

const BaseinfoKind &clientKind()
{
    // Built on the first call and shared afterwards; a function-local static is initialised once,
    // also across threads.
    static const BaseinfoKind kind = buildClientKind();
    return kind;
}

Statement clientListStatement() { return {QStringLiteral("select * from baseinfo where flag=2 and istrue=1")}; }

Statement clientSearchStatement(const QString &name, const QString &idNumber)
{
    // The two placeholders bind in order: the name pattern to name, the ID number pattern to
    // expand2.
    return {QStringLiteral("select * from baseinfo where flag=2 and istrue=1 and %1 and %2")
                .arg(sql::likeClause(QStringLiteral("name")), sql::likeClause(QStringLiteral("expand2"))),
            {sql::likePattern(name), sql::likePattern(idNumber)}};
}

std::optional<IdNumberFields> idNumberFields(const QString &number, const QDate &today)
{
    TIDNumInfo info;
    if (!DecodeIdNumber(number.trimmed(), info, today))
        return std::nullopt;
    IdNumberFields f;
    f.birthDate = info.birthDate;
    // Sex 1 gives "男", any other value "女".
    f.sex = info.sex == 1 ? QStringLiteral("男") : QStringLiteral("女");
    // The native place is set only when a region name is found for the number; birth date and sex
    // are returned either way.
    if (FillRegionName(info))
        f.nativePlace = info.regionName;
    return f;
}

Statement tenancyListStatement()
{
    // Tenancies come from client_into, ordered by room code.
    return {QStringLiteral("select * from client_into where istrue=1 ") + sql::orderBy({"fw_code"})};
}

Statement tenancySearchStatement(const QString &room, const QString &client)
{
    return {QStringLiteral("select * from client_into where istrue=1 and %1 and %2 %3")
                .arg(sql::likeClause(QStringLiteral("fw_code")), sql::likeClause(QStringLiteral("zkhname")),
                     sql::orderBy({"fw_code"})),
            {sql::likePattern(room), sql::likePattern(client)}};
}

Statement tenancyRoomStatement(qint64 roomId)
{
    return {QStringLiteral("select * from baseinfo where flag=4 and id=?"), {roomId}};
}

Statement tenancyClientStatement(qint64 clientId)
{
    return {QStringLiteral("select * from baseinfo where flag=2 and id=?"), {clientId}};
}

Statement chargeHistoryStatement(qint64 roomId, const QString &tenant)
{
    // The charge rows of one room for one tenant name (lxr), in the order of thismonth.
    return {QStringLiteral("select * from cb where istrue=1 and fw_id=? and lxr=? ") + sql::orderBy({"thismonth"}),
            {roomId, tenant}};
}

SelectedClient selectedClientOf(const Records &clients)
{
    SelectedClient c;
    // With no current row, SelectedClient is returned with its defaults.
    if (clients.atEnd())
        return c;
    // expand4 holds the phone and expand2 the ID number, as in the client columns.
    c.id = clients.integer(QStringLiteral("id"));
    c.name = clients.text(QStringLiteral("name"));
    c.phone = clients.text(QStringLiteral("expand4"));
    c.idNumber = clients.text(QStringLiteral("expand2"));
    return c;
}

} // namespace tw
