/*
 * Builds the read-only information window: a quick search fills the tenancy list, and each time
 * the current tenancy changes, showCurrent reopens the room, client and charge-history record sets
 * for it and fills four detail panels and the charge list. The panels and lists are laid out from
 * BaseinfoKind descriptions that kindOf builds from fixed item tables. The detail and tenancy
 * kinds are built once, while the charge columns are built for each window because their captions
 * come from the field captions in appState. Every list read goes through load, so a failing query
 * is only told to the operator and the views still move to the first row.
 */
#include "registry/forms/ClientInfoForm.h"

#include "base/AppState.h"
#include "base/Errors.h"
#include "base/Notifier.h"
#include "domain/Database.h"
#include "print/forms/GridExportView.h"
#include "registry/Clients.h"
#include "registry/forms/ClientForms.h"
#include "shell/forms/Dispatcher.h"
#include "shell/forms/FormRegistry.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

namespace tw {

namespace {

// The captions in the tables are UTF-8 Chinese text, so they need fromUtf8; column names and
// config keys are plain ASCII and are read with fromLatin1.
QString u(const char *text) { return QString::fromUtf8(text); }

// One row of a kind table. In the detail tables a kind left as {} is turned into ReadOnly by
// kindOf unless that value is Amount or Number.
struct Item {
    const char *column;
    const char *caption;    // empty: from fields.ini by configKey
    const char *configKey;  // nullptr: none
    FieldKind kind;         // how the value shows
};

// A kind of read-only details and list columns made of the items.
BaseinfoKind kindOf(std::initializer_list<Item> items, bool listColumns)
{
    BaseinfoKind k;
    // Fields and list columns keep the order of the items, which the index-based adjustments in
    // tenancyListKind and chargeKind depend on.
    for (const Item &i : items) {
        PanelField f;
        f.column = QString::fromLatin1(i.column);
        f.label = u(i.caption);
        f.configKey = i.configKey ? QString::fromLatin1(i.configKey) : QString();
        // Details are shown, not typed: amounts and numbers read as such.
        f.kind = listColumns || i.kind == FieldKind::Amount || i.kind == FieldKind::Number ? i.kind : FieldKind::ReadOnly;
        // Detail fields are marked read-only; list fields leave the flag false.
        f.readOnly = !listColumns;
        k.fields << f;
        // Only lists get columns. The caption goes through fieldLabel, so items with an empty
        // caption still get one from their config key; Check items show as check marks, all others
        // as values.
        if (listColumns)
            k.columns << ListColumn{f.column, fieldLabel(f),
                                    i.kind == FieldKind::Check ? ColumnShow::Check : ColumnShow::Value, {}};
    }
    return k;
}

const BaseinfoKind &tenancyListKind()
{
    // Built once on the first call and kept for the rest of the run; the lambda is there so that
    // one column can be adjusted after kindOf.
    static const BaseinfoKind k = [] {
        BaseinfoKind l = kindOf({{"glc", "管理处", nullptr, FieldKind::Text},
                                 {"fw_code", "房号", nullptr, FieldKind::Text},
                                 {"fwcode", "内部编码", nullptr, FieldKind::Text},
                                 {"zkhname", "客户名称", nullptr, FieldKind::Text},
                                 {"sbyj", "押金", nullptr, FieldKind::Amount},
                                 {"fwzj", "每月租金", nullptr, FieldKind::Amount},
                                 {"yskye", "结余", nullptr, FieldKind::Amount},
                                 {"jzlx", "收费类型", nullptr, FieldKind::Text},
                                 {"startdate", "合同开始日期", nullptr, FieldKind::Text},
                                 {"zjyxq", "租金有效期", nullptr, FieldKind::Text},
                                 {"jfdate", "结算时间", nullptr, FieldKind::Text},
                                 {"sfzh", "身份证号", nullptr, FieldKind::Text},
                                 {"enddate", "合同结束日期", nullptr, FieldKind::Text},
                                 {"memo", "入住详细说明", nullptr, FieldKind::Text}},
                                true);
        // Indexes count from zero in item order: glc is 0, so 6 is yskye. Adding or moving an item
        // above it would give this display to the wrong column.
        l.columns[6].show = ColumnShow::Tenancy; // the room's balance
        return l;
    }();
    return k;
}

const BaseinfoKind &roomDetailsKind()
{
    // Room details, built once; the four z columns take their captions from the keys rs, ls, db
    // and mq.
    static const BaseinfoKind k = kindOf({{"code", "房号", nullptr, {}},
                                          {"dxze", "内部编码", nullptr, {}},
                                          {"expand7", "楼栋号", nullptr, {}},
                                          {"expand30", "管理处", nullptr, {}},
                                          {"fwlx", "房屋类型", nullptr, {}},
                                          {"expand1", "面积", nullptr, {}},
                                          {"expand5", "房屋租金", nullptr, FieldKind::Amount},
                                          {"expand13", "", "field0", FieldKind::Amount},
                                          {"expand14", "", "field01", FieldKind::Amount},
                                          {"yskye", "结余", nullptr, FieldKind::Amount},
                                          {"zjyxq", "租金有效期", nullptr, {}},
                                          {"z1", "", "rs", FieldKind::Number},
                                          {"z2", "", "ls", FieldKind::Number},
                                          {"z3", "", "db", FieldKind::Number},
                                          {"z4", "", "mq", FieldKind::Number}},
                                         false);
    return k;
}

const BaseinfoKind &tenancyDetailsKind()
{
    // The tenancy panel's fields; showCurrent fills this panel from the tenancy list itself, not
    // from a separate query.
    static const BaseinfoKind k = kindOf({{"zkhname", "客户名称", nullptr, {}},
                                          {"lxdh", "联系电话", nullptr, {}},
                                          {"jzlx", "收费类型", nullptr, {}},
                                          {"fwzj", "每月租金", nullptr, FieldKind::Amount},
                                          {"startdate", "合同开始日期", nullptr, {}},
                                          {"enddate", "合同结束日期", nullptr, {}},
                                          {"zjyxq", "租金有效期", nullptr, {}},
                                          {"zjdzrq", "租金递增日期", nullptr, {}},
                                          {"jfdate", "结算时间", nullptr, {}},
                                          {"memo", "入住详细说明", nullptr, {}}},
                                         false);
    return k;
}

// What the tenant paid at check-in: the first charge item by item, the
// deposits and the meters' readings the tenancy started from.
const BaseinfoKind &checkInDetailsKind()
{
    // Also filled from the tenancy list, from its check-in charge, deposit and starting reading
    // columns.
    static const BaseinfoKind k = kindOf({{"yjfy", "首期租金", nullptr, FieldKind::Amount},
                                          {"rzds", "", "field0", FieldKind::Amount},
                                          {"rzqt", "", "field01", FieldKind::Amount},
                                          {"field1", "", "field1", FieldKind::Amount},
                                          {"field2", "", "field2", FieldKind::Amount},
                                          {"field3", "", "field3", FieldKind::Amount},
                                          {"field4", "", "field4", FieldKind::Amount},
                                          {"field5", "", "field5", FieldKind::Amount},
                                          {"field6", "", "field6", FieldKind::Amount},
                                          {"ysje", "首期应收", nullptr, FieldKind::Amount},
                                          {"yj1", "房屋押金", nullptr, FieldKind::Amount},
                                          {"yj2", "水电押金", nullptr, FieldKind::Amount},
                                          {"yj3", "设备押金", nullptr, FieldKind::Amount},
                                          {"yj4", "其他押金", nullptr, FieldKind::Amount},
                                          {"sbyj", "押金合计", nullptr, FieldKind::Amount},
                                          {"rs", "", "kd_rs", FieldKind::Number},
                                          {"ls", "", "kd_ls", FieldKind::Number},
                                          {"df", "", "kd_db", FieldKind::Number},
                                          {"mq", "", "kd_mq", FieldKind::Number}},
                                         false);
    return k;
}

const BaseinfoKind &clientDetailsKind()
{
    // Client details, filled from the client record set that showCurrent opens by kh_id.
    static const BaseinfoKind k = kindOf({{"name", "客户名称", nullptr, {}},
                                          {"expand1", "性别", nullptr, {}},
                                          {"expand2", "身份证号", nullptr, {}},
                                          {"expand9", "出生日期", nullptr, {}},
                                          {"expand5", "籍贯", nullptr, {}},
                                          {"expand4", "联系电话", nullptr, {}},
                                          {"dxze", "租户类型", nullptr, {}},
                                          {"expand19", "银行账号", nullptr, {}}},
                                         false);
    return k;
}

// The charge history's columns; the metered costs are captioned by their
// meters in fields.ini.
BaseinfoKind chargeKind()
{
    // Read each time a window is built, because chargeKind is called from the constructor's
    // initialiser list.
    const FieldCaptions &c = appState().fields;
    const QString fee = QStringLiteral("费用");
    BaseinfoKind k = kindOf({{"thismonth", "结算月份", nullptr, FieldKind::Text},
                             {"jzlx", "收费类型", nullptr, FieldKind::Text},
                             {"up_yskye", "上次预收款余额", nullptr, FieldKind::Amount},
                             {"ysje", "应收金额", nullptr, FieldKind::Amount},
                             {"ssje", "实收金额", nullptr, FieldKind::Amount},
                             {"yskye", "欠费余额", nullptr, FieldKind::Amount},
                             {"fwzj", "房屋租金", nullptr, FieldKind::Amount},
                             {"rsfy", "", nullptr, FieldKind::Amount},
                             {"lsfy", "", nullptr, FieldKind::Amount},
                             {"ydfy", "", nullptr, FieldKind::Amount},
                             {"mqfy", "", nullptr, FieldKind::Amount},
                             {"dsf", "", "field0", FieldKind::Amount},
                             {"swf", "", "field01", FieldKind::Amount},
                             {"field1", "", "field1", FieldKind::Amount},
                             {"field2", "", "field2", FieldKind::Amount},
                             {"field3", "", "field3", FieldKind::Amount},
                             {"field4", "", "field4", FieldKind::Amount},
                             {"field5", "", "field5", FieldKind::Amount},
                             {"field6", "", "field6", FieldKind::Amount},
                             {"zjyxq", "租金有效期", nullptr, FieldKind::Text},
                             {"znj", "滞纳金", nullptr, FieldKind::Amount},
                             {"cldate", "财务收费日期", nullptr, FieldKind::Text},
                             {"isover", "已收费", nullptr, FieldKind::Check}},
                            true);
    // The order is fixed: columns 7 to 10 are rsfy, lsfy, ydfy and mqfy (thismonth is 0), and they
    // pair with rs, ls, db and mq. For example, if c.rs were "X", column 7 would read "X费用". These
    // four items have no config key, so this loop is the only place that captions them.
    const QString metered[] = {c.rs, c.ls, c.db, c.mq};
    for (int i = 0; i < 4; ++i)
        k.columns[7 + i].caption = metered[i] + fee;
    return k;
}

} // namespace

// The charge kind is kept as a member so that the charge model is given an object that lives as
// long as the window, not a temporary.
TfrmClient1::TfrmClient1(QWidget *parent, TDM *dm)
    : TwDialog(parent), dm_(databaseOrNull(dm)), chargeKind_(chargeKind())
{
    // Without a database nothing is built; the UserError leaves the constructor and so reaches
    // whoever asked for the window.
    if (!dm_)
        throw UserError(kNoFunctionMessage);
    tenancies_ = newList(*dm_, QStringLiteral("tenancies"));
    room_ = newList(*dm_, QStringLiteral("tenancyRoom"));
    client_ = newList(*dm_, QStringLiteral("tenancyClient"));
    charges_ = newList(*dm_, QStringLiteral("charges"));
    setObjectName(QStringLiteral("TfrmClient1"));
    setWindowTitle(QStringLiteral("信息综合查询"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);

    // Inside these lambdas the local `search` hides the member function, which is why the first
    // button calls this->search().
    auto *search = new QuickSearchBox(formcode::ClientInfo, this);
    searchClient_ = search->addEntry(QStringLiteral("客户名称："), QStringLiteral("searchClient"));
    searchRoom_ = search->addEntry(QStringLiteral("房号："), QStringLiteral("searchRoom"));
    search->addButton(QStringLiteral("查询显示"), QStringLiteral("searchButton"), [this] { this->search(); });
    search->addButton(QStringLiteral("全部数据"), QStringLiteral("allButton"), [this] { showAll(); });
    search->addButton(QStringLiteral("导出数据"), QStringLiteral("exportButton"), [this] { exportList(); });
    search->finish();

    // The tenancy list's model is told fw_id as the room column; load hands it the room summaries
    // after each read.
    tenancyModel_ = new RoomNamingListModel(*tenancies_, tenancyListKind(), QStringLiteral("fw_id"), this);
    tenancyView_ = new RecordListView(*tenancies_, tenancyModel_, formcode::ClientInfo, this);
    tenancyView_->setObjectName(QStringLiteral("tenancies"));
    // Changing the selected tenancy refreshes the panels and the charge history.
    connect(tenancyView_, &RecordListView::currentRecordChanged, this, [this] { showCurrent(); });

    auto *details = new QWidget(this);
    auto *h = new QHBoxLayout(details);
    h->setContentsMargins(0, 0, 0, 0);
    // buildDetails stores each panel's entries in the member passed by reference. All four must be
    // set before showAll at the end, because showCurrent uses them without checking for null.
    h->addWidget(buildDetails(QStringLiteral("房屋信息"), roomDetailsKind(), roomEntries_));
    h->addWidget(buildDetails(QStringLiteral("客户入住信息"), tenancyDetailsKind(), tenancyEntries_));
    h->addWidget(buildDetails(QStringLiteral("入住费用、押金和初始刻度"), checkInDetailsKind(), checkInEntries_));
    h->addWidget(buildDetails(QStringLiteral("客户资料"), clientDetailsKind(), clientEntries_));

    chargeView_ = new RecordListView(*charges_, new RecordListModel(*charges_, chargeKind_, this),
                                     formcode::ClientInfo, this);
    chargeView_->setObjectName(QStringLiteral("charges"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(search);
    auto *split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("infoSplit"));
    split->setChildrenCollapsible(false);
    split->addWidget(tenancyView_);
    auto *detailsScroll = new QScrollArea(split);
    detailsScroll->setFrameShape(QFrame::NoFrame);
    detailsScroll->setWidgetResizable(true);
    detailsScroll->setWidget(details);
    split->addWidget(detailsScroll);
    split->addWidget(chargeView_);
    // The two lists take any extra height; the details keep their size hint, and 200 pixels is the
    // starting height of each list.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(2, 1);
    split->setSizes({200, details->sizeHint().height(), 200});
    layout->addWidget(split, 1);

    // Loads every tenancy and shows the first one. The charge columns are fitted only after this,
    // so their widths follow the loaded rows.
    showAll();
    chargeView_->fitColumns();
}

TfrmClient1::~TfrmClient1() = default;

QSize TfrmClient1::sizeHint() const { return QSize(1180, 760); }

QGroupBox *TfrmClient1::buildDetails(const QString &name, const BaseinfoKind &kind, PanelEntries *&entries)
{
    auto *box = new QGroupBox(name, this);
    box->setObjectName(name);
    auto *g = new QGridLayout(box);
    g->setVerticalSpacing(2);
    // The entries belong to the window, not the box. With pairs = 1, each grid row holds a single
    // caption and entry.
    entries = new PanelEntries(kind, this);
    PanelEntries::Layout layout;
    layout.pairs = 1;
    entries->layOut(g, box, layout);
    return box;
}

QString TfrmClient1::detail(const QString &panel, const QString &column) const
{
    // Any name other than the first three falls through to the client panel; for example, "rooms"
    // reads from the client details.
    const PanelEntries *entries = panel == QLatin1String("room")      ? roomEntries_
                                  : panel == QLatin1String("tenancy") ? tenancyEntries_
                                  : panel == QLatin1String("checkIn") ? checkInEntries_
                                                                      : clientEntries_;
    return entries->text(column);
}

void TfrmClient1::load(const std::function<void(Records &)> &read)
{
    // An error from the read or from roomSummaries is only shown. If the read throws, setRooms is
    // skipped and the model keeps the previous summaries. Either way, the rest of the method
    // positions the list and fills the panels from whatever rows it holds.
    try {
        read(*tenancies_);
        tenancyModel_->setRooms(roomSummaries(*dm_));
    } catch (const Error &e) {
        notifier().inform(e.message());
    }
    tenancies_->first();
    tenancyView_->selectCurrentRow();
    tenancyView_->fitColumns();
    showCurrent();
}

void TfrmClient1::search()
{
    const QString room = searchRoom_->text().trimmed();
    const QString client = searchClient_->text().trimmed();
    // Capturing by reference is fine here because load calls read before it returns.
    load([&](Records &tenancies) { OpenTenancySearch(tenancies, room, client); });
}

void TfrmClient1::showAll() { load(OpenTenancyList); }

void TfrmClient1::exportList() { ExportGrid(tenancyView_); }

void TfrmClient1::showCurrent()
{
    const Records &tenancy = *tenancies_;
    // With an empty list, the dependent queries are still opened, with id 0 and an empty client
    // name, not skipped.
    const bool has = !tenancy.atEnd();
    const qint64 roomId = has ? tenancy.integer(QStringLiteral("fw_id")) : 0;
    try {
        OpenTenancyRoom(*room_, roomId);
        OpenTenancyClient(*client_, has ? tenancy.integer(QStringLiteral("kh_id")) : 0);
        // The charge history is selected by the room's id together with the tenancy's client name.
        OpenChargeHistory(*charges_, roomId, has ? tenancy.text(QStringLiteral("zkhname")) : QString());
    } catch (const Error &e) {
        notifier().inform(e.message());
    }
    // Each set is moved to its first record before the panels read it, even after an open failed.
    room_->first();
    client_->first();
    charges_->first();
    roomEntries_->show(*room_);
    tenancyEntries_->show(tenancy);
    checkInEntries_->show(tenancy);
    clientEntries_->show(*client_);
}

void registerClientInfoForms()
{
    // The factory leaves dm null, so the constructor uses the program's database; if there is
    // none, its UserError passes through the factory.
    registerForm(formcode::ClientInfo, [](QWidget *parent) -> QDialog * { return new TfrmClient1(parent); });
}

} // namespace tw
