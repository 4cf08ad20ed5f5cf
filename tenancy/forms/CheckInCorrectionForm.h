#pragma once
// The check-in correction window "客户入住纠正" (form 26): current and ended
// tenancies, their correction, deletion and export, under the row locks.
#include "print/GridExport.h"
#include "shell/forms/FormBase.h"
#include "tenancy/CheckInCorrection.h"

#include <functional>
#include <memory>

class QLineEdit;
class QMenu;

namespace tw {

class PanelEntries;
class Query;
class RecordListView;
class TDM;

class TfrmRz1 : public TwDialog {
    Q_OBJECT
public:
    // Opens on the current tenancies whose room number contains roomCode.
    explicit TfrmRz1(const QString &roomCode = {}, QWidget *parent = nullptr, TDM *dm = nullptr);
    ~TfrmRz1() override;

    void search();        // 查询显示
    void searchHistory(); // 查询历史
    void showAll();       // 全部数据
    void edit();
    bool save();
    void cancel();
    void removeSelected();
    void exportList();
    void lock();
    void unlock();
    // 选: another client for the tenancy being edited.
    void chooseClient();

    bool isEditing() const { return editing_; }
    Query &list() const { return *list_; }
    PanelEntries &entries() const { return *entries_; }
    QLineEdit *searchRoom() const { return searchRoom_; }
    QMenu *popupMenu() const { return menu_; }

    // How a client is chosen (the client picker by default); sets
    // appState().selectedClient.
    std::function<bool(TDM &, QWidget *)> clientPicker;
    FileOpener openExport;

private:
    void setEditing(bool on);
    void reload(const TenancySearch &search, bool ended);
    void showCurrent();
    void left(const QString &column);

    TDM *dm_;
    std::unique_ptr<Query> list_;
    std::unique_ptr<PanelEntries> entries_;
    RecordListView *view_ = nullptr;
    QLineEdit *searchRoom_ = nullptr;
    QLineEdit *searchCode_ = nullptr;
    QLineEdit *searchClient_ = nullptr;
    QWidget *panel_ = nullptr;
    QList<QWidget *> commands_;
    QList<QWidget *> editCommands_;
    QMenu *menu_ = nullptr;
    bool editing_ = false;
};

// Registers form 26 and the room board's 查看入住合同并纠正.
void registerCheckInCorrectionForms();

} // namespace tw
