/*
 * Builds the widgets of a record-editing window around a Records list. RecordListModel shows the
 * list's rows through configured columns, with an optional leading tick column, and relays the
 * list's model signals. RecordListView keeps its selection and the list's current row in step in
 * both directions. PanelEntries makes one entry per panel field, lays them out in a grid, shows
 * the current record in them and collects changes back. EditingCycle drives add, edit, save,
 * cancel, delete and lock through a RecordEditor, and switches the entries, the tagged controls
 * and the menu between the browse and edit states.
 */
#include "widgets/RecordWidgets.h"

#include "base/AppState.h"
#include "base/Errors.h"
#include "base/Notifier.h"
#include "base/Numbers.h"
#include "domain/RecordEditor.h"
#include "widgets/FormHelpers.h"
#include "widgets/DateEntry.h"

#include <QAction>
#include <QRegularExpression>
#include <QColor>
#include <QBrush>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

namespace tw {

namespace {

// The mark shown in check columns for a non-zero value.
const QString kTick = QStringLiteral("√");
// The date entry shows this day as empty: the record has no date.
constexpr int kEntryWidth = 180;

// True only for numeric storage types; a number held as a QString gives false, so callers parse
// text separately.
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

// Null gives empty text. A stored number gives two decimals, so 1250.5 becomes "1250.50". Plain
// numeric text such as "-3.5" becomes "-3.50", while "1,250" fails the pattern and is kept as it
// is.
QString amountText(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (isNumberType(v))
        return QString::number(v.toDouble(), 'f', 2);
    // An amount kept as text reads like the others ("1250" as "1250.00");
    // any other text (typed and not yet saved) stays as it is.
    static const QRegularExpression plainAmount(QStringLiteral("^-?\\d+(\\.\\d{1,2})?$"));
    const QString text = v.toString().trimmed();
    return plainAmount.match(text).hasMatch() ? QString::number(text.toDouble(), 'f', 2) : v.toString();
}

QLabel *rightAligned(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

} // namespace


// The base call fills the text through displayText. Floating-point values then have that text
// replaced, in the format the model gives under kValueFormatRole, or as money when the model gives
// none.
void AmountDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const QVariant value = index.data(Qt::DisplayRole);
    if (value.typeId() != QMetaType::Double && value.typeId() != QMetaType::Float)
        return;
    const QVariant format = index.data(kValueFormatRole);
    option->text = numberShown(value.toDouble(), format.isValid() ? ValueFormat(format.toInt()) : ValueFormat::Money);
}

QString AmountDelegate::displayText(const QVariant &value, const QLocale &locale) const
{
    // Doubles read as money here. For floating-point cells, initStyleOption overrides this text
    // with the format the model chose.
    if (value.typeId() == QMetaType::Double)
        return moneyShown(value.toDouble());
    // Whole numbers are months, days and counts: no digit grouping.
    if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong)
        return QString::number(value.toLongLong());
    return QStyledItemDelegate::displayText(value, locale);
}

// --- list ------------------------------------------------------------------

RecordListModel::RecordListModel(Records &list, const BaseinfoKind &kind, QObject *parent)
    : QAbstractTableModel(parent), list_(list), kind_(&kind)
{
    // Each list column takes its entry kind from the first panel field with the same column name;
    // a column with no such field keeps the default kind.
    for (const ListColumn &c : kind.columns) {
        Column column{c.column, c.caption, c.configKey, c.show};
        for (const PanelField &f : kind.fields)
            if (f.column == c.column) {
                column.entry = f.kind;
                break;
            }
        classify(column);
        columns_.push_back(column);
    }
    follow();
}

// These columns have no configuration key and no entry kind, so classify decides by their caption
// alone.
RecordListModel::RecordListModel(Records &list, ListColumns columns, QObject *parent)
    : QAbstractTableModel(parent), list_(list)
{
    for (auto &[field, caption] : columns) {
        Column column{std::move(field), std::move(caption)};
        classify(column);
        columns_.push_back(column);
    }
    follow();
}

void RecordListModel::classify(Column &c)
{
    // A configured caption replaces the built-in one, and the money tests are made against the
    // caption the user sees.
    const QString caption = c.configKey.isEmpty() ? c.caption : configuredCaption(c.configKey);
    // Amount entries are money. Text entries count as money only when their caption reads as
    // money.
    c.money = c.entry == FieldKind::Amount || (c.entry == FieldKind::Text && isMoneyCaption(caption));
    const ValueFormat f = c.entry == FieldKind::Amount ? ValueFormat::Money : formatOfCaption(caption);
    // A Number entry whose caption suggests money is shown in the Price format instead of Money;
    // other kinds keep the caption's format.
    c.format = c.entry == FieldKind::Number && f == ValueFormat::Money ? ValueFormat::Price : f;
}

// Rows map one to one onto the list's rows, so row signals are forwarded with the same numbers.
// Columns differ, so data changes are widened to whole rows.
void RecordListModel::follow()
{
    // A window may let its list go before the views of this model: the
    // model is empty from then on.
    connect(&list_, &QObject::destroyed, this, [this] {
        beginResetModel();
        listGone_ = true;
        endResetModel();
    });
    connect(&list_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(&list_, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
    connect(&list_, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex &, int first, int last) { beginInsertRows({}, first, last); });
    connect(&list_, &QAbstractItemModel::rowsInserted, this, [this] { endInsertRows(); });
    connect(&list_, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &, int first, int last) { beginRemoveRows({}, first, last); });
    connect(&list_, &QAbstractItemModel::rowsRemoved, this, [this] { endRemoveRows(); });
    // The list's column numbers do not match this model's, so each change covers every column of
    // the affected rows; the guard avoids building an index at column -1.
    connect(&list_, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &to) {
        if (columnCount() > 0)
            Q_EMIT dataChanged(index(from.row(), 0), index(to.row(), columnCount() - 1));
    });
    connect(&list_, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { Q_EMIT layoutAboutToBeChanged(); });
    connect(&list_, &QAbstractItemModel::layoutChanged, this, [this] { Q_EMIT layoutChanged(); });
}

// Changing the tick caption can change the column count and headers, so views are reset rather
// than updated.
void RecordListModel::setTickColumn(const QString &caption)
{
    beginResetModel();
    tickCaption_ = caption;
    endResetModel();
}

// Ticks are kept by record id, not by row, so they follow the record through resets and row moves.
// Only the tick column is reported as changed.
void RecordListModel::setTicked(qint64 id, bool on)
{
    if (on)
        ticked_.insert(id);
    else
        ticked_.remove(id);
    if (offset() != 0 && rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0));
}

// The whole model is reset so every view redraws its tick column as unchecked.
void RecordListModel::clearTicks()
{
    ticked_.clear();
    refresh();
}

void RecordListModel::refresh()
{
    beginResetModel();
    endResetModel();
}

int RecordListModel::rowCount(const QModelIndex &parent) const
{
    // Once the list is destroyed the model reports no rows, so views stop asking for values.
    return parent.isValid() || listGone_ ? 0 : list_.recordCount();
}

int RecordListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(columns_.size()) + offset();
}

QString RecordListModel::fieldAt(int column) const
{
    // The argument is a view column; the tick column and out-of-range columns give an empty field
    // name.
    const int c = column - offset();
    return c >= 0 && c < int(columns_.size()) ? columns_[size_t(c)].field : QString();
}

// A row without an "id" value converts to 0.
qint64 RecordListModel::idAt(int row) const { return list_.value(row, QStringLiteral("id")).toLongLong(); }

QVariant RecordListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    // The tick column only serves a check state and a pale yellow background; every other role is
    // empty.
    if (index.column() < offset()) {
        if (role == Qt::CheckStateRole)
            return ticked_.contains(idAt(index.row())) ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::BackgroundRole)
            return QBrush(QColor(255, 255, 200));
        return {};
    }
    const Column &c = columns_[size_t(index.column() - offset())];
    // The format is served before the value is read, so the delegate can ask for it cheaply.
    if (role == kValueFormatRole)
        return int(c.format);
    const QVariant v = list_.value(index.row(), c.field);
    // Password columns never show the stored value, only whether one is set.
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
    case ColumnShow::Tenancy: // a list that knows the tenancies shows them
        break;
    }
    const bool money = c.money;
    // Money columns, Number entries and numeric values align right; everything else keeps the
    // view's default alignment.
    if (role == Qt::TextAlignmentRole)
        return money || c.entry == FieldKind::Number || isNumberType(v) ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                                                                         : QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    // Money stored as text is parsed with the C locale, so "1250.5" is returned as the double
    // 1250.5 for the delegate to format; text that fails to parse is shown as stored.
    if (money && !v.isNull()) {
        bool ok = false;
        const double amount = isNumberType(v) ? v.toDouble(&ok) : QLocale::c().toDouble(v.toString().trimmed(), &ok);
        if (ok)
            return amount;
    }
    // A date-time at midnight, written as yyyy-MM-dd followed by 00:00, shows only its first ten
    // characters; any other time keeps the full text.
    if (v.typeId() == QMetaType::QString) {
        // Date-times of date columns show as their date.
        static const QRegularExpression dateTime(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}[T ]00:00"));
        const QString s = v.toString();
        if (dateTime.match(s).hasMatch())
            return s.left(10);
    }
    return v;
}

bool RecordListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only check-state changes on the tick column are accepted; every other edit is refused.
    if (!index.isValid() || index.column() >= offset() || role != Qt::CheckStateRole)
        return false;
    setTicked(idAt(index.row()), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags RecordListModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() < offset())
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant RecordListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // Rows are numbered from 1 in the vertical header.
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section < 0 || section >= columnCount())
        return {};
    if (section < offset())
        return tickCaption_;
    const Column &c = columns_[size_t(section - offset())];
    return c.configKey.isEmpty() ? c.caption : configuredCaption(c.configKey);
}

RecordListView::RecordListView(Records &list, QAbstractItemModel *model, int formCode, QWidget *parent)
    : QTableView(parent), list_(list)
{
    setObjectName(QStringLiteral("list"));
    setModel(model);
    // Money and number columns are formatted by the delegate; single-row selection matches the
    // list's single current row.
    setItemDelegate(new AmountDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setDefaultSectionSize(110);
    setMinimumHeight(180);
    // The custom policy lets editingMenu pop its menu at the clicked point.
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The tag lets ToggleEditMode switch the view between the browse and edit states with the rest
    // of the window's controls.
    setTag(this, formCode);

    // syncing_ is set while selectCurrentRow applies the list's row, so that selection change is
    // not sent back to the list.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &current) {
        if (!syncing_ && !listGone_ && current.isValid())
            list_.setCurrentRow(current.row());
    });
    connect(&list_, &QObject::destroyed, this, [this] { listGone_ = true; });
    // A move of the list's current row, from this view or elsewhere, updates the selection and
    // tells listeners a new record is current.
    connect(&list_, &Records::currentRowChanged, this, [this] {
        selectCurrentRow();
        Q_EMIT currentRecordChanged();
    });
}

void RecordListView::selectCurrentRow()
{
    if (listGone_)
        return;
    const int row = list_.currentRow();
    syncing_ = true;
    // A row outside the model, such as -1 past the end, clears the selection instead of selecting
    // nothing visibly.
    if (row >= 0 && row < model()->rowCount()) {
        const QModelIndex at = model()->index(row, 0);
        selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(at);
    } else {
        selectionModel()->clear();
    }
    syncing_ = false;
}

// Each column is sized to its content plus 16 px and clamped to 80..260: content of 50 px gives
// 80, content of 300 px gives 260.
void RecordListView::fitColumns()
{
    resizeColumnsToContents();
    for (int c = 0; c < model()->columnCount(); ++c)
        setColumnWidth(c, qBound(80, columnWidth(c) + 16, 260));
}

int RecordListView::columnsWidth() const
{
    // The header, both frame edges and 40 px of spare room are added to the sum of the column
    // widths.
    int width = verticalHeader()->width() + 2 * frameWidth() + 40;
    for (int c = 0; c < model()->columnCount(); ++c)
        width += columnWidth(c);
    return width;
}

// --- panel -------------------------------------------------------------------

PanelEntries::PanelEntries(const BaseinfoKind &kind, QWidget *owner) : QObject(owner), kind_(kind), owner_(owner) {}

// Each entry is registered under its column name, both as its object name and in entries_, so
// show, collect and focus find it by column.
QWidget *PanelEntries::makeEntry(const PanelField &f, QWidget *parent)
{
    QWidget *w = nullptr;
    switch (f.kind) {
    case FieldKind::Text:
    case FieldKind::RoomNumber:
    case FieldKind::ReadOnly:
    case FieldKind::Amount:
    case FieldKind::Number:
    case FieldKind::Password: {
        auto *e = new QLineEdit(parent);
        e->setMinimumWidth(kEntryWidth);
        // A ReadOnly field cannot take focus and takes the window colour as its base, so it reads
        // as text rather than as an entry.
        if (f.kind == FieldKind::ReadOnly) {
            e->setReadOnly(true);
            e->setFocusPolicy(Qt::NoFocus);
            QPalette shown = e->palette(); // does not look like an entry
            shown.setColor(QPalette::Base, shown.color(QPalette::Window));
            e->setPalette(shown);
        } else if (f.kind == FieldKind::Amount || f.kind == FieldKind::Number) {
            e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // Number entries are checked as the cursor leaves them; the report is remembered so
            // that save does not repeat it.
            connect(e, &QLineEdit::editingFinished, this, [this, e] { checkNumberOnLeave(e); });
        } else if (f.kind == FieldKind::Password) {
            e->setEchoMode(QLineEdit::Password);
            e->setPlaceholderText(QStringLiteral("不修改请留空"));
        }
        // Editable line edits report leaving a column only while editing, and report typing
        // through touch.
        if (f.kind != FieldKind::ReadOnly) {
            connect(e, &QLineEdit::editingFinished, this, [this, column = f.column] {
                if (editing_)
                    Q_EMIT left(column);
            });
            connect(e, &QLineEdit::textEdited, this, [this, column = f.column] { touch(column); });
        }
        // A field marked readOnly becomes read-only on top of what its kind already set.
        e->setReadOnly(e->isReadOnly() || f.readOnly);
        if (f.readOnly && f.kind != FieldKind::ReadOnly) {
            QPalette shown = e->palette(); // shown, not typed: does not look like an entry
            shown.setColor(QPalette::Base, shown.color(QPalette::Window));
            e->setPalette(shown);
            e->setFocusPolicy(Qt::NoFocus);
        }
        w = e;
        break;
    }
    // The date entry is used through its QLineEdit signals. The date check is connected before the
    // leave signal, so Qt runs it first.
    case FieldKind::Date: {
        auto *d = new DateEntry(parent);
        d->setMinimumWidth(kEntryWidth);
        d->setReadOnly(f.readOnly);
        connect(d, &DateEntry::dateChanged, this, [this, column = f.column] { touch(column); });
        connect(d, &QLineEdit::textEdited, this, [this, column = f.column] { touch(column); });
        connect(d, &QLineEdit::editingFinished, this, [this, d] { checkDateOnLeave(d); });
        connect(d, &QLineEdit::editingFinished, this, [this, column = f.column] {
            if (editing_)
                Q_EMIT left(column);
        });
        w = d;
        break;
    }
    // Tab leaves the memo, while Enter stays in it for new lines.
    case FieldKind::Memo: {
        auto *m = new QPlainTextEdit(parent);
        m->setTabChangesFocus(true);
        m->setMinimumHeight(60);
        m->setMaximumHeight(90);
        m->setReadOnly(f.readOnly);
        connect(m, &QPlainTextEdit::textChanged, this, [this, column = f.column] { touch(column); });
        w = m;
        break;
    }
    // Only Choice gets its items here; the TypeLookup lists are filled by fillTypeChoices.
    case FieldKind::Choice:
    case FieldKind::TypeLookup:
    case FieldKind::Building: {
        auto *c = new QComboBox(parent);
        c->setEditable(false);
        c->setMinimumWidth(kEntryWidth);
        if (f.kind == FieldKind::Choice)
            c->addItems(f.choices);
        // showing_ stops the index changes made by show and fillTypeChoices from being reported as
        // the user leaving the field.
        connect(c, &QComboBox::currentIndexChanged, this, [this, column = f.column] {
            if (editing_ && !showing_)
                Q_EMIT left(column);
        });
        w = c;
        break;
    }
    case FieldKind::Check: {
        // Quantities are set on a spin box that is named after the quantity column and kept in
        // quantities_ under the check's column.
        auto *box = new QCheckBox(fieldLabel(f), parent);
        if (!f.quantityColumn.isEmpty()) {
            auto *count = new QSpinBox(parent);
            count->setObjectName(f.quantityColumn);
            count->setRange(0, 9999);
            count->setMaximumWidth(64);
            quantities_.insert(f.column, count);
            // Ticking a box means one of the item; unticking, none.
            connect(box, &QCheckBox::toggled, count, [this, count](bool on) {
                // Only changes made while editing set the count, so show can set the box and the
                // count separately.
                if (editing_ && !showing_)
                    count->setValue(on ? 1 : 0);
            });
        }
        // clicked, unlike toggled, is not sent by setChecked, so only the user's clicks count as
        // touches.
        connect(box, &QCheckBox::clicked, this, [this, column = f.column] { touch(column); });
        w = box;
        break;
    }
    }
    w->setObjectName(f.column);
    entries_.insert(f.column, w);
    return w;
}

// Each row holds layout.pairs triples of label, entry and suffix, three grid columns per triple.
// With 2 pairs, the triples use columns 0-2 and 3-5, and column 6 takes the leftover room.
void PanelEntries::layOut(QGridLayout *g, QWidget *parent, const Layout &layout)
{
    // A last, empty column takes the room left over, so entries keep their width.
    const int lastColumn = 3 * layout.pairs;
    int row = 0;
    int pair = 0;
    // The row advances only when it already holds a pair, so back-to-back calls never leave an
    // empty row.
    auto newRow = [&] {
        if (pair > 0) {
            ++row;
            pair = 0;
        }
    };
    auto place = [&](QLabel *label, QWidget *entry, QWidget *suffix) {
        const int col = 3 * pair;
        g->addWidget(label, row, col);
        g->addWidget(entry, row, col + 1);
        if (suffix)
            g->addWidget(suffix, row, col + 2);
        if (++pair == layout.pairs)
            newRow();
    };
    QGridLayout *checks = nullptr;
    int checkCount = 0;
    for (const PanelField &f : kind_.fields) {
        // With no take callback, fields that belong to a box are skipped here; a take callback
        // replaces that test entirely.
        if (f.hidden || (layout.take ? !layout.take(f) : !f.box.isEmpty()))
            continue; // hidden ones are kept on the record, not shown
        QWidget *entry = makeEntry(f, parent);
        // Check boxes share one nested grid that spans every column. It is created at the first
        // check, and later fields continue on the row after it.
        if (f.kind == FieldKind::Check) {
            if (!checks) {
                newRow();
                checks = new QGridLayout;
                checks->setHorizontalSpacing(16);
                g->addLayout(checks, row++, 0, 1, lastColumn + 1);
            }
            // With 4 checks per row, the sixth check (count 5) lands at row 1, column 1.
            const int r = checkCount / layout.checksPerRow;
            const int c = checkCount % layout.checksPerRow;
            if (QSpinBox *count = quantities_.value(f.column)) {
                auto *item = new QHBoxLayout;
                item->setSpacing(2);
                item->addWidget(entry, 1);
                item->addWidget(count);
                item->addWidget(new QLabel(QStringLiteral("(个)"), parent));
                checks->addLayout(item, r, c);
            } else {
                checks->addWidget(entry, r, c);
            }
            ++checkCount;
            continue;
        }
        auto *label = rightAligned(fieldLabel(f) + QStringLiteral("："), parent);
        label->setBuddy(entry);
        // A memo starts its own row, and its entry spans every entry column.
        if (f.kind == FieldKind::Memo) {
            newRow();
            label->setAlignment(Qt::AlignRight | Qt::AlignTop);
            g->addWidget(label, row, 0);
            g->addWidget(entry, row++, 1, 1, lastColumn);
            continue;
        }
        // The layout's suffix callback takes precedence over the field's own suffix text.
        QWidget *suffix = layout.suffix ? layout.suffix(f, entry) : nullptr;
        if (!suffix && !f.suffix.isEmpty())
            suffix = new QLabel(f.suffix, parent);
        place(label, entry, suffix);
        // An extra label and widget named for this column take the next pair slot, straight after
        // the field.
        const auto extra = layout.extras.constFind(f.column);
        if (extra != layout.extras.constEnd()) {
            auto *extraLabel = rightAligned(extra->first + QStringLiteral("："), parent);
            extraLabel->setBuddy(extra->second);
            place(extraLabel, extra->second, nullptr);
        }
    }
    g->setColumnStretch(lastColumn, 1);
}

QList<QGroupBox *> PanelEntries::layOutBoxes(QWidget *parent, const Layout &layout)
{
    // Boxes follow the order in which their captions first appear among the fields, and each
    // caption gets one box.
    QStringList captions;
    for (const PanelField &f : kind_.fields)
        if (!f.box.isEmpty() && !captions.contains(f.box))
            captions << f.box;
    QList<QGroupBox *> boxes;
    for (const QString &caption : captions) {
        auto *box = new QGroupBox(caption, parent);
        box->setObjectName(QStringLiteral("box%1").arg(boxes.size() + 1));
        Layout inBox = layout;
        // Inside a box, a field must belong to that box and pass the caller's take as well. The
        // references captured here are used only in the layOut call that follows.
        inBox.take = [&](const PanelField &f) { return f.box == caption && (!layout.take || layout.take(f)); };
        layOut(new QGridLayout(box), box, inBox);
        boxes << box;
    }
    return boxes;
}

void PanelEntries::fillTypeChoices(const RecordEditor &controller)
{
    for (const PanelField &f : kind_.fields) {
        const bool byId = f.kind == FieldKind::TypeLookup;
        // A TypeLookup box keeps each item's id as its data, while a Choice with a lookup flag
        // keeps only the code text.
        const bool byName = f.kind == FieldKind::Choice && f.lookupFlag > 0;
        auto *box = byId || byName ? qobject_cast<QComboBox *>(entries_.value(f.column)) : nullptr;
        if (!box)
            continue;
        // showing_ keeps the clear and the additions from being reported as the user leaving the
        // field.
        showing_ = true;
        box->clear();
        try {
            for (const auto &[id, code] : controller.typeChoices(f.lookupFlag))
                box->addItem(code, byId ? QVariant(id) : QVariant());
        } catch (const Error &e) {
            // On failure the message is shown and the box keeps whatever was added before it.
            notifier().inform(e.message());
        }
        // No item is chosen until show selects the record's value.
        box->setCurrentIndex(-1);
        showing_ = false;
    }
}

void PanelEntries::show(const Records &q)
{
    showing_ = true;
    // Past the end of the list every entry is shown as empty.
    const bool has = !q.atEnd();
    for (const PanelField &f : kind_.fields) {
        QWidget *w = entries_.value(f.column);
        if (!w)
            continue;
        const QVariant v = has ? q.value(f.column) : QVariant();
        switch (f.kind) {
        case FieldKind::Text:
        case FieldKind::RoomNumber:
        case FieldKind::Number:
            static_cast<QLineEdit *>(w)->setText(v.toString());
            break;
        case FieldKind::ReadOnly:
            // A total the program keeps (押金合计) reads as money.
            static_cast<QLineEdit *>(w)->setText(isMoneyCaption(fieldLabel(f)) ? amountText(v) : v.toString());
            break;
        case FieldKind::Amount:
            static_cast<QLineEdit *>(w)->setText(amountText(v));
            break;
        case FieldKind::Password:
            static_cast<QLineEdit *>(w)->clear();
            break;
        case FieldKind::Date: {
            // Only the first ten characters are read as an ISO date, so a date-time value shows
            // its day.
            const QDate day = QDate::fromString(v.toString().left(10), Qt::ISODate);
            static_cast<DateEntry *>(w)->setDate(day);
            break;
        }
        case FieldKind::Memo:
            static_cast<QPlainTextEdit *>(w)->setPlainText(v.toString());
            break;
        case FieldKind::Choice:
        case FieldKind::Building: {
            auto *box = static_cast<QComboBox *>(w);
            const QString text = v.toString();
            // A building no longer among the buildings is still shown.
            if (f.kind == FieldKind::Building && !text.isEmpty() && box->findText(text) < 0)
                box->addItem(text);
            box->setCurrentIndex(box->findText(text));
            break;
        }
        case FieldKind::TypeLookup: {
            auto *box = static_cast<QComboBox *>(w);
            // A lookup is matched by its id in the item data; a null value, or an id not in the
            // list, chooses nothing.
            box->setCurrentIndex(v.isNull() ? -1 : box->findData(v.toLongLong()));
            break;
        }
        case FieldKind::Check:
            static_cast<QCheckBox *>(w)->setChecked(v.toInt() != 0);
            if (QSpinBox *count = quantities_.value(f.column))
                count->setValue(has ? q.value(f.quantityColumn).toInt() : 0);
            break;
        }
    }
    // Clearing reported_ means a report from the previous record does not suppress a message about
    // this one.
    showing_ = false;
    reported_ = nullptr;
}

// Only values that differ from the record are written, and fields that are read-only or have no
// entry are left alone.
void PanelEntries::collect(Records &q) const
{
    if (q.atEnd())
        return;
    auto putText = [&q](const QString &column, const QString &text) {
        if (q.text(column) != text)
            q.setValue(column, text);
    };
    for (const PanelField &f : kind_.fields) {
        QWidget *w = entries_.value(f.column);
        if (!w || f.readOnly)
            continue;
        switch (f.kind) {
        case FieldKind::Text:
        case FieldKind::RoomNumber:
        case FieldKind::Number:
            putText(f.column, static_cast<QLineEdit *>(w)->text());
            break;
        // A stored 1250 shown as "1250.00" and left alone parses back to the same number and is
        // not written. Any other text is written as typed.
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
            const QDate day = static_cast<DateEntry *>(w)->date();
            const QString text = day.isValid() ? day.toString(QStringLiteral("yyyy-MM-dd")) : QString();
            // Dates are compared by their first ten characters, and an empty entry is written as
            // null.
            if (q.text(f.column).left(10) != text)
                q.setValue(f.column, text.isEmpty() ? QVariant() : QVariant(day));
            break;
        }
        case FieldKind::Memo: {
            // The entry shows every line break as a plain line feed; a text
            // kept with CR LF breaks keeps them.
            QString typed = static_cast<QPlainTextEdit *>(w)->toPlainText();
            const QString stored = q.text(f.column);
            // If "a\r\nb" is stored, it is shown as "a\nb" and written back as "a\r\nb", so
            // putText finds no change. Existing CR LF pairs are normalised first so they do not
            // become CR CR LF.
            if (stored.contains(QLatin1String("\r\n"))) {
                typed.replace(QLatin1String("\r\n"), QLatin1String("\n"));
                typed.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
            }
            putText(f.column, typed);
            break;
        }
        case FieldKind::Choice:
        case FieldKind::Building: {
            auto *box = static_cast<QComboBox *>(w);
            putText(f.column, box->currentIndex() < 0 ? QString() : box->currentText());
            break;
        }
        case FieldKind::TypeLookup: {
            auto *box = static_cast<QComboBox *>(w);
            const QVariant chosen = box->currentIndex() < 0 ? QVariant() : box->currentData();
            const QVariant old = q.value(f.column);
            // Null matches only null; otherwise the old and chosen values are compared as ids.
            const bool same = old.isNull() ? chosen.isNull() : !chosen.isNull() && old.toLongLong() == chosen.toLongLong();
            if (!same)
                q.setValue(f.column, chosen);
            break;
        }
        case FieldKind::Check: {
            const bool checked = static_cast<QCheckBox *>(w)->isChecked();
            // A null stored flag is always written, so an untouched box still leaves a definite
            // value.
            if (q.value(f.column).isNull() || q.boolean(f.column) != checked)
                q.setValue(f.column, checked);
            if (QSpinBox *count = quantities_.value(f.column))
                if (q.value(f.quantityColumn).isNull() || q.integer(f.quantityColumn) != count->value())
                    q.setValue(f.quantityColumn, count->value());
            break;
        }
        case FieldKind::ReadOnly:
        case FieldKind::Password:
            break; // filled by the program; a password is the window's to pass on
        }
    }
}

void PanelEntries::focus(const QString &column)
{
    QWidget *w = entries_.value(column);
    if (!w)
        return;
    w->setFocus(Qt::OtherFocusReason);
    // Selecting all lets the user type over the value at once.
    if (auto *e = qobject_cast<QLineEdit *>(w))
        e->selectAll();
}

void PanelEntries::setText(const QString &column, const QString &text)
{
    QWidget *w = entries_.value(column);
    // The date entry is tested before QLineEdit because it is used as one.
    if (auto *d = qobject_cast<DateEntry *>(w))
        d->setDate(QDate::fromString(text.left(10), Qt::ISODate));
    else if (auto *e = qobject_cast<QLineEdit *>(w))
        e->setText(text);
    else if (auto *m = qobject_cast<QPlainTextEdit *>(w))
        m->setPlainText(text);
    else if (auto *c = qobject_cast<QComboBox *>(w))
        c->setCurrentIndex(c->findText(text));
}

QString PanelEntries::text(const QString &column) const
{
    QWidget *w = entries_.value(column);
    // Date entries are line edits too, so they give their raw text; memos and check boxes give
    // empty text.
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentIndex() < 0 ? QString() : c->currentText();
    return {};
}

QString PanelEntries::firstNonNumeric() const
{
    for (const PanelField &f : kind_.fields) {
        const bool number = f.kind == FieldKind::Amount || f.kind == FieldKind::Number;
        // The first Amount or Number field, in field order, whose text fails IsNumberText is
        // returned.
        if (number && entries_.contains(f.column) && !IsNumberText(text(f.column)))
            return f.column;
    }
    return {};
}

bool PanelEntries::refuseBadDate()
{
    const QString wrong = firstBadDate();
    if (wrong.isEmpty())
        return false;
    // The message is skipped if the same entry was reported on leaving within the last second, but
    // the focus still moves there.
    if (!takeJustReported(wrong))
        notifier().inform(kBadDateMessage);
    focus(wrong);
    return true;
}

QString PanelEntries::firstBadDate() const
{
    for (const PanelField &f : kind_.fields)
        if (auto *d = qobject_cast<DateEntry *>(entries_.value(f.column)); d && !f.readOnly && !d->isAcceptable())
            return f.column;
    return {};
}

bool PanelEntries::takeJustReported(const QString &column)
{
    QWidget *entry = entries_.value(column);
    // A report counts only for the same entry and for under 1000 ms.
    const bool just = entry && entry == reported_ && reportedAt_.isValid() && reportedAt_.elapsed() < 1000;
    // The report is consumed either way, so it can suppress at most one message.
    reported_ = nullptr;
    return just;
}

void PanelEntries::touch(const QString &column)
{
    // Changes are signalled only while browsing, and the showing_ test excludes show's own
    // updates.
    if (!editing_ && !showing_)
        Q_EMIT touched(column);
}

void PanelEntries::checkDateOnLeave(DateEntry *d)
{
    if (!editing_ || d->isAcceptable())
        return;
    notifier().inform(kBadDateMessage);
    // The entry and the time are remembered so that refuseBadDate or save does not repeat this
    // message at once.
    reported_ = d;
    reportedAt_.start();
}

void PanelEntries::checkNumberOnLeave(QLineEdit *e)
{
    if (!editing_ || IsNumberText(e->text()))
        return;
    notifier().inform(kNotNumericMessage);
    reported_ = e;
    reportedAt_.start();
}

// --- editing cycle ---------------------------------------------------------------

EditingCycle::EditingCycle(RecordEditor &controller, PanelEntries &entries, RecordListView &view,
                           QWidget *window, QMenu *menu, const QWidget *addButton)
    : controller_(controller), entries_(entries), view_(view), window_(window), menu_(menu), addButton_(addButton),
      readOnly_(appState().readOnly())
{
}

bool EditingCycle::mayChange() const
{
    if (readOnly_) {
        notifier().inform(kReadOnlyMessage);
        return false;
    }
    // After the read-only test, an optional guard callback can refuse the change.
    return !guard || guard();
}

EditingCycle::~EditingCycle()
{
    // An edit still open when the cycle is destroyed is cancelled.
    if (!editing_)
        return;
    try {
        controller_.CancelEdit();
    } catch (const Error &) {
        // Dropped all the same; only reading the list again failed.
    }
}

void EditingCycle::showCurrent()
{
    if (show)
        show();
}

void EditingCycle::setEditing(bool on)
{
    // ToggleEditMode inverts the controls, so a second call with the same state would undo the
    // switch; the early return prevents that.
    if (editing_ == on)
        return;
    editing_ = on;
    entries_.setEditing(on);
    switchEditMode(window_, controller_.kind().formCode, menu_, addButton_);
}

void EditingCycle::add()
{
    if (editing_ || !mayChange())
        return;
    try {
        controller_.AddRecord();
    } catch (const Error &e) {
        notifier().inform(e.message());
        return;
    }
    // The prepare hook runs after the record exists and before it is shown, so it can fill in
    // values first.
    if (prepare)
        prepare();
    view_.selectCurrentRow();
    showCurrent();
    setEditing(true);
    entries_.focus(controller_.kind().focusColumn);
}

void EditingCycle::edit()
{
    if (editing_ || !mayChange())
        return;
    try {
        // A false return from BeginEdit leaves the window browsing without any message.
        if (!controller_.BeginEdit())
            return;
    } catch (const Error &e) {
        notifier().inform(e.message());
        return;
    }
    if (prepare)
        prepare();
    showCurrent();
    setEditing(true);
    entries_.focus(controller_.kind().focusColumn);
}

void EditingCycle::editFromEntries()
{
    if (editing_ || !mayChange())
        return;
    try {
        // The entries show the record again, once the entry that was typed into is done with its
        // change.
        if (controller_.BeginEdit()) {
            setEditing(true);
            return;
        }
    } catch (const Error &e) {
        notifier().inform(e.message());
    }
    // Nothing to edit: the entries show the record again, once the entry
    // that was typed into is done with its change.
    QMetaObject::invokeMethod(window_, [this] { showCurrent(); }, Qt::QueuedConnection);
}

bool EditingCycle::save(const std::optional<QString> &newPassword)
{
    if (!editing_)
        return false;
    // A date that cannot be read is mended, never dropped.
    if (entries_.refuseBadDate())
        return false;
    entries_.collect(controller_.list());
    try {
        controller_.SaveRecord(newPassword);
    } catch (const FieldError &e) {
        // A number reported as the cursor left it is not reported again right away.
        if (!entries_.takeJustReported(e.field()))
            notifier().inform(e.message());
        // The cursor goes to the field the editor rejected, and the window stays in the edit
        // state.
        entries_.focus(e.field());
        return false;
    } catch (const Error &e) {
        notifier().inform(e.message());
        return false;
    }
    setEditing(false);
    view_.selectCurrentRow();
    showCurrent();
    view_.setFocus();
    return true;
}

void EditingCycle::cancel()
{
    if (!editing_)
        return;
    try {
        controller_.CancelEdit();
    } catch (const Error &e) {
        notifier().inform(e.message()); // dropped all the same; only reading the list again failed
    }
    // The window returns to browsing even when CancelEdit throws.
    setEditing(false);
    view_.selectCurrentRow();
    showCurrent();
    view_.setFocus();
}

void EditingCycle::remove()
{
    if (editing_ || !mayChange())
        return;
    try {
        // CheckDelete can refuse quietly by returning false, before the question is asked.
        if (!controller_.CheckDelete())
            return;
    } catch (const Error &e) {
        notifier().inform(e.message());
        return;
    }
    if (!notifier().ask(controller_.deleteQuestion()))
        return;
    try {
        controller_.DeleteRecord();
    } catch (const Error &e) {
        notifier().inform(e.message());
    }
    // The selection and the entries are refreshed whether the delete worked or failed.
    view_.selectCurrentRow();
    showCurrent();
}

void EditingCycle::lock() { changeLock(&RecordEditor::Lock, QStringLiteral("加锁成功！")); }
void EditingCycle::unlock() { changeLock(&RecordEditor::Unlock, QStringLiteral("解锁成功！")); }

void EditingCycle::changeLock(void (RecordEditor::*step)(), const QString &done)
{
    // The read-only test comes first, so the read-only message appears even while editing;
    // otherwise a lock change is ignored during an edit.
    if (!mayChange())
        return;
    if (editing_)
        return;
    try {
        (controller_.*step)();
    } catch (const Error &e) {
        notifier().inform(e.message());
        return;
    }
    // The record is shown again before the message, so the new lock state is visible behind it.
    showCurrent();
    notifier().inform(done);
}

// --- commands ------------------------------------------------------------------

QuickSearchBox::QuickSearchBox(int formCode, QWidget *parent)
    : QGroupBox(QStringLiteral("快速定位"), parent), row_(new QHBoxLayout(this))
{
    setObjectName(QStringLiteral("searchBox"));
    // The tag lets ToggleEditMode switch the whole box between the browse and edit states.
    setTag(this, formCode);
}

QLineEdit *QuickSearchBox::addEntry(const QString &label, const QString &name)
{
    auto *e = new QLineEdit(this);
    e->setObjectName(name);
    auto *l = new QLabel(label, this);
    l->setBuddy(e);
    row_->addWidget(l);
    row_->addWidget(e);
    return e;
}

QPushButton *QuickSearchBox::addButton(const QString &text, const QString &name, const std::function<void()> &run)
{
    auto *b = new QPushButton(text, this);
    b->setObjectName(name);
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, run);
    row_->addWidget(b);
    return b;
}

// The stretch packs the entries and buttons to the left, so call this after the last add.
void QuickSearchBox::finish() { row_->addStretch(); }

CommandRow::CommandRow(int formCode, QWidget *window)
    : QWidget(window), formCode_(formCode), row_(new QHBoxLayout(this))
{
    row_->setContentsMargins(0, 0, 0, 0);
}

QPushButton *CommandRow::add(const QString &text, const QString &name, const std::function<void()> &run)
{
    QPushButton *b = commandButton(text, name, formCode_, this);
    // The window, which is this row's parent, is the connection's context, so clicks stop once the
    // window is destroyed.
    connect(b, &QPushButton::clicked, parentWidget(), run);
    row_->addWidget(b);
    return b;
}

void CommandRow::addSpacing(int width) { row_->addSpacing(width); }
void CommandRow::finish() { row_->addStretch(); }

QMenu *editingMenu(QTableView *view, QWidget *window, const EditingCommands &commands)
{
    auto *menu = new QMenu(window);
    menu->setObjectName(QStringLiteral("popupMenu"));
    // These shortcuts also work without opening the menu, because addMenuCommand adds each action
    // to the window.
    addMenuCommand(menu, window, QStringLiteral("新增"), QKeySequence(Qt::CTRL | Qt::Key_A), commands.add);
    addMenuCommand(menu, window, QStringLiteral("编辑"), QKeySequence(Qt::CTRL | Qt::Key_E), commands.edit);
    addMenuCommand(menu, window, QStringLiteral("删除"), QKeySequence(Qt::CTRL | Qt::Key_D), commands.remove);
    menu->addSeparator();
    addMenuCommand(menu, window, QStringLiteral("用Excel导出数据"), QKeySequence(), commands.exportList);
    // The point arrives in viewport coordinates, so it is mapped from the viewport to place the
    // menu.
    QObject::connect(view, &QWidget::customContextMenuRequested, menu,
                     [view, menu](const QPoint &at) { menu->popup(view->viewport()->mapToGlobal(at)); });
    return menu;
}

QPushButton *commandButton(const QString &text, const QString &name, int formCode, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    // The tag lets ToggleEditMode switch the button between the browse and edit states.
    setTag(b, formCode);
    return b;
}

QLabel *redNote(const QString &text, QWidget *parent)
{
    auto *note = new QLabel(text, parent);
    note->setObjectName(QStringLiteral("note"));
    note->setStyleSheet(QStringLiteral("color: red;"));
    note->setWordWrap(true);
    return note;
}

QAction *addMenuCommand(QMenu *menu, QWidget *owner, const QString &text, const QKeySequence &keys,
                        const std::function<void()> &run)
{
    QAction *a = menu->addAction(text);
    a->setShortcut(keys);
    QObject::connect(a, &QAction::triggered, owner, run);
    // An action's shortcut works only while the action belongs to a visible widget.
    owner->addAction(a); // the keys work without opening the menu
    return a;
}

void switchEditMode(QWidget *window, int formCode, QMenu *menu, const QWidget *addButton)
{
    // The tags carry the window's form code; a window opened from there
    // meanwhile may have left another one current.
    AppState &s = appState();
    // The form code is swapped only for the toggle and then restored, so the current code is
    // unchanged afterwards.
    const int current = s.currentFormCode;
    s.currentFormCode = formCode;
    ToggleEditMode(window, true);
    s.currentFormCode = current;
    // The menu follows the add button, which the toggle has just switched: when editing starts and
    // the button is disabled, so are the menu's items.
    SetMenuEnabled(menu, addButton->isEnabled());
}

} // namespace tw
