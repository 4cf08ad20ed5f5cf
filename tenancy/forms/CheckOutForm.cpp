#include "tenancy/forms/CheckOutForm.h"

#include "base/AppState.h"
#include "base/Errors.h"
#include "base/Notifier.h"
#include "data/DataModule.h"
#include "data/Query.h"
#include "print/forms/GridExportView.h"
#include "registry/forms/AmountSlots.h"
#include "registry/forms/BaseinfoWidgets.h"
#include "shell/forms/Dispatcher.h"
#include "shell/forms/FormHelpers.h"
#include "shell/forms/FormRegistry.h"
#include "shell/forms/RoomWindows.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace tw {

namespace {

const QString kCaption = QStringLiteral("退房处理");

// The amounts of the record by column, in the order the refund takes them.
const AmountSlots<CheckOutRecord> &amountSlots()
{
    static const AmountSlots<CheckOutRecord> slots = withCustomFees<CheckOutRecord>(
        {{"fwzj", &CheckOutRecord::rent},     {"yj", &CheckOutRecord::deposit},    {"thfz", &CheckOutRecord::rentOwed},
         {"wyj", &CheckOutRecord::penalty},   {"dsf", &CheckOutRecord::firstFee},  {"swf", &CheckOutRecord::secondFee},
         {"yskye", &CheckOutRecord::balance}, {"tfje", &CheckOutRecord::refund}});
    return slots;
}

bool isShownOnCheckOut(const PanelField &f) { return f.column != QLatin1String("js_man"); }

} // namespace

void PrintCheckOut(TDM &dm, qint64 checkOutId, const PreviewShower &show)
{
    Query rows(&dm, QStringLiteral("checkOutStatement"));
    try {
        dm.OpenQuery(dm.GetStatement(4, QString::number(checkOutId)), rows);
    } catch (const Error &e) {
        notifier().warn(e.message());
        return;
    }
    PrintJob job;
    job.templateName = QStringLiteral("Check-out");
    job.links = {{kLinkTzd, &rows}};
    job.optionalTexts = captionTexts(appState().fields);
    job.optionalTexts.insert(QStringLiteral("Memocz"), dm.settings().comp);
    PrintDocument(job, {}, show);
}

// --- 退房处理 -------------------------------------------------------------------

TfrmSfTf::TfrmSfTf(qint64 roomId, QWidget *parent, TDM *dm)
    : TwDialog(parent), dm_(dm ? dm : TDM::instance()), entries_(std::make_unique<PanelEntries>(checkOutKind(), this))
{
    setObjectName(QStringLiteral("TfrmSfTf"));
    setWindowTitle(kCaption);
    auto *layout = new QVBoxLayout(this);
    auto *box = new QGroupBox(QStringLiteral("退房信息"), this);
    auto *grid = new QGridLayout(box);
    PanelEntries::Layout how;
    how.pairs = 3;
    how.take = isShownOnCheckOut;
    entries_->layOut(grid, box, how);
    layout->addWidget(box);
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("confirm"));
    ok->setAutoDefault(false);
    auto *back = new QPushButton(QStringLiteral("返回"), this);
    back->setAutoDefault(false);
    row->addWidget(ok);
    row->addWidget(back);
    layout->addLayout(row);
    connect(ok, &QPushButton::clicked, this, &TfrmSfTf::confirm);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    connect(entries_.get(), &PanelEntries::left, this, &TfrmSfTf::left);
    if (!dm_) {
        notifier().inform(kNoFunctionMessage);
        return;
    }
    try {
        record_ = NewCheckOut(*dm_, roomId, dm_->settings().ismoney);
    } catch (const Error &e) {
        notifier().warn(e.message());
        return;
    }
    ready_ = true;
    entries_->setEditing(true);
    show(record_);
    entries_->focus(QStringLiteral("thfz"));
}

TfrmSfTf::~TfrmSfTf() = default;

void TfrmSfTf::show(const CheckOutRecord &r)
{
    entries_->setText(QStringLiteral("fw_code"), r.roomCode);
    entries_->setText(QStringLiteral("lxr"), r.contact);
    entries_->setText(QStringLiteral("jzlx"), r.cycle);
    entries_->setText(QStringLiteral("tfdate"), r.date.toString(Qt::ISODate));
    entries_->setText(QStringLiteral("memo"), r.memo);
    showAmounts(*entries_, amountSlots(), r);
}

bool TfrmSfTf::take(CheckOutRecord &r) const
{
    if (!takeAmounts(*entries_, amountSlots(), r))
        return false;
    r.contact = entries_->text(QStringLiteral("lxr")).trimmed();
    r.cycle = entries_->text(QStringLiteral("jzlx")).trimmed();
    if (auto *d = qobject_cast<QDateEdit *>(entries_->entry(QStringLiteral("tfdate"))))
        r.date = d->date();
    if (auto *memo = entries_->entry(QStringLiteral("memo")))
        r.memo = memo->property("plainText").toString();
    return true;
}

void TfrmSfTf::left(const QString &column)
{
    if (!ready_ || column == QLatin1String("tfje"))
        return;
    if (!isSlotColumn(amountSlots(), column) || !TDM::CheckNumeric(entries_->text(column)))
        return;
    CheckOutRecord r = record_;
    if (!take(r))
        return;
    entries_->setText(QStringLiteral("tfje"), QString::number(r.computedRefund(dm_->settings().ismoney), 'f', 2));
}

bool TfrmSfTf::confirm()
{
    if (!ready_)
        return false;
    CheckOutRecord r = record_;
    if (!take(r))
        return false;
    try {
        ConfirmCheckOut(*dm_, r, appState().currentOperator);
    } catch (const Error &e) {
        notifier().warn(e.message());
        return false;
    }
    record_ = r;
    if (appState().login.dy_tf == QLatin1String("1"))
        PrintCheckOut(*dm_, r.id, showStatement);
    accept();
    return true;
}

// --- 退房纠正 -------------------------------------------------------------------

TfrmSfTf1::TfrmSfTf1(QWidget *parent, TDM *dm) : CorrectionWindow(checkOutKind(), QStringLiteral("TfrmSfTf1"), parent, dm)
{
    build({QStringLiteral("退房编辑"), {}, QStringLiteral("补打退房单"), QStringLiteral("数据导出")},
          new BaseinfoListModel(*list_, checkOutKind()));
    showAll();
}

TfrmSfTf1::~TfrmSfTf1() = default;

void TfrmSfTf1::addSearchEntries(QuickSearchBox &box)
{
    searchRoom_ = box.addEntry(QStringLiteral("房号："), QStringLiteral("searchRoom"));
}

void TfrmSfTf1::takeFilter(bool all) { roomFilter_ = all ? QString() : searchRoom_->text().trimmed(); }
void TfrmSfTf1::openList() { OpenCheckOuts(*dm_, *list_, roomFilter_); }
void TfrmSfTf1::store() { SaveCheckOutCorrection(*dm_, *list_); }
void TfrmSfTf1::printCurrent() { PrintCheckOut(*dm_, list_->integer(QStringLiteral("id")), showStatement); }

void registerCheckOutForms()
{
    registerForm(kCheckOutCorrectionForm, [](QWidget *parent) -> QDialog * { return new TfrmSfTf1(parent); });
    registerRoomWindow(RoomWindow::CheckOut, [](const RoomWindowRequest &request) {
        showWhenReady(new TfrmSfTf(request.room.id, request.parent), kCaption);
    });
}

} // namespace tw
