// The display-order window 房屋信息显示的顺序调整窗体.
#include "base/AppState.h"
#include "base/Errors.h"
#include "base/Notifier.h"
#include "domain/Database.h"
#include "widgets/RecordWidgets.h"
#include "registry/forms/RoomMaintenanceForms.h"
#include "shell/forms/Dispatcher.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tw {

namespace {

const QString kNote = QStringLiteral("房屋信息功能的房屋顺序将按照顺序序号进行前后显示，直接改变顺序序号，序号输入整数，"
                                     "从0开始输入，0为最上面第一个。");
// The column that holds a room's place in the display order; only its cells are editable and shown
// green.
const QString kOrderColumn = QStringLiteral("bm_id");

// The list with its one typed column, the order, in the green style.
class RoomOrderModel : public RecordListModel {
public:
    RoomOrderModel(Records &list, QObject *parent) : RecordListModel(list, roomOrderKind(), parent) {}

    bool isOrder(const QModelIndex &index) const
    {
        // The order column is found by its column name in the kind, not by its position.
        return index.isValid() && kind().columns[index.column()].column == kOrderColumn;
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = RecordListModel::flags(index);
        return isOrder(index) ? f | Qt::ItemIsEditable : f;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Both colour roles come from the application's green cell style; every other role and
        // column falls through to the base model.
        if (isOrder(index) && (role == Qt::BackgroundRole || role == Qt::ForegroundRole)) {
            const CellStyle &green = appState().styleGreen;
            return role == Qt::BackgroundRole ? green.background : green.text;
        }
        return RecordListModel::data(index, role);
    }
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        // Anything but an EditRole change on the order column is refused, so the view keeps its
        // old value.
        if (!isOrder(index) || role != Qt::EditRole)
            return false;
        try {
            // SetRoomOrder writes the value into the row. A UserError it throws is told to the
            // user and the edit is refused; dataChanged is emitted only when it succeeds.
            SetRoomOrder(list(), index.row(), value);
        } catch (const UserError &e) {
            notifier().inform(e.message());
            return false;
        }
        Q_EMIT dataChanged(index, index);
        return true;
    }
};

// Whole numbers from 0 only.
class OrderDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *box = new QSpinBox(parent);
        // Only whole numbers from 0 to 999999 can be entered; 0 is the top place.
        box->setRange(0, 999999);
        return box;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        static_cast<QSpinBox *>(editor)->setValue(index.data(Qt::EditRole).toInt());
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        auto *box = static_cast<QSpinBox *>(editor);
        // interpretText makes a number that is still being typed count before value() is read, so
        // it is kept even without Enter.
        box->interpretText();
        model->setData(index, box->value(), Qt::EditRole);
    }
};

} // namespace

TfrmFwsx::TfrmFwsx(QWidget *parent, TDM *dm) : TwDialog(parent), dm_(databaseOrNull(dm))
{
    // Without a database the constructor throws UserError, and no window is built.
    if (!dm_)
        throw UserError(kNoFunctionMessage);
    setObjectName(QStringLiteral("TfrmFwsx"));
    setWindowTitle(roomOrderKind().caption);

    list_ = newList(*dm_, QStringLiteral("roomOrder"));
    auto *model = new RoomOrderModel(*list_, this);
    view_ = new RecordListView(*list_, model, formcode::RoomOrder, this);
    // The spin-box editor is bound by position to the last of roomOrderKind's columns, while
    // editability is decided by column name in isOrder.
    view_->setItemDelegateForColumn(int(roomOrderKind().columns.size()) - 1, new OrderDelegate(view_));
    view_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                           | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    // The row left is stored.
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &, const QModelIndex &previous) {
                // Moving the current row stores the row just left. The first selection has no
                // previous row, so nothing is stored then.
                if (previous.isValid())
                    storeTyped();
            });

    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("roomCount"));
    QLabel *note = redNote(kNote, this);

    auto *buttons = new CommandRow(formcode::RoomOrder, this);
    buttons->add(QStringLiteral("保存新序号"), QStringLiteral("saveButton"), [this] { saveOrder(); });
    buttons->add(QStringLiteral("清除全部顺序序号"), QStringLiteral("clearButton"), [this] { clearOrder(); });
    buttons->finish();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(view_, 1);
    layout->addWidget(count_);
    layout->addWidget(note);
    layout->addWidget(buttons);
    resize(640, 560);

    reload();
    view_->fitColumns();
}

TfrmFwsx::~TfrmFwsx() = default;

void TfrmFwsx::reload()
{
    try {
        OpenRoomOrder(*list_);
    } catch (const Error &e) {
        notifier().inform(e.message());
    }
    // The count is set even after a failed open, because the error is only told and the method
    // carries on.
    count_->setText(QStringLiteral("房间数：%1").arg(list_->recordCount()));
    view_->selectCurrentRow();
}

bool TfrmFwsx::storeTyped()
{
    try {
        SaveRoomOrder(*list_);
    } catch (const Error &e) {
        notifier().inform(e.message());
        return false;
    }
    return true;
}

void TfrmFwsx::saveOrder()
{
    if (list_->isEmpty()) {
        notifier().inform(QStringLiteral("没有需要保存的顺序序号!"));
        return;
    }
    // A refused store stops here; the success message and reload come only after SaveRoomOrder
    // succeeds.
    if (!storeTyped())
        return;
    notifier().inform(QStringLiteral("新序号保存成功！"));
    reload();
}

void TfrmFwsx::clearOrder()
{
    if (!notifier().ask(QStringLiteral("确定要清除所有的顺序序号吗？")))
        return;
    // Entries typed into the list but not yet stored are dropped before the database clears every
    // place; the reload afterwards reads the cleared orders.
    list_->cancel();
    try {
        ClearRoomOrder(*dm_);
    } catch (const Error &e) {
        // On failure the error is told with a prefix, and the list is not reloaded.
        notifier().inform(QStringLiteral("序号清除失败：") + e.message());
        return;
    }
    notifier().inform(QStringLiteral("序号清除成功！"));
    reload();
}

} // namespace tw
