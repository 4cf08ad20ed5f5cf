#include "widgets/FormHelpers.h"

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
    const int code = appState().currentFormCode;
    const auto widgets = form->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        const bool kind = qobject_cast<QAbstractButton *>(w) || qobject_cast<QAbstractItemView *>(w)
                          || qobject_cast<QGroupBox *>(w);
        if (!kind)
            continue;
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

QHBoxLayout *confirmButtons(QDialog *dialog, const std::function<void()> &confirm)
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *ok = new QPushButton(QStringLiteral("确定"), dialog);
    ok->setObjectName(QStringLiteral("confirm"));
    ok->setAutoDefault(false);
    auto *back = new QPushButton(QStringLiteral("返回"), dialog);
    back->setAutoDefault(false);
    row->addWidget(ok);
    row->addWidget(back);
    QObject::connect(ok, &QPushButton::clicked, dialog, confirm);
    QObject::connect(back, &QPushButton::clicked, dialog, &QDialog::reject);
    return row;
}

bool AskDelete(const QString &noun) { return notifier().ask(QStringLiteral("是否要删除该") + noun); }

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
    if (!AskDelete(noun))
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

} // namespace tw
