#pragma once
// The pieces the windows of base-information kinds share: the list of a
// kind's records and its view, the input panel's entries (made, laid out,
// filled and collected by the kind's fields), the browse/edit switching and
// the commands' buttons and menu items.
#include "base/Numbers.h"
#include "base/Records.h"
#include "domain/BaseinfoKinds.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHash>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;

namespace tw {

class DateEntry;
class RecordEditor;

// Shows amounts as money reads (two decimals, thousands separators),
// readings and prices as their column says, whole numbers without grouping;
// the model keeps them numbers.
class AmountDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant &value, const QLocale &locale) const override;

protected:
    // Numbers read as their column says (kValueFormatRole), money when it
    // says nothing.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

// A list as a window shows it: chosen columns of a query under their
// captions. Amounts stay numbers (the view shows them with two decimals, the
// export writes them as numbers), date-times of date columns show as their
// date, passwords show only whether one is set, rights show a tick. A list
// may carry a tick column in front, whose ticks the window holds. The model
// follows the query's changes.
using ListColumns = std::vector<std::pair<QString, QString>>; // column, caption

class RecordListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The kind's columns, in its order and with its captions (from
    // fields.ini where a column has a key).
    RecordListModel(Records &list, const BaseinfoKind &kind, QObject *parent = nullptr);
    // The columns given, shown as they are.
    RecordListModel(Records &list, ListColumns columns, QObject *parent = nullptr);

    // A tick column in front, captioned `caption`, ticking records by id.
    void setTickColumn(const QString &caption);
    const QSet<qint64> &ticked() const { return ticked_; }
    void setTicked(qint64 id, bool on);
    void clearTicks();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Shows the query's rows as they are now.
    void refresh();

protected:
    Records &list() const { return list_; }
    // The kind the model was made for (only for a model made from a kind).
    const BaseinfoKind &kind() const { return *kind_; }
    // The query column shown in a view column (empty for the tick column).
    // Without a tick column, view column n is the kind's column n.
    QString fieldAt(int column) const;

private:
    struct Column {
        QString field, caption, configKey;
        ColumnShow show = ColumnShow::Value;
        FieldKind entry = FieldKind::Text; // how the panel enters it
        // Read from the kind and the caption once: whether the column holds
        // money, and how its numbers read.
        bool money = false;
        ValueFormat format = ValueFormat::Money;
    };
    // Sets a column's money and format from its kind and caption.
    static void classify(Column &c);
    void follow();
    int offset() const { return tickCaption_.isEmpty() ? 0 : 1; }
    qint64 idAt(int row) const;

    Records &list_;
    bool listGone_ = false;
    const BaseinfoKind *kind_ = nullptr;
    std::vector<Column> columns_;
    QString tickCaption_;
    QSet<qint64> ticked_;
};

// The view of a kind's list: whole rows, read-only, amounts with two
// decimals. The view's current row and the list's current record follow
// each other.
class RecordListView : public QTableView {
    Q_OBJECT
public:
    RecordListView(Records &list, QAbstractItemModel *model, int formCode, QWidget *parent);

    // Selects the list's current record (nothing when there is none).
    void selectCurrentRow();
    // Widens the columns to their contents, within limits.
    void fitColumns();
    // The width the columns take, with the row numbers and the frame.
    int columnsWidth() const;

Q_SIGNALS:
    // The list's current record changed; the view shows it already.
    void currentRecordChanged();

private:
    Records &list_;
    bool listGone_ = false;
    bool syncing_ = false;
};

// The entries of an input panel, one for every shown field of the kind,
// named by their column. They show the list's current record and write the
// changed ones back into it.
class PanelEntries : public QObject {
    Q_OBJECT
public:
    PanelEntries(const BaseinfoKind &kind, QWidget *owner);

    // Lays out the entries of the shown fields that `take` accepts on a
    // grid: label, entry and suffix, `pairs` to a row; memos take a whole
    // row; check boxes (each with its quantity, where the field has one)
    // go `checksPerRow` to a row. suffix(f) may give a widget for the place
    // of the suffix; extras places a labelled widget right after a field.
    struct Layout {
        int pairs = 2;
        int checksPerRow = 4;
        std::function<bool(const PanelField &)> take;
        std::function<QWidget *(const PanelField &, QWidget *entry)> suffix;
        QHash<QString, QPair<QString, QWidget *>> extras;
    };
    // Without `take`, the fields placed in boxes of their own are left out.
    void layOut(QGridLayout *grid, QWidget *parent, const Layout &layout);
    // The boxes of the fields placed in boxes of their own, each laid out
    // like the panel, in the order of their first fields.
    QList<QGroupBox *> layOutBoxes(QWidget *parent, const Layout &layout);

    QWidget *entry(const QString &column) const { return entries_.value(column); }
    QSpinBox *quantity(const QString &column) const { return quantities_.value(column); }

    // Fills the type look-ups with the rows of their kinds (choices of a
    // kind's names where the field names a kind).
    void fillTypeChoices(const RecordEditor &controller);
    void show(const Records &q);
    void collect(Records &q) const;
    void focus(const QString &column);
    // Sets an entry's text as if typed (a computed value); a date entry
    // takes an ISO date.
    void setText(const QString &column, const QString &text);
    QString text(const QString &column) const;

    // While editing, an amount or number that is not a number is told as
    // the cursor leaves it, and ticking a box sets its quantity to 1.
    void setEditing(bool on) { editing_ = on; }
    // The column of the first amount or number entry whose text is no
    // number; empty when every one is.
    QString firstNonNumeric() const;
    // The first date entry whose text is no date (nor empty), or empty.
    QString firstBadDate() const;
    // When a date entry holds no date: says so (unless it was said as the
    // cursor left it), puts the cursor there and answers true; the caller
    // then stores nothing.
    bool refuseBadDate();
    // Whether the entry of the column was just told to be no number (a save
    // right after need not tell it again). Forgets it.
    bool takeJustReported(const QString &column);

Q_SIGNALS:
    // The cursor left an entry (or a choice changed) while editing.
    void left(const QString &column);
    // The operator changed an entry while browsing (an entry left open then).
    void touched(const QString &column);

private:
    QWidget *makeEntry(const PanelField &f, QWidget *parent);
    void checkNumberOnLeave(QLineEdit *e);
    void checkDateOnLeave(DateEntry *d);
    void touch(const QString &column);

    const BaseinfoKind &kind_;
    QWidget *owner_;
    QHash<QString, QWidget *> entries_;
    QHash<QString, QSpinBox *> quantities_;
    bool editing_ = false;
    bool showing_ = false;
    QLineEdit *reported_ = nullptr;
    QElapsedTimer reportedAt_;
};

// The editing cycle of a window on a kind's list: the controller's steps,
// the panel and the view following them, the window switched between
// browsing and editing, refusals told to the operator.
class EditingCycle {
public:
    EditingCycle(RecordEditor &controller, PanelEntries &entries, RecordListView &view, QWidget *window,
                 QMenu *menu, const QWidget *addButton);
    // The list is shared: an entry left pending does not stay in it.
    ~EditingCycle();
    EditingCycle(const EditingCycle &) = delete;
    EditingCycle &operator=(const EditingCycle &) = delete;

    // Asked before any change starts (adding, editing, deleting, locking):
    // false refuses it, having told the operator why.
    std::function<bool()> guard;
    // Fills the panel's choices before an entry starts; shows the current record.
    std::function<void()> prepare;
    std::function<void()> show;

    bool isEditing() const { return editing_; }
    void add();
    void edit();
    // Starts editing the shown record with what the operator has begun to
    // type into the entries (a panel open while browsing).
    void editFromEntries();
    // True when the record was saved (the window is back in browsing).
    bool save(const std::optional<QString> &newPassword = std::nullopt);
    void cancel();
    void remove();
    void lock();
    void unlock();

private:
    void setEditing(bool on);
    void showCurrent();
    void changeLock(void (RecordEditor::*step)(), const QString &done);
    // Whether a change may start; a window opened from a read-only page
    // changes nothing.
    bool mayChange() const;

    RecordEditor &controller_;
    PanelEntries &entries_;
    RecordListView &view_;
    QWidget *window_;
    QMenu *menu_;
    const QWidget *addButton_;
    bool editing_ = false;
    bool readOnly_ = false;
};

// The "快速定位" box of a list window: labelled entries and buttons in a
// row, tagged with the window's form code (so editing disables it).
class QuickSearchBox : public QGroupBox {
    Q_OBJECT
public:
    QuickSearchBox(int formCode, QWidget *parent);
    // label: the text before the entry ("客户名称：").
    QLineEdit *addEntry(const QString &label, const QString &name);
    QPushButton *addButton(const QString &text, const QString &name, const std::function<void()> &run);
    // Puts what is left of the row after the last control.
    void finish();

private:
    QHBoxLayout *row_;
};

// The row of command buttons under a window's panel; each button is tagged
// with the window's form code.
class CommandRow : public QWidget {
    Q_OBJECT
public:
    CommandRow(int formCode, QWidget *window);
    QPushButton *add(const QString &text, const QString &name, const std::function<void()> &run);
    void addSpacing(int width);
    // Puts what is left of the row after the last button.
    void finish();

private:
    int formCode_;
    QHBoxLayout *row_;
};

// The pop-up menu of an editing window's list, opened by a right click on
// it: 新增 (Ctrl+A), 编辑 (Ctrl+E), 删除 (Ctrl+D), a separator and
// 用Excel导出数据. The keys work in the whole window.
struct EditingCommands {
    std::function<void()> add, edit, remove, exportList;
};
QMenu *editingMenu(QTableView *view, QWidget *window, const EditingCommands &commands);

// A command button of a window, tagged with its form code so that the
// browse/edit switching flips it.
QPushButton *commandButton(const QString &text, const QString &name, int formCode, QWidget *parent);
// A note in red text that wraps, named "note".
QLabel *redNote(const QString &text, QWidget *parent);
// A menu item whose keys also work without opening the menu.
QAction *addMenuCommand(QMenu *menu, QWidget *owner, const QString &text, const QKeySequence &keys,
                        const std::function<void()> &run);
// Flips every control of the window tagged with formCode between browsing
// and editing; the menu follows the add button.
void switchEditMode(QWidget *window, int formCode, QMenu *menu, const QWidget *addButton);

} // namespace tw
