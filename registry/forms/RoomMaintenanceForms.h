#pragma once
// Three windows that work on the rooms as a whole: the batch creation of
// rooms (批量增加房屋信息), their display order (房屋信息显示的顺序调整窗体)
// and the forced change of let rooms (房屋信息强行变更).
#include "base/Records.h"
#include "registry/ForcedChange.h"
#include "registry/RoomBatch.h"
#include "registry/RoomOrder.h"
#include "widgets/FormBase.h"

#include <QHash>
#include <array>
#include <functional>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace tw {

class PanelEntries;
class QuickSearchBox;
class RecordListView;
class RoomListModel;
class TDM;

namespace formcode {
inline constexpr int BatchRooms = 141;
inline constexpr int RoomOrder = 142;
inline constexpr int ForcedChange = 143;
} // namespace formcode

// 批量增加房屋信息. Every entry but the two drop-downs shows what it held when
// the window was last closed.
class TfrmPlfh : public TwDialog {
    Q_OBJECT
public:
    explicit TfrmPlfh(QWidget *parent = nullptr, TDM *dm = nullptr);
    ~TfrmPlfh() override;

    // 确定: creates the rooms and tells the outcome; the window closes when
    // rooms were created. True then.
    bool confirm();
    // The entries as the batch takes them.
    BatchRoomsInput input() const;

    QComboBox *buildingBox() const { return building_; }
    QComboBox *typeBox() const { return type_; }
    QPlainTextEdit *numbersBox() const { return numbers_; }
    // The entry of a column: expand30, expand1, yj1..yj4, expand4, expand5,
    // expand13, expand14, field1..field6, the unit prices z1..z4.
    QLineEdit *entry(const QString &column) const { return entries_.value(column); }
    // Quantity box 1..20.
    QSpinBox *quantity(int n) const { return quantities_[size_t(n - 1)]; }

private:
    QLineEdit *addEntry(const QString &column, const QString &text);
    QWidget *buildFees();
    QWidget *buildPrices();
    QWidget *buildEquipment();
    void fillChoices();
    void showEntries(const BatchRoomsInput &in);
    void depositLeft();
    void focusField(const QString &column);

    TDM *dm_;
    QComboBox *building_ = nullptr;
    QComboBox *type_ = nullptr;
    QPlainTextEdit *numbers_ = nullptr;
    QHash<QString, QLineEdit *> entries_;
    std::array<QSpinBox *, 20> quantities_{};
};

// 房屋信息显示的顺序调整窗体: the rooms in display order; the order is typed
// into the list and stored when the cursor leaves the row.
class TfrmFwsx : public TwDialog {
    Q_OBJECT
public:
    explicit TfrmFwsx(QWidget *parent = nullptr, TDM *dm = nullptr);
    ~TfrmFwsx() override;

    // 保存新序号: stores the typed orders and shows the list in the new order.
    void saveOrder();
    // 清除全部顺序序号: asks, then clears every room's place.
    void clearOrder();

    Records &list() const { return *list_; }
    RecordListView *listView() const { return view_; }
    QLabel *countLabel() const { return count_; }

private:
    // Stores what was typed into the row left; false (and told) when refused.
    bool storeTyped();
    void reload();

    TDM *dm_;
    std::unique_ptr<Records> list_;
    RecordListView *view_ = nullptr;
    QLabel *count_ = nullptr;
};

// 房屋信息强行变更: the let rooms, and an edit box for the current one.
class TfrmYskbg : public TwDialog {
    Q_OBJECT
public:
    // room: the room number to search for at first (empty: every let room).
    explicit TfrmYskbg(QWidget *parent = nullptr, TDM *dm = nullptr, const QString &room = {});
    ~TfrmYskbg() override;

    bool isEditing() const { return editing_; }
    void search();
    void showAll();
    void edit();
    // True when the change was stored (the window is back in browsing).
    bool save();
    void cancel();

    Records &list() const { return *list_; }
    RecordListView *listView() const { return view_; }
    QLineEdit *searchRoom() const { return searchRoom_; }
    QWidget *field(const QString &column) const;
    QComboBox *cycleBox() const { return cycle_; }
    QGroupBox *editBox() const { return box_; }
    QLabel *footer() const { return footer_; }

    void reject() override;

private:
    // Reads the list again, or with `read` (a search) when given.
    void reload(const std::function<void(Records &)> &read = {});
    void showCurrent();
    void setEditing(bool on);

    TDM *dm_;
    std::unique_ptr<Records> list_;
    RoomListModel *model_ = nullptr;
    RecordListView *view_ = nullptr;
    QuickSearchBox *searchBox_ = nullptr;
    QLineEdit *searchRoom_ = nullptr;
    QLineEdit *searchCode_ = nullptr;
    PanelEntries *entries_ = nullptr;
    QComboBox *cycle_ = nullptr;
    QGroupBox *box_ = nullptr;
    QPushButton *edit_ = nullptr;
    QPushButton *save_ = nullptr;
    QPushButton *cancel_ = nullptr;
    QLabel *footer_ = nullptr;
    bool editing_ = false;
};

// Registers the three windows with the dispatcher (form codes above) and
// the batch and forced-change windows as the room window's commands.
void registerRoomMaintenanceForms();

} // namespace tw
