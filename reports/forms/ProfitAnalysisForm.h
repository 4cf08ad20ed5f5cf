#pragma once
// 盈利分析图解: the rental trend, the vacancy calendar and the distributions
// of penalties, check-ins, check-outs, deposits, other income and expenses
// and tenant types, as charts and lists.
#include "print/GridExport.h"
#include "reports/ProfitAnalysis.h"
#include "widgets/FormBase.h"

#include <QAbstractTableModel>
#include <QtCharts/QChartView>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPrinter;
class QSpinBox;
class QTabWidget;
class QTableView;
class QVBoxLayout;

namespace tw {

class RecordListModel;
class TDM;

// A chart of the analysis window: one kind of chart at a time, an empty one
// with a caption saying so when there is nothing to draw.
class AnalysisChart : public QChartView {
    Q_OBJECT
public:
    explicit AnalysisChart(QWidget *parent = nullptr);

    // Points joined by a line, labelled along the bottom axis.
    void showLine(const QString &title, const QString &bottomTitle, const QString &leftTitle, const ChartSeries &points);
    // A pie of the points' values, each slice labelled with its share.
    void showPie(const QString &title, const ChartSeries &points);
    // Let area as bars on the left axis, average rent per area unit as a
    // line on the right axis, by month.
    void showTrend(const RentalTrend &trend);
    // Nothing drawn; the title says why.
    void showNothing(const QString &title);
    // Nothing drawn yet: the title alone.
    void clear(const QString &title);

    QString title() const;
    bool isEmptyChart() const { return empty_; }
    // The chart as a PNG picture; false when the file cannot be written.
    bool savePicture(const QString &path);
    // Draws the chart over the printer's page.
    void printOn(QPrinter &printer);

private:
    QChart *fresh(const QString &title, bool hasData, bool queried = true);
    bool empty_ = true;
};

// The vacancy calendar as a grid: office, room, empty days, then the days
// 1 to 31, an empty day shown as 1 on red.
class VacancyModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setRows(std::vector<VacancyRow> rows);
    const std::vector<VacancyRow> &rows() const { return rows_; }
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<VacancyRow> rows_;
};

class Tfrm_ylfx : public TwDialog {
    Q_OBJECT
public:
    // The tabs, in their order.
    enum Tab { Trend, Vacancy, Penalty, CheckIns, CheckOuts, Deposits, OtherIncome, OtherExpense, TenantTypes, TabCount };

    explicit Tfrm_ylfx(QWidget *parent = nullptr, TDM *dm = nullptr);
    ~Tfrm_ylfx() override;

    QTabWidget *tabs() const { return tabs_; }
    // Brings a tab to the front, running what entering it runs.
    void selectTab(Tab tab);

    // 查询显示 of each tab. False when the operator was told of a problem.
    bool showTrend(int firstMonth, int lastMonth, const QString &office = {});
    bool showTrend();
    bool showVacancy(int year, int month, const QString &office = {});
    bool showVacancy();
    bool showRange(Tab tab);
    bool showRange(Tab tab, const QDate &from, const QDate &to);
    bool showDeposits();
    bool showTenants(TenantSelection which);

    // 导出: the grid of the current tab to the spreadsheet.
    void exportGrid();
    // The chart of the current tab as a picture, and printed.
    void saveChartPicture();
    void printChart();

    // The chart and list of a tab (none for the vacancy calendar's chart and
    // the deposit tab's).
    AnalysisChart *chart(Tab tab) const;
    QTableView *grid(Tab tab) const;
    const VacancyModel &vacancy() const { return *vacancy_; }
    QString trendNote() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Page;
    // A new tab's page with its caption; returns the page's layout.
    QVBoxLayout *newPage(Tab tab, const QString &caption);
    void buildTrend();
    void buildVacancy();
    void buildRange(Tab tab);
    void buildDeposits();
    void buildTenants();
    void enterTab(int index);
    // The tab's list (with its records and model), and its chart above it.
    QTableView *attachList(Page &p, Tab tab, QWidget *parent);
    QWidget *chartAndList(Page &p, Tab tab, const QString &title);

    TDM *dm_;
    QTabWidget *tabs_ = nullptr;
    QLabel *depositTotal_ = nullptr; // 目前押金分析: the deposits held
    std::vector<std::unique_ptr<Page>> pages_;
    VacancyModel *vacancy_ = nullptr;
    QSpinBox *trendFromYear_ = nullptr, *trendFromMonth_ = nullptr, *trendToYear_ = nullptr, *trendToMonth_ = nullptr;
    QSpinBox *vacancyYear_ = nullptr, *vacancyMonth_ = nullptr;
    QLineEdit *trendOffice_ = nullptr, *vacancyOffice_ = nullptr;
    QLabel *trendNote_ = nullptr;
    bool shown_ = false;
};

// Registers the window under form code 10.
void registerProfitAnalysisForms();

} // namespace tw
