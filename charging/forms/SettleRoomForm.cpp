/*
 * Settles one room's month from typed meter readings. The constructor picks the utilities that get
 * a row, builds one grid row per utility, and computes a first bill from the readings already in
 * the charge. Each edit re-checks the typed reading against the previous one and recomputes the
 * bill with Tclass_ctr_CB::Settle into computed_, which showFigures renders. A failed check or
 * settle empties computed_ and shows the message in problem_. confirm re-checks every row,
 * recomputes and asks the operator before anything is written, then saves with
 * SettleCurrentRentMonth; an empty saved_ rejects the dialog.
 */
#include "charging/forms/SettleRoomForm.h"

#include "base/Numbers.h"
#include "base/AppState.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Money.h"
#include "base/Notifier.h"
#include "charging/Payments.h"
#include "domain/Database.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>

namespace tw {

namespace {

// Indexed by a Utility value, like the four-slot widget arrays, so every utility in shown_ must
// lie in 0..3.
const char *const kReadingColumns[4] = {"ls", "rs", "df", "mq"};

} // namespace

TfrmSettleRoom::TfrmSettleRoom(TDM &dm, SettlementStart start, QWidget *parent)
    : TwDialog(parent), dm_(dm), start_(std::move(start)), policy_(CurrentSettlementPolicy(dm))
{
    setObjectName(QStringLiteral("TfrmSettleRoom"));
    setWindowTitle(QStringLiteral("结算租金水电及收费"));
    const ChargeRecord &c = start_.charge;
    shown_ = MeteredUtilities(start_);
    // With this setting, cold water and power get rows even when they are not metered, and none is
    // added twice.
    if (settingsOf(dm_).xskd == ReadingInputs::Always)
        for (Utility u : {ColdWater, Power})
            if (std::find(shown_.begin(), shown_.end(), u) == shown_.end())
                shown_.push_back(u);
    // Rows appear in Utility order whatever order the utilities were added in.
    std::sort(shown_.begin(), shown_.end());

    auto *layout = new QVBoxLayout(this);
    auto *head = new QLabel(QStringLiteral("房号：%1　客户：%2　结算月份：%3年%4月　收费类型：%5")
                                .arg(c.roomCode, start_.tenancy.contact)
                                .arg(c.year())
                                .arg(c.monthOfYear())
                                .arg(start_.tenancy.cycle),
                            this);
    layout->addWidget(head);
    auto *grid = new QGridLayout;
    const QStringList titles{QStringLiteral("项目"), QStringLiteral("前刻度"), QStringLiteral("现刻度"),
                             QStringLiteral("用量"), QStringLiteral("单价"), QStringLiteral("金额")};
    for (int i = 0; i < titles.size(); ++i) {
        auto *t = new QLabel(titles[i], this);
        t->setStyleSheet(QStringLiteral("font-weight: bold;"));
        grid->addWidget(t, 0, i);
    }
    int row = 1;
    for (Utility u : shown_) {
        // The entry starts with the reading already in the charge, so an untouched entry passes
        // the same value back to Settle.
        readings_[u] = new QLineEdit(readingText(c.readings[u]), this);
        readings_[u]->setObjectName(QString::fromLatin1(kReadingColumns[u]));
        readings_[u]->setAlignment(Qt::AlignRight);
        readings_[u]->setFixedWidth(120);
        uses_[u] = new QLabel(this);
        amounts_[u] = new QLabel(this);
        for (QLabel *l : {uses_[u], amounts_[u]})
            l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(new QLabel(policy_.captions[u], this), row, 0);
        auto *previous = new QLabel(readingText(c.previousReadings[u]), this);
        previous->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(previous, row, 1);
        grid->addWidget(readings_[u], row, 2);
        grid->addWidget(uses_[u], row, 3);
        auto *price = new QLabel(priceText(start_.room.prices[u]), this);
        price->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(price, row, 4);
        grid->addWidget(amounts_[u], row, 5);
        // textEdited fires only on the operator's typing, not on setText, so each keystroke
        // recomputes the bill.
        connect(readings_[u], &QLineEdit::textEdited, this, [this, u] { typed(u); });
        ++row;
    }
    for (int column : {1, 3, 4, 5})
        grid->setColumnMinimumWidth(column, 80);
    // Column 6 holds nothing and takes the spare width, which keeps the six columns packed to the
    // left.
    grid->setColumnStretch(6, 1);
    grid->setHorizontalSpacing(16);
    layout->addLayout(grid);
    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("readingProblem"));
    problem_->setStyleSheet(QStringLiteral("color: #c00000;"));
    layout->addWidget(problem_);
    total_ = new QLabel(this);
    total_->setObjectName(QStringLiteral("zj"));
    total_->setStyleSheet(QStringLiteral("font-weight: bold;"));
    layout->addWidget(total_);
    auto *note = new QLabel(QStringLiteral("合计含租金、各项费用及上次结余。确定后生成本月收费记录，再到收费窗口收款。"), this);
    note->setStyleSheet(QStringLiteral("color: #555555;"));
    note->setWordWrap(true);
    layout->addWidget(note);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("confirm"));
    ok->setAutoDefault(false);
    auto *back = new QPushButton(QStringLiteral("返回"), this);
    back->setObjectName(QStringLiteral("back"));
    back->setAutoDefault(false);
    buttons->addWidget(ok);
    buttons->addWidget(back);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &TfrmSettleRoom::confirm);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);

    // A failure here leaves computed_ empty, so the figures stay blank and only the message shows.
    try {
        computed_ = Tclass_ctr_CB::Settle(start_.charge, start_.tenancy, start_.room, policy_);
    } catch (const Error &e) {
        problem_->setText(e.message());
    }
    showFigures();
    // Selecting the first reading lets the operator type over it at once.
    if (!shown_.empty()) {
        readings_[shown_.front()]->setFocus();
        readings_[shown_.front()]->selectAll();
    }
    setMinimumWidth(560);
}

QString TfrmSettleRoom::totalText() const { return total_->text(); }
QString TfrmSettleRoom::problemText() const { return problem_->text(); }

void TfrmSettleRoom::typed(Utility u)
{
    // Told at once, beside the entries; the entry keeps what was typed.
    const TypedReading r =
        CheckTypedReading(readings_[u]->text(), start_.charge.previousReadings[u], false, policy_.captions[u]);
    // The charge keeps its last accepted reading; only the figures are blanked until the entry is
    // valid again.
    if (!r.value) {
        computed_.reset();
        problem_->setText(r.problem);
        showFigures();
        return;
    }
    // Storing the value in start_.charge lets later settles, and confirm, build on it together
    // with the other utilities' readings.
    start_.charge.readings[u] = *r.value;
    try {
        computed_ = Tclass_ctr_CB::Settle(start_.charge, start_.tenancy, start_.room, policy_);
        problem_->clear();
    } catch (const Error &e) {
        computed_.reset();
        problem_->setText(e.message());
    }
    showFigures();
}

void TfrmSettleRoom::showFigures()
{
    for (Utility u : shown_) {
        uses_[u]->setText(computed_ ? readingText(computed_->usages[u]) : QString());
        amounts_[u]->setText(computed_ ? moneyShown(computed_->amounts[u]) : QString());
    }
    // Rounding to cents here affects only the shown total, not computed_.
    total_->setText(computed_ ? QStringLiteral("合计：%1").arg(RoundCents(computed_->total).shown(true))
                              : QStringLiteral("合计："));
}

bool TfrmSettleRoom::confirm()
{
    // Every row is checked again because typed() may have left an entry invalid. The first bad row
    // stops the save and takes the focus.
    for (Utility u : shown_) {
        const TypedReading r =
            CheckTypedReading(readings_[u]->text(), start_.charge.previousReadings[u], false, policy_.captions[u]);
        if (!r.value) {
            problem_->setText(r.problem);
            notifier().warn(r.problem);
            readings_[u]->setFocus();
            return false;
        }
        start_.charge.readings[u] = *r.value;
    }
    try {
        // The bill is shown before the question, so the operator confirms the same figures that
        // are saved.
        const ChargeRecord bill = Tclass_ctr_CB::Settle(start_.charge, start_.tenancy, start_.room, policy_);
        computed_ = bill;
        showFigures();
        // A refusal leaves everything as typed and writes nothing.
        if (!notifier().confirm(SettlementQuestion(bill)))
            return false;
        saved_ = SettleCurrentRentMonth(dm_, start_, policy_, appState().currentOperator, today());
    } catch (const Error &e) {
        notifier().warn(e.message());
        return false;
    }
    // An empty result means the save was refused for an existing unsettled or later-month record.
    // The dialog closes as rejected rather than staying open.
    if (!saved_) {
        notifier().warn(QStringLiteral("该房间已有未收费或更新月份的结算记录，本次未结算。"));
        reject();
        return false;
    }
    accept();
    return true;
}

} // namespace tw
