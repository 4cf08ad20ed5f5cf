/*
 * Implements the ledger report windows and the batch-lock dialog. 今天情况 (TfrmStat_mx) rebuilds the
 * ledger for a day range and lists its detail rows with a footer of sums; 日收费报表 (TfrmStat_mx1)
 * rebuilds the same ledger and lists it summed by day or month; 月收费报表 (TfrmStat_mx2) lists each
 * room's twelve month amounts with a per-payment-method grid beneath. The summary and yearly
 * windows open a 今天情况 window over the selected row's period as a modal child. LedgerListModel
 * fills the "@" columns from per-room facts looked up by the row's fw_code, so each refresh
 * reloads the facts before reopening the list. registerLedgerForms wires forms 2, 119 and 115 and
 * the room window for the ledger detail.
 */
#include "reports/forms/LedgerForms.h"

#include "base/AppState.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Notifier.h"
#include "domain/Database.h"
#include "print/forms/GridExportView.h"
#include "widgets/RecordWidgets.h"
#include "reports/forms/ReportWidgets.h"
#include "shell/forms/Dispatcher.h"
#include "shell/forms/FormRegistry.h"
#include "shell/forms/RoomWindows.h"
#include "widgets/Services.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tw {

// A ledger list: chosen columns, the day keys shown as dates, and the
// columns looked up by room number ("@type", "@start", ...).
class LedgerListModel : public RecordListModel {
public:
    // Starts with whatever facts it is given; the windows pass none and supply them on each
    // refresh.
    LedgerListModel(Records &list, ListColumns columns, QHash<QString, LedgerRoomFacts> facts, QObject *parent)
        : RecordListModel(list, std::move(columns), parent), facts_(std::move(facts))
    {
    }
    // Replaces the lookup only; callers reopen the list and call refresh() afterwards so the view
    // picks the new values up.
    void setFacts(QHash<QString, LedgerRoomFacts> facts) { facts_ = std::move(facts); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        const QString field = fieldAt(index.column());
        // "@" columns are not stored in the records: the value comes from the facts of the row's
        // fw_code. A room missing from the facts yields default-constructed facts, and an "@" name
        // not handled below yields an empty value.
        if ((role == Qt::DisplayRole || role == Qt::EditRole) && field.startsWith(QLatin1Char('@'))) {
            const LedgerRoomFacts f = facts_.value(list().value(index.row(), QStringLiteral("fw_code")).toString());
            if (field == QLatin1String("@type"))
                return f.roomType;
            if (field == QLatin1String("@start"))
                return f.contractStart;
            if (field == QLatin1String("@end"))
                return f.contractEnd;
            if (field == QLatin1String("@cycle"))
                return f.cycle;
            if (field == QLatin1String("@client"))
                return f.client;
            if (field == QLatin1String("@deposit"))
                return f.deposit;
            if (field == QLatin1String("@rent"))
                return f.rent;
            return {};
        }
        const QVariant v = RecordListModel::data(index, role);
        // Only the displayed text of thismonth is reformatted; other roles keep the raw key. An
        // eight-digit day key shows as yyyy-MM-dd, a six-digit month key as yyyy-MM, and any other
        // key unchanged.
        if (field == QLatin1String("thismonth") && role == Qt::DisplayRole) {
            const QString key = v.toString();
            const QDate day = QDate::fromString(key, QStringLiteral("yyyyMMdd"));
            if (day.isValid())
                return day.toString(Qt::ISODate);
            const QDate month = QDate::fromString(key, QStringLiteral("yyyyMM"));
            // The length check keeps the month format from being applied to keys of any other
            // length.
            if (key.size() == 6 && month.isValid())
                return month.toString(QStringLiteral("yyyy-MM"));
        }
        return v;
    }

private:
    QHash<QString, LedgerRoomFacts> facts_;
};

namespace {

// The line of totals per payment method under a ledger list.
QLabel *methodTotalsLabel(QWidget *parent)
{
    // Bold blue, selectable so the operator can copy the totals.
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("methodTotals"));
    label->setStyleSheet(QStringLiteral("font-weight: bold; color: #004080;"));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Empty room and client mean no filter. A failure clears the label and warns, but does not make
// the window's refresh report failure.
void showMethodTotals(TDM &dm, QLabel *label, const QString &room = {}, const QString &client = {})
{
    try {
        label->setText(QStringLiteral("按付款方式：") + LedgerMethodTotals(dm, room, client).text());
    } catch (const Error &e) {
        label->clear();
        notifier().warn(e.message());
    }
}

// Column c of the view is entry c of columns, since the model was built from the same list; names
// in hidden that are not columns change nothing.
void hideColumns(QTableView *view, const ListColumns &columns, const QStringList &hidden)
{
    for (int c = 0; c < int(columns.size()); ++c)
        view->setColumnHidden(c, hidden.contains(columns[size_t(c)].first));
}

} // namespace

// --- 今天情况 ---------------------------------------------------------------------

TfrmStat_mx::TfrmStat_mx(QWidget *parent, TDM *dm)
    : TwDialog(parent), dm_(&reportDatabase(dm)), list_(newList(*dm_, QStringLiteral("ledger")))
{
    // The list is opened on the "ledger" records; dm_ points at the report database resolved from
    // dm.
    setObjectName(QStringLiteral("TfrmStat_mx"));
    setWindowTitle(QStringLiteral("今天情况"));
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    // Both days start at today, so the window opens on today's ledger.
    from_ = dateEdit(this, today());
    to_ = dateEdit(this, today());
    room_ = new QLineEdit(this);
    room_->setObjectName(QStringLiteral("searchRoom"));
    client_ = new QLineEdit(this);
    client_->setObjectName(QStringLiteral("searchClient"));
    bar->addWidget(new QLabel(QStringLiteral("开始日期："), this));
    bar->addWidget(from_);
    bar->addWidget(new QLabel(QStringLiteral("结束日期："), this));
    bar->addWidget(to_);
    bar->addWidget(new QLabel(QStringLiteral("房号："), this));
    bar->addWidget(room_);
    bar->addWidget(new QLabel(QStringLiteral("客户名称："), this));
    bar->addWidget(client_);
    // 查询显示 ignores the bool refresh returns; failures are already shown to the operator.
    bar->addWidget(commandButton(QStringLiteral("查询显示"), this, [this] { refresh(); }));
    bar->addWidget(commandButton(QStringLiteral("导出数据"), this, [this] { exportList(); }));
    bar->addWidget(commandButton(QStringLiteral("批量数据加锁"), this, [this] { batchLock(); }));
    bar->addStretch();
    layout->addLayout(bar);

    ListColumns columns{{QStringLiteral("thismonth"), QStringLiteral("收费日期")},
                        {QStringLiteral("glc"), QStringLiteral("管理处")},
                        {QStringLiteral("fw_code"), QStringLiteral("房号")},
                        {QStringLiteral("khname"), QStringLiteral("客户名称")},
                        {QStringLiteral("czy"), QStringLiteral("费用项目")},
                        {QStringLiteral("hj1"), QStringLiteral("合计金额")},
                        {QStringLiteral("wsfy"), QStringLiteral("上次结余")},
                        {QStringLiteral("ssje"), QStringLiteral("财务实收金额")},
                        {QStringLiteral("pay_method"), QStringLiteral("付款方式")},
                        {QStringLiteral("gz"), QStringLiteral("本次结余")},
                        {QStringLiteral("zjyxq"), QStringLiteral("租金有效期")},
                        {QStringLiteral("enddate"), QStringLiteral("合同结束日期")},
                        {QStringLiteral("jzlx"), QStringLiteral("收费类型")},
                        {QStringLiteral("fwzj_new"), QStringLiteral("每月租金")},
                        {QStringLiteral("@start"), QStringLiteral("合同开始日期")},
                        {QStringLiteral("@type"), QStringLiteral("房型")},
                        {QStringLiteral("zj"), QStringLiteral("租金")},
                        {QStringLiteral("cqgf"), QStringLiteral("押金")},
                        {QStringLiteral("dj"), QStringLiteral("定金")},
                        {QStringLiteral("wyj"), QStringLiteral("违约金")}};
    // The fee columns, captioned with the suffix "费用", sit between 违约金 and 滞纳金.
    for (auto &c : feeColumns(QStringLiteral("费用")))
        columns.push_back(c);
    for (const auto &c : ListColumns{{QStringLiteral("znj"), QStringLiteral("滞纳金")},
                                     {QStringLiteral("pcf"), QStringLiteral("其他收入")},
                                     {QStringLiteral("wh"), QStringLiteral("其他支出")},
                                     {QStringLiteral("js_man"), QStringLiteral("加锁人")},
                                     {QStringLiteral("js_date"), QStringLiteral("加锁时间")}})
        columns.push_back(c);
    // No facts yet: the "@" columns stay empty until refresh loads them.
    model_ = new LedgerListModel(*list_, columns, {}, this);
    view_ = listView(model_, this);
    // These columns exist in the model but start hidden in the view.
    hideColumns(view_, columns, {QStringLiteral("hj1"), QStringLiteral("lsf"), QStringLiteral("rsf"), QStringLiteral("df"),
                                 QStringLiteral("mqf")});
    layout->addWidget(view_, 1);
    footer_ = new QLabel(this);
    footer_->setObjectName(QStringLiteral("footer"));
    footer_->setStyleSheet(QStringLiteral("font-weight: bold;"));
    layout->addWidget(footer_);
    methods_ = methodTotalsLabel(this);
    layout->addWidget(methods_);
    setMinimumSize(1000, 600);
}

TfrmStat_mx::~TfrmStat_mx() = default;

void TfrmStat_mx::setRange(const QDate &from, const QDate &to, const QString &room)
{
    // Keeps the client filter as it is; only the days and the room are set before listing.
    from_->setDate(from);
    to_->setDate(to);
    room_->setText(room);
    refresh();
}

bool TfrmStat_mx::refresh()
{
    try {
        // The ledger is rebuilt for the days first, then the room facts are reloaded, then the
        // detail rows are opened with the trimmed filters. If any step throws, the warning is
        // shown, false is returned and the model is not refreshed, nor are the footer and method
        // totals.
        RebuildLedger(*dm_, from_->date(), to_->date());
        model_->setFacts(ledgerRoomFacts(*dm_));
        OpenLedgerDetail(*list_, room_->text().trimmed(), client_->text().trimmed());
    } catch (const Error &e) {
        notifier().warn(e.message());
        return false;
    }
    model_->refresh();
    // These seven columns are summed over the listed rows and named in the footer by their
    // captions.
    const ListColumns summed{{QStringLiteral("ssje"), QStringLiteral("财务实收金额")},
                             {QStringLiteral("wsfy"), QStringLiteral("上次结余")},
                             {QStringLiteral("gz"), QStringLiteral("本次结余")},
                             {QStringLiteral("zj"), QStringLiteral("租金")},
                             {QStringLiteral("cqgf"), QStringLiteral("押金")},
                             {QStringLiteral("pcf"), QStringLiteral("其他收入")},
                             {QStringLiteral("wh"), QStringLiteral("其他支出")}};
    QStringList columns;
    for (const auto &c : summed)
        columns << c.first;
    footer_->setText(tw::footerText(SumColumns(*list_, columns), summed));
    // Uses the same trimmed room and client filters as the list.
    showMethodTotals(*dm_, methods_, room_->text().trimmed(), client_->text().trimmed());
    return true;
}

QString TfrmStat_mx::footerText() const { return footer_->text(); }
QString TfrmStat_mx::methodTotalsText() const { return methods_->text(); }

// The batch-lock dialog starts with this window's days; the list is reread afterwards whether the
// dialog was confirmed or closed.
void TfrmStat_mx::batchLock()
{
    Tfrm_pljs dialog(*dm_, from_->date(), to_->date(), this);
    dialog.exec();
    refresh();
}

void TfrmStat_mx::exportList() { ExportGrid(view_); }

// --- 日收费报表 -------------------------------------------------------------------

TfrmStat_mx1::TfrmStat_mx1(QWidget *parent, TDM *dm)
    : TwDialog(parent), dm_(&reportDatabase(dm)), list_(newList(*dm_, QStringLiteral("summary")))
{
    setObjectName(QStringLiteral("TfrmStat_mx1"));
    setWindowTitle(QStringLiteral("日收费报表"));
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    const QDate now = today();
    // Opens on the first of the current month through today.
    from_ = dateEdit(this, QDate(now.year(), now.month(), 1));
    to_ = dateEdit(this, now);
    bar->addWidget(new QLabel(QStringLiteral("开始日期："), this));
    bar->addWidget(from_);
    bar->addWidget(new QLabel(QStringLiteral("结束日期："), this));
    bar->addWidget(to_);
    period_ = new QComboBox(this);
    period_->setObjectName(QStringLiteral("period"));
    // Each entry carries its LedgerPeriod as an int, read back by refresh.
    period_->addItem(QStringLiteral("按日汇总"), int(LedgerPeriod::Day));
    period_->addItem(QStringLiteral("按月汇总"), int(LedgerPeriod::Month));
    period_->setToolTip(QStringLiteral("每个管理处每天一行，或每月一行"));
    // activated fires only on the operator's choice, so setting the index from code does not
    // reread the list.
    connect(period_, &QComboBox::activated, this, [this] { refresh(); });
    bar->addWidget(period_);
    bar->addWidget(commandButton(QStringLiteral("查询显示"), this, [this] { refresh(); }));
    bar->addWidget(commandButton(QStringLiteral("查看明细"), this, [this] { showDetail(); }));
    bar->addWidget(commandButton(QStringLiteral("导出数据"), this, [this] { exportList(); }));
    bar->addStretch();
    layout->addLayout(bar);
    ListColumns columns{{QStringLiteral("glc"), QStringLiteral("管理处")},
                        {QStringLiteral("thismonth"), QStringLiteral("日期/月份")},
                        {QStringLiteral("ysje"), QStringLiteral("合计金额")},
                        {QStringLiteral("wsfy"), QStringLiteral("上次结余")},
                        {QStringLiteral("ssje"), QStringLiteral("财务实收金额")}};
    // One column per payment method, then the unrecorded column, between 财务实收金额 and 本次结余.
    for (PaymentMethod m : paymentMethods())
        columns.emplace_back(methodColumn(m), paymentMethodName(m));
    columns.emplace_back(kUnrecordedColumn, kUnrecordedMethod);
    for (const auto &c : ListColumns{{QStringLiteral("gz"), QStringLiteral("本次结余")},
                        {QStringLiteral("cy"), QStringLiteral("差额")},
                        {QStringLiteral("zj"), QStringLiteral("租金")},
                        {QStringLiteral("cqgf"), QStringLiteral("押金")},
                        {QStringLiteral("dj"), QStringLiteral("定金")},
                        {QStringLiteral("wyj"), QStringLiteral("违约金")}})
        columns.push_back(c);
    for (auto &c : feeColumns(QStringLiteral("费")))
        columns.push_back(c);
    for (const auto &c : ListColumns{{QStringLiteral("znj"), QStringLiteral("滞纳金")},
                                     {QStringLiteral("pcf"), QStringLiteral("其他收入")},
                                     {QStringLiteral("wh"), QStringLiteral("其他支出")}})
        columns.push_back(c);
    model_ = new LedgerListModel(*list_, columns, {}, this);
    view_ = listView(model_, this);
    hideColumns(view_, columns, {QStringLiteral("lsf"), QStringLiteral("rsf"), QStringLiteral("df"), QStringLiteral("mqf")});
    // Keeps the list's current row on the selected row, which is what showDetail reads.
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { list_->setCurrentRow(current.row()); });
    auto *menu = new QMenu(this);
    addMenuCommand(menu, this, QStringLiteral("查看明细"), QKeySequence(), [this] { showDetail(); });
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The requested point is in viewport coordinates, so it is mapped to the screen from the
    // viewport.
    connect(view_, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint &at) { menu->popup(view_->viewport()->mapToGlobal(at)); });
    layout->addWidget(view_, 1);
    methods_ = methodTotalsLabel(this);
    layout->addWidget(methods_);
    setMinimumSize(1000, 560);
}

TfrmStat_mx1::~TfrmStat_mx1() = default;

QString TfrmStat_mx1::methodTotalsText() const { return methods_->text(); }

bool TfrmStat_mx1::refresh()
{
    // A reversed range is refused before the ledger is rebuilt.
    if (from_->date() > to_->date()) {
        notifier().warn(QStringLiteral("开始日期不能大于结束日期！"));
        return false;
    }
    try {
        RebuildLedger(*dm_, from_->date(), to_->date());
        // Day or month grouping follows the entry chosen in period_.
        OpenLedgerSummary(*list_, LedgerPeriod(period_->currentData().toInt()));
    } catch (const Error &e) {
        notifier().warn(e.message());
        return false;
    }
    model_->refresh();
    // The method totals here take no room or client filter.
    showMethodTotals(*dm_, methods_);
    return true;
}

void TfrmStat_mx1::showDetail()
{
    // Nothing happens when no row is current.
    if (list_->atEnd())
        return;
    const QString key = list_->text(QStringLiteral("thismonth"));
    // For a day key, first and last are that same day. A six-digit key does not parse as a day, so
    // it is replaced by its month cut to the asked range: with days from the 10th of one month to
    // the 20th of the next, that first month's row opens the 10th through the month's last day.
    QDate first = QDate::fromString(key, QStringLiteral("yyyyMMdd")), last = first;
    if (key.size() == 6) { // a month, within the range asked for
        const QDate month = QDate::fromString(key, QStringLiteral("yyyyMM"));
        first = std::max(month, from_->date());
        last = std::min(month.addMonths(1).addDays(-1), to_->date());
    }
    // A key that parses neither way leaves invalid dates and nothing opens.
    if (!first.isValid() || !last.isValid())
        return;
    // The detail window lives on the stack for the modal run; setRange fills its days, leaves the
    // room empty and lists at once.
    TfrmStat_mx detail(this, dm_);
    detail.setRange(first, last);
    dialogs().run(detail);
}

void TfrmStat_mx1::exportList() { ExportGrid(view_); }

// --- 月收费报表 -------------------------------------------------------------------

TfrmStat_mx2::TfrmStat_mx2(QWidget *parent, TDM *dm)
    : TwDialog(parent), dm_(&reportDatabase(dm)), list_(newList(*dm_, QStringLiteral("yearly")))
{
    setObjectName(QStringLiteral("TfrmStat_mx2"));
    setWindowTitle(QStringLiteral("月收费报表"));
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    year_ = new QSpinBox(this);
    // Years outside 2000–2050 cannot be chosen; the current year is preset.
    year_->setRange(2000, 2050);
    year_->setValue(today().year());
    room_ = new QLineEdit(this);
    room_->setObjectName(QStringLiteral("searchRoom"));
    // 0..1 range: the bar is 0 while a read runs or after one fails, and full after a successful
    // one.
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 1);
    progress_->setValue(0);
    bar->addWidget(new QLabel(QStringLiteral("统计年份："), this));
    bar->addWidget(year_);
    bar->addWidget(new QLabel(QStringLiteral("房号："), this));
    bar->addWidget(room_);
    bar->addWidget(commandButton(QStringLiteral("查询显示"), this, [this] { refresh(); }));
    bar->addWidget(commandButton(QStringLiteral("查看明细"), this, [this] { showDetail(); }));
    bar->addWidget(commandButton(QStringLiteral("导出数据"), this, [this] { exportList(); }));
    bar->addWidget(progress_);
    bar->addStretch();
    layout->addLayout(bar);
    ListColumns columns{{QStringLiteral("glc"), QStringLiteral("管理处")},   {QStringLiteral("fw_code"), QStringLiteral("房号")},
                        {QStringLiteral("@rent"), QStringLiteral("每月租金")}, {QStringLiteral("@deposit"), QStringLiteral("入住押金")},
                        {QStringLiteral("@client"), QStringLiteral("客户名称")}, {QStringLiteral("@start"), QStringLiteral("合同开始日期")},
                        {QStringLiteral("@end"), QStringLiteral("合同结束日期")}, {QStringLiteral("@cycle"), QStringLiteral("收费类型")},
                        {QStringLiteral("hj"), QStringLiteral("合计")}};
    // Names both the month1..month12 list columns and the first twelve columns of the method grid.
    static const char *const months[12] = {"一月", "二月", "三月", "四月", "五月", "六月",
                                           "七月", "八月", "九月", "十月", "十一月", "十二月"};
    for (int m = 0; m < 12; ++m)
        columns.emplace_back(QStringLiteral("month%1").arg(m + 1), QString::fromUtf8(months[m]));
    model_ = new LedgerListModel(*list_, columns, {}, this);
    view_ = listView(model_, this);
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { list_->setCurrentRow(current.row()); });
    layout->addWidget(view_, 3);
    auto *caption = new QLabel(QStringLiteral("每月实收按付款方式："), this);
    caption->setStyleSheet(QStringLiteral("font-weight: bold; color: #004080;"));
    layout->addWidget(caption);
    // Rows: one per payment method, then the unrecorded row at kPaymentMethodCount, then the total
    // row at kPaymentMethodCount + 1; columns 0–11 are the months and column 12 the whole year.
    methods_ = new QTableWidget(kPaymentMethodCount + 2, 13, this);
    methods_->setObjectName(QStringLiteral("methodsByMonth"));
    methods_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QStringList headers;
    for (const char *m : months)
        headers << QString::fromUtf8(m);
    methods_->setHorizontalHeaderLabels(headers << QStringLiteral("全年"));
    QStringList rows;
    for (PaymentMethod m : paymentMethods())
        rows << paymentMethodName(m);
    methods_->setVerticalHeaderLabels(rows << kUnrecordedMethod << QStringLiteral("合计"));
    methods_->setToolTip(QStringLiteral("收费和入住首期按收款时选择的付款方式；退房退款、其他收支、定金和中途补费记为未记录"));
    methods_->verticalHeader()->setDefaultSectionSize(methods_->fontMetrics().height() + 8);
    methods_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Fixed to header, every row and the horizontal scroll bar, so all rows show with the vertical
    // scroll bar turned off.
    methods_->setFixedHeight(methods_->horizontalHeader()->sizeHint().height()
                             + methods_->rowCount() * methods_->verticalHeader()->defaultSectionSize()
                             + methods_->horizontalScrollBar()->sizeHint().height() + 2 * methods_->frameWidth());
    layout->addWidget(methods_);
    setMinimumSize(1000, 560);
}

TfrmStat_mx2::~TfrmStat_mx2() = default;

void TfrmStat_mx2::showMethods(const std::array<MethodTotals, 12> &months)
{
    // Cells of the total row or the year column are bold; every cell is right-aligned.
    const auto put = [this](int row, int column, Money amount) {
        auto *item = new QTableWidgetItem(amount.shown());
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (row == kPaymentMethodCount + 1 || column == 12) {
            QFont bold = item->font();
            bold.setBold(true);
            item->setFont(bold);
        }
        methods_->setItem(row, column, item);
    };
    // Sums each method and the unrecorded amount over the twelve months; the year column is read
    // from these sums.
    MethodTotals year;
    for (int m = 0; m < 12; ++m) {
        const MethodTotals &t = months[size_t(m)];
        for (PaymentMethod method : paymentMethods()) {
            // The grid row of a method is its int value.
            put(int(method), m, t.of(method));
            year.byMethod[size_t(method)] += t.of(method);
        }
        put(kPaymentMethodCount, m, t.unrecorded);
        put(kPaymentMethodCount + 1, m, t.total());
        year.unrecorded += t.unrecorded;
    }
    for (PaymentMethod method : paymentMethods())
        put(int(method), 12, year.of(method));
    put(kPaymentMethodCount, 12, year.unrecorded);
    put(kPaymentMethodCount + 1, 12, year.total());
    methods_->resizeColumnsToContents();
}

bool TfrmStat_mx2::refresh()
{
    // Reset first, so a failed read leaves the bar at 0.
    progress_->setValue(0);
    try {
        // Facts, the room table and the method grid are read in order; if any throws, the model is
        // not refreshed and false is returned.
        model_->setFacts(ledgerRoomFacts(*dm_));
        OpenYearlyTable(*dm_, *list_, year_->value(), room_->text().trimmed());
        showMethods(YearMethodTotals(*dm_, year_->value()));
    } catch (const Error &e) {
        notifier().warn(e.message());
        return false;
    }
    progress_->setValue(1);
    model_->refresh();
    return true;
}

void TfrmStat_mx2::showDetail()
{
    if (list_->atEnd())
        return;
    TfrmStat_mx detail(this, dm_);
    // Opens the whole chosen year for the selected row's room.
    detail.setRange(QDate(year_->value(), 1, 1), QDate(year_->value(), 12, 31), list_->text(QStringLiteral("fw_code")));
    dialogs().run(detail);
}

void TfrmStat_mx2::exportList() { ExportGrid(view_); }

// --- 批量加锁处理 -----------------------------------------------------------------

Tfrm_pljs::Tfrm_pljs(TDM &dm, const QDate &from, const QDate &to, QWidget *parent) : QDialog(parent), dm_(dm)
{
    setObjectName(QStringLiteral("Tfrm_pljs"));
    setWindowTitle(QStringLiteral("批量加锁处理"));
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    from_ = dateEdit(this, from);
    to_ = dateEdit(this, to);
    row->addWidget(new QLabel(QStringLiteral("开始日期："), this));
    row->addWidget(from_);
    row->addWidget(new QLabel(QStringLiteral("结束日期："), this));
    row->addWidget(to_);
    layout->addLayout(row);
    progress_ = new QProgressBar(this);
    // The bar's maximum is 7; the callback sets the count of finished steps and ignores the total
    // it is given.
    progress_->setRange(0, 7);
    progress_->setValue(0);
    layout->addWidget(progress_);
    auto *note = new QLabel(QStringLiteral("说明：批量加锁时，请保持电脑有电，否则可能导致数据处理不完整。"), this);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(commandButton(QStringLiteral("确定"), this, [this] { confirm(); }));
    buttons->addWidget(commandButton(QStringLiteral("退出"), this, [this] { reject(); }));
    layout->addLayout(buttons);
}

bool Tfrm_pljs::confirm()
{
    try {
        // The lock is recorded under the current operator.
        BatchLock(dm_, from_->date(), to_->date(), appState().currentOperator,
                  [this](int done, int) { progress_->setValue(done); });
    } catch (const Error &e) {
        notifier().warn(e.message());
        return false;
    }
    notifier().inform(QStringLiteral("批量加锁成功！"));
    // The dialog closes only on success; after a failure it stays open with the warning shown.
    accept();
    return true;
}

void registerLedgerForms()
{
    // Forms 2 and 119 list at once when opened; form 115 opens empty until 查询显示.
    registerForm(2, [](QWidget *parent) -> QDialog * {
        auto *w = new TfrmStat_mx(parent);
        w->refresh();
        return w;
    });
    registerForm(119, [](QWidget *parent) -> QDialog * {
        auto *w = new TfrmStat_mx1(parent);
        w->refresh();
        return w;
    });
    registerForm(115, [](QWidget *parent) -> QDialog * { return new TfrmStat_mx2(parent); });
    // Without an open database the operator is told the function is unavailable. Otherwise the
    // detail covers the room from one year ago through today and runs modally.
    registerRoomWindow(RoomWindow::LedgerDetail, [](const RoomWindowRequest &request) {
        TDM *dm = databaseOrNull();
        if (!dm) {
            notifier().inform(kNoFunctionMessage);
            return;
        }
        TfrmStat_mx detail(request.parent, dm);
        const QDate now = today();
        detail.setRange(now.addYears(-1), now, request.room.code);
        detail.exec();
    });
}

} // namespace tw
