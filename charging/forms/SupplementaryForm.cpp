/*
 * Keeps the 中途补交费用 window: supplementary charges listed between two dates, filtered by room and
 * client, with a panel of entries for one charge. It runs in two modes. The list window offers
 * add, edit, delete, export and printing; the quick mode (TfrmBfy1, opened from the room window)
 * hides search and list, starts a new charge for one room at once, and prints the bill and closes
 * after saving. setEditing switches between browsing and editing; charge_ holds the charge being
 * edited, and each change is taken from the entries into a copy of it. Amount columns are bound to
 * SupplementaryCharge members through amountSlots, so showing, taking and recomputing amounts
 * share one mapping.
 */
#include "charging/forms/SupplementaryForm.h"

#include "base/AppState.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Notifier.h"
#include "base/Numbers.h"
#include "charging/forms/ChargePrints.h"
#include "domain/ActionRegistry.h"
#include "domain/Database.h"
#include "print/forms/CorrectionWindow.h"
#include "print/forms/GridExportView.h"
#include "registry/Rooms.h"
#include "registry/forms/AmountSlots.h"
#include "registry/forms/ClientForms.h"
#include "shell/forms/Dispatcher.h"
#include "shell/forms/FormRegistry.h"
#include "shell/forms/RoomWindows.h"
#include "widgets/DateEntry.h"
#include "widgets/FormHelpers.h"
#include "widgets/RecordWidgets.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace tw {

namespace {

const QString kCaption = QStringLiteral("中途补交费用");
constexpr int kFormCode = formcode::SupplementaryCharges;

// The amounts of a charge by column.
const AmountSlots<SupplementaryCharge> &amountSlots()
{
    // Built once, on first use, and shared by showCharge, take and left. Each column code names
    // the member its amount is read from and written to.
    static const AmountSlots<SupplementaryCharge> slots = withCustomFees<SupplementaryCharge>(
        {{"yj", &SupplementaryCharge::deposit},    {"fwzj", &SupplementaryCharge::rent},
         {"dsf", &SupplementaryCharge::firstFee},  {"swf", &SupplementaryCharge::secondFee},
         {"znj", &SupplementaryCharge::lateFee},   {"up_yskye", &SupplementaryCharge::previousBalance},
         {"hj", &SupplementaryCharge::received},   {"yskye", &SupplementaryCharge::balance}});
    return slots;
}

// Two decimals: 12.5 becomes "12.50".
QString amountText(double v) { return QString::number(v, 'f', 2); }

QDateEdit *dateEntry(const QString &name, QWidget *parent)
{
    auto *d = new QDateEdit(today(), parent);
    d->setObjectName(name);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setCalendarPopup(true);
    return d;
}

} // namespace

// build must run before setEditing, which touches the panel, pick button, list and menu that build
// creates. search then fills the list.
TfrmBfy::TfrmBfy(QWidget *parent, TDM *dm)
    : TwDialog(parent), dm_(databaseOrNull(dm)), list_(newList(dm_, QStringLiteral("bfy"))),
      entries_(std::make_unique<PanelEntries>(supplementaryKind(), this))
{
    if (!dm_)
        throw UserError(kNoFunctionMessage);
    build();
    setEditing(false);
    search();
}

// quick_ is set before build, which reads it to name the window and hide the search and list. If
// the new charge cannot be made, the warning is shown and the window stays out of editing, so
// there is nothing to save.
TfrmBfy::TfrmBfy(qint64 roomId, QWidget *parent, TDM *dm)
    : TwDialog(parent), dm_(databaseOrNull(dm)), quick_(true),
      list_(newList(dm_, QStringLiteral("bfy"))),
      entries_(std::make_unique<PanelEntries>(supplementaryKind(), this))
{
    if (!dm_)
        throw UserError(kNoFunctionMessage);
    build();
    setEditing(false);
    try {
        charge_ = NewSupplementaryCharge(*dm_, roomId);
    } catch (const Error &e) {
        notifier().warn(e.message());
        return;
    }
    setEditing(true, true);
    showCharge(charge_);
    entries_->focus(QStringLiteral("yj"));
}

TfrmBfy::~TfrmBfy() = default;

void TfrmBfy::build()
{
    setObjectName(quick_ ? QStringLiteral("TfrmBfy1") : QStringLiteral("TfrmBfy"));
    setWindowTitle(kCaption);
    auto *layout = new QVBoxLayout(this);

    // Both date entries start at today, so the first search covers only today.
    auto *search = new QuickSearchBox(kFormCode, this);
    from_ = dateEntry(QStringLiteral("startDate"), search);
    to_ = dateEntry(QStringLiteral("endDate"), search);
    search->layout()->addWidget(new QLabel(QStringLiteral("开始日期："), search));
    search->layout()->addWidget(from_);
    search->layout()->addWidget(new QLabel(QStringLiteral("结束日期："), search));
    search->layout()->addWidget(to_);
    room_ = search->addEntry(QStringLiteral("房号："), QStringLiteral("searchRoom"));
    client_ = search->addEntry(QStringLiteral("客户名称："), QStringLiteral("searchClient"));
    search->addButton(QStringLiteral("查询显示"), QStringLiteral("search"), [this] { this->search(); });
    search->finish();
    // Enter in either text box runs the search.
    for (QLineEdit *e : {room_, client_})
        connect(e, &QLineEdit::returnPressed, this, &TfrmBfy::search);
    browseControls_ << search;
    layout->addWidget(search);

    view_ = new RecordListView(*list_, new RecordListModel(*list_, supplementaryKind(), this), kFormCode, this);
    view_->setItemDelegate(new AmountDelegate(view_));
    view_->setToolTip(QStringLiteral("点鼠标右键更多功能！"));
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view_, &RecordListView::currentRecordChanged, this, &TfrmBfy::showCurrent);

    auto *box = new QGroupBox(supplementaryKind().panelCaption, this);
    auto *grid = new QGridLayout(box);
    pick_ = new QPushButton(QStringLiteral("选"), box);
    pick_->setObjectName(QStringLiteral("pickRoom"));
    pick_->setAutoDefault(false);
    pick_->setFixedWidth(32);
    connect(pick_, &QPushButton::clicked, this, &TfrmBfy::pickRoom);
    PanelEntries::Layout how;
    how.pairs = 4;
    // Only the code entry gets a neighbour: the room-pick button.
    how.suffix = [this](const PanelField &f, QWidget *) -> QWidget * {
        return f.column == QLatin1String("code") ? pick_ : nullptr;
    };
    entries_->layOut(grid, box, how);
    connect(entries_.get(), &PanelEntries::left, this, &TfrmBfy::left);
    panel_ = box;
    QWidget *note =
        redNote(QStringLiteral("备注：如有上次结余的数据，进行修改或删除，记的到【房屋信息强行变更】功能里手工纠正结余。"), this);
    layout->addWidget(listOverEntries(view_, {box, note}, this), 1);

    auto *row = new CommandRow(kFormCode, this);
    // Quick mode has only 保存 in the command row; its cancel goes through cancel(), which rejects.
    if (!quick_) {
        browseControls_ << row->add(QStringLiteral("新增"), QStringLiteral("add"), [this] { add(); })
                        << row->add(QStringLiteral("编辑"), QStringLiteral("edit"), [this] { edit(); })
                        << row->add(QStringLiteral("删除"), QStringLiteral("remove"), [this] { removeSelected(); });
    }
    editControls_ << row->add(QStringLiteral("保存"), QStringLiteral("save"), [this] { save(); });
    if (!quick_) {
        editControls_ << row->add(QStringLiteral("取消"), QStringLiteral("cancel"), [this] { cancel(); });
        browseControls_ << row->add(QStringLiteral("导出"), QStringLiteral("export"), [this] { exportList(); })
                        << row->add(QStringLiteral("入住收据"), QStringLiteral("receipt"), [this] { printReceipt(); })
                        << row->add(QStringLiteral("普通收费单"), QStringLiteral("bill"), [this] { printBill(); });
    }
    row->finish();
    layout->addWidget(row);

    menu_ = editingMenu(view_, this, {[this] { add(); }, [this] { edit(); }, [this] { removeSelected(); },
                                      [this] { exportList(); }});
    menu_->addSeparator();
    addMenuCommand(menu_, this, QStringLiteral("数据加锁,只许本人操作"), QKeySequence(), [this] { lock(); });
    addMenuCommand(menu_, this, QStringLiteral("数据解锁,大家可修改数据"), QKeySequence(), [this] { unlock(); });
    // In quick mode only the entry panel and 保存 are visible.
    if (quick_) {
        search->hide();
        view_->hide();
        resize(900, 380);
    } else {
        resize(1000, 700);
    }
}

// adding_ needs editing on. The pick button works only while adding in list mode. The list and its
// menu are disabled while editing, so the current row cannot change under the panel.
void TfrmBfy::setEditing(bool on, bool adding)
{
    editing_ = on;
    adding_ = on && adding;
    entries_->setEditing(on);
    panel_->setEnabled(on);
    pick_->setEnabled(adding_ && !quick_);
    view_->setEnabled(!on);
    menu_->setEnabled(!on);
    switchControls(browseControls_, editControls_, on);
}

// A failed query is only warned about; the panel is still refreshed from whatever the list holds.
void TfrmBfy::reload()
{
    try {
        OpenSupplementaryCharges(*dm_, *list_,
                                 {from_->date(), to_->date(), room_->text().trimmed(), client_->text().trimmed()});
    } catch (const Error &e) {
        notifier().warn(e.message());
    }
    view_->selectCurrentRow();
    showCurrent();
}

void TfrmBfy::search() { reload(); }

void TfrmBfy::showCurrent()
{
    // While editing, a change of list row must not overwrite the typed values.
    if (!editing_)
        entries_->show(*list_);
}

void TfrmBfy::showCharge(const SupplementaryCharge &c)
{
    entries_->setText(QStringLiteral("code"), c.roomCode);
    entries_->setText(QStringLiteral("khname"), c.client);
    entries_->setText(QStringLiteral("expand9"), c.date.toString(Qt::ISODate));
    entries_->setText(QStringLiteral("expand20"), c.memo);
    showAmounts(*entries_, amountSlots(), c);
}

// Fills c from the entries; it returns false after telling the operator when an amount or the date
// is not acceptable. c may then be partly filled, so callers pass a copy of charge_.
bool TfrmBfy::take(SupplementaryCharge &c) const
{
    if (!takeAmounts(*entries_, amountSlots(), c))
        return false;
    // The date is taken only when that entry is a DateEntry.
    if (auto *d = qobject_cast<DateEntry *>(entries_->entry(QStringLiteral("expand9")))) {
        if (!d->isAcceptable()) {
            notifier().inform(kBadDateMessage);
            d->setFocus();
            return false;
        }
        c.date = d->date();
    }
    if (auto *memo = entries_->entry(QStringLiteral("expand20")))
        c.memo = memo->property("plainText").toString();
    return true;
}

void TfrmBfy::left(const QString &column)
{
    // The shown balances are not typed: leaving them changes nothing.
    if (column == QLatin1String("yskye") || column == QLatin1String("up_yskye"))
        return;
    // Recomputing needs editing, an amount column, and a number in it; anything else waits until
    // the save.
    if (!editing_ || !isSlotColumn(amountSlots(), column) || !IsNumberText(entries_->text(column)))
        return;
    // Works on a copy: charge_ is not updated here. Only hj and yskye are written back, and the
    // other entries keep what was typed.
    SupplementaryCharge c = charge_;
    if (!take(c))
        return;
    // An hj change goes to receivedChanged; any other amount goes to amountChanged.
    if (column == QLatin1String("hj"))
        c.receivedChanged();
    else
        c.amountChanged();
    entries_->setText(QStringLiteral("hj"), amountText(c.received));
    entries_->setText(QStringLiteral("yskye"), amountText(c.balance));
}

void TfrmBfy::add()
{
    // Adding starts from an empty charge dated today; quick mode already has its charge.
    if (editing_ || quick_)
        return;
    charge_ = SupplementaryCharge{};
    charge_.date = today();
    setEditing(true, true);
    showCharge(charge_);
    entries_->focus(QStringLiteral("yj"));
}

void TfrmBfy::edit()
{
    if (editing_ || quick_ || !mayChangeCurrent(*list_, QStringLiteral("没有可编辑的数据!")))
        return;
    try {
        // The charge is reloaded from the database by id rather than taken from the list row.
        charge_ = LoadSupplementaryCharge(*dm_, list_->integer(QStringLiteral("id")));
    } catch (const Error &e) {
        notifier().warn(e.message());
        return;
    }
    setEditing(true);
    showCharge(charge_);
    entries_->focus(QStringLiteral("yj"));
}

void TfrmBfy::pickRoom()
{
    if (!adding_ || quick_)
        return;
    // After a choice, the chosen room is read from appState().selectedRoom.
    const bool chosen = tw::chooseRoom(*dm_, this);
    if (chosen)
        takeRoom(appState().selectedRoom.id);
}

void TfrmBfy::takeRoom(qint64 roomId)
{
    if (!adding_)
        return;
    // The typed amounts are kept; if they cannot be taken, the room is left unchanged.
    SupplementaryCharge c = charge_;
    if (!take(c))
        return;
    try {
        const SupplementaryCharge fresh = NewSupplementaryCharge(*dm_, roomId);
        // Only the room, office, client and previous balance come from the new room's charge;
        // amountChanged then recomputes with the typed amounts.
        c.roomId = fresh.roomId;
        c.roomCode = fresh.roomCode;
        c.office = fresh.office;
        c.client = fresh.client;
        c.previousBalance = fresh.previousBalance;
    } catch (const Error &e) {
        notifier().warn(e.message());
        return;
    }
    c.amountChanged();
    charge_ = c;
    showCharge(charge_);
    entries_->focus(QStringLiteral("yj"));
}

bool TfrmBfy::save()
{
    if (!editing_)
        return false;
    SupplementaryCharge c = charge_;
    if (!take(c))
        return false;
    try {
        // adding_ decides between a new charge and a correction of the loaded one.
        if (adding_)
            SaveNewSupplementaryCharge(*dm_, c);
        else
            SaveSupplementaryCorrection(*dm_, c);
    } catch (const Error &e) {
        notifier().warn(e.message());
        return false;
    }
    // charge_ takes the saved values only after the write succeeded.
    charge_ = c;
    setEditing(false);
    if (quick_) {
        // Quick mode prints the bill for c.id and closes as accepted; list mode reloads and moves
        // to the saved charge.
        PrintCharges(
            *dm_, [&](Records &rows) { OpenSupplementaryBill(*dm_, rows, c.id); }, QStringLiteral("bfy"), false,
            EmptyRows::Message);
        accept();
        return true;
    }
    reload();
    selectCharge(c.id);
    return true;
}

void TfrmBfy::cancel()
{
    // In quick mode cancelling closes the window. Otherwise the panel shows the current row again,
    // dropping the typed values.
    if (quick_) {
        reject();
        return;
    }
    setEditing(false);
    showCurrent();
}

void TfrmBfy::selectCharge(qint64 id)
{
    // The loop does not stop at a match, so the last row with that id becomes current. With no
    // match, the current row stays as it was.
    for (int row = 0; row < list_->recordCount(); ++row)
        if (list_->value(row, QStringLiteral("id")).toLongLong() == id)
            list_->setCurrentRow(row);
    view_->selectCurrentRow();
    showCurrent();
}

void TfrmBfy::removeSelected()
{
    if (editing_ || quick_ || !mayChangeCurrent(*list_, QStringLiteral("没有可删除的数据!")))
        return;
    if (!notifier().ask(QStringLiteral("是否要删除该信息？")))
        return;
    try {
        // A failed delete is only warned about; the list is reloaded either way.
        DeleteSupplementaryCharge(*dm_, list_->integer(QStringLiteral("id")));
    } catch (const Error &e) {
        notifier().warn(e.message());
    }
    reload();
}

void TfrmBfy::lock()
{
    // The panel is refreshed after the lock change.
    ChangeRowLock(*list_, true);
    showCurrent();
}

void TfrmBfy::unlock()
{
    ChangeRowLock(*list_, false);
    showCurrent();
}

void TfrmBfy::exportList() { ExportGrid(view_); }

void TfrmBfy::printBill()
{
    // With no row, or an id of 0, nothing is printed and nothing is said.
    if (list_->atEnd() || list_->integer(QStringLiteral("id")) == 0)
        return;
    const qint64 id = list_->integer(QStringLiteral("id"));
    PrintCharges(
        *dm_, [&](Records &rows) { OpenSupplementaryBill(*dm_, rows, id); }, QStringLiteral("bfy"), false,
        EmptyRows::Message);
}

void TfrmBfy::printReceipt()
{
    // The receipt comes from the current row's fw_id and its hj amount; a missing room tells the
    // operator there is nothing to print.
    if (list_->atEnd() || list_->integer(QStringLiteral("fw_id")) == 0) {
        notifier().inform(kNoDataToPrint);
        return;
    }
    const std::unique_ptr<Records> rows = newList(dm_, QStringLiteral("receipt"));
    PrintJob job;
    try {
        OpenDepositSlip(*dm_, *rows, list_->integer(QStringLiteral("fw_id")));
        job.texts = supplementaryReceiptTexts(*rows, list_->number(QStringLiteral("hj")), appState().fields,
                                              settingsOf(*dm_).comp, appState().currentOperator);
    } catch (const Error &e) {
        notifier().warn(e.message());
        return;
    }
    job.templateName = QStringLiteral("receipt");
    job.links = {{documentLink(job.templateName), rows.get()}};
    job.writeFooter = true;
    PrintDocument(job);
}

// Always the quick mode, for one room.
TfrmBfy1::TfrmBfy1(qint64 roomId, QWidget *parent, TDM *dm) : TfrmBfy(roomId, parent, dm) {}

void registerSupplementaryForms()
{
    // The list window opens by form code; the room window opens the quick form for the request's
    // room.
    registerForm(kFormCode, [](QWidget *parent) -> QDialog * { return new TfrmBfy(parent); });
    registerRoomWindow(RoomWindow::Supplementary, [](const RoomWindowRequest &request) {
        showWhenReady(new TfrmBfy1(request.room.id, request.parent), kCaption);
    });
}

} // namespace tw
