/*
 * The correction window for charges already collected, and the launcher of the correction windows.
 * TfrmSf1 builds on CorrectionWindow: it adds room, internal code and settlement month entries to
 * the search box, and turns them into a PaidChargeFilter that openList passes to OpenPaidCharges.
 * Saving, deleting and reprinting go through SaveChargeCorrection, DeletePaidCharge and
 * PrintCharges. A save is put to the operator with its pending changes listed first. TfrmCwjz
 * shows three buttons that run dispatcher actions by name, and both windows are registered as
 * forms here.
 */
#include "charging/forms/ChargeCorrectionForm.h"
#include "domain/OperationLog.h"

#include "base/AppState.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Notifier.h"
#include "charging/Payments.h"
#include "charging/forms/ChargePrints.h"
#include "domain/Database.h"
#include "shell/forms/Dispatcher.h"
#include "widgets/FormHelpers.h"
#include "shell/forms/FormRegistry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tw {

namespace {

// Form number under which the launcher TfrmCwjz is registered.
constexpr int kLauncherForm = 111;

// Records of vacated rooms (no longer valid) in the highlight style.
class PaidChargeListModel : public RecordListModel {
public:
    using RecordListModel::RecordListModel;
    QVariant data(const QModelIndex &index, int role) const override
    {
        // A row counts as vacated when its istrue field reads as 0. Such a row gets the green
        // style for both its background and its text roles. Every other role or row falls through
        // to the base model.
        if ((role == Qt::BackgroundRole || role == Qt::ForegroundRole) && index.isValid()
            && list().value(index.row(), QStringLiteral("istrue")).toInt() == 0) {
            const CellStyle &green = appState().styleGreen;
            return role == Qt::BackgroundRole ? green.background : green.text;
        }
        return RecordListModel::data(index, role);
    }
};

} // namespace

TfrmSf1::TfrmSf1(QWidget *parent, TDM *dm) : CorrectionWindow(paidChargeKind(), QStringLiteral("TfrmSf1"), parent, dm)
{
    build({QStringLiteral("编辑数据"), QStringLiteral("删除数据"), QStringLiteral("补打收费单"), QStringLiteral("导出")},
          new PaidChargeListModel(*list_, paidChargeKind()));
    search(); // the current month
}

TfrmSf1::~TfrmSf1() = default;

void TfrmSf1::addSearchEntries(QuickSearchBox &box)
{
    room_ = box.addEntry(QStringLiteral("房号："), QStringLiteral("searchRoom"));
    code_ = box.addEntry(QStringLiteral("内部编码："), QStringLiteral("searchCode"));
    auto *month = new QWidget(&box);
    auto *row = new QHBoxLayout(month);
    row->setContentsMargins(0, 0, 0, 0);
    year_ = new QSpinBox(month);
    year_->setObjectName(QStringLiteral("searchYear"));
    year_->setRange(1990, 2100);
    month_ = new QSpinBox(month);
    month_->setObjectName(QStringLiteral("searchMonth"));
    month_->setRange(1, 12);
    const QDate now = today();
    year_->setValue(now.year());
    month_->setValue(now.month());
    row->addWidget(new QLabel(QStringLiteral("结算月份："), month));
    row->addWidget(year_);
    row->addWidget(new QLabel(QStringLiteral("年"), month));
    row->addWidget(month_);
    row->addWidget(new QLabel(QStringLiteral("月"), month));
    box.layout()->addWidget(month);
}

void TfrmSf1::takeFilter(bool all)
{
    // With `all` the filter is empty. Otherwise the month is packed as year × 100 + month, so the
    // month fills the last two digits: month 7 ends in 07 and month 12 in 12.
    filter_ = all ? PaidChargeFilter{}
                  : PaidChargeFilter{room_->text().trimmed(), code_->text().trimmed(),
                                     year_->value() * 100 + month_->value()};
}

void TfrmSf1::openList() { OpenPaidCharges(*dm_, *list_, filter_); }
void TfrmSf1::store() { SaveChargeCorrection(*dm_, *list_); }

bool TfrmSf1::confirmStore()
{
    // Money already collected: the change is named before it is made.
    const QString changes = pendingChangesText(*list_, &paidChargeKind());
    // With no pending changes there is nothing to name, so the store goes ahead without a
    // question.
    if (changes.isEmpty())
        return true;
    return notifier().ask(QStringLiteral("确认修改这条已收款的收费记录吗？\n") + recordSummary(*list_) + QLatin1Char('\n')
                          + changes);
}

bool TfrmSf1::removeCurrent()
{
    // Returns false at the end of the list or when the operator declines, so nothing is removed.
    if (list_->atEnd() || !AskDelete(QStringLiteral("收费信息"), recordSummary(*list_)))
        return false;
    // A failed delete is shown to the operator and reported as false, so the caller does not treat
    // the record as gone.
    try {
        DeletePaidCharge(*dm_, list_->integer(QStringLiteral("id")), appState().currentOperator);
    } catch (const Error &e) {
        notifier().warn(e.message());
        return false;
    }
    return true;
}

void TfrmSf1::printCurrent()
{
    // The id is read before printing. The lambda captures it by reference and runs inside
    // PrintCharges while `id` is still in scope.
    const qint64 id = list_->integer(QStringLiteral("id"));
    // Reprints this one record with the bill3 template, notice included. The operator gets a
    // message if the record yields no rows.
    PrintCharges(
        *dm_, [&](Records &rows) { OpenReceiptCopy(*dm_, rows, id, appState().currentOperator); },
        QStringLiteral("bill3"), true, EmptyRows::Message);
}

TfrmCwjz::TfrmCwjz(QWidget *parent) : TwDialog(parent)
{
    setObjectName(QStringLiteral("TfrmCwjz"));
    setWindowTitle(QStringLiteral("错误纠正"));
    auto *layout = new QVBoxLayout(this);
    const QList<QPair<QString, QString>> buttons{{QStringLiteral("客户入住纠正"), QStringLiteral("act_client_into")},
                                                 {QStringLiteral("退房信息纠正"), QStringLiteral("act_sftf")},
                                                 {QStringLiteral("收费数据纠正"), QStringLiteral("act_sf1")}};
    // Each button's object name is its action name. The lambda copies `action`, so a click runs
    // that action through the dispatcher after the local list is gone.
    for (const auto &[caption, action] : buttons) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(action);
        b->setMinimumSize(180, 40);
        connect(b, &QPushButton::clicked, this, [action] { Tclass_ctr_form::instance().Execute(action); });
        layout->addWidget(b);
    }
}

void registerChargeCorrectionForms()
{
    // Both factories create the window with no database argument, leaving the base class to
    // resolve it.
    registerForm(kChargeCorrectionForm, [](QWidget *parent) -> QDialog * { return new TfrmSf1(parent); });
    registerForm(kLauncherForm, [](QWidget *parent) -> QDialog * { return new TfrmCwjz(parent); });
}

} // namespace tw
