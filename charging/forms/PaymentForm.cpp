/*
 * Lets the cashier settle and collect tenants' charges. TfrmSf lists open charges through `list_`
 * and `model_`, fills its entries from the current row, and in edit mode enables the fee panels
 * and turns off the list and its commands until the charge is saved. Collecting runs a TfrmSf_sub
 * dialog for the current charge, reloads the list, and then offers a receipt through OfferReceipt.
 * TfrmPl_dysfd lets the user tick open bills and print them or save them as pictures.
 * registerPaymentForms binds the cashier to its form code and to two room windows:
 * settle-then-collect, and first-charge collection.
 */
#include "charging/forms/PaymentForm.h"

#include "base/Numbers.h"

#include "base/AppState.h"
#include "domain/ActionRegistry.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Notifier.h"
#include "charging/BillPictures.h"
#include "charging/SingleSettlement.h"
#include "widgets/RecordWidgets.h"
#include "charging/forms/ChargePrints.h"
#include "charging/forms/SettleRoomForm.h"
#include "tenancy/forms/CheckInForm.h"
#include "domain/Database.h"
#include "print/forms/GridExportView.h"
#include "print/forms/PictureWindow.h"
#include "widgets/RecordWidgets.h"
#include "shell/forms/Dispatcher.h"
#include "shell/forms/FormRegistry.h"
#include "shell/forms/RoomWindows.h"
#include "widgets/Services.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGuiApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

namespace tw {

namespace {

// Used as the form-registry code, as the code given to the command row and search box, and as the
// window property that ties help and remembered size to the cashier.
constexpr int kFormCode = formcode::Cashier;
const QString kCaption = QStringLiteral("租户交钱");
// Each date entry's minimum is this date, and its special value text blanks it, so the entry shows
// empty. setDate and dateOf map an invalid QDate to and from it.
const QDate kNoDate(1900, 1, 1); // a date entry's "empty"

// A caption of fields.ini, or its usual text when the file has none.
QString caption(const QString &key, const QString &usual)
{
    const QString c = configuredCaption(key);
    return c.isEmpty() ? usual : c;
}

QString feeCaption(int i) // 0, 1: the fixed fees; 2..7: field1..field6
{
    if (i == 0)
        return caption(QStringLiteral("field0"), QStringLiteral("管理费"));
    if (i == 1)
        return caption(QStringLiteral("field01"), QStringLiteral("其它费"));
    // For i of 2 and up the key and fallback are shifted by one; for example, i = 3 looks up
    // "field2" and falls back to "其它费用2".
    return caption(QStringLiteral("field%1").arg(i - 1), QStringLiteral("其它费用%1").arg(i - 1));
}

// The order is load-bearing: index i here pairs with feeCaption(i), and both paymentColumns and
// buildFees walk the two together. The list is static, so it is built once and the returned
// reference stays valid.
const QStringList &feeColumns()
{
    static const QStringList c{QStringLiteral("dsf"),    QStringLiteral("swf"),    QStringLiteral("field1"),
                               QStringLiteral("field2"), QStringLiteral("field3"), QStringLiteral("field4"),
                               QStringLiteral("field5"), QStringLiteral("field6")};
    return c;
}

// The fee columns come after 房租 in feeColumns order, and 滞纳金 and 上次结余 are always the last two
// columns.
ListColumns paymentColumns()
{
    ListColumns c{{QStringLiteral("thismonth"), QStringLiteral("结算月份")},
                  {QStringLiteral("glc"), QStringLiteral("管理处")},
                  {QStringLiteral("fw_code"), QStringLiteral("房号")},
                  {QStringLiteral("lxr"), QStringLiteral("客户名称")},
                  {QStringLiteral("fwcode"), QStringLiteral("内部编码")},
                  {QStringLiteral("yhzh"), QStringLiteral("银行帐号")},
                  {QStringLiteral("ysje"), QStringLiteral("应收金额")},
                  {QStringLiteral("zjyxq"), QStringLiteral("租金有效期")},
                  {QStringLiteral("upthismonth"), QStringLiteral("上次抄表月份")},
                  {QStringLiteral("jzlx"), QStringLiteral("收费类型")},
                  {QStringLiteral("jfdate1"), QStringLiteral("结算时间")},
                  {QStringLiteral("lxdh"), QStringLiteral("联系电话")},
                  {QStringLiteral("fwzj"), QStringLiteral("房租")}};
    for (int i = 0; i < feeColumns().size(); ++i)
        c.emplace_back(feeColumns()[i], feeCaption(i));
    c.emplace_back(QStringLiteral("znj"), QStringLiteral("滞纳金"));
    c.emplace_back(QStringLiteral("up_yskye"), QStringLiteral("上次结余"));
    return c;
}

// Always two decimals, for example 12.5 becomes "12.50", which is the form the amount entries show
// and that takeEntries parses back.
QString amountText(double v) { return QString::number(v, 'f', 2); }

// QDateEdit shows its special value text when the date equals the minimum, so kNoDate appears as a
// single blank instead of an actual date.
QDateEdit *makeDateEntry(QWidget *parent)
{
    auto *d = new QDateEdit(parent);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setCalendarPopup(true);
    d->setMinimumDate(kNoDate);
    d->setSpecialValueText(QStringLiteral(" "));
    return d;
}

// An invalid date, such as an empty or unparsable database value, is stored as kNoDate so that the
// entry shows blank.
void setDate(QDateEdit *d, const QDate &date) { d->setDate(date.isValid() ? date : kNoDate); }
// This is the reverse of setDate: a blank entry yields an invalid QDate, so callers can tell "no
// date" apart from a real one.
QDate dateOf(const QDateEdit *d) { return d->date() == kNoDate ? QDate() : d->date(); }

} // namespace

// --- 财务收费 -------------------------------------------------------------------

TfrmSf_sub::TfrmSf_sub(TDM &dm, qint64 chargeId, double due, QWidget *parent)
    : TwDialog(parent), dm_(dm), chargeId_(chargeId), due_(due), shown_(ShowChargeToCollect(dm, chargeId))
{
    // This constructor, for an existing charge, fills chargeId_ and shown_. The first-charge
    // constructor fills tenancyId_ instead, and confirm copies both ids into the Collection,
    // whichever was given.
    setWindowTitle(QStringLiteral("财务收费"));
    // build is called after the initializer list has set due_, and build needs due_ to prefill the
    // received amount and the balance.
    build(QStringLiteral("应收金额：%1（元）").arg(moneyShown(due)));
}

TfrmSf_sub::TfrmSf_sub(TDM &dm, const FirstChargeDue &first, QWidget *parent)
    : TwDialog(parent), dm_(dm), tenancyId_(first.tenancyId), due_(first.due)
{
    setWindowTitle(QStringLiteral("收取首期费用"));
    // For a first charge the heading names the room and client, because no charge row is on screen
    // to show them.
    build(QStringLiteral("房号：%1　客户：%2\n首期应收金额（押金、首期租金及费用）：%3（元）")
              .arg(first.roomCode, first.client, moneyShown(first.due)));
    // The first charge counts on the day the tenancy starts, as every
    // check-in's money in the ledger.
    date_->hide();
    // dateLabel_ is assigned inside build, so it is already set here; it is hidden together with
    // date_ so no orphan label remains.
    if (QWidget *label = dateLabel_)
        label->hide();
}

void TfrmSf_sub::build(const QString &dueText)
{
    setObjectName(QStringLiteral("TfrmSf_sub"));
    auto *grid = new QGridLayout(this);
    // The received amount starts equal to the amount due, so accepting without typing records a
    // full payment.
    received_ = new QLineEdit(amountText(due_), this);
    received_->setObjectName(QStringLiteral("ssje"));
    date_ = makeDateEntry(this);
    date_->setObjectName(QStringLiteral("cldate"));
    date_->setDate(today());
    method_ = new QComboBox(this);
    method_->setObjectName(QStringLiteral("pay_method"));
    for (PaymentMethod m : paymentMethods())
        method_->addItem(paymentMethodName(m), int(m));
    reference_ = new QLineEdit(this);
    reference_->setObjectName(QStringLiteral("pay_ref"));
    // The entry caps the reference at the same length limit the payment code uses; CollectCharge
    // can still reject it through a FieldError naming "pay_ref".
    reference_->setMaxLength(kPaymentReferenceLength);
    reference_->setPlaceholderText(QStringLiteral("如转账流水号，可不填"));
    balance_ = new QLabel(this);
    balance_->setObjectName(QStringLiteral("yskye"));
    auto *dueLabel = new QLabel(dueText, this);
    grid->addWidget(dueLabel, 0, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("财务实收金额："), this), 1, 0);
    grid->addWidget(received_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("（元）"), this), 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("付款方式："), this), 2, 0);
    grid->addWidget(method_, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("付款单号："), this), 3, 0);
    grid->addWidget(reference_, 3, 1, 1, 2);
    // The label is kept as a member only so the first-charge constructor can hide it along with
    // the date entry.
    dateLabel_ = new QLabel(QStringLiteral("财务收费日期："), this);
    grid->addWidget(dateLabel_, 4, 0);
    grid->addWidget(date_, 4, 1);
    grid->addWidget(new QLabel(QStringLiteral("本次结余："), this), 5, 0);
    grid->addWidget(balance_, 5, 1);
    grid->addWidget(new QLabel(QStringLiteral("（元）"), this), 5, 2);
    auto *note = new QLabel(QStringLiteral("结余为正数表示仍欠费，负数表示预交。"), this);
    note->setStyleSheet(QStringLiteral("color: #555555;"));
    grid->addWidget(note, 6, 0, 1, 3);
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("confirm"));
    auto *back = new QPushButton(QStringLiteral("返回"), this);
    back->setObjectName(QStringLiteral("back"));
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(back);
    grid->addLayout(buttons, 7, 0, 1, 3);
    // The balance is recomputed only when editing finishes, so confirm recomputes it again before
    // using the amount.
    connect(received_, &QLineEdit::editingFinished, this, &TfrmSf_sub::updateBalance);
    connect(ok, &QPushButton::clicked, this, &TfrmSf_sub::confirm);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    // This shows the balance for the prefilled amount right away. The note above says a positive
    // balance means still owed and a negative one means paid in advance.
    updateBalance();
    // Selecting the prefilled amount lets the cashier overwrite it by typing.
    received_->selectAll();
    received_->setFocus();
}

QString TfrmSf_sub::balanceText() const { return balance_->text(); }

bool TfrmSf_sub::updateBalance()
{
    // What the cashier took: never negative (a refund is paid at check-out
    // or booked as a supplementary credit).
    const std::optional<double> received = ParseNumber(received_->text(), NumberKind::Payment);
    // On a bad amount the balance label keeps its previous text, and focus goes back to the entry
    // so the cashier can correct it.
    if (!received) {
        notifier().warn(QStringLiteral("实收金额：") + NumberMessage(NumberKind::Payment));
        received_->setFocus();
        received_->selectAll();
        return false;
    }
    balance_->setText(moneyShown(BalanceAfter(due_, *received)));
    return true;
}

bool TfrmSf_sub::confirm()
{
    // The balance follows the amount as it stands now, also when 确定 is
    // pressed straight from the entry.
    if (!updateBalance())
        return false;
    // The Collection carries both ids, the amount due, the amount received, the date, the
    // operator, the method, the reference and the shown value taken from the charge.
    Collection c;
    c.chargeId = chargeId_;
    c.tenancyId = tenancyId_;
    c.due = due_;
    // updateBalance has just parsed this same text successfully, so the optional holds a value
    // here.
    c.received = *ParseNumber(received_->text(), NumberKind::Payment);
    // This is an invalid QDate when the date entry was left blank at kNoDate.
    c.date = dateOf(date_);
    c.op = appState().currentOperator;
    c.method = PaymentMethod(method_->currentData().toInt());
    c.reference = reference_->text();
    c.shown = shown_;
    // FieldError is caught ahead of the general Error handler, so a reference problem moves focus
    // to the reference entry while other failures only warn and keep the dialog open.
    try {
        result_ = CollectCharge(dm_, c);
    } catch (const FieldError &e) {
        notifier().warn(e.message());
        if (e.field() == QLatin1String("pay_ref"))
            reference_->setFocus();
        return false;
    } catch (const Error &e) {
        notifier().warn(e.message());
        return false;
    }
    // result_ is set only on this path; callers read it through collection() after the dialog
    // returns Accepted.
    accept();
    return true;
}

// When alwaysPrint is set the outcome is only reported and the receipt always prints. Otherwise
// the user is asked, and declining returns false without printing. True means `print` was run.
bool OfferReceipt(const CollectionResult &result, bool alwaysPrint, const std::function<void()> &print)
{
    const QString told = CollectionMessage(result);
    if (alwaysPrint) {
        notifier().inform(told);
    } else if (!notifier().ask(told + QStringLiteral("\n\n是否打印收据?"))) {
        return false;
    }
    print();
    return true;
}

// --- 批量收费单 -----------------------------------------------------------------

TfrmPl_dysfd::TfrmPl_dysfd(TDM &dm, QWidget *parent)
    : TwDialog(parent), dm_(dm), list_(newList(&dm, QStringLiteral("billCandidates")))
{
    // The candidate list comes from the "billCandidates" list definition, and the constructor
    // finishes with showAll, so the dialog opens listing every candidate.
    setObjectName(QStringLiteral("TfrmPl_dysfd"));
    setWindowTitle(QStringLiteral("批量选择要打印收费单"));
    auto *layout = new QVBoxLayout(this);
    auto *filters = new QHBoxLayout;
    office_ = new QLineEdit(this);
    office_->setObjectName(QStringLiteral("glc"));
    building_ = new QLineEdit(this);
    building_->setObjectName(QStringLiteral("building"));
    special_ = new QComboBox(this);
    special_->setObjectName(QStringLiteral("special"));
    special_->addItems({QStringLiteral("全部"), QStringLiteral("银行帐号不为空(即银行托收)"),
                        QStringLiteral("银行帐号为空(即现金租户)")});
    filters->addWidget(new QLabel(QStringLiteral("管理处："), this));
    filters->addWidget(office_);
    filters->addWidget(new QLabel(QStringLiteral("楼栋号："), this));
    filters->addWidget(building_);
    filters->addWidget(new QLabel(QStringLiteral("特殊查询："), this));
    filters->addWidget(special_);
    filters->addStretch();
    layout->addLayout(filters);

    auto *commands = new QHBoxLayout;
    // autoDefault is off so none of these buttons becomes the dialog's default button that Enter
    // would press.
    const auto button = [&](const QString &text, const QString &name, const std::function<void()> &run) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, run);
        commands->addWidget(b);
    };
    button(QStringLiteral("查询显示"), QStringLiteral("search"), [this] { search(); });
    button(QStringLiteral("全部数据"), QStringLiteral("all"), [this] { showAll(); });
    button(QStringLiteral("选择全部"), QStringLiteral("tickAll"), [this] { tickListed(true); });
    button(QStringLiteral("选择取消"), QStringLiteral("tickNone"), [this] { tickListed(false); });
    button(QStringLiteral("确定打印"), QStringLiteral("print"), [this] { print(); });
    button(QStringLiteral("保存为图片"), QStringLiteral("savePictures"), [this] { savePictures(); });
    button(QStringLiteral("退出"), QStringLiteral("close"), [this] { reject(); });
    commands->addStretch();
    layout->addLayout(commands);

    model_ = new RecordListModel(*list_,
                                 {{QStringLiteral("thismonth"), QStringLiteral("结算月份")},
                                  {QStringLiteral("glc"), QStringLiteral("管理处")},
                                  {QStringLiteral("fw_code"), QStringLiteral("房号")},
                                  {QStringLiteral("lxr"), QStringLiteral("客户名称")},
                                  {QStringLiteral("lxdh"), QStringLiteral("联系电话")},
                                  {QStringLiteral("ysje"), QStringLiteral("应收金额")}},
                                 this);
    // Ticks are kept by record id, as tickListed and the ticked() sets used by print and
    // savePictures show.
    model_->setTickColumn(QStringLiteral("选择打印"));
    // The view is given form code 0 rather than a registered form code.
    auto *view = new RecordListView(*list_, model_, 0, this);
    view->setItemDelegate(new AmountDelegate(view));
    layout->addWidget(view, 1);
    resize(720, 520);
    showAll();
}

TfrmPl_dysfd::~TfrmPl_dysfd() = default;

// The cast relies on the combo order matching BillFilter::Special: 0 全部, 1 with a bank account, 2
// without one.
void TfrmPl_dysfd::search()
{
    BillFilter f;
    f.office = office_->text().trimmed();
    f.building = building_->text().trimmed();
    f.special = BillFilter::Special(special_->currentIndex());
    // The model is refreshed even after a failure, so the view shows whatever list_ holds at that
    // point.
    try {
        OpenBillCandidates(dm_, *list_, f);
    } catch (const Error &e) {
        notifier().warn(e.message());
    }
    model_->refresh();
}

void TfrmPl_dysfd::showAll()
{
    try {
        OpenBillCandidates(dm_, *list_);
    } catch (const Error &e) {
        notifier().warn(e.message());
    }
    model_->refresh();
}

// The filter is rerun first, so the rows ticked or unticked are exactly those the current filter
// texts select; for example, with a building typed in, only that building's rows change.
void TfrmPl_dysfd::tickListed(bool on)
{
    search();
    for (int row = 0; row < list_->recordCount(); ++row)
        model_->setTicked(list_->value(row, QStringLiteral("id")).toLongLong(), on);
}

void TfrmPl_dysfd::print()
{
    // The ids are copied before printing, so the set passed to OpenBatchBills does not change
    // while the rows are being opened.
    const QList<qint64> ticked = model_->ticked().values();
    PrintCharges(
        dm_, [&](Records &rows) { OpenBatchBills(dm_, rows, ticked, appState().currentOperator); },
        QStringLiteral("bill"), true, EmptyRows::Message);
}

void TfrmPl_dysfd::savePictures()
{
    const QList<qint64> ticked = model_->ticked().values();
    // With nothing ticked no pictures are produced, and the user is told to tick bills first.
    if (ticked.isEmpty()) {
        notifier().inform(QStringLiteral("请先选择要生成图片的收费单！"));
        return;
    }
    SavedPictures saved;
    try {
        // The wait cursor is restored on both the success path and the failure path, so a thrown
        // Error cannot leave it set.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        saved = SaveBillPictures(dm_, ticked, appState().currentOperator, defaultPictureFolder());
        QGuiApplication::restoreOverrideCursor();
    } catch (const Error &e) {
        QGuiApplication::restoreOverrideCursor();
        notifier().warn(e.message());
        return;
    }
    QString text = QStringLiteral("已生成%1张收费单图片，每户一张，文件名为房号：\n%2")
                       .arg(saved.saved)
                       .arg(QDir::toNativeSeparators(saved.folders.join(QLatin1Char('\n'))));
    // Older bills already covered by a newer bill for the same room are only counted, and no
    // picture is made for them.
    if (saved.included > 0)
        text += QStringLiteral("\n另有%1张较早的收费单已含在同一房间较新的收费单里，未单独生成。").arg(saved.included);
    if (!saved.failures.isEmpty())
        text += QStringLiteral("\n\n以下%1张未能生成：\n%2").arg(saved.failures.size()).arg(saved.failures.join(QLatin1Char('\n')));
    // The saved folder is offered when there is exactly one; otherwise the default picture folder
    // is offered.
    files().showSaved(this, QStringLiteral("收费单图片"), text,
                      saved.folders.size() == 1 ? saved.folders.first() : defaultPictureFolder());
}

// --- 租户交钱 -------------------------------------------------------------------

TfrmSf::TfrmSf(QWidget *parent, TDM *dm)
    : TwDialog(parent), dm_(databaseOrNull(dm)),
      list_(newList(dm_, QStringLiteral("payments")))
{
    // With no database the window cannot work, and the constructor throws instead of building an
    // empty form.
    if (!dm_)
        throw UserError(kNoFunctionMessage);
    setObjectName(QStringLiteral("TfrmSf"));
    setWindowTitle(kCaption);
    // The cashier is the cashier wherever it is opened from (its help page,
    // its remembered size).
    setProperty(kFormCodeProperty, kFormCode);
    // build must come first because setEditing and search use the widgets it creates;
    // setEditing(false) starts the window in browsing mode.
    build();
    setEditing(false);
    search();
}

TfrmSf::~TfrmSf() = default;

// The entries are laid out three pairs to a row; for example, i = 4 goes to row 1, with its label
// in grid column 2 and its entry in grid column 3.
QWidget *TfrmSf::buildFees()
{
    auto *box = new QGroupBox(QStringLiteral("费用框"), this);
    auto *grid = new QGridLayout(box);
    QStringList columns{QStringLiteral("fwzj")};
    QStringList labels{QStringLiteral("房屋租金：")};
    for (int i = 0; i < feeColumns().size(); ++i) {
        columns << feeColumns()[i];
        labels << feeCaption(i) + QStringLiteral("：");
    }
    for (int i = 0; i < columns.size(); ++i) {
        auto *e = new QLineEdit(box);
        e->setObjectName(columns[i]);
        e->setAlignment(Qt::AlignRight);
        // Each fee entry is registered both by column name, for showCurrent and takeEntries, and
        // as an amount entry, so leaving it updates the total.
        entries_.insert(columns[i], e);
        amountEntries_ << e;
        grid->addWidget(new QLabel(labels[i], box), i / 3, (i % 3) * 2);
        grid->addWidget(e, i / 3, (i % 3) * 2 + 1);
    }
    return box;
}

QWidget *TfrmSf::buildRecord()
{
    auto *box = new QGroupBox(QStringLiteral("收费信息框"), this);
    auto *grid = new QGridLayout(box);
    // Every entry is registered in entries_ under its column name, and showCurrent fills it from
    // the column of that name.
    const auto text = [&](const QString &column, bool readOnly) {
        auto *e = new QLineEdit(box);
        e->setObjectName(column);
        e->setReadOnly(readOnly);
        entries_.insert(column, e);
        return e;
    };
    const auto amount = [&](const QString &column, bool readOnly) {
        QLineEdit *e = text(column, readOnly);
        e->setAlignment(Qt::AlignRight);
        // Only editable amounts trigger a recompute when left; the read-only 应收金额 is the field
        // amountLeft writes into.
        if (!readOnly)
            amountEntries_ << e;
        return e;
    };
    auto *cycle = new QComboBox(box);
    cycle->setObjectName(QStringLiteral("jzlx"));
    cycle->addItems(paymentCycles());
    // entries_ holds line edits, a combo box and date entries alike, so showCurrent tests each
    // type and takeEntries casts by column.
    entries_.insert(QStringLiteral("jzlx"), cycle);
    auto *validity = makeDateEntry(box);
    validity->setObjectName(QStringLiteral("zjyxq"));
    entries_.insert(QStringLiteral("zjyxq"), validity);
    // The settlement day is a plain text entry; takeEntries parses it as a number and truncates it
    // to an int.
    auto *day = text(QStringLiteral("jfdate1"), false);

    int row = 0, col = 0;
    // Four label and widget pairs fill a grid row, and col wraps back to 0 at 8; so the fifth
    // call, 结算月份, starts row 1.
    const auto place = [&](const QString &label, QWidget *w, const QString &suffix = {}) {
        grid->addWidget(new QLabel(label, box), row, col);
        if (suffix.isEmpty()) {
            grid->addWidget(w, row, col + 1);
        } else {
            auto *h = new QHBoxLayout;
            h->addWidget(w, 1);
            h->addWidget(new QLabel(suffix, box));
            grid->addLayout(h, row, col + 1);
        }
        col += 2;
        if (col == 8) {
            col = 0;
            ++row;
        }
    };
    place(QStringLiteral("房号："), text(QStringLiteral("fw_code"), true));
    place(QStringLiteral("客户名称："), text(QStringLiteral("lxr"), true));
    place(QStringLiteral("联系电话："), text(QStringLiteral("lxdh"), true));
    place(QStringLiteral("结算时间："), day, QStringLiteral("（号）"));
    place(QStringLiteral("结算月份："), text(QStringLiteral("thismonth"), true));
    place(QStringLiteral("收费类型："), cycle);
    place(QStringLiteral("租金有效期："), validity);
    place(QStringLiteral("滞纳金："), amount(QStringLiteral("znj"), false));
    place(QStringLiteral("欠费天数："), text(QStringLiteral("qfday"), true));
    place(QStringLiteral("上次结余："), amount(QStringLiteral("up_yskye"), false));
    place(QStringLiteral("应收金额："), amount(QStringLiteral("ysje"), true), QStringLiteral("（元）"));
    return box;
}

void TfrmSf::build()
{
    auto *layout = new QVBoxLayout(this);
    panels_ = new QWidget(this);
    auto *panelLayout = new QVBoxLayout(panels_);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(buildFees());
    panelLayout->addWidget(buildRecord());
    // enddate and fwzj_new are in entries_ but not in amountEntries_, so changing them does not
    // recompute the total; fwzj_new gets its own numeric check below.
    auto *renewal = new QGroupBox(QStringLiteral("续租修改项目"), panels_);
    auto *renewalRow = new QHBoxLayout(renewal);
    auto *end = makeDateEntry(renewal);
    end->setObjectName(QStringLiteral("enddate"));
    entries_.insert(QStringLiteral("enddate"), end);
    auto *newRent = new QLineEdit(renewal);
    newRent->setObjectName(QStringLiteral("fwzj_new"));
    newRent->setAlignment(Qt::AlignRight);
    entries_.insert(QStringLiteral("fwzj_new"), newRent);
    renewalRow->addWidget(new QLabel(QStringLiteral("合同结束日期："), renewal));
    renewalRow->addWidget(end);
    renewalRow->addWidget(new QLabel(QStringLiteral("新的每月租金："), renewal));
    renewalRow->addWidget(newRent);
    renewalRow->addStretch();
    panelLayout->addWidget(renewal);
    layout->addWidget(panels_);
    auto *note = new QLabel(QStringLiteral("说明：续租修改项目里如果改合同结束日期则入住里的合同结束日期跟随变化，"
                                           "如改新的每月租金则房屋信息里的租金跟随变化【点收费后才变化】。"),
                            this);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: #800000;"));
    layout->addWidget(note);

    // This must run after buildFees and buildRecord have filled amountEntries_; connecting earlier
    // would leave those entries without the handler.
    for (QLineEdit *e : amountEntries_)
        connect(e, &QLineEdit::editingFinished, this, [this, e] { amountLeft(e); });
    connect(newRent, &QLineEdit::editingFinished, this, [this, newRent] {
        // The check runs only while editing, and in browsing mode the panels are disabled anyway.
        if (editing_ && !IsNumberText(newRent->text())) {
            notifier().warn(kNotNumericMessage);
            newRent->setFocus();
        }
    });

    // Every command except 保存 goes into commands_, so setEditing can disable all of them while
    // editing and enable only the save button.
    auto *commands = new CommandRow(kFormCode, this);
    commands_ << commands->add(QStringLiteral("编辑"), QStringLiteral("edit"), [this] { edit(); });
    saveButton_ = commands->add(QStringLiteral("保存"), QStringLiteral("save"), [this] { save(); });
    commands_ << commands->add(QStringLiteral("删除"), QStringLiteral("remove"), [this] { removeSelected(); })
              << commands->add(QStringLiteral("单个计算滞纳金"), QStringLiteral("lateFee"), [this] { lateFeeSelected(); })
              << commands->add(QStringLiteral("批量计算滞纳金"), QStringLiteral("lateFees"), [this] { lateFeesListed(); })
              << commands->add(QStringLiteral("收费"), QStringLiteral("collect"), [this] { collect(); })
              << commands->add(QStringLiteral("单个收费单"), QStringLiteral("bill"), [this] { printBill(); })
              << commands->add(QStringLiteral("图片收费单"), QStringLiteral("billPicture"), [this] { billPicture(); })
              << commands->add(QStringLiteral("批量收费单"), QStringLiteral("bills"), [this] { batchBills(); })
              << commands->add(QStringLiteral("导出"), QStringLiteral("export"), [this] { exportList(); });
    commands->finish();
    layout->addWidget(commands);

    auto *searchBox = new QuickSearchBox(kFormCode, this);
    searchRoom_ = searchBox->addEntry(QStringLiteral("房号："), QStringLiteral("searchRoom"));
    searchCode_ = searchBox->addEntry(QStringLiteral("内部编码："), QStringLiteral("searchCode"));
    searchName_ = searchBox->addEntry(QStringLiteral("客户名称："), QStringLiteral("searchName"));
    searchBox->addButton(QStringLiteral("查询显示"), QStringLiteral("search"), [this] { search(); });
    searchBox->addButton(QStringLiteral("全部数据"), QStringLiteral("all"), [this] { showAll(); });
    searchBox->addButton(QStringLiteral("银行租户"), QStringLiteral("bank"), [this] { showBankTenants(true); });
    searchBox->addButton(QStringLiteral("非银行租户"), QStringLiteral("noBank"), [this] { showBankTenants(false); });
    searchBox->finish();
    for (QLineEdit *e : {searchRoom_, searchCode_, searchName_})
        connect(e, &QLineEdit::returnPressed, this, &TfrmSf::search);
    // The search box is disabled with the commands, so the list cannot be re-filtered under an
    // edit in progress.
    commands_ << searchBox;
    layout->addWidget(searchBox);

    model_ = new RecordListModel(*list_, paymentColumns(), this);
    view_ = new RecordListView(*list_, model_, kFormCode, this);
    view_->setItemDelegate(new AmountDelegate(view_));
    view_->setToolTip(QStringLiteral("点鼠标右键更多功能！"));
    // Moving the current row refreshes the entries, but showCurrent ignores this while editing.
    connect(view_, &RecordListView::currentRecordChanged, this, &TfrmSf::showCurrent);
    layout->addWidget(view_, 1);

    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("popupMenu"));
    addMenuCommand(menu_, this, QStringLiteral("收费"), QKeySequence(Qt::Key_F9), [this] { collect(); });
    addMenuCommand(menu_, this, QStringLiteral("编辑"), QKeySequence(), [this] { edit(); });
    addMenuCommand(menu_, this, QStringLiteral("删除"), QKeySequence(), [this] { removeSelected(); });
    menu_->addSeparator();
    addMenuCommand(menu_, this, QStringLiteral("单个计算滞纳金"), QKeySequence(), [this] { lateFeeSelected(); });
    addMenuCommand(menu_, this, QStringLiteral("批量计算滞纳金"), QKeySequence(), [this] { lateFeesListed(); });
    menu_->addSeparator();
    addMenuCommand(menu_, this, QStringLiteral("单个收费单"), QKeySequence(), [this] { printBill(); });
    addMenuCommand(menu_, this, QStringLiteral("图片收费单（发微信）"), QKeySequence(), [this] { billPicture(); });
    addMenuCommand(menu_, this, QStringLiteral("批量收费单"), QKeySequence(), [this] { batchBills(); });
    menu_->addSeparator();
    addMenuCommand(menu_, this, QStringLiteral("导出"), QKeySequence(), [this] { exportList(); });
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The context menu is offered only in browsing mode, which matches the disabled command row.
    connect(view_, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        if (!editing_)
            menu_->popup(view_->viewport()->mapToGlobal(at));
    });
    resize(1000, 700);
}

// Any column other than fwcode or lxr falls back to the room number entry.
QLineEdit *TfrmSf::searchEntry(const QString &column) const
{
    if (column == QLatin1String("fwcode"))
        return searchCode_;
    if (column == QLatin1String("lxr"))
        return searchName_;
    return searchRoom_;
}

void TfrmSf::setEditing(bool on)
{
    editing_ = on;
    panels_->setEnabled(on);
    view_->setEnabled(!on);
    for (QWidget *w : commands_)
        w->setEnabled(!on);
    saveButton_->setEnabled(on);
}

// The filter is remembered, so the reloads after save, delete and late-fee runs keep showing the
// same subset. After a load failure the model is still refreshed and the entries still follow the
// current row.
void TfrmSf::reload(const PaymentFilter &filter)
{
    filter_ = filter;
    try {
        OpenPaymentList(*dm_, *list_, filter);
    } catch (const Error &e) {
        notifier().warn(e.message());
    }
    model_->refresh();
    view_->selectCurrentRow();
    showCurrent();
}

void TfrmSf::setRoomSearch(const QString &roomCode)
{
    searchRoom_->setText(roomCode);
    search();
}

void TfrmSf::search()
{
    // All three search texts are trimmed; with all of them empty this is the same as showAll.
    reload({searchRoom_->text().trimmed(), searchCode_->text().trimmed(), searchName_->text().trimmed()});
}

void TfrmSf::showAll() { reload({}); }

void TfrmSf::showBankTenants(bool withAccount)
{
    // The bank filters keep the room and code texts but leave out the client name text.
    PaymentFilter f{searchRoom_->text().trimmed(), searchCode_->text().trimmed(), {}};
    f.bank = withAccount ? PaymentFilter::Bank::WithAccount : PaymentFilter::Bank::WithoutAccount;
    reload(f);
}

// No current record, for example after an empty load, counts as no selection for every command
// that needs one.
bool TfrmSf::hasSelection() const { return !list_->atEnd(); }

// If the id is not in the list, the current row stays where reload left it. The loop does not stop
// at a match, so with a duplicated id the last match wins.
void TfrmSf::selectCharge(qint64 id)
{
    for (int row = 0; row < list_->recordCount(); ++row)
        if (list_->value(row, QStringLiteral("id")).toLongLong() == id)
            list_->setCurrentRow(row);
    view_->selectCurrentRow();
    showCurrent();
}

void TfrmSf::showCurrent()
{
    // Skipping this while editing keeps unsaved entries from being overwritten when the list
    // signals a row change.
    if (editing_)
        return;
    const bool any = hasSelection();
    for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) {
        // Without a selection every entry gets a null value: line edits clear, the combo gets
        // whatever findText returns for empty text, and dates go blank.
        const QVariant v = any ? list_->value(it.key()) : QVariant();
        if (auto *e = qobject_cast<QLineEdit *>(it.value())) {
            // Double columns are shown with two decimals; all other values are shown as their
            // plain text.
            e->setText(v.typeId() == QMetaType::Double ? amountText(v.toDouble()) : v.toString());
        } else if (auto *c = qobject_cast<QComboBox *>(it.value())) {
            c->setCurrentIndex(c->findText(v.toString()));
        } else if (auto *d = qobject_cast<QDateEdit *>(it.value())) {
            // Only the first ten characters, the yyyy-MM-dd part, are parsed, so a time part in
            // the stored value is ignored.
            setDate(d, QDate::fromString(v.toString().left(10), Qt::ISODate));
        }
    }
}

// The adjustment passed in is written field by field, and the method stops at the first
// non-numeric entry with focus on that entry. Callers pass a copy of editingCharge_, so a
// half-filled result is simply dropped.
bool TfrmSf::takeEntries(ChargeAdjustment &a) const
{
    const auto number = [this](const QString &column, double &out) {
        auto *e = static_cast<QLineEdit *>(entries_.value(column));
        if (!IsNumberText(e->text())) {
            notifier().warn(kNotNumericMessage);
            e->setFocus();
            return false;
        }
        out = e->text().trimmed().toDouble();
        return true;
    };
    double day = 0;
    if (!number(QStringLiteral("fwzj"), a.rent) || !number(QStringLiteral("dsf"), a.firstFee)
        || !number(QStringLiteral("swf"), a.secondFee) || !number(QStringLiteral("znj"), a.lateFee)
        || !number(QStringLiteral("up_yskye"), a.previousBalance) || !number(QStringLiteral("fwzj_new"), a.newRent)
        || !number(QStringLiteral("jfdate1"), day))
        return false;
    // The entries field1 to field6 go into custom[0] to custom[5], in that order.
    for (int i = 0; i < 6; ++i)
        if (!number(QStringLiteral("field%1").arg(i + 1), a.custom[size_t(i)]))
            return false;
    // The day is truncated, so a typed 5.7 becomes 5.
    a.readingDay = int(day);
    a.cycle = static_cast<QComboBox *>(entries_.value(QStringLiteral("jzlx")))->currentText();
    a.rentValidUntil = dateOf(static_cast<QDateEdit *>(entries_.value(QStringLiteral("zjyxq"))));
    a.contractEnd = dateOf(static_cast<QDateEdit *>(entries_.value(QStringLiteral("enddate"))));
    return true;
}

void TfrmSf::amountLeft(QLineEdit *e)
{
    if (!editing_)
        return;
    if (!IsNumberText(e->text())) {
        notifier().warn(kNotNumericMessage);
        e->setFocus();
        return;
    }
    // The total is computed from a copy, so leaving an amount entry never changes editingCharge_
    // itself.
    ChargeAdjustment a = editingCharge_;
    if (!takeEntries(a))
        return;
    static_cast<QLineEdit *>(entries_.value(QStringLiteral("ysje")))
        ->setText(amountText(a.total(settingsOf(*dm_).ismoney)));
}

void TfrmSf::edit()
{
    if (editing_)
        return;
    if (!hasSelection()) {
        notifier().inform(QStringLiteral("没有可编辑的数据!"));
        return;
    }
    try {
        // The adjustment is loaded fresh by id, so the fields the entries do not show come from
        // the database and not from the list row.
        editingCharge_ = LoadChargeAdjustment(*dm_, list_->integer(QStringLiteral("id")));
    } catch (const Error &e) {
        notifier().warn(e.message());
        // After a load failure the list is reloaded from the current search texts, not from
        // filter_.
        search();
        return;
    }
    // The entries are refreshed before editing_ is set, because showCurrent does nothing once
    // editing is on.
    showCurrent();
    setEditing(true);
    entries_.value(QStringLiteral("fwzj"))->setFocus();
}

bool TfrmSf::save()
{
    if (!editing_)
        return false;
    ChargeAdjustment a = editingCharge_;
    if (!takeEntries(a))
        return false;
    try {
        // The operator is stamped on each save, so the record names whoever saved it last.
        a.op = appState().currentOperator;
        SaveChargeAdjustment(*dm_, a, settingsOf(*dm_).ismoney);
    } catch (const StaleRecordError &e) {
        // Paid or deleted elsewhere: nothing left to save.
        notifier().warn(e.message());
        setEditing(false);
        reload(filter_);
        return false;
    } catch (const Error &e) {
        notifier().warn(e.message());
        return false;
    }
    setEditing(false);
    reload(filter_);
    // The saved charge is selected again after the reload, because reload moves the current row.
    selectCharge(a.id);
    return true;
}

void TfrmSf::removeSelected()
{
    if (!hasSelection() || !notifier().ask(QStringLiteral("是否要删除该结算信息")))
        return;
    try {
        DeleteOpenCharge(*dm_, list_->integer(QStringLiteral("id")));
    } catch (const Error &e) {
        notifier().warn(e.message());
    }
    // The list is reloaded whether or not the delete succeeded.
    reload(filter_);
}

void TfrmSf::lateFeeSelected()
{
    if (!hasSelection())
        return;
    // The id is taken before the reload, so selectCharge can return to the same charge afterwards.
    const qint64 id = list_->integer(QStringLiteral("id"));
    try {
        ApplyLateFee(*dm_, id, CurrentLateFeeRates(*dm_), today(), settingsOf(*dm_).ismoney);
    } catch (const Error &e) {
        notifier().warn(e.message());
        return;
    }
    reload(filter_);
    selectCharge(id);
    notifier().inform(QStringLiteral("计算滞纳金处理完毕！"));
}

void TfrmSf::lateFeesListed()
{
    if (list_->recordCount() == 0)
        return;
    // The ids and room codes are copied first, because the run changes charges and the list is
    // reloaded afterwards; the room codes label any failures.
    std::vector<std::pair<qint64, QString>> charges;
    for (int row = 0; row < list_->recordCount(); ++row)
        charges.emplace_back(list_->value(row, QStringLiteral("id")).toLongLong(),
                             list_->value(row, QStringLiteral("fw_code")).toString());
    QProgressDialog progress(QStringLiteral("正在计算滞纳金..."), QStringLiteral("取消"), 0, int(charges.size()), this);
    progress.setWindowTitle(QStringLiteral("批量计算滞纳金"));
    progress.setWindowModality(Qt::WindowModal);
    // The progress dialog appears only if the run lasts more than 300 ms.
    progress.setMinimumDuration(300);
    const std::vector<LateFeeFailure> failures =
        ApplyLateFees(*dm_, charges, CurrentLateFeeRates(*dm_), today(), settingsOf(*dm_).ismoney,
                      [&](int done, int) {
                          progress.setValue(done);
                          // The callback's result tells ApplyLateFees whether to go on; it turns
                          // false once the user presses 取消.
                          return !progress.wasCanceled();
                      });
    reload(filter_);
    if (!failures.empty()) {
        QStringList lines;
        for (const LateFeeFailure &f : failures)
            lines << f.roomCode + QStringLiteral("：") + f.message;
        notifier().warn(QStringLiteral("以下房号的滞纳金未能计算：\n") + lines.join(QLatin1Char('\n')));
    }
    // The completion message is shown even after a cancel or after failures.
    notifier().inform(QStringLiteral("批量计算滞纳金处理完毕！"));
}

bool TfrmSf::collect()
{
    if (editing_)
        return false;
    if (!hasSelection()) {
        notifier().inform(QStringLiteral("没有可收费的结算记录!"));
        return false;
    }
    // A charge without a room number cannot be collected; printBill and billPicture refuse such
    // rows too.
    if (list_->text(QStringLiteral("fw_code")).trimmed().isEmpty()) {
        notifier().warn(QStringLiteral("房号不能为空!"));
        return false;
    }
    const qint64 id = list_->integer(QStringLiteral("id"));
    // The amount due passed to the dialog is the row's ssje value.
    TfrmSf_sub cashier(*dm_, id, list_->number(QStringLiteral("ssje")), this);
    const int outcome = dialogs().run(cashier);
    // The list is reloaded whatever the outcome; the receipt uses the id captured before the
    // reload.
    reload(filter_);
    if (outcome != QDialog::Accepted)
        return false;
    // When the login's is_dy_sf is "1" the receipt prints without asking.
    OfferReceipt(cashier.collection(), appState().login.is_dy_sf == QLatin1String("1"), [&] {
        PrintCharges(
            *dm_, [&](Records &rows) { OpenReceipt(*dm_, rows, id, appState().currentOperator); },
            QStringLiteral("bill3"), false, EmptyRows::Print);
    });
    return true;
}

void TfrmSf::printBill()
{
    if (!hasSelection() || list_->text(QStringLiteral("fw_code")).trimmed().isEmpty()) {
        notifier().inform(kNoDataToPrint);
        return;
    }
    const qint64 id = list_->integer(QStringLiteral("id"));
    PrintCharges(
        *dm_, [&](Records &rows) { OpenBill(*dm_, rows, id, appState().currentOperator); }, QStringLiteral("bill"), true,
        EmptyRows::Message);
}

void TfrmSf::billPicture()
{
    if (!hasSelection() || list_->text(QStringLiteral("fw_code")).trimmed().isEmpty()) {
        notifier().inform(kNoDataToPrint);
        return;
    }
    // The trimmed room number is both the window title suffix and the name passed to showPicture.
    const QString room = list_->text(QStringLiteral("fw_code")).trimmed();
    QImage picture;
    try {
        picture = BillPicture(*dm_, list_->integer(QStringLiteral("id")), appState().currentOperator);
    } catch (const Error &e) {
        notifier().warn(e.message());
        return;
    }
    showPicture(picture, QStringLiteral("收费单图片 - %1").arg(room), room, this);
}

void TfrmSf::batchBills()
{
    // The batch dialog runs on its own database calls, and the cashier list is not reloaded
    // afterwards.
    TfrmPl_dysfd dialog(*dm_, this);
    dialogs().run(dialog);
}

void TfrmSf::exportList() { ExportGrid(view_); }

void registerPaymentForms()
{
    registerForm(kFormCode, [](QWidget *parent) -> QDialog * { return new TfrmSf(parent); });
    // The room window settles first when a month is due, then always opens the cashier filtered to
    // that room.
    registerRoomWindow(RoomWindow::SettleAndCollect, [](const RoomWindowRequest &request) {
        TDM *dm = databaseOrNull();
        if (!dm) {
            notifier().inform(kNoFunctionMessage);
            return;
        }
        // 费用结算中，请等待......: nothing to settle while a bill is open or
        // the month is settled; a room charged by reading has its readings
        // typed and its bill confirmed first.
        QString failure;
        std::optional<SettlementStart> start;
        try {
            // When no month is due, start stays empty and nothing is settled.
            if (const std::optional<QString> month = MonthToSettleNow(*dm, request.room.id, today()))
                start = BeginSettlement(*dm, request.room.id, *month);
        } catch (const Error &e) {
            failure = e.message();
        }
        // Rooms whose settlement shows reading inputs get the TfrmSettleRoom dialog; cancelling it
        // ends here, so the cashier does not open.
        if (start && ShowsReadingInputs(settingsOf(*dm).xskd, *start)) {
            TfrmSettleRoom readings(*dm, *start, request.parent);
            if (dialogs().run(readings) != QDialog::Accepted)
                return;
        } else if (start) {
            // Settling without readings runs under a wait cursor, which is restored after both
            // success and failure.
            QApplication::setOverrideCursor(Qt::WaitCursor);
            try {
                SettleCurrentRentMonth(*dm, *start, CurrentSettlementPolicy(*dm), appState().currentOperator, today());
            } catch (const Error &e) {
                failure = e.message();
            }
            QApplication::restoreOverrideCursor();
        }
        // A failed settlement is reported, but the cashier window still opens for the room.
        if (!failure.isEmpty())
            notifier().warn(failure);
        auto *window = new TfrmSf(request.parent, dm);
        // Setting the room search runs search, so the new window lists only this room's charges.
        window->setRoomSearch(request.room.code);
        TclassFormBase::ShowForm(window, kCaption);
    });
    // This collects the first charge of the room's current tenancy through the first-charge
    // TfrmSf_sub constructor.
    registerRoomWindow(RoomWindow::CollectFirstCharge, [](const RoomWindowRequest &request) {
        TDM *dm = databaseOrNull();
        if (!dm) {
            notifier().inform(kNoFunctionMessage);
            return;
        }
        FirstChargeDue first;
        try {
            first = CurrentFirstCharge(*dm, request.room.id);
        } catch (const Error &e) {
            notifier().warn(e.message());
            return;
        }
        // A first charge already collected is only reported, and no dialog opens.
        if (first.collected) {
            notifier().inform(QStringLiteral("该房间的首期费用已收取!"));
            return;
        }
        TfrmSf_sub cashier(*dm, first, request.parent);
        if (dialogs().run(cashier) != QDialog::Accepted)
            return;
        // Here the print-without-asking choice comes from login.printReceipt() rather than
        // is_dy_sf, and the receipt printed is the check-in receipt of the tenancy.
        OfferReceipt(cashier.collection(), appState().login.printReceipt(),
                     [&] { PrintCheckInReceipt(*dm, first.tenancyId); });
    });
}

} // namespace tw
