#include "registry/forms/BaseinfoForm.h"

#include "base/AppState.h"
#include "base/Errors.h"
#include "base/Notifier.h"
#include "data/DataModule.h"
#include "print/forms/GridExportView.h"
#include "print/forms/PrintDocument.h"
#include "shell/forms/Dispatcher.h"
#include "shell/forms/FormHelpers.h"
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

namespace {

const QString kTick = QStringLiteral("√");
// The date entry shows this day as empty: the record has no date.
const QDate kNoDate(1900, 1, 1);
constexpr int kChecksPerRow = 4;
constexpr int kEntryWidth = 180;

bool isNumberType(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// Shows amounts with two decimals; the model keeps them numbers.
class AmountDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant &value, const QLocale &locale) const override
    {
        if (value.typeId() == QMetaType::Double)
            return QString::number(value.toDouble(), 'f', 2);
        return QStyledItemDelegate::displayText(value, locale);
    }
};

// Enter in a date entry goes on to the next entry. A date entry takes the
// Tab that Enter stands for to move between year, month and day, so the
// window is given the Tab instead.
class DateEnterMovesOn : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QCoreApplication::sendEvent(static_cast<QWidget *>(watched)->window(), &tab);
        return true;
    }
};

QString amountText(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (isNumberType(v))
        return QString::number(v.toDouble(), 'f', 2);
    return v.toString(); // typed and not yet saved
}

QLabel *rightAligned(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

} // namespace

// --- list ------------------------------------------------------------------

BaseinfoListModel::BaseinfoListModel(Query &list, const BaseinfoKind &kind, QObject *parent)
    : QAbstractTableModel(parent), list_(list), kind_(kind)
{
    connect(&list_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(&list_, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
    connect(&list_, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex &, int first, int last) { beginInsertRows({}, first, last); });
    connect(&list_, &QAbstractItemModel::rowsInserted, this, [this] { endInsertRows(); });
    connect(&list_, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &, int first, int last) { beginRemoveRows({}, first, last); });
    connect(&list_, &QAbstractItemModel::rowsRemoved, this, [this] { endRemoveRows(); });
    connect(&list_, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &to) {
        if (columnCount() > 0)
            Q_EMIT dataChanged(index(from.row(), 0), index(to.row(), columnCount() - 1));
    });
    connect(&list_, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { Q_EMIT layoutAboutToBeChanged(); });
    connect(&list_, &QAbstractItemModel::layoutChanged, this, [this] { Q_EMIT layoutChanged(); });
}

int BaseinfoListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : list_.recordCount();
}

int BaseinfoListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(kind_.columns.size());
}

FieldKind BaseinfoListModel::entryKind(int column) const
{
    const QString &name = kind_.columns[column].column;
    for (const PanelField &f : kind_.fields)
        if (f.column == name)
            return f.kind;
    return FieldKind::Text;
}

QVariant BaseinfoListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const ListColumn &c = kind_.columns[index.column()];
    const QVariant v = list_.value(index.row(), c.column);
    switch (c.show) {
    case ColumnShow::PasswordState:
        if (role == Qt::DisplayRole)
            return v.toString().isEmpty() ? QStringLiteral("未设置") : QStringLiteral("已设置");
        return {};
    case ColumnShow::Check:
        if (role == Qt::DisplayRole)
            return v.toInt() != 0 ? kTick : QString();
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return {};
    case ColumnShow::Value:
    case ColumnShow::Tenancy: // not among the kinds of this window
        break;
    }
    const FieldKind entry = entryKind(index.column());
    const bool money = entry == FieldKind::Amount;
    if (role == Qt::TextAlignmentRole)
        return money || entry == FieldKind::Number || isNumberType(v) ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                                                                       : QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    if (money && !v.isNull()) {
        bool ok = false;
        const double amount = isNumberType(v) ? v.toDouble(&ok) : QLocale::c().toDouble(v.toString().trimmed(), &ok);
        if (ok)
            return amount;
    }
    return v;
}

QVariant BaseinfoListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section < 0 || section >= columnCount())
        return {};
    return kind_.columns[section].caption;
}

// --- window ------------------------------------------------------------------

TfrmBaseinfo::TfrmBaseinfo(QWidget *parent, TDM *dm) : TwDialog(parent), dm_(dm ? dm : TDM::instance())
{
    const BaseinfoKind *kind = baseinfoKind(appState().currentFormCode);
    if (!kind || !dm_)
        throw UserError(kNoFunctionMessage);
    controller_ = std::make_unique<Tclass_ctr_Baseinfo>(*dm_, *kind, appState().currentOperator);

    setObjectName(QStringLiteral("TfrmBaseinfo"));
    setWindowTitle(kind->caption);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);

    Query &list = controller_->list();
    for (const ListColumn &c : kind->columns)
        list.setCaption(c.column, c.caption);
    try {
        controller_->Refresh();
    } catch (const Error &e) {
        showError(e.message());
    }

    model_ = new BaseinfoListModel(list, *kind, this);
    view_ = new QTableView(this);
    view_->setObjectName(QStringLiteral("list"));
    view_->setModel(model_);
    view_->setItemDelegate(new AmountDelegate(view_));
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setAlternatingRowColors(true);
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 8);
    view_->horizontalHeader()->setStretchLastSection(true);
    view_->horizontalHeader()->setDefaultSectionSize(110);
    view_->setMinimumHeight(180);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    setTag(view_, kind->formCode);

    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (!syncing_ && current.isValid())
                    controller_->list().setCurrentRow(current.row());
            });
    connect(&list, &Query::currentRowChanged, this, [this] {
        selectCurrentRow();
        showCurrent();
    });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { updateFooter(); });
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this] { updateFooter(); });
    connect(model_, &QAbstractItemModel::rowsRemoved, this, [this] { updateFooter(); });
    connect(model_, &QAbstractItemModel::dataChanged, this, [this] { updateFooter(); });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(view_, 1);
    if (kind->footer)
        layout->addWidget(buildFooter());
    layout->addWidget(buildPanel());
    layout->addWidget(buildButtons());
    if (!kind->note.isEmpty()) {
        auto *note = new QLabel(kind->note, this);
        note->setObjectName(QStringLiteral("note"));
        note->setWordWrap(true);
        note->setStyleSheet(QStringLiteral("color: #1f4e9c;"));
        layout->addWidget(note);
    }
    buildMenu();
    connect(view_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { menu_->popup(view_->viewport()->mapToGlobal(at)); });

    fillTypeChoices();
    selectCurrentRow();
    showCurrent();
    updateFooter();
    view_->resizeColumnsToContents();
    for (int c = 0; c < model_->columnCount(); ++c)
        view_->setColumnWidth(c, qBound(80, view_->columnWidth(c) + 16, 260));
    view_->setFocus();
}

TfrmBaseinfo::~TfrmBaseinfo()
{
    // The list is shared: an entry left pending must not stay in it.
    if (editing_) {
        try {
            controller_->CancelEdit();
        } catch (const Error &) {
            // Dropped all the same; only reading the list again failed.
        }
    }
} // the base puts the previous form code back

QSize TfrmBaseinfo::sizeHint() const
{
    // Room for the list's columns (a list of type names needs little), within
    // what a desktop offers.
    int columns = view_->verticalHeader()->width() + 2 * view_->frameWidth() + 40;
    for (int c = 0; c < model_->columnCount(); ++c)
        columns += view_->columnWidth(c);
    const int height = kind().fields.size() > 1 ? 600 : 480;
    return TwDialog::sizeHint().expandedTo(QSize(qBound(480, columns, 860), height));
}

QPushButton *TfrmBaseinfo::addButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    setTag(b, kind().formCode);
    return b;
}

QWidget *TfrmBaseinfo::buildButtons()
{
    auto *row = new QWidget(this);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    const BaseinfoKind &k = kind();

    add_ = addButton(QStringLiteral("新增"), QStringLiteral("addButton"), row);
    QPushButton *edit = addButton(QStringLiteral("编辑"), QStringLiteral("editButton"), row);
    QPushButton *remove = addButton(QStringLiteral("删除"), QStringLiteral("deleteButton"), row);
    QPushButton *save = addButton(QStringLiteral("保存"), QStringLiteral("saveButton"), row);
    QPushButton *cancel = addButton(QStringLiteral("取消"), QStringLiteral("cancelButton"), row);
    QPushButton *refresh = addButton(QStringLiteral("刷新"), QStringLiteral("refreshButton"), row);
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
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("popupMenu"));
    auto item = [this](const QString &text, const QKeySequence &keys, void (TfrmBaseinfo::*slot)()) {
        QAction *a = menu_->addAction(text);
        a->setShortcut(keys);
        connect(a, &QAction::triggered, this, slot);
        addAction(a); // the keys work without opening the menu
        return a;
    };
    item(QStringLiteral("新增"), QKeySequence(Qt::CTRL | Qt::Key_A), &TfrmBaseinfo::addRecord);
    item(QStringLiteral("编辑"), QKeySequence(Qt::CTRL | Qt::Key_E), &TfrmBaseinfo::editRecord);
    item(QStringLiteral("删除"), QKeySequence(Qt::CTRL | Qt::Key_D), &TfrmBaseinfo::deleteRecord);
    menu_->addSeparator();
    item(QStringLiteral("用Excel导出数据"), QKeySequence(), &TfrmBaseinfo::exportList);
}

QWidget *TfrmBaseinfo::makeEntry(const PanelField &f, QWidget *parent)
{
    QWidget *w = nullptr;
    switch (f.kind) {
    case FieldKind::Text:
    case FieldKind::RoomNumber:
    case FieldKind::Building:
    case FieldKind::ReadOnly:
    case FieldKind::Amount:
    case FieldKind::Number:
    case FieldKind::Password: {
        auto *e = new QLineEdit(parent);
        e->setMinimumWidth(kEntryWidth);
        if (f.kind == FieldKind::ReadOnly) {
            e->setReadOnly(true);
            e->setFocusPolicy(Qt::NoFocus);
            QPalette shown = e->palette(); // does not look like an entry
            shown.setColor(QPalette::Base, shown.color(QPalette::Window));
            e->setPalette(shown);
        } else if (f.kind == FieldKind::Amount || f.kind == FieldKind::Number) {
            e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            connect(e, &QLineEdit::editingFinished, this, [this, e] { checkNumberOnLeave(e); });
        } else if (f.kind == FieldKind::Password) {
            e->setEchoMode(QLineEdit::Password);
            e->setPlaceholderText(QStringLiteral("不修改请留空"));
            password_ = e;
        }
        w = e;
        break;
    }
    case FieldKind::Date: {
        auto *d = new QDateEdit(parent);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        d->setMinimumDate(kNoDate);
        d->setSpecialValueText(QStringLiteral(" "));
        d->setMinimumWidth(kEntryWidth);
        d->installEventFilter(new DateEnterMovesOn(d));
        w = d;
        break;
    }
    case FieldKind::Memo: {
        auto *m = new QPlainTextEdit(parent);
        m->setTabChangesFocus(true);
        m->setMinimumHeight(60);
        m->setMaximumHeight(90);
        w = m;
        break;
    }
    case FieldKind::Choice:
    case FieldKind::TypeLookup: {
        auto *c = new QComboBox(parent);
        c->setEditable(false);
        c->setMinimumWidth(kEntryWidth);
        if (f.kind == FieldKind::Choice)
            c->addItems(f.choices);
        w = c;
        break;
    }
    case FieldKind::Check:
        w = new QCheckBox(f.label, parent);
        break;
    }
    w->setObjectName(f.column);
    fields_.insert(f.column, w);
    return w;
}

QWidget *TfrmBaseinfo::buildPanel()
{
    const BaseinfoKind &k = kind();
    panel_ = new QGroupBox(k.panelCaption, this);
    panel_->setObjectName(QStringLiteral("panel"));
    setTag(panel_, k.formCode);
    auto *g = new QGridLayout(panel_);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(6);

    // Entries two to a row (label, entry, suffix); memos and the rights take
    // whole rows.
    constexpr int kPairs = 2;
    // A last, empty column takes the room left over, so entries keep their width.
    constexpr int kLastColumn = 3 * kPairs;
    int row = 0;
    int pair = 0;
    auto newRow = [&] {
        if (pair > 0) {
            ++row;
            pair = 0;
        }
    };
    QGridLayout *checks = nullptr;
    int checkCount = 0;
    for (const PanelField &f : k.fields) {
        if (f.hidden)
            continue; // kept on the record, not shown
        QWidget *entry = makeEntry(f, panel_);
        if (f.kind == FieldKind::Check) {
            if (!checks) {
                newRow();
                checks = new QGridLayout;
                checks->setHorizontalSpacing(16);
                g->addLayout(checks, row++, 0, 1, kLastColumn + 1);
            }
            checks->addWidget(entry, checkCount / kChecksPerRow, checkCount % kChecksPerRow);
            ++checkCount;
            continue;
        }
        auto *label = rightAligned(f.label + QStringLiteral("："), panel_);
        label->setBuddy(entry);
        if (f.kind == FieldKind::Memo) {
            newRow();
            label->setAlignment(Qt::AlignRight | Qt::AlignTop);
            g->addWidget(label, row, 0);
            g->addWidget(entry, row++, 1, 1, kLastColumn);
            continue;
        }
        const int col = 3 * pair;
        g->addWidget(label, row, col);
        g->addWidget(entry, row, col + 1);
        if (f.kind == FieldKind::Password) {
            newPassword_ = new QCheckBox(QStringLiteral("设置新密码"), panel_);
            newPassword_->setObjectName(QStringLiteral("setPassword"));
            // Typing a password means setting it; an empty one needs the tick.
            connect(password_, &QLineEdit::textEdited, newPassword_, [this] { newPassword_->setChecked(true); });
            g->addWidget(newPassword_, row, col + 2);
        } else if (!f.suffix.isEmpty()) {
            g->addWidget(new QLabel(f.suffix, panel_), row, col + 2);
        }
        if (++pair == kPairs)
            newRow();
    }
    g->setColumnStretch(kLastColumn, 1);
    panel_->setEnabled(false);
    return panel_;
}

void TfrmBaseinfo::fillTypeChoices()
{
    for (const PanelField &f : kind().fields) {
        if (f.kind != FieldKind::TypeLookup)
            continue;
        auto *box = qobject_cast<QComboBox *>(fields_.value(f.column));
        box->clear();
        try {
            for (const auto &[id, code] : controller_->typeChoices(f.lookupFlag))
                box->addItem(code, id);
        } catch (const Error &e) {
            showError(e.message());
        }
        box->setCurrentIndex(-1);
    }
}

void TfrmBaseinfo::showCurrent()
{
    const Query &q = controller_->list();
    const bool has = !q.atEnd();
    for (const PanelField &f : kind().fields) {
        QWidget *w = fields_.value(f.column);
        if (!w)
            continue;
        const QVariant v = has ? q.value(f.column) : QVariant();
        switch (f.kind) {
        case FieldKind::Text:
        case FieldKind::RoomNumber:
        case FieldKind::Building:
        case FieldKind::ReadOnly:
        case FieldKind::Number:
            static_cast<QLineEdit *>(w)->setText(v.toString());
            break;
        case FieldKind::Amount:
            static_cast<QLineEdit *>(w)->setText(amountText(v));
            break;
        case FieldKind::Password:
            static_cast<QLineEdit *>(w)->clear();
            newPassword_->setChecked(false);
            break;
        case FieldKind::Date: {
            const QDate day = QDate::fromString(v.toString().left(10), Qt::ISODate);
            static_cast<QDateEdit *>(w)->setDate(day.isValid() ? day : kNoDate);
            break;
        }
        case FieldKind::Memo:
            static_cast<QPlainTextEdit *>(w)->setPlainText(v.toString());
            break;
        case FieldKind::Choice: {
            auto *box = static_cast<QComboBox *>(w);
            box->setCurrentIndex(box->findText(v.toString()));
            break;
        }
        case FieldKind::TypeLookup: {
            auto *box = static_cast<QComboBox *>(w);
            box->setCurrentIndex(v.isNull() ? -1 : box->findData(v.toLongLong()));
            break;
        }
        case FieldKind::Check:
            static_cast<QCheckBox *>(w)->setChecked(v.toInt() != 0);
            break;
        }
    }
    reported_ = nullptr;
}

void TfrmBaseinfo::collect()
{
    Query &q = controller_->list();
    if (q.atEnd())
        return;
    auto putText = [&q](const QString &column, const QString &text) {
        if (q.text(column) != text)
            q.setValue(column, text);
    };
    for (const PanelField &f : kind().fields) {
        QWidget *w = fields_.value(f.column);
        if (!w)
            continue;
        switch (f.kind) {
        case FieldKind::Text:
        case FieldKind::RoomNumber:
        case FieldKind::Building:
        case FieldKind::Number:
            putText(f.column, static_cast<QLineEdit *>(w)->text());
            break;
        case FieldKind::Amount: {
            // An amount shown with two decimals and left alone stays as read.
            const QString text = static_cast<QLineEdit *>(w)->text();
            const QVariant old = q.value(f.column);
            bool ok = false;
            const double typed = QLocale::c().toDouble(text.trimmed(), &ok);
            if (!(ok && isNumberType(old) && old.toDouble() == typed))
                putText(f.column, text);
            break;
        }
        case FieldKind::Date: {
            const QDate day = static_cast<QDateEdit *>(w)->date();
            const QString text = day == kNoDate ? QString() : day.toString(QStringLiteral("yyyy-MM-dd"));
            if (q.text(f.column).left(10) != text)
                q.setValue(f.column, text.isEmpty() ? QVariant() : QVariant(day));
            break;
        }
        case FieldKind::Memo:
            putText(f.column, static_cast<QPlainTextEdit *>(w)->toPlainText());
            break;
        case FieldKind::Choice: {
            auto *box = static_cast<QComboBox *>(w);
            putText(f.column, box->currentIndex() < 0 ? QString() : box->currentText());
            break;
        }
        case FieldKind::TypeLookup: {
            auto *box = static_cast<QComboBox *>(w);
            const QVariant chosen = box->currentIndex() < 0 ? QVariant() : box->currentData();
            const QVariant old = q.value(f.column);
            const bool same = old.isNull() ? chosen.isNull() : !chosen.isNull() && old.toLongLong() == chosen.toLongLong();
            if (!same)
                q.setValue(f.column, chosen);
            break;
        }
        case FieldKind::Check: {
            const bool checked = static_cast<QCheckBox *>(w)->isChecked();
            if (q.value(f.column).isNull() || q.boolean(f.column) != checked)
                q.setValue(f.column, checked);
            break;
        }
        case FieldKind::ReadOnly:
        case FieldKind::Password:
            break; // filled by the program; the password goes to SaveRecord
        }
    }
}

void TfrmBaseinfo::selectCurrentRow()
{
    const int row = controller_->list().currentRow();
    syncing_ = true;
    if (row >= 0 && row < model_->rowCount()) {
        const QModelIndex at = model_->index(row, 0);
        view_->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        view_->scrollTo(at);
    } else {
        view_->selectionModel()->clear();
    }
    syncing_ = false;
}

void TfrmBaseinfo::updateFooter()
{
    if (!recordCount_)
        return;
    const Query &q = controller_->list();
    double sum = 0;
    for (int r = 0; r < q.recordCount(); ++r)
        sum += q.value(r, QStringLiteral("expand12")).toDouble();
    recordCount_->setText(QStringLiteral("记录数：%1").arg(q.recordCount()));
    amountSum_->setText(QStringLiteral("金额：%1").arg(QString::number(sum, 'f', 2)));
}

void TfrmBaseinfo::setEditing(bool on)
{
    if (editing_ == on)
        return;
    editing_ = on;
    // The tags carry this window's form code; a window opened from here
    // meanwhile may have left another one current.
    AppState &s = appState();
    const int current = s.currentFormCode;
    s.currentFormCode = kind().formCode;
    ToggleEditMode(this, true);
    s.currentFormCode = current;
    SetMenuEnabled(menu_, add_->isEnabled());
}

void TfrmBaseinfo::focusField(const QString &column)
{
    QWidget *w = fields_.value(column);
    if (!w)
        return;
    w->setFocus(Qt::OtherFocusReason);
    if (auto *e = qobject_cast<QLineEdit *>(w))
        e->selectAll();
}

void TfrmBaseinfo::checkNumberOnLeave(QLineEdit *e)
{
    if (!editing_ || TDM::CheckNumeric(e->text()))
        return;
    notifier().inform(kNotNumericMessage);
    reported_ = e;
    reportedAt_.start();
}

void TfrmBaseinfo::showError(const QString &message) { notifier().inform(message); }

// --- commands ------------------------------------------------------------------

void TfrmBaseinfo::addRecord()
{
    if (editing_)
        return;
    try {
        controller_->AddRecord();
    } catch (const Error &e) {
        showError(e.message());
        return;
    }
    fillTypeChoices();
    selectCurrentRow();
    showCurrent();
    setEditing(true);
    focusField(kind().focusColumn);
}

void TfrmBaseinfo::editRecord()
{
    if (editing_)
        return;
    try {
        if (!controller_->BeginEdit())
            return;
    } catch (const Error &e) {
        showError(e.message());
        return;
    }
    fillTypeChoices();
    showCurrent();
    setEditing(true);
    focusField(kind().focusColumn);
}

bool TfrmBaseinfo::saveRecord()
{
    if (!editing_)
        return false;
    collect();
    std::optional<QString> password;
    if (password_ && (newPassword_->isChecked() || (controller_->isNew() && !password_->text().isEmpty())))
        password = password_->text();
    try {
        controller_->SaveRecord(password);
    } catch (const FieldError &e) {
        QWidget *entry = fields_.value(e.field());
        // A number reported as the cursor left it is not reported again right away.
        const bool justReported = entry && entry == reported_ && reportedAt_.isValid() && reportedAt_.elapsed() < 1000;
        reported_ = nullptr;
        if (!justReported)
            showError(e.message());
        focusField(e.field());
        return false;
    } catch (const Error &e) {
        showError(e.message());
        return false;
    }
    setEditing(false);
    selectCurrentRow();
    showCurrent();
    updateFooter();
    view_->setFocus();
    return true;
}

void TfrmBaseinfo::cancelEdit()
{
    if (!editing_)
        return;
    try {
        controller_->CancelEdit();
    } catch (const Error &e) {
        showError(e.message()); // dropped all the same; only reading the list again failed
    }
    setEditing(false);
    selectCurrentRow();
    showCurrent();
    updateFooter();
    view_->setFocus();
}

void TfrmBaseinfo::deleteRecord()
{
    if (editing_)
        return;
    try {
        if (!controller_->CheckDelete())
            return;
    } catch (const Error &e) {
        showError(e.message());
        return;
    }
    if (!notifier().ask(controller_->deleteQuestion()))
        return;
    try {
        controller_->DeleteRecord();
    } catch (const Error &e) {
        showError(e.message());
    }
    selectCurrentRow();
    showCurrent();
    updateFooter();
}

void TfrmBaseinfo::offsetDeposit()
{
    const Query &q = controller_->list();
    if (editing_ || q.isEmpty() || q.atEnd())
        return;
    if (!notifier().ask(QStringLiteral("是否要对冲该定金金额")))
        return;
    try {
        controller_->OffsetDeposit();
    } catch (const Error &e) {
        showError(e.message());
    }
    selectCurrentRow();
    showCurrent();
}

void TfrmBaseinfo::lockRecord()
{
    if (editing_)
        return;
    try {
        controller_->Lock();
    } catch (const Error &e) {
        showError(e.message());
        return;
    }
    showCurrent();
    notifier().inform(QStringLiteral("加锁成功！"));
}

void TfrmBaseinfo::unlockRecord()
{
    if (editing_)
        return;
    try {
        controller_->Unlock();
    } catch (const Error &e) {
        showError(e.message());
        return;
    }
    showCurrent();
    notifier().inform(QStringLiteral("解锁成功！"));
}

void TfrmBaseinfo::printVoucher()
{
    if (editing_ || kind().voucher.isEmpty())
        return;
    Query rows(dm_, QStringLiteral("voucher"));
    try {
        const Statement s = controller_->voucherStatement();
        if (!s.isEmpty())
            dm_->OpenQuery(s, rows);
    } catch (const Error &e) {
        showError(e.message());
        return;
    }
    // An empty result is told "没有数据打印" by the print itself.
    PrintDocument(kind().voucher, {{QStringLiteral("memo_kdr"), appState().currentOperator}}, {{kLinkTzd, &rows}});
}

void TfrmBaseinfo::refreshList()
{
    if (editing_)
        return;
    try {
        controller_->Refresh();
    } catch (const Error &e) {
        showError(e.message());
    }
    fillTypeChoices();
    selectCurrentRow();
    showCurrent();
    updateFooter();
}

void TfrmBaseinfo::exportList()
{
    if (!editing_)
        ExportGrid(view_, openExport);
}

void TfrmBaseinfo::reject()
{
    cancelEdit();
    TwDialog::reject();
}

// --- registration ----------------------------------------------------------------

void registerBaseinfoForms()
{
    for (const BaseinfoKind &k : baseinfoKinds())
        registerForm(k.formCode, [](QWidget *parent) -> QDialog * { return new TfrmBaseinfo(parent); });
}

} // namespace tw
