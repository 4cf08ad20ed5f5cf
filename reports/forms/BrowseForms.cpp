/*
 * Implements the browse windows over record lists. TfrmBase_Qry builds the shared frame: a command
 * bar, a 查询条件 group holding a from/to date pair, and a bold footer. Each subclass constructor adds
 * its filters and commands and then calls setColumns once, which creates the BrowseListModel and
 * the view. refresh asks the subclass's openList to fill the shared Records, redraws the model,
 * selects the first row and writes the column sums into the footer. TfrmQry_month replaces the
 * dates with year/month pickers, and TfrmQry1 only holds buttons that run the actions of four
 * browses.
 */
#include "reports/forms/BrowseForms.h"

#include "base/AppState.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Notifier.h"
#include "charging/Payments.h"
#include "charging/forms/ChargePrints.h"
#include "domain/Database.h"
#include "domain/OperationLog.h"
#include "print/forms/GridExportView.h"
#include "reports/Browse.h"
#include "reports/forms/ReportWidgets.h"
#include "domain/ActionRegistry.h"
#include "shell/forms/Dispatcher.h"
#include "shell/forms/FormRegistry.h"

#include <QBrush>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

namespace tw {

// A browse list: the chosen columns, rows with a set flag column in the
// highlight style, and yes/no columns as "是" and "否".
class BrowseListModel : public RecordListModel {
public:
    BrowseListModel(Records &list, ListColumns columns, QString highlight, QStringList yesNo, QObject *parent)
        : RecordListModel(list, std::move(columns), parent), highlight_(std::move(highlight)), yesNo_(std::move(yesNo))
    {
    }

    // The background and text roles depend only on the highlight flag. A row whose highlight field
    // reads nonzero gets appState().styleGreen's colours, while other rows, or any row when no
    // highlight field is set, get no brush. The yes/no mapping applies only to DisplayRole, so the
    // other roles keep the raw value.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        if (role == Qt::BackgroundRole || role == Qt::ForegroundRole) {
            if (highlight_.isEmpty() || list().value(index.row(), highlight_).toInt() == 0)
                return {};
            const CellStyle &style = appState().styleGreen;
            return QBrush(role == Qt::BackgroundRole ? style.background : style.text);
        }
        const QVariant v = RecordListModel::data(index, role);
        if (role == Qt::DisplayRole && yesNo_.contains(fieldAt(index.column())))
            return v.toInt() != 0 ? QStringLiteral("是") : QStringLiteral("否");
        return v;
    }

private:
    // The name of the flag field; an empty name turns highlighting off.
    QString highlight_;
    // Field names shown as 是 when nonzero and 否 otherwise.
    QStringList yesNo_;
};

namespace {

// The meters of the configured captions: their reading and usage columns in cb.
struct Meter {
    // key and usual go to captionOr to get the meter's caption. reading and usage are the field
    // names of its meter reading and consumption; for example, the 电表 entry reads df with usage
    // ydl.
    const char *key, *usual, *reading, *usage;
};
constexpr Meter kMeters[] = {{"ls", "冷水", "ls", "lsyl"},
                             {"rs", "热水", "rs", "rsyl"},
                             {"db", "电表", "df", "ydl"},
                             {"mq", "煤气", "mq", "mqyl"}};

QString meterCaption(const Meter &m) { return captionOr(QString::fromLatin1(m.key), QString::fromUtf8(m.usual)); }

// Keeps the given order. Column names are read as Latin-1 and captions as UTF-8.
ListColumns columnsOf(std::initializer_list<std::pair<const char *, const char *>> list)
{
    ListColumns c;
    for (const auto &[column, caption] : list)
        c.emplace_back(QString::fromLatin1(column), QString::fromUtf8(caption));
    return c;
}

void append(ListColumns &to, const ListColumns &more) { to.insert(to.end(), more.begin(), more.end()); }

QStringList latin(std::initializer_list<const char *> names)
{
    QStringList out;
    for (const char *n : names)
        out << QString::fromLatin1(n);
    return out;
}

// The six custom fee fields. The money, check-out and check-in browses add them to their summed
// columns.
const QStringList kCustomFees = latin({"field1", "field2", "field3", "field4", "field5", "field6"});

QLabel *label(const QString &text, QWidget *parent) { return new QLabel(text, parent); }

} // namespace

// --- base -------------------------------------------------------------------------

TfrmBase_Qry::TfrmBase_Qry(QWidget *parent, TDM *dm, const QString &name, const QString &caption)
    : TwDialog(parent), dm_(&reportDatabase(dm)), list_(newList(*dm_, name))
{
    // list_ is created by newList under this form's name before the body runs. The model and view
    // are not built here but in setColumns, which refresh and exportList rely on, so every
    // subclass calls it in its constructor.
    setObjectName(name);
    setWindowTitle(caption);
    auto *layout = new QVBoxLayout(this);
    // commands_ ends with a stretch. addCommand inserts before it, so extra buttons sit after 导出数据
    // and 本期查询 and stay left-aligned.
    commands_ = new QHBoxLayout;
    commands_->addWidget(commandButton(QStringLiteral("导出数据"), this, [this] { exportList(); }));
    commands_->addWidget(commandButton(QStringLiteral("本期查询"), this, [this] { refresh(); }));
    commands_->addStretch();
    layout->addLayout(commands_);

    group_ = new QGroupBox(QStringLiteral("查询条件"), this);
    // Like commands_, conditions_ ends with a stretch (added below), and addFilter inserts its
    // label and edit just before it.
    conditions_ = new QHBoxLayout(group_);
    from_ = dateEdit(group_, today());
    from_->setObjectName(QStringLiteral("fromDate"));
    to_ = dateEdit(group_, today());
    to_->setObjectName(QStringLiteral("toDate"));
    fromLabel_ = label(QStringLiteral("开始日期："), group_);
    toLabel_ = label(QStringLiteral("结束日期："), group_);
    conditions_->addWidget(fromLabel_);
    conditions_->addWidget(from_);
    conditions_->addWidget(toLabel_);
    conditions_->addWidget(to_);
    conditions_->addStretch();
    layout->addWidget(group_);

    footer_ = new QLabel(this);
    footer_->setObjectName(QStringLiteral("footer"));
    footer_->setStyleSheet(QStringLiteral("font-weight: bold;"));
    footer_->setWordWrap(true);
    // footer_ is created here but only added to the layout in setColumns, so that it sits under
    // the view.
    setMinimumSize(1000, 600);
}

TfrmBase_Qry::~TfrmBase_Qry() = default;

void TfrmBase_Qry::setColumns(ListColumns columns, const QStringList &hidden, const QStringList &summed,
                              const QString &highlight, const QStringList &yesNo)
{
    // summed_ and columns_ are kept for the footer that refresh writes. Hidden columns are matched
    // by field name, not by position.
    columns_ = std::move(columns);
    summed_ = summed;
    model_ = new BrowseListModel(*list_, columns_, highlight, yesNo, this);
    view_ = listView(model_, this);
    view_->setObjectName(QStringLiteral("browseList"));
    for (int c = 0; c < int(columns_.size()); ++c)
        view_->setColumnHidden(c, hidden.contains(columns_[size_t(c)].first));
    // Moving the view's current row also moves list_'s current record, which reprintBill reads
    // through list().
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { list_->setCurrentRow(current.row()); });
    // This is the QVBoxLayout created in the constructor, so the static_cast holds.
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    layout->addWidget(view_, 1);
    layout->addWidget(footer_);
}

QPushButton *TfrmBase_Qry::addCommand(const QString &text, const std::function<void()> &run)
{
    QPushButton *b = commandButton(text, this, run);
    // Inserted at count() - 1, just before the trailing stretch.
    commands_->insertWidget(commands_->count() - 1, b);
    return b;
}

QLineEdit *TfrmBase_Qry::addFilter(const QString &text, const QString &name)
{
    auto *edit = new QLineEdit(group_);
    edit->setObjectName(name);
    edit->setMaximumWidth(140);
    // Label first, then edit, both before the trailing stretch, so filters appear in the order
    // they are added.
    conditions_->insertWidget(conditions_->count() - 1, label(text, group_));
    conditions_->insertWidget(conditions_->count() - 1, edit);
    return edit;
}

void TfrmBase_Qry::addRoomFilters()
{
    room_ = addFilter(QStringLiteral("房号："), QStringLiteral("searchRoom"));
    code_ = addFilter(QStringLiteral("内部编码："), QStringLiteral("searchCode"));
}

// room_ and code_ stay unset unless addRoomFilters ran; in that case both texts are empty.
QString TfrmBase_Qry::roomText() const { return room_ ? room_->text().trimmed() : QString(); }
QString TfrmBase_Qry::codeText() const { return code_ ? code_->text().trimmed() : QString(); }

void TfrmBase_Qry::setDateLabels(const QString &from, const QString &to)
{
    fromLabel_->setText(from);
    toLabel_->setText(to);
}

void TfrmBase_Qry::hideDates()
{
    // Only hides the widgets. fromDate() still returns the edit, and TfrmQry_month uses its parent
    // as the condition group.
    for (QWidget *w : {static_cast<QWidget *>(fromLabel_), static_cast<QWidget *>(toLabel_),
                       static_cast<QWidget *>(from_), static_cast<QWidget *>(to_)})
        w->hide();
}

// openList may throw an Error, for example from TfrmCzrz's date check. In that case the warning is
// shown, false is returned and the model is left as it was.
bool TfrmBase_Qry::refresh()
{
    try {
        openList(*list_);
    } catch (const Error &e) {
        notifier().warn(e.message());
        return false;
    }
    model_->refresh();
    // Selecting row 0 also moves list_'s current record through the currentRowChanged connection.
    if (list_->recordCount() > 0)
        view_->selectRow(0);
    footer_->setText(tw::footerText(SumColumns(*list_, summed_), columns_));
    return true;
}

void TfrmBase_Qry::exportList() { ExportGrid(view_); }

QString TfrmBase_Qry::footerText() const { return footer_->text(); }

// --- months -----------------------------------------------------------------------

namespace {

QSpinBox *yearBox(QWidget *parent, int year, const QString &name)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(name);
    // QSpinBox clamps setValue to this range, so a year outside 2000–2050 is shown as the nearest
    // bound.
    box->setRange(2000, 2050);
    box->setValue(year);
    return box;
}

QComboBox *monthBox(QWidget *parent, int month, const QString &name)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    // Item text is two digits ("01" to "12"), and the item data is the month number 1 to 12.
    for (int m = 1; m <= 12; ++m)
        box->addItem(QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')), m);
    // The index is one less than the month: month 3 selects index 2, shown as "03".
    box->setCurrentIndex(month - 1);
    return box;
}

} // namespace

TfrmQry_month::TfrmQry_month(QWidget *parent, TDM *dm, const QString &name, const QString &caption)
    : TfrmBase_Qry(parent, dm, name, caption)
{
    // The date edits are hidden, and the year and month pickers go in the same group.
    hideDates();
    const QDate now = today();
    QWidget *group = fromDate()->parentWidget();
    fromYear_ = yearBox(group, now.year(), QStringLiteral("fromYear"));
    fromMonth_ = monthBox(group, now.month(), QStringLiteral("fromMonth"));
    toYear_ = yearBox(group, now.year(), QStringLiteral("toYear"));
    toMonth_ = monthBox(group, now.month(), QStringLiteral("toMonth"));
    int at = 0;
    // Inserted from position 0 so the month pickers lead the group. The room filters are added
    // afterwards, before the stretch.
    for (QWidget *w : {static_cast<QWidget *>(label(QStringLiteral("开始月份："), group)),
                       static_cast<QWidget *>(fromYear_), static_cast<QWidget *>(label(QStringLiteral("年"), group)),
                       static_cast<QWidget *>(fromMonth_), static_cast<QWidget *>(label(QStringLiteral("月"), group)),
                       static_cast<QWidget *>(label(QStringLiteral("结束月份："), group)),
                       static_cast<QWidget *>(toYear_), static_cast<QWidget *>(label(QStringLiteral("年"), group)),
                       static_cast<QWidget *>(toMonth_), static_cast<QWidget *>(label(QStringLiteral("月"), group))})
        conditions()->insertWidget(at++, w);
    addRoomFilters();
}

// Months are 1-based, as in monthBox. The list is refreshed at once with the new range.
void TfrmQry_month::setMonths(int fromYear, int fromMonth, int toYear, int toMonth)
{
    fromYear_->setValue(fromYear);
    fromMonth_->setCurrentIndex(fromMonth - 1);
    toYear_->setValue(toYear);
    toMonth_->setCurrentIndex(toMonth - 1);
    refresh();
}

// billingMonth is given the year and the combo's item data (1–12), not its index.
int TfrmQry_month::fromMonth() const { return billingMonth(fromYear_->value(), fromMonth_->currentData().toInt()); }
int TfrmQry_month::toMonth() const { return billingMonth(toYear_->value(), toMonth_->currentData().toInt()); }

// --- 抄表浏览 ---------------------------------------------------------------------

TfrmQry_cb::TfrmQry_cb(QWidget *parent, TDM *dm)
    : TfrmQry_month(parent, dm, QStringLiteral("TfrmQry_cb"), QStringLiteral("抄表浏览"))
{
    // Each configured meter adds a reading column and a usage column. Only the usage columns are
    // summed, together with fwzj.
    ListColumns columns = columnsOf({{"thismonth", "抄表月份"},
                                     {"glc", "管理处"},
                                     {"fw_code", "房号"},
                                     {"fwcode", "内部编码"},
                                     {"upthismonth", "上次抄表月份"},
                                     {"khname", "客户名称"},
                                     {"lx", "收费类型"},
                                     {"fwzj", "房屋租金"},
                                     {"jfdate", "结算时间"}});
    QStringList summed{QStringLiteral("fwzj")};
    for (const Meter &m : kMeters) {
        columns.emplace_back(QString::fromLatin1(m.reading), meterCaption(m) + QStringLiteral("刻度"));
        columns.emplace_back(QString::fromLatin1(m.usage), meterCaption(m) + QStringLiteral("用量"));
        summed << QString::fromLatin1(m.usage);
    }
    append(columns, columnsOf({{"oprman_cb", "抄表人"}, {"isover", "是否缴费"}}));
    // isover both highlights rows and is shown as 是 or 否.
    setColumns(columns, {}, summed, QStringLiteral("isover"), {QStringLiteral("isover")});
}

void TfrmQry_cb::openList(Records &list) const
{
    // The range runs from the start month to the end month, filtered by room and internal code;
    // the last filter member is left empty.
    OpenMeterReadingBrowse(list, {fromMonth(), toMonth(), roomText(), codeText(), {}});
}

// --- 收费浏览 ---------------------------------------------------------------------

TfrmQry_money::TfrmQry_money(QWidget *parent, TDM *dm)
    : TfrmQry_month(parent, dm, QStringLiteral("TfrmQry_money"), QStringLiteral("收费浏览"))
{
    // This browse adds a client-name filter on top of the month and room filters, and a 补收费单
    // command.
    client_ = addFilter(QStringLiteral("客户名称："), QStringLiteral("searchClient"));
    addCommand(QStringLiteral("补收费单"), [this] { reprintBill(); });
    ListColumns columns = columnsOf({{"glc", "管理处"},
                                     {"fw_code", "房号"},
                                     {"fwcode", "内部编码"},
                                     {"thismonth", "结算月份"},
                                     {"ssje", "财务实收金额"},
                                     {"pay_method", "付款方式"},
                                     {"pay_ref", "付款单号"},
                                     {"cldate", "财务收费日期"},
                                     {"upthismonth", "上次结算月份"},
                                     {"lxr", "客户名称"},
                                     {"fwzj", "房租"}});
    // The four utility fee fields are listed but hidden. The sums cover the paid amount, rent,
    // dsf, swf, the custom fees and znj.
    const QStringList utilities = latin({"lsfy", "rsfy", "ydfy", "mqfy"});
    append(columns, feeColumns(QStringLiteral("费用"), utilities + latin({"dsf", "swf"})));
    columns.emplace_back(QStringLiteral("znj"), QStringLiteral("滞纳金"));
    setColumns(columns, utilities, latin({"ssje", "fwzj", "dsf", "swf"}) + kCustomFees + latin({"znj"}));
}

void TfrmQry_money::openList(Records &list) const
{
    OpenCollectedChargeBrowse(list, {fromMonth(), toMonth(), roomText(), codeText(), client_->text().trimmed()});
}

void TfrmQry_money::reprintBill()
{
    // Without a selected charge nothing is found: "没有数据打印".
    const qint64 id = list().atEnd() ? 0 : list().integer(QStringLiteral("id"));
    // The receipt copy is opened for the chosen id and the current operator, and printed with the
    // bill3 layout.
    PrintCharges(
        *dm_, [&](Records &rows) { OpenReceiptCopy(*dm_, rows, id, appState().currentOperator); },
        QStringLiteral("bill3"), true, EmptyRows::Message);
}

// --- 退房浏览 ---------------------------------------------------------------------

TfrmQry_tf::TfrmQry_tf(QWidget *parent, TDM *dm)
    : TfrmBase_Qry(parent, dm, QStringLiteral("TfrmQry_tf"), QStringLiteral("退房浏览"))
{
    // Uses the from/to date pair instead of months, for the check-out date range.
    ListColumns columns = columnsOf({{"glc", "管理处"},
                                     {"fw_code", "房号"},
                                     {"lxr", "联系人"},
                                     {"jzlx", "收费类型"},
                                     {"fwzj", "每月租金"},
                                     {"tfje", "退还金额"},
                                     {"tfdate", "退房日期"},
                                     {"yj", "应退押金"},
                                     {"thfz", "应收租金"}});
    // As in 收费浏览, the utility fee columns are hidden and left out of the sums.
    const QStringList utilities = latin({"lsfy", "rsfy", "ydfy", "mqfy"});
    append(columns, feeColumns(QStringLiteral("费用"), utilities + latin({"dsf", "swf"})));
    setColumns(columns, utilities, latin({"fwzj", "tfje", "yj", "thfz", "dsf", "swf"}) + kCustomFees);
}

// Unlike TfrmCzrz, no order check is made on the two dates here.
void TfrmQry_tf::openList(Records &list) const { OpenCheckOutBrowse(list, fromDate()->date(), toDate()->date()); }

// --- 操作日志 ---------------------------------------------------------------------

TfrmCzrz::TfrmCzrz(QWidget *parent, TDM *dm)
    : TfrmBase_Qry(parent, dm, QStringLiteral("TfrmCzrz"), QStringLiteral("操作日志"))
{
    // The log starts one week back and ends today.
    fromDate()->setDate(today().addDays(-7));
    operator_ = addFilter(QStringLiteral("操作员："), QStringLiteral("searchOperator"));
    operation_ = addFilter(QStringLiteral("操作："), QStringLiteral("searchOperation"));
    target_ = addFilter(QStringLiteral("房号/对象："), QStringLiteral("searchTarget"));
    // The button gets an object name so it can be found by name.
    addCommand(QStringLiteral("核对日志"), [this] { verify(); })->setObjectName(QStringLiteral("verifyLog"));
    setColumns(columnsOf({{"seq", "编号"},
                          {"oprtime", "时间"},
                          {"oprman", "操作员"},
                          {"oprcode", "操作员编码"},
                          {"station", "工作站"},
                          {"operation", "操作"},
                          {"target", "对象"},
                          {"changes", "修改内容"}}),
               {}, {});
    // Column 1 is oprtime.
    view()->setColumnWidth(1, 150); // the whole time of day
    view()->horizontalHeader()->setStretchLastSection(true);
}

void TfrmCzrz::openList(Records &list) const
{
    // Rejected before any query. Equal from and to dates are allowed and cover a single day.
    if (fromDate()->date() > toDate()->date())
        throw UserError(QStringLiteral("开始日期不能大于结束日期"));
    OperationFilter f;
    f.from = fromDate()->date();
    f.to = toDate()->date();
    f.operatorText = operator_->text();
    f.operation = operation_->text();
    f.target = target_->text();
    OpenOperationLog(*dm_, list, f);
}

// Shows the summary as information when the log is readable and intact, otherwise as a warning.
// The same text is returned to the caller.
QString TfrmCzrz::verify()
{
    const OperationLogCheck check = verifyOperationLog(*dm_);
    if (check.readable && check.intact)
        notifier().inform(check.summary());
    else
        notifier().warn(check.summary());
    return check.summary();
}

// --- 客户入住浏览 -----------------------------------------------------------------

TfrmQry_rz::TfrmQry_rz(QWidget *parent, TDM *dm)
    : TfrmBase_Qry(parent, dm, QStringLiteral("TfrmQry_rz"), QStringLiteral("客户入住浏览"))
{
    // The first date defaults to the first of the current month, the second to today.
    setDateLabels(QStringLiteral("收费开始日期："), QStringLiteral("收费结束日期："));
    const QDate now = today();
    fromDate()->setDate(QDate(now.year(), now.month(), 1));
    addRoomFilters();
    ListColumns columns = columnsOf({{"glc", "管理处"},
                                     {"fw_code", "房号"},
                                     {"fwcode", "内部编码"},
                                     {"zkhname", "客户名称"},
                                     {"jzlx", "收费类型"},
                                     {"ysje", "应收金额"},
                                     {"hj", "财务实收金额"},
                                     {"pay_method", "付款方式"},
                                     {"pay_ref", "付款单号"},
                                     {"sbyj", "押金"},
                                     {"yjfy", "入住租金"},
                                     {"kdrq", "财务收费日期"},
                                     {"fwzj", "每月租金"},
                                     {"zjyxq", "租金有效期"},
                                     {"startdate", "合同开始日期"},
                                     {"enddate", "合同结束日期"},
                                     {"jznum", "居住人数"},
                                     {"jfdate", "结算时间"}});
    // jznum and every meter-reading column are listed but hidden.
    QStringList hidden{QStringLiteral("jznum")};
    for (const Meter &m : kMeters) {
        columns.emplace_back(QString::fromLatin1(m.reading), meterCaption(m) + QStringLiteral("刻度"));
        hidden << QString::fromLatin1(m.reading);
    }
    // Four empty names pad the list before rzds and rzqt, and the first four columns that
    // feeColumns returns are then erased.
    ListColumns fees = feeColumns(QString(), latin({"", "", "", "", "rzds", "rzqt"}));
    fees.erase(fees.begin(), fees.begin() + 4);
    append(columns, fees);
    columns.emplace_back(QStringLiteral("memo"), QStringLiteral("详细说明"));
    setColumns(columns, hidden, latin({"ysje", "hj", "sbyj", "yjfy", "fwzj", "rzds", "rzqt"}) + kCustomFees);
}

void TfrmQry_rz::openList(Records &list) const
{
    OpenCheckInBrowse(list, {fromDate()->date(), toDate()->date(), roomText(), codeText()});
}

// --- 房屋设备查看 -----------------------------------------------------------------

TfrmQry_fwsb::TfrmQry_fwsb(QWidget *parent, TDM *dm)
    : TfrmBase_Qry(parent, dm, QStringLiteral("TfrmQry_fwsb"), QStringLiteral("房屋设备查看"))
{
    // The equipment browse uses no dates. Its list is opened without any filter.
    hideDates();
    ListColumns columns = columnsOf({{"expand30", "管理处"},
                                     {"expand7", "楼栋号"},
                                     {"code", "房号"},
                                     {"dxze", "内部编码"},
                                     {"yskye", "预收款余额"},
                                     {"zjyxq", "租金有效期"},
                                     {"expand18", "出租类型"},
                                     {"expand5", "房屋租金"},
                                     {"expand10", "已入住"}});
    QStringList summed{QStringLiteral("yskye"), QStringLiteral("expand5")};
    // sb supplies the captions of sbsl1 to sbsl20, read at index i - 1, so it must hold at least
    // twenty entries. All twenty counts are summed.
    const auto &sb = appState().fields.sb;
    for (int i = 1; i <= 20; ++i) {
        columns.emplace_back(QStringLiteral("sbsl%1").arg(i), sb[size_t(i - 1)]);
        summed << QStringLiteral("sbsl%1").arg(i);
    }
    // expand10 (已入住) both highlights rows and is shown as 是 or 否.
    setColumns(columns, {}, summed, QStringLiteral("expand10"), {QStringLiteral("expand10")});
}

void TfrmQry_fwsb::openList(Records &list) const { OpenRoomEquipmentBrowse(list); }

// --- 数据浏览 ---------------------------------------------------------------------

TfrmQry1::TfrmQry1(QWidget *parent) : TwDialog(parent)
{
    setObjectName(QStringLiteral("TfrmQry1"));
    setWindowTitle(QStringLiteral("数据浏览"));
    auto *layout = new QVBoxLayout(this);
    // Each button is named after its action and runs that action through Tclass_ctr_form when
    // clicked.
    for (const auto &[caption, action] : {std::pair{"收费浏览", "act_qry_money"}, std::pair{"抄表浏览", "act_qry_cb"},
                                          std::pair{"退房浏览", "act_qry_tf"}, std::pair{"客户入住浏览", "act_qry_rz"}}) {
        const QString name = QString::fromLatin1(action);
        QPushButton *b = commandButton(QString::fromUtf8(caption), this,
                                       [name] { Tclass_ctr_form::instance().Execute(name); });
        b->setObjectName(name);
        b->setMinimumSize(180, 40);
        layout->addWidget(b);
    }
}

// --- registration -----------------------------------------------------------------

namespace {

// Each browse is refreshed before it is returned. If the refresh fails it has already warned, and
// the window still opens.
template <class Form>
void registerBrowse(int code)
{
    registerForm(code, [](QWidget *parent) -> QDialog * {
        auto *w = new Form(parent);
        w->refresh();
        return w;
    });
}

} // namespace

void registerBrowseForms()
{
    // The 数据浏览 window holds only buttons, so it is not refreshed.
    registerForm(110, [](QWidget *parent) -> QDialog * { return new TfrmQry1(parent); });
    registerBrowse<TfrmQry_money>(53);
    registerBrowse<TfrmQry_cb>(52);
    registerBrowse<TfrmQry_tf>(90);
    registerBrowse<TfrmQry_rz>(113);
    registerBrowse<TfrmQry_fwsb>(201);
    registerBrowse<TfrmCzrz>(205);
}

} // namespace tw
