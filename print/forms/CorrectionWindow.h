#pragma once
// The windows that correct stored records afterwards (check-ins, check-outs,
// collected charges): a quick search over the records, their list, the input
// panel of the current one and the commands 编辑, 保存, 取消, 删除, a
// reprint and 导出, with the row locks in the list's pop-up menu. Edit and
// delete respect the row locks; a save writes the corrected record only.
#include "base/Records.h"
#include "print/GridExport.h"
#include "widgets/RecordWidgets.h"
#include "widgets/FormBase.h"

#include <functional>
#include <memory>

class QAbstractItemModel;
class QMenu;

namespace tw {

class TDM;

// Whether the current record of the list may be edited or deleted by the
// operator: an empty list tells `emptyMessage`, a row another operator
// locked tells so.
bool mayChangeCurrent(const Records &list, const QString &emptyMessage);

// Switches a window's controls between browsing and editing: the browsing
// ones enabled while browsing, the editing ones while editing.
void switchControls(const QList<QWidget *> &browsing, const QList<QWidget *> &editing, bool edit);

class CorrectionWindow : public TwDialog {
    Q_OBJECT
public:
    ~CorrectionWindow() override;

    // 查询显示 and 全部数据.
    void search();
    void showAll();
    // 编辑: "没有可编辑的数据!" on an empty list; refused under another
    // operator's lock.
    void edit();
    bool save();
    void cancel();
    void removeSelected();
    void reprint();
    void exportList();
    void lock();
    void unlock();

    bool isEditing() const { return editing_; }
    Records &list() const { return *list_; }
    PanelEntries &entries() const { return *entries_; }
    QMenu *popupMenu() const { return menu_; }
    RecordListView *listView() const { return view_; }


protected:
    // What differs between the windows besides their hooks.
    struct Layout {
        QString editItem;   // pop-up item of 编辑
        QString removeItem; // pop-up item of 删除; empty: none
        QString reprint;    // button and pop-up item of the reprint; empty: none
        QString exportItem; // pop-up item of 导出
        // Search buttons between 查询显示 and 全部数据 (text, object name, run).
        struct Button {
            QString text, name;
            std::function<void()> run;
        };
        QList<Button> searches;
        PanelEntries::Layout panel = [] {
            PanelEntries::Layout how;
            how.pairs = 4;
            return how;
        }();
        QSize size{1000, 680};
    };
    // Throws UserError without a data module. The cursor goes to the kind's
    // focus column when editing starts.
    CorrectionWindow(const BaseinfoKind &kind, const QString &objectName, QWidget *parent, TDM *dm);
    // Lays the window out: the search box (entries from addSearchEntries),
    // the list through `model` (the kind's list when null; the window owns
    // it), the panel and the commands.
    void build(const Layout &layout, QAbstractItemModel *model = nullptr);

    // The entries of the quick search besides its buttons.
    virtual void addSearchEntries(QuickSearchBox &box) = 0;
    // Takes the filter from the search entries, or none (every record).
    virtual void takeFilter(bool all) = 0;
    // Opens the list with the filter taken last; throws.
    virtual void openList() = 0;
    // Saves the corrected current record of the list; throws.
    virtual void store() = 0;
    // Asked after the entries went into the list and before store(): false
    // keeps the window editing and stores nothing.
    virtual bool confirmStore() { return true; }
    // Prints the current record (the list is not empty).
    virtual void printCurrent() {}
    // Asks and deletes the current record (the list is not empty and the
    // operator may change it); true when it was deleted. Tells a refusal.
    virtual bool removeCurrent();
    // Called after the panel has shown the current record.
    virtual void shown() {}

    // Reads the list again (a failure is told) and shows its current record.
    void reload();

    TDM *dm_;
    std::unique_ptr<Records> list_;
    std::unique_ptr<PanelEntries> entries_;
    bool editing_ = false;
    bool readOnly_ = false;
    // Tells the operator that this window only shows, when it was opened so.
    bool refusedReadOnly() const;

private:
    void setEditing(bool on);
    void showCurrent();

    const BaseinfoKind &kind_;
    RecordListView *view_ = nullptr;
    QWidget *panel_ = nullptr;
    QList<QWidget *> commands_;
    QList<QWidget *> editCommands_;
    // 编辑 and 删除: never enabled in a read-only window.
    QList<QWidget *> changeCommands_;
    QMenu *menu_ = nullptr;
};

} // namespace tw
