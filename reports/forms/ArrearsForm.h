#pragma once
// 欠费明细 (TfrmQfmx): the let rooms that owe, largest first, with their
// ageing; the totals per office and building; the rooms paid ahead. A room
// of the list opens in the cashier (租户交钱) by a double click or 收费, or
// its statement (对账单).
#include "reports/Arrears.h"
#include "widgets/FormBase.h"

class QLabel;
class QTabWidget;

namespace tw {

class ReminderGrid;
class TDM;

class TfrmQfmx : public TwDialog {
public:
    explicit TfrmQfmx(QWidget *parent = nullptr, TDM *dm = nullptr);

    // Computes the figures anew for today; false (told) when they cannot be read.
    bool refresh();
    // 收费: the cashier for the selected room of the arrears or paid-ahead list.
    void collect();
    // 对账单: the statement of the selected room.
    void openStatement();
    // 导出: the list of the tab shown.
    void exportShown();

    const ArrearsReport &report() const { return report_; }
    ReminderGrid *owingGrid() const { return owing_; }
    ReminderGrid *totalsGrid() const { return totals_; }
    ReminderGrid *paidAheadGrid() const { return paidAhead_; }
    QTabWidget *tabs() const { return tabs_; }
    QLabel *summary() const { return summary_; }
    // The room (房号) of the selected row of the list shown; empty without one.
    QString selectedRoom() const;

private:
    QVariant selected(const QString &field) const;

    TDM *dm_;
    ArrearsReport report_;
    QTabWidget *tabs_ = nullptr;
    ReminderGrid *owing_ = nullptr;
    ReminderGrid *totals_ = nullptr;
    ReminderGrid *paidAhead_ = nullptr;
    QLabel *summary_ = nullptr;
};

// Registers the window under formcode::Arrears.
void registerArrearsForms();

} // namespace tw
