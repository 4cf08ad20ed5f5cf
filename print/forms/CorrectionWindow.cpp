/*
 * Implements the shared behaviour of the correction windows: a record list, an input panel and
 * commands that switch the window between browsing and editing. setEditing, showCurrent and the
 * commands use the view, the panel and the menu, and only build() creates those, so a subclass
 * calls build() right after construction. Subclasses supply filtering, opening, storing, printing
 * and deleting through the virtual hooks, and reload() ties openList() to the view and the panel.
 * The editing_ flag controls which commands are enabled, whether the pop-up menu opens and whether
 * showCurrent refreshes the panel, so the panel keeps the operator's entries while editing.
 */
#include "print/forms/CorrectionWindow.h"

#include "base/AppState.h"
#include "base/Errors.h"
#include "base/Numbers.h"
#include "base/Notifier.h"
#include "domain/Database.h"
#include "print/ReportEngine.h"
#include "print/forms/GridExportView.h"
#include "widgets/FormHelpers.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace tw {

// The empty list is checked first, so checkRecordLock is only asked about a list that has a
// current record. An Error from the lock check is turned into a warning and a refusal, so callers
// only ever get true or false.
bool mayChangeCurrent(const Records &list, const QString &emptyMessage)
{
    if (list.atEnd()) {
        notifier().inform(emptyMessage);
        return false;
    }
    try {
        checkRecordLock(list, appState().currentOperator);
    } catch (const Error &e) {
        notifier().warn(e.message());
        return false;
    }
    return true;
}

// Enabled state is set list by list, so a widget placed in both lists would end up with the
// editing state.
void switchControls(const QList<QWidget *> &browsing, const QList<QWidget *> &editing, bool edit)
{
    for (QWidget *w : browsing)
        w->setEnabled(!edit);
    for (QWidget *w : editing)
        w->setEnabled(edit);
}

// The list is only created when databaseOrNull yields a data module; without one the constructor
// throws, so no finished window has a null list_. readOnly_ is read once here, so the window keeps
// the mode it was opened in.
CorrectionWindow::CorrectionWindow(const BaseinfoKind &kind, const QString &objectName, QWidget *parent, TDM *dm)
    : TwDialog(parent), dm_(databaseOrNull(dm)), list_(dm_ ? newList(*dm_, objectName) : nullptr),
      entries_(std::make_unique<PanelEntries>(kind, this)), kind_(kind)
{
    readOnly_ = appState().readOnly();
    if (!dm_)
        throw UserError(kNoFunctionMessage);
    setObjectName(objectName);
    setWindowTitle(kind.caption);
}

CorrectionWindow::~CorrectionWindow() = default;

void CorrectionWindow::build(const Layout &texts, QAbstractItemModel *model)
{
    const int code = kind_.formCode;
    auto *layout = new QVBoxLayout(this);

    auto *search = new QuickSearchBox(code, this);
    addSearchEntries(*search);
    search->addButton(QStringLiteral("查询显示"), QStringLiteral("search"), [this] { this->search(); });
    for (const Layout::Button &b : texts.searches)
        search->addButton(b.text, b.name, b.run);
    search->addButton(QStringLiteral("全部数据"), QStringLiteral("all"), [this] { showAll(); });
    search->finish();
    // The box is finished before this loop, so Return in every line edit that addSearchEntries
    // added runs the same search as 查询显示.
    for (QLineEdit *e : search->findChildren<QLineEdit *>())
        connect(e, &QLineEdit::returnPressed, this, &CorrectionWindow::search);
    commands_ << search;
    layout->addWidget(search);

    // When the subclass gives no model, the kind's own list model is used; in both cases the
    // window becomes its parent and owns it.
    if (!model)
        model = new RecordListModel(*list_, kind_);
    model->setParent(this);
    view_ = new RecordListView(*list_, model, code, this);
    view_->setItemDelegate(new AmountDelegate(view_));
    view_->setToolTip(QStringLiteral("点鼠标右键更多功能！"));
    connect(view_, &RecordListView::currentRecordChanged, this, &CorrectionWindow::showCurrent);

    auto *box = new QGroupBox(kind_.panelCaption, this);
    auto *grid = new QGridLayout(box);
    entries_->layOut(grid, box, texts.panel);
    panel_ = box;
    layout->addWidget(listOverEntries(view_, {box}, this), 1);

    auto *row = new CommandRow(code, this);
    // 编辑 and 删除 belong to both changeCommands_ and commands_, so they are disabled while editing
    // and, in a read-only window, at all times; 保存 and 取消 are enabled only while editing.
    changeCommands_ << row->add(QStringLiteral("编辑"), QStringLiteral("edit"), [this] { edit(); });
    editCommands_ << row->add(QStringLiteral("保存"), QStringLiteral("save"), [this] { save(); })
                  << row->add(QStringLiteral("取消"), QStringLiteral("cancel"), [this] { cancel(); });
    changeCommands_ << row->add(QStringLiteral("删除"), QStringLiteral("remove"), [this] { removeSelected(); });
    commands_ << changeCommands_;
    if (!texts.reprint.isEmpty())
        commands_ << row->add(texts.reprint, QStringLiteral("reprint"), [this] { reprint(); });
    commands_ << row->add(QStringLiteral("导出"), QStringLiteral("export"), [this] { exportList(); });
    row->finish();
    layout->addWidget(row);

    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("popupMenu"));
    addMenuCommand(menu_, this, texts.editItem, QKeySequence(), [this] { edit(); });
    if (!texts.removeItem.isEmpty())
        addMenuCommand(menu_, this, texts.removeItem, QKeySequence(), [this] { removeSelected(); });
    if (!texts.reprint.isEmpty())
        addMenuCommand(menu_, this, texts.reprint, QKeySequence(), [this] { reprint(); });
    menu_->addSeparator();
    addMenuCommand(menu_, this, QStringLiteral("数据加锁,只许本人操作"), QKeySequence(), [this] { lock(); });
    addMenuCommand(menu_, this, QStringLiteral("数据解锁,大家可修改数据"), QKeySequence(), [this] { unlock(); });
    menu_->addSeparator();
    addMenuCommand(menu_, this, texts.exportItem, QKeySequence(), [this] { exportList(); });
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    // No menu opens while editing, so lock, unlock, delete and reprint cannot start from the menu
    // in the middle of an edit. The point is mapped from the viewport because a scroll area
    // reports its context-menu position in viewport coordinates.
    connect(view_, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        if (!editing_)
            menu_->popup(view_->viewport()->mapToGlobal(at));
    });
    resize(texts.size);
    // Starts in browsing mode: panel disabled, list enabled, 保存 and 取消 disabled.
    setEditing(false);
}

// The read-only pass runs after switchControls, because otherwise switchControls would enable 编辑
// and 删除 again when returning to browsing.
void CorrectionWindow::setEditing(bool on)
{
    editing_ = on;
    entries_->setEditing(on);
    panel_->setEnabled(on);
    view_->setEnabled(!on);
    switchControls(commands_, editCommands_, on);
    // Opened from a read-only page: looking only.
    if (readOnly_)
        for (QWidget *w : changeCommands_)
            w->setEnabled(false);
}

// Returns readOnly_, so callers write "if refused, return" and the operator is told once for each
// refused command.
bool CorrectionWindow::refusedReadOnly() const
{
    if (readOnly_)
        notifier().inform(kReadOnlyMessage);
    return readOnly_;
}

void CorrectionWindow::reload()
{
    // A failed openList is only warned about; the view still selects the list's current row and
    // the panel still shows it afterwards.
    try {
        openList();
    } catch (const Error &e) {
        notifier().warn(e.message());
    }
    view_->selectCurrentRow();
    showCurrent();
}

void CorrectionWindow::search()
{
    takeFilter(false);
    reload();
}

void CorrectionWindow::showAll()
{
    takeFilter(true);
    reload();
}

void CorrectionWindow::showCurrent()
{
    // While editing, the panel holds entries not yet saved, so a change of the current record must
    // not overwrite them.
    if (editing_)
        return;
    entries_->show(*list_);
    shown();
}

void CorrectionWindow::edit()
{
    // Checks run in order (already editing, read-only, empty list or another operator's lock), and
    // each refusal is told by its own check.
    if (editing_ || refusedReadOnly() || !mayChangeCurrent(*list_, QStringLiteral("没有可编辑的数据!")))
        return;
    setEditing(true);
    entries_->focus(kind_.focusColumn);
}

bool CorrectionWindow::save()
{
    if (!editing_)
        return false;
    // Each check that fails keeps the window editing: a non-numeric entry is warned about and
    // focused, and a bad date is refused by refuseBadDate.
    if (const QString wrong = entries_->firstNonNumeric(); !wrong.isEmpty()) {
        notifier().warn(kNotNumericMessage);
        entries_->focus(wrong);
        return false;
    }
    if (entries_->refuseBadDate())
        return false;
    // The id is read before saving so the same record can be found again after reload() reopens
    // the list. For example, if the saved record with id 42 now sits at row 7, row 7 becomes
    // current.
    const qint64 id = list_->integer(QStringLiteral("id"));
    try {
        entries_->collect(*list_);
        // An Error thrown while collecting or storing, or a false from confirmStore, leaves the
        // window in editing mode with the operator's entries intact.
        if (!confirmStore())
            return false;
        store();
    } catch (const Error &e) {
        notifier().warn(e.message());
        return false;
    }
    setEditing(false);
    reload();
    // The loop does not stop at the first match, so with duplicate ids the last matching row
    // becomes current; with no match, the row reload() left stays current.
    for (int row = 0; row < list_->recordCount(); ++row)
        if (list_->value(row, QStringLiteral("id")).toLongLong() == id)
            list_->setCurrentRow(row);
    view_->selectCurrentRow();
    showCurrent();
    return true;
}

void CorrectionWindow::cancel()
{
    list_->cancel();
    setEditing(false);
    showCurrent();
}

void CorrectionWindow::removeSelected()
{
    // The same checks as edit(); the list reloads only when removeCurrent reports that the record
    // was deleted.
    if (editing_ || refusedReadOnly() || !mayChangeCurrent(*list_, QStringLiteral("没有可删除的数据!")))
        return;
    if (removeCurrent())
        reload();
}

bool CorrectionWindow::removeCurrent() { return ConfirmDelete(*list_, kind_.deleteName); }

void CorrectionWindow::reprint()
{
    // A record whose fw_id is 0 counts as having nothing to print and gets the same 没有数据打印 message
    // as an empty list.
    if (list_->atEnd() || list_->integer(QStringLiteral("fw_id")) == 0) {
        notifier().inform(kNoDataToPrint);
        return;
    }
    printCurrent();
}

void CorrectionWindow::exportList() { ExportGrid(view_); }

void CorrectionWindow::lock()
{
    // lock and unlock are refused in a read-only window and show the current record again after
    // changing the row lock.
    if (refusedReadOnly())
        return;
    ChangeRowLock(*list_, true);
    showCurrent();
}

void CorrectionWindow::unlock()
{
    if (refusedReadOnly())
        return;
    ChangeRowLock(*list_, false);
    showCurrent();
}

} // namespace tw
