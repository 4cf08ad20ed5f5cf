#pragma once
// The administrators' home page (TfrmMain_tp): the business-flow tab with
// its shortcut buttons, clock, calendar with the lunar date and reminder
// counts; the office tab; the reminder tabs.
#include "domain/OperatorRights.h"

#include <QHash>
#include <QWidget>

class QCalendarWidget;
class QLabel;
class QPushButton;
class QTabWidget;

namespace tw {

class TDM;

class TfrmMain_tp : public QWidget, public RightsTarget {
    Q_OBJECT
public:
    enum Tab { BusinessFlow = 0, Office, VacantRooms, Alarms, MonthCheckIns, Settlements, RentChanges, RentIncreases };

    explicit TfrmMain_tp(QWidget *parent = nullptr, TDM *dm = nullptr);

    // Enables a button by its caption (the operator's rights).
    void setRightEnabled(const QString &control, bool enabled) override;
    // The five counts of the business-flow tab, computed anew.
    void refreshCounts();
    // Selects a tab and runs its computation, as a click on it does.
    void chooseTab(int index);

    QTabWidget *tabs() const { return tabs_; }
    QPushButton *button(const QString &caption) const { return buttons_.value(caption); }
    QLabel *countLabel(const QString &caption) const { return counts_.value(caption); }
    QLabel *lunarLabel() const { return lunar_; }

private:
    QWidget *buildBusinessFlow();
    QWidget *buildOffice();
    QPushButton *addButton(const QString &caption, QWidget *parent, const std::function<void()> &run);
    QPushButton *actionButton(const QString &caption, const QString &action, QWidget *parent);
    void showDate(const QDate &date);
    void tabChosen(int index);

    TDM *dm_;
    QTabWidget *tabs_ = nullptr;
    QCalendarWidget *calendar_ = nullptr;
    QLabel *clock_ = nullptr;
    QLabel *lunar_ = nullptr;
    QHash<QString, QPushButton *> buttons_;
    QHash<QString, QLabel *> counts_;
};

// Registers the page as the administrators' home page.
void registerAdminHomePage();

} // namespace tw
