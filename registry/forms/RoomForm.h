#pragma once
// The room window (房屋信息): the list of rooms coloured by their state, the
// quick search, the input panel of a room with its equipment, the editing
// cycle (Tclass_ctr_Baseinfo with roomKind()) and the commands on the
// current room, which open the tenancy and charging windows.
#include "print/GridExport.h"
#include "registry/Baseinfo.h"
#include "registry/Rooms.h"
#include "widgets/RecordWidgets.h"
#include "widgets/FormBase.h"
#include "shell/forms/RoomWindows.h"

#include <functional>
#include <memory>
#include <optional>

class QGroupBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;

namespace tw {

class TDM;

// The room list: the room kind's columns, the current tenancy's client,
// charge type, pay day and start, and the rows coloured by the room's
// state. A list of other columns of rooms (a picker's) may leave the rows
// uncoloured: the rent's validity still stands out.
class RoomListModel : public RecordListModel {
    Q_OBJECT
public:
    RoomListModel(Records &list, QObject *parent = nullptr);
    RoomListModel(Records &list, const BaseinfoKind &kind, bool stateColours, QObject *parent = nullptr);
    void setTenancies(const QHash<qint64, CurrentTenancy> &tenancies);
    // What each let room owes (RoomsOwed), which decides its colour; a room
    // not in it is coloured by its stored balance.
    void setOwed(const QHash<qint64, Money> &owed);
    const CurrentTenancy tenancy(qint64 roomId) const { return tenancies_.value(roomId); }
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QHash<qint64, CurrentTenancy> tenancies_;
    QHash<qint64, Money> owed_;
    bool stateColours_ = true;
};

// The room window, or the same laid out as the staff's home page (the
// room board): the board's columns, buttons and pop-up menu, and it stays
// open for the whole login.
enum class RoomWindowLayout { Window, StaffBoard };

class TfrmFw : public TwDialog {
    Q_OBJECT
public:
    explicit TfrmFw(QWidget *parent = nullptr, TDM *dm = nullptr,
                    RoomWindowLayout layout = RoomWindowLayout::Window);
    ~TfrmFw() override;

    Tclass_ctr_Baseinfo &controller() const { return *controller_; }
    bool isEditing() const { return cycle_ && cycle_->isEditing(); }

    // The editing cycle.
    void addRoom();
    void editRoom();
    // True when the room was saved (the window is back in browsing).
    bool saveRoom();
    void cancelEdit();
    void deleteRoom();

    // Quick search and the lists.
    void search();
    void showRooms(RoomFilter filter);

    // The commands on the current room.
    void checkIn();
    void checkOut();
    void settle();
    void supplementary();
    void correctCheckIn();
    void forcedChange();
    void ledgerDetail();
    void booking();
    void batchRooms();
    void offsetBookingDeposit();
    void toggleCheckOutMark();
    void lockRoom();
    void unlockRoom();
    void lockAllRooms();
    void printContract();
    void printDepositSlip();
    // 入住收据 of the board: the current tenancy's receipt.
    void printReceipt();
    void exportList();
    bool isBoard() const { return board_; }

    RecordListView *listView() const { return view_; }
    QGroupBox *panel() const { return panel_; }
    QGroupBox *equipmentBox() const { return equipment_; }
    QGroupBox *searchBox() const { return searchBox_; }
    QMenu *popupMenu() const { return menu_; }
    QWidget *field(const QString &column) const { return entries_->entry(column); }
    QSpinBox *quantity(const QString &column) const { return entries_->quantity(column); }
    QLineEdit *addressEntry() const { return address_; }

    // The close button drops a pending entry first.
    void reject() override;
    QSize sizeHint() const override;

protected:
    // Esc cancels an entry; in browsing it closes the window.
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *buildSearchBox();
    QWidget *buildPanel();
    QWidget *buildEquipment();
    QWidget *buildButtons();
    void buildMenu();

    Records &list() const { return controller_->list(); }
    void showCurrent();
    void fillChoices();
    void reloadTenancies();
    // Reads the list again, or with `read` (a search) when given.
    void reload(const std::function<void(Records &)> &read = {});
    void showError(const QString &message);
    // The cursor left a panel entry: the values that follow from it.
    void entryLeft(const QString &column);
    // Checks the command (when given) and opens the room window for the current room.
    void openForRoom(RoomWindow window, std::optional<RoomCommand> check);
    // The print of a let room: its statement opened, the texts of its template.
    void printForRoom(RoomCommand check, const QString &templateName);

    TDM *dm_;
    std::unique_ptr<Tclass_ctr_Baseinfo> controller_;
    std::unique_ptr<EditingCycle> cycle_; // after the controller: dropped before it
    RoomListModel *model_ = nullptr;
    RecordListView *view_ = nullptr;
    PanelEntries *entries_ = nullptr;
    QGroupBox *panel_ = nullptr;
    QGroupBox *equipment_ = nullptr;
    QGroupBox *searchBox_ = nullptr;
    QLineEdit *searchRoom_ = nullptr;
    QLineEdit *searchCode_ = nullptr;
    QLineEdit *searchClient_ = nullptr;
    QLineEdit *address_ = nullptr;
    QMenu *menu_ = nullptr;
    QPushButton *add_ = nullptr;
    bool board_ = false;
};

// Registers the room window with the dispatcher and the room board as the
// staff's home page.
void registerRoomForms();

} // namespace tw
