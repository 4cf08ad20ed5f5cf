/*
 * Runs the check-in of a tenant into the room selected on the room board. The constructor asks
 * NewCheckIn for a tenancy record of that room, and the window is ready only when that is not
 * refused. The entries are laid out from checkInKind and shown through row_, a record object that
 * PutCheckIn fills and collect reads back, while record_ holds the computed values. Leaving an
 * entry takes all entries into record_ and recomputes the first charge. confirm takes them once
 * more and calls ConfirmCheckIn, then either passes the first charge to the cashier's window or
 * prints the receipt. A window that is not ready is discarded at registration, and rejects itself
 * when it is shown.
 */
#include "tenancy/forms/CheckInForm.h"

#include "base/AppState.h"
#include "base/Clock.h"
#include "base/Money.h"
#include "base/Notifier.h"
#include "base/Numbers.h"
#include "domain/ActionRegistry.h"
#include "domain/BaseinfoKinds.h"
#include "domain/Database.h"
#include "registry/Clients.h"
#include "registry/forms/CardForm.h"
#include "registry/forms/ClientForms.h"
#include "shell/forms/Dispatcher.h"
#include "shell/forms/RoomWindows.h"
#include "widgets/DateEntry.h"
#include "widgets/RecordWidgets.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tw {

namespace {

const QString kCaption = QStringLiteral("客户入住登记");

// Entries whose leaving computes the first charge afresh.
const QStringList kTermColumns{QStringLiteral("startdate"), QStringLiteral("enddate"), QStringLiteral("jfdate"),
                               QStringLiteral("fwzj")};
// The fee, deposit and reading columns come from the tenancy's own column lists, so the window
// groups exactly the columns the record uses.
const QStringList &kDepositColumns = checkInColumns().deposits;
const QStringList &kFeeColumns = checkInColumns().fees;
const QStringList &kReadingColumns = checkInColumns().readings;

// The entries of the window, named by the tenancy's columns.
const BaseinfoKind &checkInKind()
{
    // The field list is built once on first use and shared by every window; its order is the order
    // takeEntries checks the entries in.
    static const BaseinfoKind kind = [] {
        BaseinfoKind k;
        k.caption = kCaption;
        auto add = [&k](const char *column, const char *label, FieldKind kind, const char *configKey = "") {
            PanelField f;
            f.column = QString::fromUtf8(column);
            f.label = QString::fromUtf8(label);
            f.kind = kind;
            f.configKey = QString::fromUtf8(configKey);
            k.fields << f;
            // The returned pointer lets the caller set choices or a suffix on the field just
            // added. It is used at once, before the next add can grow the list.
            return &k.fields.last();
        };
        add("fw_code", "房号", FieldKind::ReadOnly);
        add("zkhname", "客户名称", FieldKind::ReadOnly);
        add("lxdh", "联系电话", FieldKind::Text);
        add("jzlx", "收费类型", FieldKind::Choice)->choices = paymentCycles();
        add("startdate", "合同开始日期", FieldKind::Date);
        add("enddate", "合同结束日期", FieldKind::Date);
        add("fwzj", "每月租金", FieldKind::Amount);
        add("jfdate", "每月结算时间", FieldKind::Number)->suffix = QStringLiteral("（号）");
        add("yjfy", "入住租金", FieldKind::Amount);
        // The first-charge fees have no fixed label; each carries a configuration key (field0,
        // field01, field1 to field6) instead.
        add("rzds", "", FieldKind::Amount, "field0");
        add("rzqt", "", FieldKind::Amount, "field01");
        for (const char *key : {"field1", "field2", "field3", "field4", "field5", "field6"})
            add(key, "", FieldKind::Amount, key);
        add("yj1", "房屋押金", FieldKind::Amount);
        add("yj2", "水电押金", FieldKind::Amount);
        add("yj3", "设备押金", FieldKind::Amount);
        add("yj4", "其他押金", FieldKind::Amount);
        add("sbyj", "押金合计", FieldKind::ReadOnly);
        add("ysje", "应收金额", FieldKind::Amount);
        add("zjyxq", "租金有效期", FieldKind::Date);
        add("zjdzrq", "租金递增日期", FieldKind::Date);
        add("memo", "详细说明", FieldKind::Memo);
        // The meters start where the last check-out read them.
        add("ls", "", FieldKind::Number, "kd_ls");
        add("rs", "", FieldKind::Number, "kd_rs");
        add("df", "", FieldKind::Number, "kd_db");
        add("mq", "", FieldKind::Number, "kd_mq");
        return k;
    }();
    return kind;
}

// Amount and Number fields must hold a number; a column that checkInKind does not list counts as
// free text.
bool isNumberEntry(const QString &column)
{
    for (const PanelField &f : checkInKind().fields)
        if (f.column == column)
            return f.kind == FieldKind::Amount || f.kind == FieldKind::Number;
    return false;
}


} // namespace

TfrmRz::TfrmRz(QWidget *parent, TDM *dm) : TwDialog(parent), dm_(databaseOrNull(dm))
{
    setObjectName(QStringLiteral("TfrmRz"));
    setWindowTitle(kCaption);
    try {
        // A refused room is told once here and ready_ stays false. The window is still built so
        // that showEvent can close it.
        record_ = NewCheckIn(*dm_, appState().selectedRoom.id, today());
        ready_ = true;
    } catch (const Error &e) {
        notifier().inform(e.message());
    }
    row_ = NewCheckInEntry(*dm_);
    build();
    if (ready_)
        showRecord();
}

// Disconnecting every child first keeps an entry's last editing signal, sent while the children
// are destroyed, from reaching entryLeft on a window that is half gone.
TfrmRz::~TfrmRz()
{
    // The entries finish editing as they go; this window no longer listens.
    for (QObject *child : findChildren<QObject *>())
        disconnect(child, nullptr, this, nullptr);
}

void TfrmRz::build()
{
    entries_ = new PanelEntries(checkInKind(), this);
    auto *outer = new QVBoxLayout(this);

    auto group = [&](int pairs, const QStringList &columns,
                     const std::function<QWidget *(const PanelField &, QWidget *)> &suffix = {}) {
        auto *box = new QGroupBox(this);
        auto *grid = new QGridLayout(box);
        PanelEntries::Layout layout;
        layout.pairs = pairs;
        // Each group takes only the columns in its own list from the one shared PanelEntries.
        layout.take = [columns](const PanelField &f) { return columns.contains(f.column); };
        layout.suffix = suffix;
        entries_->layOut(grid, box, layout);
        outer->addWidget(box);
        return grid;
    };

    // The client's buttons follow the client's name.
    auto clientButtons = [this](const PanelField &f, QWidget *) -> QWidget * {
        if (f.column != QLatin1String("zkhname"))
            return nullptr;
        auto *buttons = new CommandRow(formcode::None, this);
        buttons->add(QStringLiteral("选"), QStringLiteral("chooseClientButton"), [this] { chooseClient(); })
            ->setMaximumWidth(40);
        buttons->add(QStringLiteral("读身份证扫描卡"), QStringLiteral("readCardButton"), [this] { readCard(); });
        buttons->add(QStringLiteral("客户资料"), QStringLiteral("clientsButton"), [this] { openClients(); });
        return buttons;
    };
    QGridLayout *terms = group(2,
                               {QStringLiteral("fw_code"), QStringLiteral("zkhname"), QStringLiteral("lxdh"),
                                QStringLiteral("jzlx"), QStringLiteral("startdate"), QStringLiteral("enddate"),
                                QStringLiteral("fwzj"), QStringLiteral("jfdate")},
                               clientButtons);
    auto *hint = new QLabel(QStringLiteral("<0表月底结算，-1表示什么时候入住就什么时候结算>"), this);
    hint->setTextFormat(Qt::PlainText);
    // The hint goes on a new row of the terms grid, starting at the fifth grid column and spanning
    // three.
    terms->addWidget(hint, terms->rowCount(), 4, 1, 3);

    group(3, QStringList{QStringLiteral("yjfy")} + kFeeColumns);
    group(3, kDepositColumns + QStringList{QStringLiteral("sbyj")});
    group(4, kReadingColumns);
    group(3, {QStringLiteral("ysje"), QStringLiteral("zjyxq"), QStringLiteral("zjdzrq"), QStringLiteral("memo")});

    auto *note = new QLabel(QStringLiteral("这里如果改变每月租金信息，点保存后，房屋信息里的房屋租金信息也跟着变化。"), this);
    note->setStyleSheet(QStringLiteral("color: #c00000;"));
    outer->addWidget(note);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("confirmButton"));
    auto *back = new QPushButton(QStringLiteral("返回"), this);
    back->setObjectName(QStringLiteral("backButton"));
    for (QPushButton *b : {ok, back}) {
        b->setAutoDefault(false);
        b->setMinimumWidth(90);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { confirm(); });
    connect(back, &QPushButton::clicked, this, &QDialog::reject);

    // The rent label is found as the buddy of the fwzj entry, so cycleChanged can switch it
    // between monthly and daily wording.
    for (QLabel *label : findChildren<QLabel *>())
        if (label->buddy() == field(QStringLiteral("fwzj")))
            rentLabel_ = label;

    entries_->setEditing(true);
    // entryLeft is connected last, after every group's entries exist.
    connect(entries_, &PanelEntries::left, this, &TfrmRz::entryLeft);
}

QWidget *TfrmRz::field(const QString &column) const { return entries_->entry(column); }

void TfrmRz::showEvent(QShowEvent *event)
{
    TwDialog::showEvent(event);
    if (!ready_) {
        // Queued, so the dialog is rejected after showEvent has returned rather than while Qt is
        // still showing it.
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
        return;
    }
    if (QWidget *choose = findChild<QPushButton *>(QStringLiteral("chooseClientButton")))
        choose->setFocus();
}

void TfrmRz::showRecord()
{
    const CheckInRecord &r = record_;
    PutCheckIn(r, *row_);
    entries_->show(*row_);
    // A daily tenancy has no pay day, so that entry is disabled while the cycle is daily.
    const bool daily = r.cycle == kDailyCycle;
    field(QStringLiteral("jfdate"))->setEnabled(!daily);
}

bool TfrmRz::takeEntries()
{
    // Entries are checked in checkInKind order, and the first one that is not a number stops the
    // take. The message is skipped when the entry already reported itself as it was left, so the
    // operator is told once.
    for (const PanelField &f : checkInKind().fields) {
        if (!isNumberEntry(f.column) || IsNumberText(entries_->text(f.column)))
            continue;
        if (!entries_->takeJustReported(f.column))
            notifier().inform(kNotNumericMessage);
        entries_->focus(f.column);
        return false;
    }
    // Dates are checked after numbers, and collect only runs when both pass, so record_ is never
    // half taken.
    if (entries_->refuseBadDate())
        return false;
    entries_->collect(*row_);
    TakeCheckIn(*row_, record_);
    return true;
}

void TfrmRz::recalculate() { Recalculate(record_, settingsOf(*dm_).ismoney); }

void TfrmRz::entryLeft(const QString &column)
{
    // After confirmation the record is final, and leaving an entry as the window closes changes
    // nothing.
    if (!ready_ || confirmed_)
        return;
    // An entry that is no number was told as the cursor left it.
    if (isNumberEntry(column) && !IsNumberText(entries_->text(column)))
        return;
    const bool cycle = column == QLatin1String("jzlx");
    const bool terms = kTermColumns.contains(column);
    const bool deposit = kDepositColumns.contains(column);
    const bool charge = column == QLatin1String("yjfy") || kFeeColumns.contains(column);
    // The others are taken as they are when the check-in is confirmed.
    if (!(cycle || terms || deposit || charge) || !takeEntries())
        return;
    CheckInRecord &r = record_;
    // cycleChanged runs before Recalculate, so a daily cycle's pay day 0 and end date equal to the
    // start enter the computation.
    if (cycle)
        cycleChanged();
    if (cycle || terms) {
        recalculate();
    } else {
        // A deposit or fee change keeps the rest of the record and only refreshes the sums.
        // Deposits of 1000, 200, 0 and 0 give a depositTotal of 1200, and amountDue is then
        // computed from the charge and that total.
        if (deposit) {
            r.depositTotal = 0;
            for (double d : r.deposits)
                r.depositTotal += d;
        }
        r.amountDue = FirstChargeTotal(r.charge, r.depositTotal, settingsOf(*dm_).ismoney);
    }
    // showRecord writes record_ back through row_, so the entries show the computed values.
    showRecord();
}

void TfrmRz::cycleChanged()
{
    if (record_.cycle == kDailyCycle) {
        rentLabel_->setText(QStringLiteral("每天租金:"));
        record_.payDay = QStringLiteral("0");
        record_.end = record_.start;
    } else {
        rentLabel_->setText(QStringLiteral("每月租金:"));
    }
}

void TfrmRz::takeSelectedClient()
{
    const SelectedClient &c = appState().selectedClient;
    // Entries are taken first, so what was typed is not lost when showRecord redraws the record
    // with the new client. When a typed amount is not a number, the client is not taken at all.
    if (!takeEntries())
        return;
    record_.clientId = c.id;
    record_.clientName = c.name;
    record_.phone = c.phone;
    record_.idNumber = c.idNumber;
    showRecord();
}

void TfrmRz::chooseClient()
{
    if (ready_ && tw::chooseClient(*dm_, this))
        takeSelectedClient();
}

void TfrmRz::readCard()
{
    if (ready_ && readIdentityCard(*dm_, this))
        takeSelectedClient();
}

void TfrmRz::openClients()
{
    if (const ActionInfo *action = TclassNameChange::instance().findByCode(formcode::Clients))
        Tclass_ctr_form::instance().Execute(action->name);
}

bool TfrmRz::confirm()
{
    // After a successful confirm, later calls return true without confirming again; a window that
    // is not ready, or a bad entry, gives false.
    if (!ready_ || confirmed_ || !takeEntries())
        return confirmed_;
    try {
        ConfirmCheckIn(*dm_, record_, appState().currentOperator);
    } catch (const FieldError &e) {
        notifier().inform(e.message());
        // The error names a tenancy column, which is also the entry's name, so the cursor goes to
        // the refused entry.
        entries_->focus(e.field());
        return false;
    } catch (const Error &e) {
        notifier().inform(e.message());
        return false;
    }
    confirmed_ = true;
    // The tenant who pays at check-in pays through the cashier, who records
    // how and offers the receipt; otherwise the first charge stays owed.
    const bool collecting = RoundCents(record_.amountDue) > Money() && hasRoomWindow(RoomWindow::CollectFirstCharge)
                            && notifier().ask(QStringLiteral("入住登记成功！首期应收金额 %1。\n是否现在收取首期费用?")
                                                  .arg(RoundCents(record_.amountDue).shown(true)));
    // The cashier's window is opened only for a positive rounded first charge, when such a window
    // is registered and the operator agrees. Otherwise the receipt prints when the login asks for
    // it.
    if (collecting) {
        RoomWindowRequest request;
        request.room = appState().selectedRoom;
        // The selected room is the base, but the id and code come from the record, so the cashier
        // gets the room that was checked in.
        request.room.id = record_.roomId;
        request.room.code = record_.roomCode;
        request.client = record_.clientName;
        request.parent = this;
        openRoomWindow(RoomWindow::CollectFirstCharge, request);
    } else if (appState().login.printReceipt()) {
        printReceipt();
    }
    accept();
    return true;
}

void TfrmRz::printReceipt() { PrintCheckInReceipt(*dm_, record_.id); }

void PrintCheckInReceipt(TDM &dm, qint64 tenancyId)
{
    // job.links points at these rows, so they must live until PrintDocument returns.
    const std::unique_ptr<Records> rows = newList(dm, QStringLiteral("receipt"));
    PrintJob job;
    try {
        OpenCheckInReceipt(dm, *rows, tenancyId);
        job.texts = checkInReceiptTexts(*rows, appState().fields, settingsOf(dm).comp, appState().currentOperator);
    } catch (const Error &e) {
        notifier().inform(e.message());
        return;
    }
    job.templateName = QStringLiteral("receipt");
    job.links = {{documentLink(job.templateName), rows.get()}};
    job.writeFooter = true;
    PrintDocument(job);
}

void registerCheckInForms()
{
    registerRoomWindow(RoomWindow::CheckIn, [](const RoomWindowRequest &request) {
        auto *window = new TfrmRz(request.parent);
        // A refused room gives no window at all, because the constructor has already shown the
        // message.
        if (!window->isReady()) {
            delete window;
            return;
        }
        TclassFormBase::ShowForm(window, kCaption);
    });
}

} // namespace tw
