// The forced-change window 房屋信息强行变更.
#include "base/AppState.h"
#include "base/Errors.h"
#include "base/Money.h"
#include "base/Notifier.h"
#include "base/Numbers.h"
#include "domain/Database.h"
#include "domain/PaymentCycles.h"
#include "registry/RoomAccount.h"
#include "registry/Rooms.h"
#include "registry/forms/RoomForm.h"
#include "registry/forms/RoomMaintenanceForms.h"
#include "shell/forms/Dispatcher.h"
#include "widgets/RecordWidgets.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tw {

namespace {

// Told when 编辑 is pressed while the list has no current record.
const QString kNothingToEdit = QStringLiteral("没有需要编辑的房屋信息！");

// The balance in yellow and the rent's validity in green; rows uncoloured.
class ForcedChangeModel : public RoomListModel {
public:
    ForcedChangeModel(Records &list, QObject *parent) : RoomListModel(list, forcedChangeKind(), false, parent) {}
    QVariant data(const QModelIndex &index, int role) const override
    {
        // For the two colour roles the base model is never asked, so any colour it would give is
        // replaced here.
        if (role != Qt::BackgroundRole && role != Qt::ForegroundRole)
            return RoomListModel::data(index, role);
        // Checked before kind().columns is indexed, so a column past the kind's end never reads
        // outside it.
        if (!index.isValid() || index.column() >= columnCount())
            return {};
        const QString &column = kind().columns[index.column()].column;
        const CellStyle *style = column == QLatin1String("yskye")   ? &appState().styleYellow
                                 : column == QLatin1String("zjyxq") ? &appState().styleGreen
                                                                    : nullptr;
        if (!style)
            return {};
        return role == Qt::BackgroundRole ? style->background : style->text;
    }
};

} // namespace

// A non-empty room prefills the room search, so the search() at the end of the constructor opens
// the window filtered to it.
TfrmYskbg::TfrmYskbg(QWidget *parent, TDM *dm, const QString &room) : TwDialog(parent), dm_(databaseOrNull(dm))
{
    if (!dm_)
        throw UserError(kNoFunctionMessage);
    const BaseinfoKind &kind = forcedChangeKind();
    setObjectName(QStringLiteral("TfrmYskbg"));
    setWindowTitle(kind.caption);

    list_ = newList(*dm_, QStringLiteral("forcedChange"));
    model_ = new ForcedChangeModel(*list_, this);
    view_ = new RecordListView(*list_, model_, formcode::ForcedChange, this);
    connect(view_, &RecordListView::currentRecordChanged, this, [this] { showCurrent(); });
    footer_ = new QLabel(this);
    footer_->setObjectName(QStringLiteral("footer"));

    searchBox_ = new QuickSearchBox(formcode::ForcedChange, this);
    searchRoom_ = searchBox_->addEntry(QStringLiteral("房号："), QStringLiteral("searchRoom"));
    searchRoom_->setText(room);
    searchCode_ = searchBox_->addEntry(QStringLiteral("内部编码："), QStringLiteral("searchCode"));
    searchBox_->addButton(QStringLiteral("查询显示"), QStringLiteral("searchButton"), [this] { search(); });
    searchBox_->addButton(QStringLiteral("全部数据"), QStringLiteral("allButton"), [this] { showAll(); });
    searchBox_->finish();

    box_ = new QGroupBox(QStringLiteral("房屋信息编辑框"), this);
    box_->setObjectName(QStringLiteral("editBox"));
    cycle_ = new QComboBox(box_);
    cycle_->setObjectName(QStringLiteral("jzlx"));
    cycle_->setEditable(true);
    cycle_->addItems(paymentCycles());
    entries_ = new PanelEntries(kind, this);
    PanelEntries::Layout layout;
    layout.pairs = 3;
    layout.extras.insert(QStringLiteral("zjyxq"), {QStringLiteral("收费类型"), cycle_});
    entries_->layOut(new QGridLayout(box_), box_, layout);
    // Both date columns are expected to be line edits in this kind; qobject_cast returns null for
    // any other entry type.
    for (const char *date : {"zjyxq", "expand9"})
        qobject_cast<QLineEdit *>(entries_->entry(QString::fromLatin1(date)))->setPlaceholderText(QStringLiteral("yyyy-mm-dd"));

    auto *buttons = new CommandRow(formcode::ForcedChange, this);
    edit_ = buttons->add(QStringLiteral("编辑"), QStringLiteral("editButton"), [this] { edit(); });
    save_ = buttons->add(QStringLiteral("保存"), QStringLiteral("saveButton"), [this] { save(); });
    cancel_ = buttons->add(QStringLiteral("取消"), QStringLiteral("cancelButton"), [this] { cancel(); });
    buttons->finish();
    auto *note = new QLabel(QStringLiteral("备注：这里主要修改已入住的房屋信息。"), this);
    note->setObjectName(QStringLiteral("note"));

    auto *main = new QVBoxLayout(this);
    main->addWidget(searchBox_);
    main->addWidget(view_, 1);
    main->addWidget(footer_);
    main->addWidget(box_);
    main->addWidget(buttons);
    main->addWidget(note);
    resize(1000, 620);

    // The window starts in browse mode, because search() returns early while editing_ is set.
    setEditing(false);
    search();
    view_->fitColumns();
}

TfrmYskbg::~TfrmYskbg() = default;

QWidget *TfrmYskbg::field(const QString &column) const
{
    // jzlx is edited in the combo box outside the panel, so the field named by a FieldError is
    // looked up here before focus is moved to it.
    return column == QLatin1String("jzlx") ? cycle_ : entries_->entry(column);
}

void TfrmYskbg::setEditing(bool on)
{
    editing_ = on;
    entries_->setEditing(on);
    view_->setEnabled(!on);
    searchBox_->setEnabled(!on);
    edit_->setEnabled(!on);
    box_->setEnabled(on);
    save_->setEnabled(on);
    cancel_->setEnabled(on);
}

void TfrmYskbg::reload(const std::function<void(Records &)> &read)
{
    try {
        // With no reader, the same query is run again, which keeps the search a save happened
        // under.
        if (read)
            read(*list_);
        else
            list_->refresh();
        model_->setTenancies(currentTenancies(*dm_));
        model_->setOwed(RoomsOwed(*dm_));
    } catch (const Error &e) {
        notifier().inform(e.message());
    }
    // The footer sums yskye over every row by index, even after a failed read. For example, rows
    // holding 10.5 and -3 show a total of 7.5 through moneyShown.
    double balance = 0;
    for (int r = 0; r < list_->recordCount(); ++r)
        balance += list_->value(r, QStringLiteral("yskye")).toDouble();
    footer_->setText(QStringLiteral("记录数：%1    结余合计：%2")
                         .arg(list_->recordCount())
                         .arg(moneyShown(balance)));
    view_->selectCurrentRow();
    showCurrent();
}

void TfrmYskbg::search()
{
    if (editing_)
        return;
    const QString room = searchRoom_->text().trimmed();
    const QString code = searchCode_->text().trimmed();
    reload([&](Records &rooms) { OpenForcedChanges(rooms, room, code); });
}

void TfrmYskbg::showAll()
{
    if (editing_)
        return;
    reload([](Records &rooms) { OpenForcedChanges(rooms); });
}

void TfrmYskbg::showCurrent()
{
    entries_->show(*list_);
    // The payment cycle comes from the model's tenancy for the room id. If findText finds no
    // matching item it gives -1, and setEditText still shows the cycle in the editable combo.
    const QString cycle =
        list_->atEnd() ? QString() : model_->tenancy(list_->integer(QStringLiteral("id"))).cycle;
    cycle_->setCurrentIndex(cycle_->findText(cycle));
    cycle_->setEditText(cycle);
}

void TfrmYskbg::edit()
{
    if (editing_)
        return;
    if (list_->atEnd()) {
        notifier().inform(kNothingToEdit);
        return;
    }
    setEditing(true);
    entries_->focus(QStringLiteral("yskye"));
}

bool TfrmYskbg::save()
{
    if (!editing_ || list_->atEnd())
        return false;
    // The values are passed as the operator typed them; ApplyForcedChange checks them and throws a
    // FieldError naming the column it rejected.
    ForcedChange change;
    change.roomId = list_->integer(QStringLiteral("id"));
    change.balance = entries_->text(QStringLiteral("yskye"));
    change.validUntil = entries_->text(QStringLiteral("zjyxq"));
    change.checkOutDate = entries_->text(QStringLiteral("expand9"));
    change.cycle = cycle_->currentText();
    try {
        change.op = appState().currentOperator;
        ApplyForcedChange(*dm_, change);
    } catch (const FieldError &e) {
        notifier().inform(e.message());
        if (QWidget *w = field(e.field()))
            w->setFocus();
        return false;
    } catch (const Error &e) {
        notifier().inform(e.message());
        return false;
    }
    // Only a successful save leaves edit mode and reloads the list; after a failure the operator
    // stays in edit mode to correct the field.
    setEditing(false);
    reload();
    return true;
}

void TfrmYskbg::cancel()
{
    if (!editing_)
        return;
    setEditing(false);
    showCurrent();
}

void TfrmYskbg::reject()
{
    // Esc or closing while editing first drops the unsaved changes and restores the current
    // record's values, then closes.
    cancel();
    TwDialog::reject();
}

} // namespace tw
