#pragma once
// The base of the windows that correct stored tenancy records: a list of
// the records, an input panel for the current one, browse and edit states,
// the row locks and the export.
#include "print/GridExport.h"
#include "registry/forms/BaseinfoWidgets.h"
#include "shell/forms/FormBase.h"

#include <functional>
#include <memory>

class QMenu;
class QVBoxLayout;

namespace tw {

class Query;
class TDM;

class CorrectionWindow : public TwDialog {
    Q_OBJECT
public:
    ~CorrectionWindow() override;

    // 编辑: "没有可编辑的数据!" on an empty list; refused under another
    // operator's lock.
    void edit();
    void cancel();
    void exportList();
    void lock();
    void unlock();

    bool isEditing() const { return editing_; }
    Query &list() const { return *list_; }
    PanelEntries &entries() const { return *entries_; }
    QMenu *popupMenu() const { return menu_; }

    FileOpener openExport;

protected:
    // Throws UserError without a data module. editFocus: the entry the
    // cursor goes to when editing starts.
    CorrectionWindow(const BaseinfoKind &kind, const QString &editFocus, QWidget *parent, TDM *dm);

    // Adds the list's view and the input panel (in a box with the kind's
    // panel caption) to the layout.
    void addListAndPanel(QVBoxLayout *layout, const PanelEntries::Layout &how);
    // Adds 数据加锁 and 数据解锁 to the pop-up menu, between separators.
    void addLockCommands();
    // Fills the list through `open` (a failure is told) and shows its
    // current record.
    void openList(const std::function<void()> &open);
    void setEditing(bool on);
    void showCurrent();
    // Called after the panel has shown the current record.
    virtual void shown() {}
    // Whether the current record may be edited or deleted: false (and told)
    // on an empty list (emptyMessage) and under another operator's lock.
    bool mayChange(const QString &emptyMessage);
    // Before a save: false (and told, the cursor on it) at an entry whose
    // text is no number.
    bool entriesAreNumbers();
    // After a save: browsing the list read again, on the saved record.
    void showSaved();

    TDM *dm_;
    std::unique_ptr<Query> list_;
    std::unique_ptr<PanelEntries> entries_;
    RecordListView *view_ = nullptr;
    QWidget *panel_ = nullptr;
    QList<QWidget *> commands_;
    QList<QWidget *> editCommands_;
    QMenu *menu_ = nullptr;
    bool editing_ = false;

private:
    const BaseinfoKind &kind_;
    QString editFocus_;
};

} // namespace tw
