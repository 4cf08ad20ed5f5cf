#pragma once
// The base-information window: one window for every kind of master data in
// domain/BaseinfoKinds.h (booking deposits, tenant types, other income,
// client events, operators, room types, buildings, expense types, other
// expenses, equipment, other-income types). It picks its kind by the current
// form code: a list of the kind's records, an input panel with the kind's
// fields and the commands of the editing cycle, which Tclass_ctr_Baseinfo
// carries out.
#include "print/GridExport.h"
#include "registry/Baseinfo.h"
#include "widgets/RecordWidgets.h"
#include "widgets/FormBase.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;

namespace tw {

class TDM;

class TfrmBaseinfo : public TwDialog {
    Q_OBJECT
public:
    explicit TfrmBaseinfo(QWidget *parent = nullptr, TDM *dm = nullptr);
    ~TfrmBaseinfo() override;

    const BaseinfoKind &kind() const { return controller_->kind(); }
    Tclass_ctr_Baseinfo &controller() const { return *controller_; }
    bool isEditing() const { return cycle_ && cycle_->isEditing(); }

    // The commands of the buttons and the pop-up menu.
    void addRecord();
    void editRecord();
    // True when the record was saved (the window is back in browsing).
    bool saveRecord();
    void cancelEdit();
    void deleteRecord();
    void offsetDeposit();
    void lockRecord();
    void unlockRecord();
    void printVoucher();
    void refreshList();
    void exportList();

    QTableView *listView() const { return view_; }
    QGroupBox *panel() const { return panel_; }
    QMenu *popupMenu() const { return menu_; }
    // The entry of a panel column (nullptr when the kind has none).
    QWidget *field(const QString &column) const { return entries_->entry(column); }
    // The "设置新密码" box of the operator page.
    QCheckBox *newPasswordBox() const { return newPassword_; }

    // Esc and the close button: a pending entry is dropped first.
    void reject() override;
    QSize sizeHint() const override;

protected:
    // A window on `kind` (nullptr: no function for the form code); with an
    // "导出" button beside the editing ones when `exportButton`.
    TfrmBaseinfo(QWidget *parent, TDM *dm, const BaseinfoKind *kind, bool exportButton);

private:
    QWidget *buildPanel();
    QWidget *buildButtons();
    QWidget *buildFooter();
    void buildMenu();
    QPushButton *addButton(const QString &text, const QString &name, QWidget *parent);

    // The panel shows the current record.
    void showCurrent();
    void updateFooter();
    void showError(const QString &message);

    TDM *dm_;
    std::unique_ptr<Tclass_ctr_Baseinfo> controller_;
    std::unique_ptr<EditingCycle> cycle_; // after the controller: dropped before it
    RecordListModel *model_ = nullptr;
    RecordListView *view_ = nullptr;
    PanelEntries *entries_ = nullptr;
    QGroupBox *panel_ = nullptr;
    QMenu *menu_ = nullptr;
    QPushButton *add_ = nullptr;
    QLabel *recordCount_ = nullptr;
    QLabel *amountSum_ = nullptr;
    QLineEdit *password_ = nullptr;
    QCheckBox *newPassword_ = nullptr;
    bool exportButton_ = false;
};

// Registers the window with the dispatcher for every kind's form code.
void registerBaseinfoForms();

} // namespace tw
