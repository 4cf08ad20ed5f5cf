#pragma once
// The ledger's windows: the daily detail (今天情况), the daily summary by
// management office (日收费报表), the yearly table (月收费报表) and the batch
// lock of a range of days (批量加锁处理).
#include "print/GridExport.h"
#include "reports/Ledger.h"
#include "widgets/FormBase.h"

#include <QDialog>
#include <memory>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QSpinBox;
class QTableView;
class QTableWidget;

namespace tw {

class LedgerListModel;
class Records;
class TDM;

// The daily detail of a range of days.
class TfrmStat_mx : public TwDialog {
    Q_OBJECT
public:
    explicit TfrmStat_mx(QWidget *parent = nullptr, TDM *dm = nullptr);
    ~TfrmStat_mx() override;

    // Sets the range and the room filter, then shows the lines.
    void setRange(const QDate &from, const QDate &to, const QString &room = {});
    // 查询显示: rebuilds the ledger of the range and shows its lines.
    bool refresh();
    // 批量数据加锁.
    void batchLock();
    void exportList();

    Records &list() const { return *list_; }
    QTableView *view() const { return view_; }
    QString footerText() const;
    // The line of what the listed lines received per payment method.
    QString methodTotalsText() const;

private:
    TDM *dm_;
    std::unique_ptr<Records> list_;
    LedgerListModel *model_ = nullptr;
    QTableView *view_ = nullptr;
    QDateEdit *from_ = nullptr;
    QDateEdit *to_ = nullptr;
    QLineEdit *room_ = nullptr;
    QLineEdit *client_ = nullptr;
    QLabel *footer_ = nullptr;
    QLabel *methods_ = nullptr;
};

// The daily summary: one line per management office and day.
class TfrmStat_mx1 : public TwDialog {
    Q_OBJECT
public:
    explicit TfrmStat_mx1(QWidget *parent = nullptr, TDM *dm = nullptr);
    ~TfrmStat_mx1() override;

    bool refresh();
    // 查看明细: the detail of the selected line's day.
    void showDetail();
    void exportList();
    Records &list() const { return *list_; }
    // The line of what the range received per payment method.
    QString methodTotalsText() const;

private:
    TDM *dm_;
    std::unique_ptr<Records> list_;
    LedgerListModel *model_ = nullptr;
    QTableView *view_ = nullptr;
    QDateEdit *from_ = nullptr;
    QDateEdit *to_ = nullptr;
    QComboBox *period_ = nullptr; // by day or by month
    QLabel *methods_ = nullptr;
};

// The yearly table: the amount received per room and month, and under it
// what each month received per payment method.
class TfrmStat_mx2 : public TwDialog {
    Q_OBJECT
public:
    explicit TfrmStat_mx2(QWidget *parent = nullptr, TDM *dm = nullptr);
    ~TfrmStat_mx2() override;

    bool refresh();
    void showDetail();
    void exportList();
    QSpinBox *yearBox() const { return year_; }
    Records &list() const { return *list_; }
    QTableWidget *methodTable() const { return methods_; }

private:
    void showMethods(const std::array<MethodTotals, 12> &months);

    TDM *dm_;
    std::unique_ptr<Records> list_;
    LedgerListModel *model_ = nullptr;
    QTableView *view_ = nullptr;
    QSpinBox *year_ = nullptr;
    QLineEdit *room_ = nullptr;
    QProgressBar *progress_ = nullptr;
    QTableWidget *methods_ = nullptr;
};

// 批量加锁处理: stamps the ledger's sources of a range of days.
class Tfrm_pljs : public QDialog {
    Q_OBJECT
public:
    Tfrm_pljs(TDM &dm, const QDate &from, const QDate &to, QWidget *parent = nullptr);
    bool confirm();

private:
    TDM &dm_;
    QDateEdit *from_ = nullptr;
    QDateEdit *to_ = nullptr;
    QProgressBar *progress_ = nullptr;
};

// Registers the three windows (forms 2, 119, 115) and the room lists'
// 查看该房号详细情况.
void registerLedgerForms();

} // namespace tw
