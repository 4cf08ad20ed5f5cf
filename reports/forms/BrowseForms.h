#pragma once
// The browse windows: read-only lists of the stored records with a period,
// a few text filters, a count and sums under the rows, and export. The
// launcher (数据浏览) opens three of them.
#include "widgets/RecordWidgets.h"
#include "print/GridExport.h"
#include "print/forms/PrintDocument.h"
#include "widgets/FormBase.h"

#include <QStringList>
#include <functional>
#include <memory>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;

namespace tw {

class BrowseListModel;
class TDM;

// The base of the browse windows: the commands "导出数据" and "本期查询", the
// group "查询条件" with the days "开始日期：" and "结束日期：" (today when
// opened), the list and the line of totals under it. A window adds its own
// filters and columns and names the business function that reads its list.
class TfrmBase_Qry : public TwDialog {
    Q_OBJECT
public:
    ~TfrmBase_Qry() override;

    // 本期查询: lists the records of the period and filters. A refused period
    // or a failed read is shown to the operator; false then, and the list
    // stays as it was.
    bool refresh();
    // 导出数据: every row with the shown columns to the spreadsheet.
    void exportList();

    Records &list() const { return *list_; }
    QTableView *view() const { return view_; }
    QString footerText() const;
    QDateEdit *fromDate() const { return from_; }
    QDateEdit *toDate() const { return to_; }
    // "房号：" and "内部编码：", in the windows that have them.
    QLineEdit *roomFilter() const { return room_; }
    QLineEdit *codeFilter() const { return code_; }

protected:
    TfrmBase_Qry(QWidget *parent, TDM *dm, const QString &name, const QString &caption);

    // Reads the records of the period and filters into the list; throws
    // UserError for a period it refuses.
    virtual void openList(Records &list) const = 0;

    // The list's columns; `hidden` are not shown, `summed` are added up in
    // the line under the list. Rows whose `highlight` column is set are drawn
    // in the highlight style; `yesNo` columns show "是" or "否".
    void setColumns(ListColumns columns, const QStringList &hidden, const QStringList &summed,
                    const QString &highlight = {}, const QStringList &yesNo = {});
    // A command beside "导出数据" and "本期查询".
    QPushButton *addCommand(const QString &text, const std::function<void()> &run);
    // A text filter in the group "查询条件".
    QLineEdit *addFilter(const QString &label, const QString &name);
    // The filters "房号：" and "内部编码：" and what they hold.
    void addRoomFilters();
    QString roomText() const;
    QString codeText() const;
    QHBoxLayout *conditions() const { return conditions_; }
    // The day boxes with other labels, or without them.
    void setDateLabels(const QString &from, const QString &to);
    void hideDates();

    TDM *dm_;

private:
    std::unique_ptr<Records> list_;
    BrowseListModel *model_ = nullptr;
    QTableView *view_ = nullptr;
    QHBoxLayout *commands_ = nullptr;
    QGroupBox *group_ = nullptr;
    QHBoxLayout *conditions_ = nullptr;
    QLabel *fromLabel_ = nullptr;
    QLabel *toLabel_ = nullptr;
    QDateEdit *from_ = nullptr;
    QDateEdit *to_ = nullptr;
    QLabel *footer_ = nullptr;
    QLineEdit *room_ = nullptr;
    QLineEdit *code_ = nullptr;
    QStringList summed_;
    ListColumns columns_;
};

// The browse windows over a range of billing months ("开始月份：" to
// "结束月份：", the current month when opened) with the filters "房号：" and
// "内部编码：".
class TfrmQry_month : public TfrmBase_Qry {
    Q_OBJECT
public:
    // Sets the months and lists them.
    void setMonths(int fromYear, int fromMonth, int toYear, int toMonth);

protected:
    TfrmQry_month(QWidget *parent, TDM *dm, const QString &name, const QString &caption);
    int fromMonth() const;
    int toMonth() const;

private:
    QSpinBox *fromYear_ = nullptr;
    QComboBox *fromMonth_ = nullptr;
    QSpinBox *toYear_ = nullptr;
    QComboBox *toMonth_ = nullptr;
};

// 抄表浏览: the meter readings of the months; paid ones highlighted.
class TfrmQry_cb : public TfrmQry_month {
    Q_OBJECT
public:
    explicit TfrmQry_cb(QWidget *parent = nullptr, TDM *dm = nullptr);

protected:
    void openList(Records &list) const override;
};

// 收费浏览: the collected charges of the months, with "补收费单".
class TfrmQry_money : public TfrmQry_month {
    Q_OBJECT
public:
    explicit TfrmQry_money(QWidget *parent = nullptr, TDM *dm = nullptr);

    QLineEdit *clientFilter() const { return client_; }
    // 补收费单: the selected charge's bill once more.
    void reprintBill();

protected:
    void openList(Records &list) const override;

private:
    QLineEdit *client_ = nullptr;
};

// 退房浏览: the check-outs of a range of days.
class TfrmQry_tf : public TfrmBase_Qry {
    Q_OBJECT
public:
    explicit TfrmQry_tf(QWidget *parent = nullptr, TDM *dm = nullptr);

protected:
    void openList(Records &list) const override;
};

// 操作日志: the record of operations of a range of days (the last week when
// opened), newest first, filtered by operator, operation and the room or
// record; "核对日志" checks the chain and says what it found.
class TfrmCzrz : public TfrmBase_Qry {
    Q_OBJECT
public:
    explicit TfrmCzrz(QWidget *parent = nullptr, TDM *dm = nullptr);
    QLineEdit *operatorFilter() const { return operator_; }
    QLineEdit *operationFilter() const { return operation_; }
    QLineEdit *targetFilter() const { return target_; }
    // 核对日志: the summary line of the check, also shown to the operator.
    QString verify();

protected:
    void openList(Records &list) const override;

private:
    QLineEdit *operator_ = nullptr;
    QLineEdit *operation_ = nullptr;
    QLineEdit *target_ = nullptr;
};

// 客户入住浏览: the check-ins charged in a range of days ("收费开始日期：" the
// first of the month, "收费结束日期：" today when opened).
class TfrmQry_rz : public TfrmBase_Qry {
    Q_OBJECT
public:
    explicit TfrmQry_rz(QWidget *parent = nullptr, TDM *dm = nullptr);

protected:
    void openList(Records &list) const override;
};

// 房屋设备查看: every room with its equipment counts, captioned sb1..sb20 of
// fields.ini; let rooms highlighted.
class TfrmQry_fwsb : public TfrmBase_Qry {
    Q_OBJECT
public:
    explicit TfrmQry_fwsb(QWidget *parent = nullptr, TDM *dm = nullptr);

protected:
    void openList(Records &list) const override;
};

// 数据浏览: opens 收费浏览, 退房浏览 and 客户入住浏览.
class TfrmQry1 : public TwDialog {
    Q_OBJECT
public:
    explicit TfrmQry1(QWidget *parent = nullptr);
};

// Registers the browse windows (forms 110, 53, 52, 90, 113, 201).
void registerBrowseForms();

} // namespace tw
