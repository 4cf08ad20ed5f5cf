/*
 * Helpers shared by the edit windows. They flip the enabled state of a form's tagged controls,
 * enable or disable a menu's items, build a confirm/back button row, and lay a list above a
 * scrolling column of entries in a vertical splitter. They also ask about, delete or lock the
 * current record of a Records list. Deletion names the record through recordSummary before it
 * calls deleteCurrentRecord. Lock and delete failures arrive as Error exceptions and are shown
 * through the notifier, so they never reach the caller.
 */
#include "widgets/FormHelpers.h"

#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

#include "base/Money.h"

#include "base/AppState.h"
#include "base/Clock.h"
#include "base/Notifier.h"
#include "base/Errors.h"
#include "domain/Database.h"

#include <QAbstractButton>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QAbstractItemView>
#include <QGroupBox>

namespace tw {

void ToggleEditMode(QWidget *form, bool taggedOnly)
{
    // The code is read once, so every control is compared with the same form code even if a
    // handler changes it during the loop.
    const int code = appState().currentFormCode;
    const auto widgets = form->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        // Only buttons, item views and group boxes are switched; line edits, labels and other
        // plain widgets keep their state.
        const bool kind = qobject_cast<QAbstractButton *>(w) || qobject_cast<QAbstractItemView *>(w)
                          || qobject_cast<QGroupBox *>(w);
        if (!kind)
            continue;
        // A control without a "tag" property reads as 0 here, so with taggedOnly it is skipped
        // unless the current form code is 0.
        if (taggedOnly && w->property("tag").toInt() != code)
            continue;
        // Invert the control's own state, not the one inherited from a
        // disabled parent.
        w->setEnabled(w->testAttribute(Qt::WA_ForceDisabled));
    }
}

void SetMenuEnabled(QMenu *menu, bool enabled)
{
    const auto actions = menu->actions();
    for (QAction *a : actions)
        a->setEnabled(enabled);
}

// Both buttons are children of the dialog; the returned layout has no parent until the caller adds
// it to one.
QHBoxLayout *confirmButtons(QDialog *dialog, const std::function<void()> &confirm)
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *ok = new QPushButton(QStringLiteral("确定"), dialog);
    ok->setObjectName(QStringLiteral("confirm"));
    // Without auto-default, Enter on a focused button does not press 确定 or 返回.
    ok->setAutoDefault(false);
    auto *back = new QPushButton(QStringLiteral("返回"), dialog);
    back->setAutoDefault(false);
    row->addWidget(ok);
    row->addWidget(back);
    // Using the dialog as context ends both connections when the dialog is destroyed.
    QObject::connect(ok, &QPushButton::clicked, dialog, confirm);
    QObject::connect(back, &QPushButton::clicked, dialog, &QDialog::reject);
    return row;
}

bool AskDelete(const QString &noun, const QString &what)
{
    // With an empty what the question is the noun alone; otherwise the record's summary and a
    // warning that deletion cannot be undone follow on their own lines.
    QString question = QStringLiteral("是否要删除该") + noun;
    if (!what.isEmpty())
        question += QStringLiteral("？\n") + what + QStringLiteral("\n删除后不能恢复。");
    return notifier().ask(question);
}

QString recordSummary(const Records &q)
{
    // No current record gives an empty summary, so AskDelete falls back to the short question.
    if (q.isEmpty() || q.atEnd())
        return {};
    QStringList parts;
    // A column the list lacks reads as empty text, so its part is left out of the summary.
    const auto text = [&](const char *column) {
        const QString c = QString::fromLatin1(column);
        return q.hasField(c) ? q.text(c).trimmed() : QString();
    };
    // The first non-empty column of each group wins: fw_code before code for the room, zkhname
    // before lxr before khname for the client.
    for (const char *room : {"fw_code", "code"})
        if (const QString r = text(room); !r.isEmpty()) {
            parts << QStringLiteral("房号 ") + r;
            break;
        }
    for (const char *client : {"zkhname", "lxr", "khname"})
        if (const QString c = text(client); !c.isEmpty()) {
            parts << c;
            break;
        }
    // A six-character month such as "202612" becomes "2026年12月"; a month of any other length is
    // left out.
    if (const QString month = text("thismonth"); month.size() == 6)
        parts << month.left(4) + QStringLiteral("年") + month.mid(4) + QStringLiteral("月");
    const struct {
        const char *column, *caption;
    } amounts[] = {{"ysje", "应收"}, {"ssje", "实收"}, {"hj", "合计"}, {"tfje", "退款"}};
    // Every amount column present and not null is listed, in this fixed order, each formatted
    // through moneyOf.
    for (const auto &a : amounts) {
        const QString c = QString::fromLatin1(a.column);
        if (q.hasField(c) && !q.value(c).isNull())
            parts << QString::fromUtf8(a.caption) + QLatin1Char(' ') + moneyOf(q.value(c)).shown(true);
    }
    return parts.join(QStringLiteral("，"));
}

void ChangeRowLock(Records &q, bool lock)
{
    try {
        setRecordLock(q, lock, appState().currentOperator, now());
    } catch (const Error &e) {
        notifier().warn(e.message());
    }
}

bool ConfirmDelete(Records &q, const QString &noun)
{
    // The question comes first, so on an empty list it is still asked and false is returned
    // afterwards.
    if (!AskDelete(noun, recordSummary(q)))
        return false;
    if (q.isEmpty() || q.atEnd())
        return false;
    try {
        deleteCurrentRecord(q);
    } catch (const Error &e) {
        notifier().warn(e.message());
        return false;
    }
    return true;
}

QSplitter *listOverEntries(QWidget *list, const QList<QWidget *> &entries, QWidget *parent)
{
    auto *split = new QSplitter(Qt::Vertical, parent);
    split->setObjectName(QStringLiteral("listSplit"));
    split->setChildrenCollapsible(false);
    split->addWidget(list);
    // The entries sit in one column with a trailing stretch, so spare height collects below them.
    auto *inner = new QWidget;
    inner->setObjectName(QStringLiteral("entriesPart"));
    auto *v = new QVBoxLayout(inner);
    v->setContentsMargins(0, 0, 0, 0);
    for (QWidget *w : entries)
        v->addWidget(w);
    v->addStretch(1);
    auto *scroll = new QScrollArea(split);
    scroll->setObjectName(QStringLiteral("entriesScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidget(inner);
    // The entries ask for their whole height; the list gets the rest and
    // never less than a few rows.
    list->setMinimumHeight(120);
    scroll->setMinimumHeight(80);
    split->addWidget(scroll);
    // When the splitter grows, the extra height goes to the list, and the entries keep their size.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    const int wanted = inner->sizeHint().height();
    // Entries wanting 300 px give sizes 460 and 300; entries wanting 500 px give 360 (the floor)
    // and 500.
    split->setSizes({qMax(360, 760 - wanted), wanted});
    return split;
}

} // namespace tw
