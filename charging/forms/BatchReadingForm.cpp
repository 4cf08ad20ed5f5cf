/*
 * Dialog for the monthly batch settlement: it builds a list of rooms due for settlement, then
 * settles them all in one run, recording the rows that were rejected. BatchListModel shows the
 * form's rows_ vector by reference, so every change to rows_ must be followed by refresh(). During
 * a long run showProgress lets events through, so busy_ guards every handler, the context menu and
 * closing. The same model also feeds a hidden grid that exports the meter-reading sheet.
 */
#include "charging/forms/BatchReadingForm.h"

#include "base/Numbers.h"
#include "print/forms/GridExportView.h"
#include "base/AppState.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Notifier.h"
#include "charging/SingleSettlement.h"
#include "domain/Database.h"
#include "widgets/RecordWidgets.h"
#include "domain/ActionRegistry.h"
#include "shell/forms/Dispatcher.h"
#include "widgets/FormHelpers.h"
#include "shell/forms/FormRegistry.h"

#include <QAbstractTableModel>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace tw {

namespace {

constexpr int kFormCode = 9;
const QString kCaption = QStringLiteral("批量抄表处理");
// Events are let through at least this often during a run (milliseconds).
constexpr int kEventInterval = 40;

// FirstReading is 6. It is followed by four current readings and then four previous ones, in
// kReadingOrder.
enum Column { Month, RoomCode, Client, Office, PayDay, Start, FirstReading };
// The reading columns: hot water, cold water, electricity, gas, each as
// current then previous reading.
const Utility kReadingOrder[] = {HotWater, ColdWater, Power, Gas};

} // namespace

// The work list as the grid shows it; the reading columns are hidden.
class BatchListModel : public QAbstractTableModel {
public:
    // rows_ is held by reference and must outlive the model; the form passes its own member.
    BatchListModel(const std::vector<BatchRow> &rows, const std::array<QString, 4> &captions, QObject *parent)
        : QAbstractTableModel(parent), rows_(rows), captions_(captions)
    {
    }
    int rowCount(const QModelIndex & = {}) const override { return int(rows_.size()); }
    // 14 columns: the 6 fixed ones plus current and previous readings for each of the 4 utilities.
    int columnCount(const QModelIndex & = {}) const override { return FirstReading + 8; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Answered before the row check, so every cell, including those of a nonexistent row,
        // reports the reading format.
        if (role == kValueFormatRole)
            return int(ValueFormat::Reading);
        if (role != Qt::DisplayRole || index.row() >= rowCount())
            return {};
        const BatchRow &r = rows_[size_t(index.row())];
        switch (index.column()) {
        case Month: return r.month;
        case RoomCode: return r.roomCode;
        case Client: return r.clientName;
        case Office: return r.office;
        case PayDay: return r.payDay;
        case Start: return r.contractStart.toString(QStringLiteral("yyyy-MM-dd"));
        default: break;
        }
        // Example: column 11 gives reading 5, so utility kReadingOrder[1] = ColdWater and a
        // previous reading. Column 7 gives reading 1, the current cold-water reading.
        const int reading = index.column() - FirstReading;
        const Utility u = kReadingOrder[reading % 4];
        // A reading not taken yet is a blank to write in, not a 0.
        if (reading < 4)
            return r.readings[u] != 0 ? QVariant(r.readings[u]) : QVariant();
        return r.previousReadings[u];
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal || role != Qt::DisplayRole)
            return QAbstractTableModel::headerData(section, o, role);
        static const QString fixed[] = {QStringLiteral("结算月份"), QStringLiteral("房号"),
                                        QStringLiteral("客户名称"), QStringLiteral("管理处"),
                                        QStringLiteral("结算时间"), QStringLiteral("合同开始日期")};
        if (section < FirstReading)
            return fixed[section];
        const int reading = section - FirstReading;
        // A utility with an empty caption leaves just the suffix as its header; exportSheet hides
        // such columns by that text.
        return captions_[kReadingOrder[reading % 4]] + (reading < 4 ? QStringLiteral("现刻度") : QStringLiteral("前刻度"));
    }
    void refresh()
    {
        // A bare reset: the rows live in the form, so the view simply rereads everything.
        beginResetModel();
        endResetModel();
    }

private:
    const std::vector<BatchRow> &rows_;
    std::array<QString, 4> captions_;
};

TfrmOperation2::TfrmOperation2(QWidget *parent, TDM *dm) : TwDialog(parent), dm_(databaseOrNull(dm))
{
    if (!dm_)
        throw UserError(kNoFunctionMessage); // no database to settle in
    setObjectName(QStringLiteral("TfrmOperation2"));
    setWindowTitle(kCaption);
    // build() creates memo_, which the next line needs.
    build();
    // The rows the last run rejected.
    memo_->setPlainText(LoadBatchErrors().join(QLatin1Char('\n')));
}

TfrmOperation2::~TfrmOperation2() = default;

void TfrmOperation2::build()
{
    auto *layout = new QVBoxLayout(this);
    auto *commands = new CommandRow(kFormCode, this);
    commands_ << commands->add(QStringLiteral("查询结算数据"), QStringLiteral("build"), [this] { buildList(); })
              << commands->add(QStringLiteral("审核并计算费用"), QStringLiteral("settle"), [this] { settleList(); });
    commands->addSpacing(16);
    // The sheet to read the meters with, and the grid to type what was read.
    commands_ << commands->add(QStringLiteral("打印抄表单"), QStringLiteral("sheet"),
                               [this] { OpenFormOfCode(formcode::ReadingSheet, QStringLiteral("抄表单"), this); })
              << commands->add(QStringLiteral("录入抄表"), QStringLiteral("entry"),
                               [this] { OpenFormOfCode(formcode::ReadingEntry, QStringLiteral("录入抄表"), this); })
              << commands->add(QStringLiteral("导出抄表单"), QStringLiteral("exportSheet"), [this] { exportSheet(); })
              << commands->add(QStringLiteral("手机抄表"), QStringLiteral("phone"),
                               [this] { OpenFormOfCode(formcode::PhoneReading, QStringLiteral("手机抄表"), this); });
    commands->finish();
    layout->addWidget(commands);

    // The captions are read once, when the dialog is built.
    model_ = new BatchListModel(rows_, CurrentSettlementPolicy(*dm_).captions, this);
    view_ = new QTableView(this);
    view_->setObjectName(QStringLiteral("list"));
    view_->setModel(model_);
    view_->setItemDelegate(new AmountDelegate(view_));
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setAlternatingRowColors(true);
    view_->horizontalHeader()->setStretchLastSection(true);
    view_->horizontalHeader()->setDefaultSectionSize(110);
    // The readings are kept with the rows but not shown: a batch reads no meters.
    for (int c = FirstReading; c < model_->columnCount(); ++c)
        view_->setColumnHidden(c, true);
    view_->setToolTip(QStringLiteral("点鼠标右键更多功能！"));
    // The grid is disabled with the buttons during a run, so the selection cannot change under
    // removeSelected.
    commands_ << view_;
    layout->addWidget(view_, 1);

    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("popupMenu"));
    addMenuCommand(menu_, this, QStringLiteral("单个删除"), QKeySequence(), [this] { removeSelected(); });
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view_, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        if (!busy_)
            menu_->popup(view_->viewport()->mapToGlobal(at));
    });

    auto *result = new QGroupBox(QStringLiteral("处理结果"), this);
    auto *resultLayout = new QVBoxLayout(result);
    memo_ = new QPlainTextEdit(result);
    memo_->setObjectName(QStringLiteral("memo"));
    memo_->setReadOnly(true);
    memo_->setMaximumHeight(140);
    resultLayout->addWidget(memo_);
    layout->addWidget(result);

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("progress"));
    // A 0..1 range starts the bar empty rather than as a busy indicator.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    layout->addWidget(progress_);
    resize(900, 600);
}

void TfrmOperation2::setBusy(bool on)
{
    // Covers the buttons, the grid and the menu; the timer is restarted so events are let through
    // at the first interval of the run.
    busy_ = on;
    for (QWidget *w : commands_)
        w->setEnabled(!on);
    SetMenuEnabled(menu_, !on);
    if (on)
        sinceEvents_.start();
}

void TfrmOperation2::showProgress(int done, int total)
{
    // A total of 0 is treated as 1, so the bar never gets an empty range and done never exceeds
    // the maximum.
    progress_->setRange(0, std::max(total, 1));
    progress_->setValue(std::min(done, std::max(total, 1)));
    if (sinceEvents_.elapsed() >= kEventInterval) {
        // Handling events here can re-enter this dialog; the busy_ checks in every handler are
        // what stop a second run from starting.
        QCoreApplication::processEvents();
        sinceEvents_.restart();
    }
}

void TfrmOperation2::buildList()
{
    if (busy_)
        return;
    setBusy(true);
    try {
        // The month is today's, as yyyyMM.
        rows_ = BuildBatchList(*dm_, today().toString(QStringLiteral("yyyyMM")), CurrentSettlementPolicy(*dm_),
                               [this](int done, int total) { showProgress(done, total); });
    } catch (const Error &e) {
        // Clears the rows so the grid shows no leftovers from an earlier search next to the error.
        rows_.clear();
        model_->refresh();
        setBusy(false);
        notifier().warn(e.message());
        return;
    }
    model_->refresh();
    if (!rows_.empty())
        view_->selectRow(0);
    setBusy(false);
    notifier().inform(QStringLiteral("查询完毕！"));
}

void TfrmOperation2::settleList()
{
    if (busy_)
        return;
    if (rows_.empty()) {
        notifier().inform(QStringLiteral("没有需要结算的房间，请先点“查询结算数据”!"));
        return;
    }
    // Each room gets its charge of the month; undoing means correcting them one by one.
    const QString month = rows_.front().month;
    if (!notifier().confirm(QStringLiteral("确认为 %1 间房结算 %2年%3月 的租金水电及收费吗？\n结算后每间房生成本月收费单，不能一次撤销。")
                                .arg(rows_.size())
                                .arg(month.left(4), month.mid(4))))
        return;
    setBusy(true);
    memo_->clear();
    BatchOutcome outcome;
    try {
        outcome = SettleBatch(*dm_, rows_, CurrentSettlementPolicy(*dm_), appState().currentOperator,
                              [this](int done, int total) { showProgress(done, total); });
    } catch (const Error &e) {
        // A thrown error is recorded as one more failure, so it reaches the memo and the saved
        // error list like a rejected row.
        outcome.failures << e.message();
    }
    memo_->setPlainText(outcome.failures.join(QLatin1Char('\n')));
    setBusy(false);
    notifier().inform(QStringLiteral("处理完毕！"));
    // Saved after every run, so the next opening of the dialog shows this run's failures.
    SaveBatchErrors(outcome.failures);
}

void TfrmOperation2::removeSelected()
{
    const QModelIndex current = view_->currentIndex();
    if (busy_ || !current.isValid() || current.row() >= int(rows_.size()))
        return;
    if (!notifier().ask(QStringLiteral("是否要删除该信息?")))
        return;
    rows_.erase(rows_.begin() + current.row());
    model_->refresh();
    if (!rows_.empty())
        view_->selectRow(std::min(current.row(), int(rows_.size()) - 1));
}

void TfrmOperation2::reject()
{
    // A run in progress finishes first.
    if (!busy_)
        TwDialog::reject();
}

void TfrmOperation2::closeEvent(QCloseEvent *event)
{
    if (busy_) {
        event->ignore();
        return;
    }
    TwDialog::closeEvent(event);
}

void registerBatchReadingForms()
{
    // Registered under the same code as the command row, so both refer to this form.
    registerForm(kFormCode, [](QWidget *parent) -> QDialog * { return new TfrmOperation2(parent); });
}

void TfrmOperation2::exportSheet()
{
    if (busy_)
        return;
    // An empty list is built first, which may itself run with progress and show its own warning.
    if (rows_.empty())
        buildList();
    if (rows_.empty())
        return; // the search said why
    // The sheet shows what the list keeps hidden: the readings to take, beside
    // the previous ones.
    QTableView sheet(this);
    sheet.setModel(model_);
    sheet.hide();
    // Meters without a caption are not in use.
    for (int c = FirstReading; c < model_->columnCount(); ++c) {
        const QString head = model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        sheet.setColumnHidden(c, head == QStringLiteral("现刻度") || head == QStringLiteral("前刻度"));
    }
    ExportGrid(&sheet, QStringLiteral("抄表单"));
}

} // namespace tw
