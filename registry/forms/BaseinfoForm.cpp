/*
 * Builds one base-information window for the kind that the form code selects, and registers it
 * under every kind's code. The constructor makes the Tclass_ctr_Baseinfo controller and loads its
 * records. It then builds, in order, the list model and view, the input panel, the button row, an
 * optional footer and the pop-up menu. Only after all of these exist does it create the
 * EditingCycle, because the cycle needs the menu and the add button. Most commands go to the
 * cycle; offsetting, printing and refreshing call the controller directly, and each one re-selects
 * the current row and redraws the panel afterwards. The footer is recomputed whenever the model
 * resets, gains or loses rows, or changes data.
 */
#include "registry/forms/BaseinfoForm.h"

#include "base/Numbers.h"
#include "base/AppState.h"
#include "base/Errors.h"
#include "base/Notifier.h"
#include "domain/Database.h"
#include "print/forms/GridExportView.h"
#include "print/forms/PrintDocument.h"
#include "registry/forms/ClientForms.h"
#include "shell/forms/Dispatcher.h"
#include "widgets/FormHelpers.h"

#include <QSplitter>
#include "shell/forms/FormRegistry.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace tw {

// --- window ------------------------------------------------------------------

TfrmBaseinfo::TfrmBaseinfo(QWidget *parent, TDM *dm)
    : TfrmBaseinfo(parent, dm, baseinfoKind(appState().currentFormCode), false)
{
}

// Throws UserError(kNoFunctionMessage) before any widget exists when the kind is null or
// databaseOrNull gives no database, so a caller gets either a complete window or none.
TfrmBaseinfo::TfrmBaseinfo(QWidget *parent, TDM *dm, const BaseinfoKind *kind, bool exportButton)
    : TwDialog(parent), dm_(databaseOrNull(dm)), exportButton_(exportButton)
{
    if (!kind || !dm_)
        throw UserError(kNoFunctionMessage);
    // The controller gets the operator's name when it is built, and then the signed-in id and role
    // in a separate call.
    controller_ = std::make_unique<Tclass_ctr_Baseinfo>(*dm_, *kind, appState().currentOperator);
    controller_->setSignedInOperator(appState().currentOperatorId, appState().role);

    setObjectName(QStringLiteral("TfrmBaseinfo"));
    setWindowTitle(kind->caption);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);

    // Captions go onto the list before the first Refresh, so the model and view made below start
    // from both the captions and the loaded rows.
    Records &list = controller_->list();
    for (const ListColumn &c : kind->columns)
        list.setCaption(c.column, c.caption);
    // A failed first load is only reported; the window still opens on whatever the list then
    // holds.
    try {
        controller_->Refresh();
    } catch (const Error &e) {
        showError(e.message());
    }

    model_ = new RecordListModel(list, *kind, this);
    view_ = new RecordListView(list, model_, kind->formCode, this);
    // Every change to the model refreshes the footer; updateFooter returns at once for kinds that
    // have no footer.
    connect(view_, &RecordListView::currentRecordChanged, this, [this] { showCurrent(); });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { updateFooter(); });
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this] { updateFooter(); });
    connect(model_, &QAbstractItemModel::rowsRemoved, this, [this] { updateFooter(); });
    connect(model_, &QAbstractItemModel::dataChanged, this, [this] { updateFooter(); });

    auto *layout = new QVBoxLayout(this);
    auto *listPart = new QWidget(this);
    auto *listLayout = new QVBoxLayout(listPart);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(view_, 1);
    // Only kinds with a footer create the labels; otherwise recordCount_ and amountSum_ stay null.
    if (kind->footer)
        listLayout->addWidget(buildFooter());
    // The panel comes first, followed by the group boxes that PanelEntries lays out one pair to a
    // row, and listOverEntries places all of them under the list.
    QList<QWidget *> parts{buildPanel()};
    PanelEntries::Layout boxes;
    boxes.pairs = 1;
    for (QGroupBox *box : entries_->layOutBoxes(this, boxes))
        parts.append(box);
    layout->addWidget(listOverEntries(listPart, parts, this), 1);
    layout->addWidget(buildButtons());
    if (!kind->note.isEmpty()) {
        auto *note = new QLabel(kind->note, this);
        note->setObjectName(QStringLiteral("note"));
        note->setWordWrap(true);
        note->setStyleSheet(QStringLiteral("color: #1f4e9c;"));
        layout->addWidget(note);
    }
    buildMenu();

    // Must follow buildButtons and buildMenu, which set add_ and menu_. Before an edit, prepare
    // refills the type drop-downs; show redraws the panel from the current record.
    cycle_ = std::make_unique<EditingCycle>(*controller_, *entries_, *view_, this, menu_, add_);
    cycle_->prepare = [this] { entries_->fillTypeChoices(*controller_); };
    cycle_->show = [this] { showCurrent(); };
    // Any touch of a panel entry starts an edit from what the entries hold.
    connect(entries_, &PanelEntries::touched, this, [this] { cycle_->editFromEntries(); });
    entries_->fillTypeChoices(*controller_);
    view_->selectCurrentRow();
    showCurrent();
    updateFooter();
    view_->fitColumns();
    view_->setFocus();
}

TfrmBaseinfo::~TfrmBaseinfo() = default; // the base puts the previous form code back

QSize TfrmBaseinfo::sizeHint() const
{
    // Room for the list's columns (a list of type names needs little), within
    // what a desktop offers.
    const int columns = view_->columnsWidth();
    // Kinds with more than one panel field get a taller window. The width follows the list's
    // columns, bounded to 480..860: 300 gives 480, 700 stays 700, and 1000 gives 860.
    const int height = kind().fields.size() > 1 ? 600 : 480;
    return TwDialog::sizeHint().expandedTo(QSize(qBound(480, columns, 860), height));
}

QPushButton *TfrmBaseinfo::addButton(const QString &text, const QString &name, QWidget *parent)
{
    return commandButton(text, name, kind().formCode, parent);
}

QWidget *TfrmBaseinfo::buildButtons()
{
    auto *row = new QWidget(this);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    const BaseinfoKind &k = kind();

    // add_ is kept because the EditingCycle is given this button.
    add_ = addButton(QStringLiteral("新增"), QStringLiteral("addButton"), row);
    QPushButton *edit = addButton(QStringLiteral("编辑"), QStringLiteral("editButton"), row);
    QPushButton *remove = addButton(QStringLiteral("删除"), QStringLiteral("deleteButton"), row);
    QPushButton *save = addButton(QStringLiteral("保存"), QStringLiteral("saveButton"), row);
    QPushButton *cancel = addButton(QStringLiteral("取消"), QStringLiteral("cancelButton"), row);
    QPushButton *refresh = addButton(QStringLiteral("刷新"), QStringLiteral("refreshButton"), row);
    // The refresh button is hidden but stays connected, so refreshList can still be reached
    // through it.
    refresh->setVisible(false);
    save->setEnabled(false);
    cancel->setEnabled(false);
    connect(add_, &QPushButton::clicked, this, &TfrmBaseinfo::addRecord);
    connect(edit, &QPushButton::clicked, this, &TfrmBaseinfo::editRecord);
    connect(remove, &QPushButton::clicked, this, &TfrmBaseinfo::deleteRecord);
    connect(save, &QPushButton::clicked, this, [this] { saveRecord(); });
    connect(cancel, &QPushButton::clicked, this, &TfrmBaseinfo::cancelEdit);
    connect(refresh, &QPushButton::clicked, this, &TfrmBaseinfo::refreshList);
    for (QPushButton *b : {add_, edit, remove, save, cancel, refresh})
        h->addWidget(b);
    // The public constructor passes false, so only windows made through the protected constructor
    // for an exportable kind get this button. It goes in right before save, which is after delete.
    if (exportButton_ && k.exportable) {
        QPushButton *exportButton = addButton(QStringLiteral("导出"), QStringLiteral("exportButton"), row);
        connect(exportButton, &QPushButton::clicked, this, &TfrmBaseinfo::exportList);
        h->insertWidget(h->indexOf(save), exportButton);
    }

    // The gap appears only when at least one of the extra buttons below follows it.
    if (!k.voucher.isEmpty() || k.offset || k.locks)
        h->addSpacing(16);
    if (!k.voucher.isEmpty()) {
        QPushButton *print = addButton(k.voucherCaption, QStringLiteral("printButton"), row);
        connect(print, &QPushButton::clicked, this, &TfrmBaseinfo::printVoucher);
        h->addWidget(print);
    }
    if (k.offset) {
        QPushButton *offset = addButton(QStringLiteral("订金对冲"), QStringLiteral("offsetButton"), row);
        connect(offset, &QPushButton::clicked, this, &TfrmBaseinfo::offsetDeposit);
        h->addWidget(offset);
    }
    if (k.locks) {
        QPushButton *lock = addButton(QStringLiteral("数据加锁"), QStringLiteral("lockButton"), row);
        QPushButton *unlock = addButton(QStringLiteral("数据解锁"), QStringLiteral("unlockButton"), row);
        connect(lock, &QPushButton::clicked, this, &TfrmBaseinfo::lockRecord);
        connect(unlock, &QPushButton::clicked, this, &TfrmBaseinfo::unlockRecord);
        h->addWidget(lock);
        h->addWidget(unlock);
    }
    h->addStretch();
    return row;
}

QWidget *TfrmBaseinfo::buildFooter()
{
    auto *footer = new QWidget(this);
    auto *h = new QHBoxLayout(footer);
    h->setContentsMargins(4, 0, 4, 0);
    recordCount_ = new QLabel(footer);
    recordCount_->setObjectName(QStringLiteral("recordCount"));
    amountSum_ = new QLabel(footer);
    amountSum_->setObjectName(QStringLiteral("amountSum"));
    h->addWidget(recordCount_);
    h->addStretch();
    h->addWidget(amountSum_);
    return footer;
}

void TfrmBaseinfo::buildMenu()
{
    // The four callbacks are add, edit, delete and export, in that order.
    menu_ = editingMenu(view_, this,
                        {[this] { addRecord(); }, [this] { editRecord(); }, [this] { deleteRecord(); },
                         [this] { exportList(); }});
    // This expects editingMenu to put the export action last, with its separator just before it.
    if (!kind().exportable) {
        const QList<QAction *> items = menu_->actions();
        items.last()->setVisible(false);                 // the export
        items.at(items.size() - 2)->setVisible(false); // its separator
    }
}

QWidget *TfrmBaseinfo::buildPanel()
{
    const BaseinfoKind &k = kind();
    panel_ = new QGroupBox(k.panelCaption, this);
    panel_->setObjectName(QStringLiteral("panel"));
    if (!k.alwaysEditable)
        setTag(panel_, k.formCode);
    auto *g = new QGridLayout(panel_);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(6);
    entries_ = new PanelEntries(k, this);
    PanelEntries::Layout layout;
    // Gives the widget to place after a field's entry, or nullptr for none. Only room-number and
    // password fields get one.
    layout.suffix = [this](const PanelField &f, QWidget *entry) -> QWidget * {
        if (f.kind == FieldKind::RoomNumber) {
            // The number may still be typed; the room's id and office follow it on saving.
            auto *choose = new QPushButton(QStringLiteral("选"), panel_);
            choose->setObjectName(QStringLiteral("chooseRoom"));
            choose->setAutoDefault(false);
            choose->setFocusPolicy(Qt::ClickFocus); // Enter goes on from the number to the next entry
            choose->setFixedWidth(choose->fontMetrics().horizontalAdvance(choose->text()) + 24);
            connect(choose, &QPushButton::clicked, this, [this, column = f.column] {
                // On always-editable kinds the panel is enabled while browsing, so choosing a room
                // starts an edit first. The chosen code is written only while editing.
                if (!isEditing() && kind().alwaysEditable)
                    cycle_->editFromEntries();
                if (isEditing() && chooseRoom(*dm_, this))
                    entries_->setText(column, appState().selectedRoom.code);
            });
            return choose;
        }
        if (f.kind != FieldKind::Password)
            return nullptr;
        // The cast expects the entry of a password field to be a QLineEdit.
        password_ = static_cast<QLineEdit *>(entry);
        newPassword_ = new QCheckBox(QStringLiteral("设置新密码"), panel_);
        newPassword_->setObjectName(QStringLiteral("setPassword"));
        // Typing a password means setting it; an empty one needs the tick.
        connect(password_, &QLineEdit::textEdited, newPassword_, [this] { newPassword_->setChecked(true); });
        return newPassword_;
    };
    entries_->layOut(g, panel_, layout);
    // Only always-editable kinds start with the panel enabled.
    panel_->setEnabled(k.alwaysEditable);
    return panel_;
}

void TfrmBaseinfo::showCurrent()
{
    if (!entries_)
        return; // the panel is not built yet
    // The tick is cleared each time a record is shown, so a pending "set new password" does not
    // carry over to another record.
    entries_->show(controller_->list());
    if (newPassword_)
        newPassword_->setChecked(false);
}

void TfrmBaseinfo::updateFooter()
{
    if (!recordCount_)
        return;
    const Records &q = controller_->list();
    double sum = 0;
    // Sums expand12 over all records; a value that is not a number adds 0. For example, 100.5,
    // empty and 20 give 120.5.
    for (int r = 0; r < q.recordCount(); ++r)
        sum += q.value(r, QStringLiteral("expand12")).toDouble();
    recordCount_->setText(QStringLiteral("记录数：%1").arg(q.recordCount()));
    amountSum_->setText(QStringLiteral("金额：%1").arg(moneyShown(sum)));
}

void TfrmBaseinfo::showError(const QString &message) { notifier().inform(message); }

// --- commands ------------------------------------------------------------------

void TfrmBaseinfo::addRecord() { cycle_->add(); }
void TfrmBaseinfo::editRecord() { cycle_->edit(); }

bool TfrmBaseinfo::saveRecord()
{
    std::optional<QString> password;
    // A password is passed when the box is ticked, or when the record is new and the password is
    // not empty. Editing an existing record without the tick passes none, even if text is present.
    if (password_ && (newPassword_->isChecked() || (controller_->isNew() && !password_->text().isEmpty())))
        password = password_->text();
    return cycle_->save(password);
}

void TfrmBaseinfo::cancelEdit() { cycle_->cancel(); }
void TfrmBaseinfo::deleteRecord() { cycle_->remove(); }

void TfrmBaseinfo::offsetDeposit()
{
    const Records &q = controller_->list();
    // Does nothing while editing or when no record is current.
    if (isEditing() || q.isEmpty() || q.atEnd())
        return;
    if (!notifier().ask(QStringLiteral("是否要对冲该定金金额")))
        return;
    // A failure is only reported; the row is re-selected and the panel redrawn in every case.
    try {
        controller_->OffsetDeposit();
    } catch (const Error &e) {
        showError(e.message());
    }
    view_->selectCurrentRow();
    showCurrent();
}

void TfrmBaseinfo::lockRecord() { cycle_->lock(); }
void TfrmBaseinfo::unlockRecord() { cycle_->unlock(); }

void TfrmBaseinfo::printVoucher()
{
    if (isEditing() || kind().voucher.isEmpty())
        return;
    // A fresh list that OpenVoucher fills; the unique_ptr keeps it alive through PrintDocument,
    // which reads it.
    const std::unique_ptr<Records> rows = newList(*dm_, QStringLiteral("voucher"));
    try {
        controller_->OpenVoucher(*rows);
    } catch (const Error &e) {
        showError(e.message());
        return;
    }
    // An empty result is told "没有数据打印" by the print itself.
    // The voucher shows the landlord's name over its title.
    PrintJob job = documentJob(kind().voucher, rows.get(), settingsOf(*dm_).comp);
    job.texts = {{QStringLiteral("memo_kdr"), appState().currentOperator}};
    PrintDocument(job);
}

void TfrmBaseinfo::refreshList()
{
    // Refreshing is ignored while editing, so a pending entry is not replaced by reloaded data.
    if (isEditing())
        return;
    try {
        controller_->Refresh();
    } catch (const Error &e) {
        showError(e.message());
    }
    // After the reload, the type choices, current row, panel and footer are all redrawn from the
    // new list.
    entries_->fillTypeChoices(*controller_);
    view_->selectCurrentRow();
    showCurrent();
    updateFooter();
}

void TfrmBaseinfo::exportList()
{
    if (!isEditing() && kind().exportable)
        ExportGrid(view_);
}

void TfrmBaseinfo::reject()
{
    // A pending edit is cancelled before the dialog closes.
    cancelEdit();
    TwDialog::reject();
}

// --- registration ----------------------------------------------------------------

void registerBaseinfoForms()
{
    // Every kind gets the same factory, which ignores k. The window finds its kind through
    // appState().currentFormCode, so that code must name the kind when the factory runs.
    for (const BaseinfoKind &k : baseinfoKinds())
        registerForm(k.formCode, [](QWidget *parent) -> QDialog * { return new TfrmBaseinfo(parent); });
}

} // namespace tw
