#pragma once
// The batch meter reading window: the list of the rooms due this month with
// their previous readings, settled in one run; the rows that failed are
// listed in the result memo and kept in cb_error.txt.
#include "charging/BatchSettlement.h"
#include "widgets/FormBase.h"

#include <QElapsedTimer>
#include <vector>

class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableView;

namespace tw {

class BatchListModel;
class TDM;

class TfrmOperation2 : public TwDialog {
    Q_OBJECT
public:
    explicit TfrmOperation2(QWidget *parent = nullptr, TDM *dm = nullptr);
    ~TfrmOperation2() override;

    // 查询结算数据: builds the work list of the current month.
    void buildList();
    // 审核并计算费用: settles the work list.
    void settleList();
    // 单个删除: removes the selected row from the work list, after asking.
    void removeSelected();

    const std::vector<BatchRow> &rows() const { return rows_; }
    QTableView *view() const { return view_; }
    QPlainTextEdit *memo() const { return memo_; }
    QProgressBar *progressBar() const { return progress_; }
    QMenu *popupMenu() const { return menu_; }
    bool isBusy() const { return busy_; }

public Q_SLOTS:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void build();
    // Writes the rooms due with their previous readings and a blank for each
    // reading to take, as a spreadsheet to walk the floors with.
    void exportSheet();
    void setBusy(bool on);
    // Shows the step's progress and lets the window's events through now
    // and then, so that it keeps painting during a long run.
    void showProgress(int done, int total);

    TDM *dm_;
    std::vector<BatchRow> rows_;
    BatchListModel *model_ = nullptr;
    QTableView *view_ = nullptr;
    QPlainTextEdit *memo_ = nullptr;
    QProgressBar *progress_ = nullptr;
    QMenu *menu_ = nullptr;
    QList<QWidget *> commands_;
    QElapsedTimer sinceEvents_;
    bool busy_ = false;
};

// Registers the window as form 9.
void registerBatchReadingForms();

} // namespace tw
