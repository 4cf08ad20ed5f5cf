#pragma once
// 中途补交费用: the supplementary charges of a date range, added, corrected,
// deleted, locked, exported and printed (TfrmBfy); the quick entry of one
// charge for the room chosen on the room board (TfrmBfy1).
#include "base/Records.h"
#include "charging/Supplementary.h"
#include "print/GridExport.h"
#include "print/forms/PrintDocument.h"
#include "widgets/FormBase.h"

#include <functional>
#include <memory>

class QDateEdit;
class QLineEdit;
class QMenu;
class QPushButton;

namespace tw {

class PanelEntries;
class RecordListView;
class TDM;

class TfrmBfy : public TwDialog {
    Q_OBJECT
public:
    explicit TfrmBfy(QWidget *parent = nullptr, TDM *dm = nullptr);
    ~TfrmBfy() override;

    // 查询显示.
    void search();
    // 新增, 编辑, 保存 (true when stored), 取消, 删除 (after asking).
    void add();
    void edit();
    bool save();
    void cancel();
    void removeSelected();
    // 选: the room of the new charge from the room picker.
    void pickRoom();
    // The room of the new charge (as 选 sets it).
    void takeRoom(qint64 roomId);
    void lock();
    void unlock();
    void exportList();
    // 普通收费单 and 入住收据 of the selected charge.
    void printBill();
    void printReceipt();

    bool isEditing() const { return editing_; }
    Records &list() const { return *list_; }
    PanelEntries &entries() const { return *entries_; }
    QDateEdit *fromEntry() const { return from_; }
    QDateEdit *toEntry() const { return to_; }
    QLineEdit *roomSearch() const { return room_; }
    QLineEdit *clientSearch() const { return client_; }
    QMenu *popupMenu() const { return menu_; }

protected:
    // The quick entry: no list, a new charge of the room at once.
    TfrmBfy(qint64 roomId, QWidget *parent, TDM *dm);
    bool isQuickEntry() const { return quick_; }

private:
    void build();
    void setEditing(bool on, bool adding = false);
    void reload();
    void showCurrent();
    void showCharge(const SupplementaryCharge &c);
    // The charge as typed; false (and told) at an amount that is no number.
    bool take(SupplementaryCharge &c) const;
    void left(const QString &column);
    void selectCharge(qint64 id);

    TDM *dm_;
    bool quick_ = false;
    std::unique_ptr<Records> list_;
    std::unique_ptr<PanelEntries> entries_;
    SupplementaryCharge charge_; // the charge being added or edited
    RecordListView *view_ = nullptr;
    QWidget *panel_ = nullptr;
    QPushButton *pick_ = nullptr;
    QDateEdit *from_ = nullptr;
    QDateEdit *to_ = nullptr;
    QLineEdit *room_ = nullptr;
    QLineEdit *client_ = nullptr;
    QList<QWidget *> browseControls_;
    QList<QWidget *> editControls_;
    QMenu *menu_ = nullptr;
    bool editing_ = false;
    bool adding_ = false;
};

// The quick entry of the room board: saving prints the bill and closes.
class TfrmBfy1 : public TfrmBfy {
    Q_OBJECT
public:
    explicit TfrmBfy1(qint64 roomId, QWidget *parent = nullptr, TDM *dm = nullptr);
    // Whether the charge could be started (the room exists).
    bool isReady() const { return isEditing(); }
};

// Registers the list window and the room lists' 中途补交费用.
void registerSupplementaryForms();

} // namespace tw
