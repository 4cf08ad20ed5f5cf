/*
 * Holds the two SMS group-send windows and the greeting text dialog. SmsSendWindow builds the
 * shared layout: the account entries, the buttons, the ticked recipient list, the result log and
 * the progress bar. Each subclass supplies openList to read its recipients and sendMessages to
 * start a run. sendMessages checks the account, collects the ticked ids and hands a Run to
 * runSend. runSend prepares the gateway, locks the idle buttons, feeds each outcome to the log and
 * the bar, and polls stopRequested_ between recipients. Subclasses must call build from their own
 * constructor, because build calls reload and so the virtual openList.
 */
#include "notify/forms/SmsForms.h"

#include "base/Errors.h"
#include "base/Notifier.h"
#include "domain/Database.h"
#include "notify/SmsGateway.h"
#include "notify/SmsNotices.h"
#include "widgets/RecordWidgets.h"
#include "shell/forms/FormRegistry.h"
#include "widgets/Services.h"

#include <QCloseEvent>
#include <QHash>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace tw {

namespace {

// Form codes that registerSmsForms passes to the dispatcher.
constexpr int kFeeNoticeCode = 300;
constexpr int kGreetingCode = 301;
// The tick column caption; ticks are kept by record id, not by row, so they survive a reload.
const QString kTickCaption = QStringLiteral("选择群发");

// Shared table setup: money columns go through AmountDelegate, and selecting a cell selects the
// whole row.
QTableView *listView(QAbstractItemModel *model, QWidget *parent)
{
    auto *v = new QTableView(parent);
    v->setModel(model);
    v->setItemDelegate(new AmountDelegate(v));
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return v;
}

// The charge and notice columns under their captions.
ListColumns chargeColumns(std::initializer_list<const char *> names)
{
    // A column name missing from this table gets an empty caption, because QHash::value returns a
    // default QString.
    static const QHash<QString, QString> captions{
        {QStringLiteral("thismonth"), QStringLiteral("抄表月份")}, {QStringLiteral("glc"), QStringLiteral("管理处")},
        {QStringLiteral("fw_code"), QStringLiteral("房号")},       {QStringLiteral("fw_dxze"), QStringLiteral("内部编码")},
        {QStringLiteral("lxr"), QStringLiteral("联系人")},         {QStringLiteral("lxdh"), QStringLiteral("联系电话")},
        {QStringLiteral("ysje"), QStringLiteral("应收金额")},      {QStringLiteral("zjyxq"), QStringLiteral("租金有效期")},
        {QStringLiteral("jzlx"), QStringLiteral("收费类型")},      {QStringLiteral("jfdate1"), QStringLiteral("结算时间")},
        {QStringLiteral("otherfy_dq"), QStringLiteral("通知次数")}, {QStringLiteral("fbr"), QStringLiteral("发送人")},
        {QStringLiteral("fbrq"), QStringLiteral("发送日期")}};
    ListColumns columns;
    for (const char *name : names) {
        const QString column = QString::fromLatin1(name);
        columns.emplace_back(column, captions.value(column));
    }
    return columns;
}

} // namespace

SmsSendWindow::SmsSendWindow(QWidget *parent, TDM *dm, const QString &caption, const QString &listName)
    : TwDialog(parent), dm_(database(dm)), list_(newList(dm_, listName))
{
    setWindowTitle(caption);
    resize(960, 640);
}

SmsSendWindow::~SmsSendWindow() = default;

// Called once from a subclass constructor, after that subclass has prepared any extra layout.
void SmsSendWindow::build(const std::vector<std::pair<QString, QString>> &columns, QVBoxLayout *extra)
{
    auto *layout = new QVBoxLayout(this);

    auto *accountBox = new QGroupBox(QStringLiteral("短信帐号"), this);
    auto *accountRow = new QHBoxLayout(accountBox);
    const SmsAccount remembered = rememberedSmsAccount();
    const auto entry = [&](const QString &label, const QString &name, const QString &value) {
        accountRow->addWidget(new QLabel(label, accountBox));
        auto *e = new QLineEdit(value, accountBox);
        e->setObjectName(name);
        accountRow->addWidget(e);
        return e;
    };
    corpId_ = entry(QStringLiteral("企业编号："), QStringLiteral("corpId"), remembered.corpId);
    loginName_ = entry(QStringLiteral("短信帐号："), QStringLiteral("loginName"), remembered.loginName);
    // The password always starts empty; only the enterprise number and account name are restored.
    password_ = entry(QStringLiteral("密码："), QStringLiteral("password"), QString());
    password_->setEchoMode(QLineEdit::Password);
    layout->addWidget(accountBox);

    auto *buttons = new QHBoxLayout;
    const auto button = [&](const QString &text, const QString &name, const std::function<void()> &run) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, run);
        buttons->addWidget(b);
        return b;
    };
    // Buttons in idleOnly_ are disabled for the length of a run, so a second send cannot start
    // while one is under way.
    idleOnly_ << button(QStringLiteral("选择全部"), QStringLiteral("selectAll"), [this] { tickAll(true); })
              << button(QStringLiteral("选择取消"), QStringLiteral("selectNone"), [this] { tickAll(false); })
              << button(QStringLiteral("发送短信"), QStringLiteral("send"), [this] { sendMessages(); });
    // The cancel button is enabled only while a run is under way; setSending flips it against
    // idleOnly_.
    cancel_ = button(QStringLiteral("取消发送"), QStringLiteral("cancelSend"), [this] { cancelSending(); });
    cancel_->setEnabled(false);
    // The reload button is hidden, but it is still in idleOnly_, so setSending toggles its enabled
    // state like the others.
    QPushButton *all = button(QStringLiteral("全部数据"), QStringLiteral("reload"), [this] { reload(); });
    all->hide();
    idleOnly_ << all;
    buttons->addStretch();
    layout->addLayout(buttons);

    auto *listBox = new QGroupBox(QStringLiteral("未缴款或欠费的信息"), this);
    auto *listLayout = new QVBoxLayout(listBox);
    model_ = new RecordListModel(*list_, columns, this);
    model_->setTickColumn(kTickCaption);
    view_ = listView(model_, listBox);
    listLayout->addWidget(view_);
    footer_ = new QLabel(listBox);
    footer_->setObjectName(QStringLiteral("footer"));
    listLayout->addWidget(footer_);
    layout->addWidget(listBox, 3);
    // Stretch factors 3, 2 and 1 share the height among the list, the extra part and the log.
    if (extra)
        layout->addLayout(extra, 2);

    auto *logBox = new QGroupBox(QStringLiteral("发送结果"), this);
    auto *logLayout = new QVBoxLayout(logBox);
    log_ = new QPlainTextEdit(logBox);
    log_->setReadOnly(true);
    logLayout->addWidget(log_);
    progress_ = new QProgressBar(logBox);
    logLayout->addWidget(progress_);
    layout->addWidget(logBox, 1);
    // Runs last, because reload fills model_ and footer_, which must exist by now.
    reload();
}

void SmsSendWindow::setGateway(std::unique_ptr<SmsGateway> gateway) { gateway_ = std::move(gateway); }

void SmsSendWindow::reload()
{
    // A failed read only warns; the model is refreshed and the footer counts whatever the list
    // holds.
    try {
        openList(*list_);
    } catch (const Error &e) {
        notifier().warn(e.message());
    }
    model_->refresh();
    footer_->setText(QStringLiteral("记录数：%1").arg(list_->recordCount()));
}

void SmsSendWindow::tickAll(bool on)
{
    // Ticks the id of every row now in the list; ids of rows not loaded are left as they are.
    for (int r = 0; r < list_->recordCount(); ++r)
        model_->setTicked(list_->value(r, QStringLiteral("id")).toLongLong(), on);
}

// Walks the list rather than the tick set, so ids are in row order and ticks for rows no longer
// listed are dropped. Example: ticks {5, 9} with rows 9, 5, 7 give [9, 5].
QList<qint64> SmsSendWindow::tickedIds() const
{
    QList<qint64> ids;
    for (int r = 0; r < list_->recordCount(); ++r) {
        const qint64 id = list_->value(r, QStringLiteral("id")).toLongLong();
        if (model_->ticked().contains(id))
            ids << id;
    }
    return ids;
}

// The texts are passed as typed; trimming happens only inside checkSmsAccount's checks.
SmsAccount SmsSendWindow::account() const
{
    return SmsAccount{corpId_->text(), loginName_->text(), password_->text()};
}

// stopRequested_ is read by the stop predicate that runSend hands to the run; the gateway is also
// told to cancel when one exists.
void SmsSendWindow::cancelSending()
{
    stopRequested_ = true;
    if (gateway_)
        gateway_->cancel();
}

void SmsSendWindow::setSending(bool on)
{
    sending_ = on;
    for (QWidget *w : idleOnly_)
        w->setEnabled(!on);
    cancel_->setEnabled(on);
}

void SmsSendWindow::closeEvent(QCloseEvent *e)
{
    // The run is stopped first; the window closes once it has ended.
    if (sending_) {
        cancelSending();
        e->ignore();
        return;
    }
    TwDialog::closeEvent(e);
}

// Everything up to setSending can fail with only a warning; returning there leaves the buttons
// enabled and nothing sent.
void SmsSendWindow::runSend(const Run &run)
{
    try {
        // The gateway is made on the first send from the configured endpoint, unless setGateway
        // already supplied one.
        if (!gateway_)
            gateway_ = std::make_unique<SmsGateway>(SmsEndpoint::configured());
        gateway_->endpoint().url(); // a missing host is told before anything is sent
        // Remembered before the run, so the entries come back next time even if the run fails.
        rememberSmsAccount(account());
    } catch (const Error &e) {
        notifier().warn(e.message());
        return;
    }
    setSending(true);
    stopRequested_ = false;
    // An empty bar with range 0..1 is shown until the first recipient reports.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    const auto progress = [this](int done, int total, const SmsOutcome &o) {
        // qMax keeps the range from being 0..0, which QProgressBar shows as a busy indicator; a
        // total of 0 gives 0..1.
        progress_->setRange(0, qMax(total, 1));
        progress_->setValue(done);
        log_->appendPlainText(o.line);
        // Only failed outcomes get the reply line, indented under the log line.
        if (o.kind == SmsOutcome::Failed && !o.reply.isEmpty())
            log_->appendPlainText(QStringLiteral("    ") + o.reply);
    };
    try {
        // The stop lambda returns the flag that cancelSending sets.
        const SmsRunSummary summary = run(*gateway_, progress, [this] { return stopRequested_; });
        // Both branches clear the sending state and reload, so counts updated by messages accepted
        // before an error still show.
        setSending(false);
        log_->appendPlainText(summary.text());
        reload();
        notifier().inform(summary.text());
    } catch (const Error &e) {
        setSending(false);
        reload();
        notifier().warn(e.message());
    }
}

// ---------------------------------------------------------------------------

TfrmDx::TfrmDx(QWidget *parent, TDM *dm)
    : SmsSendWindow(parent, dm, QStringLiteral("短信群发收费通知"), QStringLiteral("smsCharges")),
      history_(newList(dm_, QStringLiteral("smsHistory")))
{
    // The history part is built first and given to build as its extra layout.
    auto *extra = new QVBoxLayout;
    auto *historyBox = new QGroupBox(QStringLiteral("群发的历史短信"));
    auto *historyLayout = new QVBoxLayout(historyBox);
    historyModel_ = new RecordListModel(
        *history_, chargeColumns({"thismonth", "glc", "fw_code", "lxr", "lxdh", "ysje", "fbr", "fbrq"}), this);
    historyView_ = listView(historyModel_, historyBox);
    historyView_->setObjectName(QStringLiteral("history"));
    historyLayout->addWidget(historyView_);
    auto *clear = new QPushButton(QStringLiteral("清除历史短信记录"), historyBox);
    clear->setObjectName(QStringLiteral("clearHistory"));
    connect(clear, &QPushButton::clicked, this, [this] { clearHistory(); });
    historyLayout->addWidget(clear, 0, Qt::AlignLeft);
    extra->addWidget(historyBox);

    build(chargeColumns({"thismonth", "glc", "fw_code", "fw_dxze", "lxr", "lxdh", "ysje", "zjyxq", "jzlx", "jfdate1",
                         "otherfy_dq"}),
          extra);
    // history_ is a second list with its own model; it is read here, after build has read the
    // charges.
    history_->followTables({QStringLiteral("dx")});
    try {
        OpenNoticeHistory(*history_);
    } catch (const Error &e) {
        notifier().warn(e.message());
    }
    historyModel_->refresh();
    // clearHistory does not refresh anything itself; the history view changes only when history_
    // is reset and this connection fires.
    connect(history_.get(), &QAbstractItemModel::modelReset, historyModel_, &RecordListModel::refresh);
}

TfrmDx::~TfrmDx() = default;

void TfrmDx::openList(Records &list) { OpenNoticeCharges(list); }

// The account is checked here so an incomplete one warns before runSend remembers it or makes a
// gateway.
void TfrmDx::sendMessages()
{
    try {
        checkSmsAccount(account());
    } catch (const UserError &e) {
        notifier().warn(e.message());
        return;
    }
    const QList<qint64> ids = tickedIds();
    // runSend calls this lambda before it returns, so capturing ids and the window by reference
    // stays valid.
    runSend([&](SmsGateway &gateway, const SmsProgress &progress, const SmsStop &stop) {
        return sendFeeNotices(dm_, gateway, account(), ids, progress, stop);
    });
}

// Asks for confirmation first; a refusal leaves the history untouched.
void TfrmDx::clearHistory()
{
    if (!notifier().ask(QStringLiteral("确定要清空全部历史短信记录吗？")))
        return;
    try {
        clearNoticeHistory(dm_);
    } catch (const Error &e) {
        notifier().warn(e.message());
    }
}

// ---------------------------------------------------------------------------

TfrmDx1::TfrmDx1(QWidget *parent, TDM *dm)
    : SmsSendWindow(parent, dm, QStringLiteral("短信群发祝福"), QStringLiteral("smsClients"))
{
    // No extra layout, so the list and the log share the window.
    build({{QStringLiteral("name"), QStringLiteral("客户名称")},
           {QStringLiteral("expand1"), QStringLiteral("性别")},
           {QStringLiteral("expand5"), QStringLiteral("籍贯")},
           {QStringLiteral("expand9"), QStringLiteral("出生日期")},
           {QStringLiteral("expand4"), QStringLiteral("联系电话")},
           {QStringLiteral("expand24"), QStringLiteral("发送次数")}},
          nullptr);
}

void TfrmDx1::openList(Records &list) { OpenGreetingClients(list); }

// The account is checked before the text dialog opens, so a missing field is reported without
// asking for text.
void TfrmDx1::sendMessages()
{
    try {
        checkSmsAccount(account());
    } catch (const UserError &e) {
        notifier().warn(e.message());
        return;
    }
    const QString text = TfrmDxnr::ask(this);
    // An empty result means 退出 was pressed (or nothing was accepted), and no run starts.
    if (text.isEmpty())
        return;
    const QList<qint64> ids = tickedIds();
    runSend([&](SmsGateway &gateway, const SmsProgress &progress, const SmsStop &stop) {
        return sendGreetings(dm_, gateway, account(), text, ids, progress, stop);
    });
}

// ---------------------------------------------------------------------------

namespace {
// The memo's text between openings of the dialog.
QString &lastGreeting()
{
    // One text for the whole process, shared by every TfrmDxnr and kept between openings.
    static QString text;
    return text;
}
} // namespace

TfrmDxnr::TfrmDxnr(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("短信内容"));
    auto *layout = new QVBoxLayout(this);
    memo_ = new QPlainTextEdit(lastGreeting(), this);
    memo_->setObjectName(QStringLiteral("memo"));
    // Cuts the text to kGreetingMaxLength and moves the cursor to the end. Example: pasting 120
    // characters keeps the first 100. setPlainText fires this slot again, but then the length is
    // within the limit and it stops.
    connect(memo_, &QPlainTextEdit::textChanged, this, [this] {
        const QString t = memo_->toPlainText();
        if (t.size() > kGreetingMaxLength) {
            memo_->setPlainText(t.left(kGreetingMaxLength));
            memo_->moveCursor(QTextCursor::End);
        }
    });
    layout->addWidget(memo_);
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("ok"));
    auto *quit = new QPushButton(QStringLiteral("退出"), this);
    quit->setObjectName(QStringLiteral("quit"));
    connect(ok, &QPushButton::clicked, this, &TfrmDxnr::accept);
    connect(quit, &QPushButton::clicked, this, &TfrmDxnr::reject);
    row->addWidget(ok);
    row->addWidget(quit);
    layout->addLayout(row);
}

// The text is remembered even when empty; an empty text only informs and keeps the dialog open.
void TfrmDxnr::accept()
{
    const QString t = memo_->toPlainText();
    lastGreeting() = t;
    if (t.isEmpty()) {
        notifier().inform(kNoSmsTextMessage);
        return;
    }
    text_ = t;
    QDialog::accept();
}

// Remembers whatever is in the memo whichever button closed it; returns text_, which is set only
// by a successful accept.
QString TfrmDxnr::ask(QWidget *parent)
{
    TfrmDxnr dialog(parent);
    dialogs().run(dialog);
    lastGreeting() = dialog.memo()->toPlainText();
    return dialog.text();
}

// The factories pass no data module, so each window gets the constructor's default.
void registerSmsForms()
{
    registerForm(kFeeNoticeCode, [](QWidget *parent) -> QDialog * { return new TfrmDx(parent); });
    registerForm(kGreetingCode, [](QWidget *parent) -> QDialog * { return new TfrmDx1(parent); });
}

} // namespace tw
