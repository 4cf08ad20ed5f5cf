#pragma once
// The windows of the registers and office records: the second base-
// information window (decoration deposits, service companies, announcements,
// work requests, consignors, safety inspections, weekly reports and their
// review, leader tasks, contact sheets, client changes), and the decision
// windows in which a leader approves work requests and staff record the
// execution of leader tasks.
#include "print/GridExport.h"
#include "registry/Decisions.h"
#include "registry/forms/BaseinfoForm.h"
#include "widgets/FormBase.h"

#include <memory>

class QGroupBox;

namespace tw {

// The second base-information window: the kinds of registry/OfficeKinds.h,
// picked by the current form code, with an "导出" button where the kind's
// list may be exported.
class TfrmBaseinfo1 : public TfrmBaseinfo {
    Q_OBJECT
public:
    explicit TfrmBaseinfo1(QWidget *parent = nullptr, TDM *dm = nullptr);
};

// A decision window: the selected record shown read-only above its list, the
// decision below it, always open for typing, and the commands that record
// or withdraw it.
class TfrmTscl : public TwDialog {
    Q_OBJECT
public:
    Tclass_ctr_Decision &controller() const { return *controller_; }

    // The commands of the buttons.
    void decide();
    void withdraw();
    void exportList();

    QTableView *listView() const;
    QGroupBox *recordBox() const { return recordBox_; }
    QGroupBox *decisionBox() const { return decisionBox_; }
    QWidget *field(const QString &column) const;

    QSize sizeHint() const override;

protected:
    TfrmTscl(QWidget *parent, TDM *dm, int formCode);

private:
    void showCurrent();
    void record(void (Tclass_ctr_Decision::*step)(), const QString &done);

    std::unique_ptr<Tclass_ctr_Decision> controller_;
    RecordListView *view_ = nullptr;
    PanelEntries *entries_ = nullptr;
    QGroupBox *recordBox_ = nullptr;
    QGroupBox *decisionBox_ = nullptr;
};

// Work-request approval: "审批", "取消审批", "导出".
class TfrmTscl1 : public TfrmTscl {
    Q_OBJECT
public:
    explicit TfrmTscl1(QWidget *parent = nullptr, TDM *dm = nullptr);
};

// Task execution: "确定", "取消执行", "导出". Every leader task is listed,
// whoever is to carry it out.
class TfrmTscl2 : public TfrmTscl {
    Q_OBJECT
public:
    explicit TfrmTscl2(QWidget *parent = nullptr, TDM *dm = nullptr);
};

// Registers the windows with the dispatcher under their form codes.
void registerOfficeForms();

} // namespace tw
