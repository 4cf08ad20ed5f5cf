#pragma once
// The leaders' home page (TfrmFw2): the rooms coloured by their state, read
// only, with the quick search, the rooms in arrears and the reports at hand.
#include "base/Records.h"
#include "registry/Rooms.h"

#include <QWidget>
#include <functional>
#include <memory>

class QLineEdit;
class QMenu;

namespace tw {

class RecordListView;
class RoomListModel;
class TDM;

class TfrmFw2 : public QWidget {
    Q_OBJECT
public:
    explicit TfrmFw2(QWidget *parent = nullptr, TDM *dm = nullptr);
    ~TfrmFw2() override;

    void search();
    void showRooms(RoomFilter filter);
    // 欠费房: let rooms paid only to before today, or owing money.
    void showArrears();
    // 查看入住合同 / 查看该房号详细情况.
    void showContract();
    void showLedger();

    Records &list() const { return *list_; }
    RecordListView *listView() const { return view_; }
    QMenu *popupMenu() const { return menu_; }

private:
    // Shows the rooms `read` puts into the list, from the first; a refusal is told.
    void open(const std::function<void(Records &)> &read);

    TDM *dm_;
    std::unique_ptr<Records> list_;
    RoomListModel *model_ = nullptr;
    RecordListView *view_ = nullptr;
    QLineEdit *searchRoom_ = nullptr;
    QLineEdit *searchCode_ = nullptr;
    QLineEdit *searchClient_ = nullptr;
    QMenu *menu_ = nullptr;
};

} // namespace tw
