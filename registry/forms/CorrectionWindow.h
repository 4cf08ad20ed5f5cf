#pragma once
// The windows that correct stored records afterwards (check-outs, collected
// charges): a quick search over the records, their list, the input panel
// and the commands 编辑, 保存, 取消, 删除, a reprint and 导出, with the row
// locks in the list's pop-up menu. Edit and delete respect the row locks;
// a save writes the corrected record only.
#include "print/GridExport.h"
#include "shell/forms/FormBase.h"

#include <memory>

class QAbstractItemModel;
class QMenu;

namespace tw {

struct BaseinfoKind;
class PanelEntries;
class Query;
class QuickSearchBox;
class RecordListView;
class TDM;

// Whether the current record of the list may be edited or deleted by the
// operator: an empty list tells `emptyMessage`, a row another operator
// locked tells so.
bool mayChangeCurrent(const Query &list, const QString &emptyMessage);
// 数据加锁 / 数据解锁 of the list's current record; a refusal is told.
void changeRowLock(TDM &dm, Query &list, bool lock);

// Switches a window's controls between browsing and editing: the browsing
// ones enabled while browsing, the editing ones while editing.
void switchControls(const QList<QWidget *> &browsing, const QList<QWidget *> &editing, bool edit);

class RecordCorrectionWindow : public TwDialog {
    Q_OBJECT
public:
    ~RecordCorrectionWindow() override;

    // 查询显示 and 全部数据.
    void search();
    void showAll();
    void edit();
    bool save();
    void cancel();
    void removeSelected();
    void reprint();
    void exportList();
    void lock();
    void unlock();

    bool isEditing() const { return editing_; }
    Query &list() const { return *list_; }
    PanelEntries &entries() const { return *entries_; }
    QMenu *popupMenu() const { return menu_; }
    RecordListView *listView() const { return view_; }

    FileOpener openExport;

protected:
    // Texts of the commands that differ between the windows.
    struct Commands {
        QString editItem;   // pop-up item of 编辑
        QString removeItem; // pop-up item of 删除; empty: none
        QString reprint;    // button and pop-up item of the reprint
        QString exportItem; // pop-up item of 导出
    };
    RecordCorrectionWindow(const BaseinfoKind &kind, const QString &objectName, QWidget *parent, TDM *dm);
    // Lays the window out: the search box filled by addSearchEntries, the
    // list through `model`, which the window owns.
    void build(const Commands &commands, QAbstractItemModel *model);

    // The entries and buttons of the quick search besides 查询显示 and 全部数据.
    virtual void addSearchEntries(QuickSearchBox &box) = 0;
    // Takes the filter from the search entries, or none (every record).
    virtual void takeFilter(bool all) = 0;
    // Opens the list with the filter taken last; throws.
    virtual void openList() = 0;
    // Saves the corrected current record of the list; throws.
    virtual void store() = 0;
    // Prints the current record (the list is not empty).
    virtual void printCurrent() = 0;
    // Asks and deletes the current record; true when it was deleted.
    virtual bool removeCurrent();

    TDM *dm_;
    std::unique_ptr<Query> list_;

private:
    void setEditing(bool on);
    void reload();
    void showCurrent();

    const BaseinfoKind &kind_;
    std::unique_ptr<PanelEntries> entries_;
    RecordListView *view_ = nullptr;
    QWidget *panel_ = nullptr;
    QList<QWidget *> commands_;
    QList<QWidget *> editCommands_;
    QMenu *menu_ = nullptr;
    bool editing_ = false;
};

} // namespace tw
