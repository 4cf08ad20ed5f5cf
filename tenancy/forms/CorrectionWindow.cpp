/*
 * Runs the browse and edit cycle that the correction windows share. A Query holds the records, a
 * RecordListView shows them, and a PanelEntries panel mirrors the current row. Each change of row
 * calls showCurrent, which fills the panel and then the subclass hook shown(), but only while
 * browsing. edit first checks that the list has a record and that no other operator holds the row
 * lock, then switches to editing. A subclass's save calls entriesAreNumbers before storing and
 * showSaved afterwards, while cancel throws the change away. setEditing enables the panel and the
 * list in opposite ways, so only one side can be used at a time.
 */
#include "tenancy/forms/CorrectionWindow.h"

#include "base/AppState.h"
#include "base/Errors.h"
#include "base/Notifier.h"
#include "data/DataModule.h"
#include "data/Query.h"
#include "print/forms/GridExportView.h"
#include "shell/forms/Dispatcher.h"
#include "shell/forms/FormHelpers.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QMenu>
#include <QVBoxLayout>

namespace tw {

CorrectionWindow::CorrectionWindow(const BaseinfoKind &kind, const QString &editFocus, QWidget *parent, TDM *dm)
    : TwDialog(parent), dm_(dm ? dm : TDM::instance()), list_(std::make_unique<Query>(dm_, kind.caption)),
      entries_(std::make_unique<PanelEntries>(kind, this)), kind_(kind), editFocus_(editFocus)
{
    if (!dm_)
        throw UserError(kNoFunctionMessage);
    setWindowTitle(kind.caption);
    // The menu is a Qt child of the window. Subclasses fill it with commands, for example through
    // addLockCommands.
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("popupMenu"));
}

CorrectionWindow::~CorrectionWindow() = default;

void CorrectionWindow::addListAndPanel(QVBoxLayout *layout, const PanelEntries::Layout &how)
{
    view_ = new RecordListView(*list_, new BaseinfoListModel(*list_, kind_, this), kind_.formCode, this);
    view_->setItemDelegate(new AmountDelegate(view_));
    view_->setToolTip(QStringLiteral("点鼠标右键更多功能！"));
    connect(view_, &RecordListView::currentRecordChanged, this, &CorrectionWindow::showCurrent);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The pop-up is withheld while editing, so no list command can run on a record that is half
    // typed.
    connect(view_, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        if (!editing_)
            menu_->popup(view_->viewport()->mapToGlobal(at));
    });
    layout->addWidget(view_, 1);

    auto *box = new QGroupBox(kind_.panelCaption, this);
    auto *grid = new QGridLayout(box);
    entries_->layOut(grid, box, how);
    panel_ = box;
    layout->addWidget(box);
}

void CorrectionWindow::addLockCommands()
{
    menu_->addSeparator();
    addMenuCommand(menu_, this, QStringLiteral("数据加锁,只许本人操作"), QKeySequence(), [this] { lock(); });
    addMenuCommand(menu_, this, QStringLiteral("数据解锁,大家可修改数据"), QKeySequence(), [this] { unlock(); });
    menu_->addSeparator();
}

void CorrectionWindow::openList(const std::function<void()> &open)
{
    try {
        open();
    } catch (const Error &e) {
        notifier().warn(e.message());
    }
    // This step runs even after a failed open, so the view still selects a row and the panel never
    // keeps a stale record.
    view_->selectCurrentRow();
    showCurrent();
}

void CorrectionWindow::setEditing(bool on)
{
    editing_ = on;
    entries_->setEditing(on);
    panel_->setEnabled(on);
    view_->setEnabled(!on);
    for (QWidget *w : commands_)
        w->setEnabled(!on);
    for (QWidget *w : editCommands_)
        w->setEnabled(on);
}

void CorrectionWindow::showCurrent()
{
    // While editing, a row change must not overwrite what has been typed. setEditing also disables
    // the view for the same reason.
    if (editing_)
        return;
    entries_->show(*list_);
    shown();
}

bool CorrectionWindow::mayChange(const QString &emptyMessage)
{
    // An at-end list counts as having no current record, so nothing can be edited or deleted.
    if (list_->atEnd()) {
        notifier().inform(emptyMessage);
        return false;
    }
    try {
        TDM::CheckLock(*list_, appState().currentOperator);
    } catch (const Error &e) {
        notifier().warn(e.message());
        return false;
    }
    return true;
}

void CorrectionWindow::edit()
{
    if (editing_ || !mayChange(QStringLiteral("没有可编辑的数据!")))
        return;
    setEditing(true);
    entries_->focus(editFocus_);
}

bool CorrectionWindow::entriesAreNumbers()
{
    const QString wrong = entries_->firstNonNumeric();
    if (wrong.isEmpty())
        return true;
    notifier().warn(kNotNumericMessage);
    entries_->focus(wrong);
    return false;
}

void CorrectionWindow::showSaved()
{
    // Editing is switched off before the refresh, so that the showCurrent call further down is not
    // skipped by its editing_ guard.
    setEditing(false);
    try {
        list_->refresh();
    } catch (const Error &e) {
        notifier().warn(e.message());
    }
    view_->selectCurrentRow();
    showCurrent();
}

void CorrectionWindow::cancel()
{
    // The list is cancelled before the panel is shown again, so the panel shows the stored values
    // rather than the typed ones.
    list_->cancel();
    setEditing(false);
    showCurrent();
}

void CorrectionWindow::exportList() { ExportGrid(view_, openExport); }

void CorrectionWindow::lock()
{
    // After the lock changes, showCurrent redraws the panel from the same row.
    ChangeRowLock(*dm_, *list_, true);
    showCurrent();
}

void CorrectionWindow::unlock()
{
    ChangeRowLock(*dm_, *list_, false);
    showCurrent();
}

} // namespace tw
