#pragma once
// Reading sheets and the reading entry grid: the printed sheet of the rooms
// due in a month (room, tenant, each meter's previous reading and a box for
// the new one), and the window in which the readings brought back are typed
// in sheet order, checked and settled room by room.
#include "charging/ReadingSheet.h"
#include "print/forms/PrintDocument.h"
#include "widgets/FormBase.h"

#include <QTableView>
#include <vector>

class QComboBox;
class QPlainTextEdit;
class QProgressBar;
class QSpinBox;

namespace tw {

class ReadingGridModel;
class TDM;

// Prints a sheet with the template cbd: "没有数据打印" when it has no room.
// Failures are shown to the operator. True when the pages were shown.
bool PrintReadingSheet(TDM &dm, const ReadingSheet &sheet);

// The building and month a sheet is for: a building choice ("全部楼栋" and
// every building) and year and month spinners (the current month).
class SheetChoice : public QWidget {
    Q_OBJECT
public:
    SheetChoice(TDM &dm, QWidget *parent);
    QString building() const;
    QString month() const;
    QComboBox *buildingBox() const { return building_; }
    QSpinBox *yearBox() const { return year_; }
    QSpinBox *monthBox() const { return month_; }

private:
    QComboBox *building_ = nullptr;
    QSpinBox *year_ = nullptr;
    QSpinBox *month_ = nullptr;
};

// 抄表单: choose a building and month and print the sheet.
class TfrmReadingSheet : public TwDialog {
    Q_OBJECT
public:
    explicit TfrmReadingSheet(QWidget *parent = nullptr, TDM *dm = nullptr);
    // 打印抄表单.
    void printSheet();
    SheetChoice *choice() const { return choice_; }

private:
    TDM *dm_;
    SheetChoice *choice_ = nullptr;
};

// The grid: Enter ends the typing of a cell and moves to the cell below.
class ReadingGridView : public QTableView {
    Q_OBJECT
public:
    using QTableView::QTableView;
    // Whether a cell is being typed in.
    bool isTyping() const { return state() == EditingState; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void moveDown();
};

// 录入抄表.
class TfrmReadingEntry : public TwDialog {
    Q_OBJECT
public:
    explicit TfrmReadingEntry(QWidget *parent = nullptr, TDM *dm = nullptr);
    ~TfrmReadingEntry() override;

    // 查询: the due rooms of the chosen building and month.
    void load();
    // 打印抄表单: the sheet of the rows shown.
    void printSheet();
    // 照片: a meter photo for the current row (a file the operator chooses).
    void attachPhoto();
    // 审核并计算费用: checks every row; refused rows stop it, rows to look at
    // are confirmed by the operator; then the rows settle. True when run.
    bool settle();
    // 单个删除: the current row leaves the grid.
    void removeRow();

    const ReadingSheet &sheet() const { return sheet_; }
    std::vector<ReadingEntry> &entries() { return entries_; }
    ReadingGridModel *model() const { return model_; }
    QTableView *view() const { return view_; }
    SheetChoice *choice() const { return choice_; }
    QPlainTextEdit *memo() const { return memo_; }

private:
    void showProgress(int done, int total);

    TDM *dm_;
    ReadingSheet sheet_;
    std::vector<ReadingEntry> entries_;
    SheetChoice *choice_ = nullptr;
    ReadingGridModel *model_ = nullptr;
    ReadingGridView *view_ = nullptr;
    QPlainTextEdit *memo_ = nullptr;
    QProgressBar *progress_ = nullptr;
};

// Registers 抄表单 and 录入抄表.
void registerReadingForms();

} // namespace tw
