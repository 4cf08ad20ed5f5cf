/*
 * Holds the check-out window, the check-out correction window and the printing of a check-out
 * slip. In the check-out window NewCheckOut supplies record_, amountSlots lists the amount
 * entries, and the meters read at check-out get their own grid. Leaving an amount or a reading
 * takes everything into a copy of record_ and shows the refund that copy computes, leaving record_
 * unchanged. confirm takes one more copy, asks, calls ConfirmCheckOut and only then stores the
 * copy in record_ and may print. The correction window lists, edits and reprints stored check-outs
 * by room number.
 */
#include "tenancy/forms/CheckOutForm.h"

#include "base/AppState.h"
#include "base/Errors.h"
#include "base/Notifier.h"
#include "base/Numbers.h"
#include "domain/Database.h"
#include "print/forms/GridExportView.h"
#include "shell/forms/Dispatcher.h"
#include "shell/forms/FormRegistry.h"
#include "shell/forms/RoomWindows.h"
#include "widgets/DateEntry.h"
#include "widgets/FormHelpers.h"
#include "widgets/RecordWidgets.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace tw {

namespace {

const QString kCaption = QStringLiteral("退房处理");

// The amounts of the record by column, in the order the refund takes them.
struct AmountSlot {
    const char *column;
    double CheckOutRecord::*field = nullptr;
    int index = -1; // field1..field6
};

const std::vector<AmountSlot> &amountSlots()
{
    // Built once; this order is the order take checks the entries in, so the first entry found not
    // to be a number is the first one in this list.
    static const std::vector<AmountSlot> slots = [] {
        std::vector<AmountSlot> s{{"fwzj", &CheckOutRecord::rent},      {"yj", &CheckOutRecord::deposit},
                                  {"thfz", &CheckOutRecord::rentOwed},  {"wyj", &CheckOutRecord::penalty},
                                  {"dsf", &CheckOutRecord::firstFee},   {"swf", &CheckOutRecord::secondFee},
                                  {"yskye", &CheckOutRecord::balance},  {"tfje", &CheckOutRecord::refund}};
        static const char *const custom[6] = {"field1", "field2", "field3", "field4", "field5", "field6"};
        for (int i = 0; i < 6; ++i)
            s.push_back({custom[i], nullptr, i});
        return s;
    }();
    return slots;
}

// Returns a reference, so take writes through it and show reads through it; index is used only for
// the custom amounts, whose field is null.
double &slotOf(CheckOutRecord &r, const AmountSlot &s) { return s.field ? r.*(s.field) : r.custom[size_t(s.index)]; }

// js_man is not laid out in the check-out window.
bool isShownOnCheckOut(const PanelField &f) { return f.column != QLatin1String("js_man"); }

} // namespace

void PrintCheckOut(TDM &dm, qint64 checkOutId)
{
    const std::unique_ptr<Records> rows = newList(dm, QStringLiteral("checkOutStatement"));
    try {
        OpenCheckOutSlip(dm, *rows, checkOutId);
    } catch (const Error &e) {
        notifier().warn(e.message());
        return;
    }
    // The slip's rows are opened before printing, and the job refers to rows, which lives until
    // PrintDocument returns.
    PrintDocument(documentJob(QStringLiteral("Check-out"), rows.get(), settingsOf(dm).comp));
}

// --- 退房处理 -------------------------------------------------------------------

TfrmSfTf::TfrmSfTf(qint64 roomId, QWidget *parent, TDM *dm)
    : TwDialog(parent), dm_(databaseOrNull(dm)), entries_(std::make_unique<PanelEntries>(checkOutKind(), this))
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
    connect(entries_.get(), &PanelEntries::left, this, &TfrmSfTf::left);
    // Without a database the window still gets its buttons but stays not ready, so confirm does
    // nothing.
    if (!dm_) {
        layout->addLayout(confirmButtons(this, [this] { confirm(); }));
        notifier().inform(kNoFunctionMessage);
        return;
    }
    try {
        // A refused room is warned, and the window keeps its buttons but stays not ready;
        // registration then discards it.
        record_ = NewCheckOut(*dm_, roomId, settingsOf(*dm_).ismoney);
    } catch (const Error &e) {
        layout->addLayout(confirmButtons(this, [this] { confirm(); }));
        notifier().warn(e.message());
        return;
    }
    // The readings grid depends on record_.metered, so it can only be built after NewCheckOut.
    buildReadings(layout);
    layout->addLayout(confirmButtons(this, [this] { confirm(); }));
    ready_ = true;
    entries_->setEditing(true);
    show(record_);
    // The cursor starts on thfz, the entry of rentOwed.
    entries_->focus(QStringLiteral("thfz"));
}

TfrmSfTf::~TfrmSfTf() = default;

void TfrmSfTf::buildReadings(QLayout *layout)
{
    // When no meter is read at check-out, the window gets no readings box.
    if (std::none_of(record_.metered.begin(), record_.metered.end(), [](bool m) { return m; }))
        return;
    auto *box = new QGroupBox(QStringLiteral("退房抄表"), this);
    box->setObjectName(QStringLiteral("checkOutReadings"));
    auto *grid = new QGridLayout(box);
    const QStringList heads{QStringLiteral("表"), QStringLiteral("上次刻度"), QStringLiteral("本次刻度"),
                            QStringLiteral("用量"), QStringLiteral("单价"), QStringLiteral("金额（元）")};
    for (int c = 0; c < heads.size(); ++c) {
        auto *head = new QLabel(heads[c], box);
        // Numeric columns are right-aligned; the meter's name and the typed reading are not.
        if (c != 0 && c != 2)
            head->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(head, 0, c);
    }
    int row = 1;
    // A row is made only for a metered meter, so finals_, usages_ and fees_ stay null at the
    // others, and every later loop tests finals_ for null.
    for (int i = 0; i < 4; ++i) {
        const size_t u = size_t(i);
        if (!record_.metered[u])
            continue;
        auto *final = new QLineEdit(box);
        final->setObjectName(finalReadingColumn(i));
        final->setAlignment(Qt::AlignRight);
        final->setFixedWidth(140);
        final->setToolTip(QStringLiteral("退房时的表读数，不能小于上次刻度"));
        // Leaving a reading box recomputes usage, fee and refund for the display only.
        connect(final, &QLineEdit::editingFinished, this, [this, i] { readingLeft(i); });
        finals_[u] = final;
        usages_[u] = new QLabel(box);
        fees_[u] = new QLabel(box);
        auto *last = new QLabel(readingText(record_.lastReadings[u]), box);
        auto *price = new QLabel(priceText(record_.prices[u]), box);
        for (QLabel *l : {last, price, usages_[u], fees_[u]}) {
            l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            l->setMinimumWidth(90);
        }
        grid->addWidget(new QLabel(record_.captions[u], box), row, 0);
        grid->addWidget(last, row, 1);
        grid->addWidget(final, row, 2);
        grid->addWidget(usages_[u], row, 3);
        grid->addWidget(price, row, 4);
        grid->addWidget(fees_[u], row, 5);
        ++row;
    }
    grid->setColumnStretch(6, 1);
    layout->addWidget(box);
}

void TfrmSfTf::showReadings(const CheckOutRecord &r)
{
    for (size_t u = 0; u < 4; ++u) {
        if (!finals_[u])
            continue;
        finals_[u]->setText(readingText(r.finalReadings[u]));
        usages_[u]->setText(readingText(r.usages[u]));
        fees_[u]->setText(moneyShown(r.utilityFees[u]));
    }
}

void TfrmSfTf::readingLeft(int meter)
{
    if (!ready_ || !finals_[size_t(meter)])
        return;
    // A copy, so leaving an entry never changes record_; only confirm stores the result.
    CheckOutRecord r = record_;
    if (!take(r))
        return;
    showReadings(r);
    entries_->setText(QStringLiteral("tfje"), QString::number(r.computedRefund(settingsOf(*dm_).ismoney), 'f', 2));
}

void TfrmSfTf::show(const CheckOutRecord &r)
{
    entries_->setText(QStringLiteral("fw_code"), r.roomCode);
    entries_->setText(QStringLiteral("lxr"), r.contact);
    entries_->setText(QStringLiteral("jzlx"), r.cycle);
    entries_->setText(QStringLiteral("tfdate"), r.date.toString(Qt::ISODate));
    entries_->setText(QStringLiteral("memo"), r.memo);
    // slotOf needs a modifiable record, hence the copy of the const one.
    CheckOutRecord copy = r;
    for (const AmountSlot &s : amountSlots())
        entries_->setText(QString::fromLatin1(s.column), QString::number(slotOf(copy, s), 'f', 2));
    showReadings(r);
}

bool TfrmSfTf::take(CheckOutRecord &r) const
{
    for (const AmountSlot &s : amountSlots()) {
        const QString text = entries_->text(QString::fromLatin1(s.column)).trimmed();
        if (!IsNumberText(text)) {
            notifier().warn(kNotNumericMessage);
            entries_->focus(QString::fromLatin1(s.column));
            return false;
        }
        slotOf(r, s) = text.toDouble(); // empty is 0
    }
    for (size_t u = 0; u < 4; ++u) {
        if (!finals_[u])
            continue;
        const QString text = finals_[u]->text().trimmed();
        if (!IsNumberText(text)) {
            notifier().warn(kNotNumericMessage);
            finals_[u]->setFocus();
            return false;
        }
        r.finalReadings[u] = text.toDouble();
    }
    try {
        // ApplyFinalReadings may refuse with a FieldError naming a reading column. The box whose
        // object name matches gets the cursor, since the boxes are named by finalReadingColumn.
        ApplyFinalReadings(r);
    } catch (const FieldError &e) {
        notifier().warn(e.message());
        for (size_t u = 0; u < 4; ++u)
            if (finals_[u] && finals_[u]->objectName() == e.field())
                finals_[u]->setFocus();
        return false;
    }
    r.contact = entries_->text(QStringLiteral("lxr")).trimmed();
    r.cycle = entries_->text(QStringLiteral("jzlx")).trimmed();
    // The date is taken only when tfdate is a DateEntry, and an invalid date stops the take.
    if (auto *d = qobject_cast<DateEntry *>(entries_->entry(QStringLiteral("tfdate")))) {
        if (!d->date().isValid()) {
            notifier().inform(kBadDateMessage);
            d->setFocus();
            return false;
        }
        r.date = d->date();
    }
    if (auto *memo = entries_->entry(QStringLiteral("memo")))
        r.memo = memo->property("plainText").toString();
    return true;
}

void TfrmSfTf::left(const QString &column)
{
    // tfje is the result, and leaving it must not overwrite what the operator typed there.
    if (!ready_ || column == QLatin1String("tfje"))
        return;
    const bool amount = std::any_of(amountSlots().begin(), amountSlots().end(),
                                    [&](const AmountSlot &s) { return column == QLatin1String(s.column); });
    // An entry that is not a number is not told as it is left; it is told when confirm takes the
    // entries.
    if (!amount || !IsNumberText(entries_->text(column)))
        return;
    CheckOutRecord r = record_;
    if (!take(r))
        return;
    entries_->setText(QStringLiteral("tfje"), QString::number(r.computedRefund(settingsOf(*dm_).ismoney), 'f', 2));
}

bool TfrmSfTf::confirm()
{
    if (!ready_)
        return false;
    CheckOutRecord r = record_;
    if (!take(r))
        return false;
    // The question shows the taken values; declining leaves the window open with record_
    // unchanged.
    if (!notifier().confirm(checkOutQuestion(r)))
        return false;
    try {
        ConfirmCheckOut(*dm_, r, appState().currentOperator);
    } catch (const Error &e) {
        notifier().warn(e.message());
        return false;
    }
    // record_ changes only after ConfirmCheckOut succeeds.
    record_ = r;
    if (appState().login.dy_tf == QLatin1String("1"))
        PrintCheckOut(*dm_, r.id);
    accept();
    return true;
}

// --- 退房纠正 -------------------------------------------------------------------

TfrmSfTf1::TfrmSfTf1(QWidget *parent, TDM *dm) : CorrectionWindow(checkOutKind(), QStringLiteral("TfrmSfTf1"), parent, dm)
{
    // The second caption is empty, so this window offers editing, reprinting and export but no
    // deletion; the check-in correction window puts its deletion caption in that place.
    build({QStringLiteral("退房编辑"), {}, QStringLiteral("补打退房单"), QStringLiteral("数据导出")});
    showAll();
}

TfrmSfTf1::~TfrmSfTf1() = default;

void TfrmSfTf1::addSearchEntries(QuickSearchBox &box)
{
    searchRoom_ = box.addEntry(QStringLiteral("房号："), QStringLiteral("searchRoom"));
}

// With all set, the room code is empty and goes to OpenCheckOuts as such.
void TfrmSfTf1::takeFilter(bool all) { roomCode_ = all ? QString() : searchRoom_->text().trimmed(); }
void TfrmSfTf1::openList() { OpenCheckOuts(*dm_, *list_, roomCode_); }
void TfrmSfTf1::store() { SaveCheckOutCorrection(*dm_, *list_); }
// Reprints the current row's slip by its id.
void TfrmSfTf1::printCurrent() { PrintCheckOut(*dm_, list_->integer(QStringLiteral("id"))); }

void registerCheckOutForms()
{
    registerForm(kCheckOutCorrectionForm, [](QWidget *parent) -> QDialog * { return new TfrmSfTf1(parent); });
    registerRoomWindow(RoomWindow::CheckOut, [](const RoomWindowRequest &request) {
        auto *window = new TfrmSfTf(request.room.id, request.parent);
        // A refused room gives no window, because the constructor has already told why.
        if (!window->isReady()) {
            delete window;
            return;
        }
        TclassFormBase::ShowForm(window, kCaption);
    });
}

} // namespace tw
