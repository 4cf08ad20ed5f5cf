#pragma once
// The client window (客户资料): the list of clients with the room each one
// rents, the quick search, the input panel and the editing cycle
// (Tclass_ctr_Baseinfo with clientKind()); and the two pickers the tenancy
// windows use to choose a client or a room.
#include "base/Records.h"
#include "print/GridExport.h"
#include "registry/Baseinfo.h"
#include "registry/Rooms.h"
#include "widgets/RecordWidgets.h"
#include "widgets/FormBase.h"

#include <functional>
#include <memory>

class QGroupBox;
class QLineEdit;
class QMenu;
class QPushButton;

namespace tw {

class RoomListModel;
class TDM;

// A list of records that names a room by its id in one column: that column
// shows the room's number, a column shown ColumnShow::Tenancy the room's
// balance.
class RoomNamingListModel : public RecordListModel {
    Q_OBJECT
public:
    RoomNamingListModel(Records &list, const BaseinfoKind &kind, QString roomColumn, QObject *parent = nullptr);
    void setRooms(const QHash<qint64, RoomSummary> &rooms);
    const RoomSummary room(int row) const;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QString roomColumn_;
    QHash<qint64, RoomSummary> rooms_;
};

class TfrmClient : public TwDialog {
    Q_OBJECT
public:
    explicit TfrmClient(QWidget *parent = nullptr, TDM *dm = nullptr);
    ~TfrmClient() override;

    Tclass_ctr_Baseinfo &controller() const { return *controller_; }
    bool isEditing() const { return cycle_ && cycle_->isEditing(); }

    void addClient();
    void editClient();
    // True when the client was saved (the window is back in browsing).
    bool saveClient();
    void cancelEdit();
    void deleteClient();
    void search();
    void showAll();
    void exportList();
    void tenantTypes();
    void readCard();
    void importClients();

    RecordListView *listView() const { return view_; }
    QGroupBox *panel() const { return panel_; }
    QGroupBox *searchBox() const { return searchBox_; }
    QMenu *popupMenu() const { return menu_; }
    QWidget *field(const QString &column) const { return entries_->entry(column); }

    // The batch import of clients (openClientImport); empty means the
    // program has none.
    static std::function<void(QWidget *)> &importHook();

    void reject() override;
    QSize sizeHint() const override;

private:
    QWidget *buildSearchBox();
    QWidget *buildPanel();
    QWidget *buildButtons();
    Records &list() const { return controller_->list(); }
    void showCurrent();
    // Reads the list again, or with `read` (a search) when given.
    void reload(const std::function<void(Records &)> &read = {});
    void entryLeft(const QString &column);

    TDM *dm_;
    std::unique_ptr<Tclass_ctr_Baseinfo> controller_;
    std::unique_ptr<EditingCycle> cycle_; // after the controller: dropped before it
    RoomNamingListModel *model_ = nullptr;
    RecordListView *view_ = nullptr;
    PanelEntries *entries_ = nullptr;
    QGroupBox *panel_ = nullptr;
    QGroupBox *searchBox_ = nullptr;
    QLineEdit *searchName_ = nullptr;
    QLineEdit *searchIdNumber_ = nullptr;
    QMenu *menu_ = nullptr;
    QPushButton *add_ = nullptr;
};

// A window that offers a list to choose one record from: the quick search
// over it, "选择" (or a double click) and "返回".
class RecordPicker : public TwDialog {
    Q_OBJECT
public:
    RecordListView *listView() const { return view_; }
    QuickSearchBox *searchBox() const { return search_; }
    Records &list() { return *list_; }
    // 选择: takes the current record and closes; nothing without one.
    void pick();
    // 查询显示 and 全部数据.
    virtual void search() = 0;
    virtual void showAll() = 0;

protected:
    RecordPicker(TDM *dm, const QString &name, const QString &title, QWidget *parent);
    // Lays out the list with its model under the search box, and the buttons.
    void build(RecordListModel *model);
    // Shows the rows `read` puts into the list, from the first; a refusal is told.
    void load(const std::function<void(Records &)> &read);
    virtual void take() = 0;
    virtual void loaded() {}

    TDM *dm_;
    std::unique_ptr<Records> list_;
    QuickSearchBox *search_ = nullptr;
    RecordListView *view_ = nullptr;
};

// 客户选择窗体: sets appState().selectedClient.
class TfrmSel_client : public RecordPicker {
    Q_OBJECT
public:
    explicit TfrmSel_client(QWidget *parent = nullptr, TDM *dm = nullptr);
    void search() override;
    void showAll() override;

protected:
    void showEvent(QShowEvent *event) override;
    void take() override;
    void loaded() override;

private:
    RoomNamingListModel *model_ = nullptr;
    QLineEdit *name_ = nullptr;
};

// 房屋选择窗体: sets appState().selectedRoom.
class TfrmSel_fw : public RecordPicker {
    Q_OBJECT
public:
    explicit TfrmSel_fw(QWidget *parent = nullptr, TDM *dm = nullptr);
    void search() override;
    void showAll() override;

protected:
    void showEvent(QShowEvent *event) override;
    void take() override;
    void loaded() override;

private:
    RoomListModel *model_ = nullptr;
    QLineEdit *room_ = nullptr;
    QLineEdit *code_ = nullptr;
    QLineEdit *client_ = nullptr;
};

// Open a picker; true when a client (room) was chosen, which is then the
// selected one of appState().
bool chooseClient(TDM &dm, QWidget *parent);
bool chooseRoom(TDM &dm, QWidget *parent);

// Registers the client window with the dispatcher.
void registerClientForms();

} // namespace tw
