/*
 * Builds a tabbed analysis window: a monthly rental trend chart, a one-month vacancy calendar
 * grid, five date-range tabs that pair a line or pie chart with a record list, a current-deposit
 * list with a total, and a tenant-type pie with its list. Each tab owns a Page holding its widget
 * and, where used, its chart, record list, model and date boxes, and pages_ is indexed by Tab
 * while the tab widget is indexed by position, so pages must be added in Tab order. Entering a tab
 * closes every other tab's list and reloads the entered one with default arguments. Each query
 * calls a free data function, pushes the result into the chart or model, and turns an Error into a
 * warning and a false return. Saving, printing and export always act on the current tab.
 */
#include "reports/forms/ProfitAnalysisForm.h"

#include "reports/Browse.h"
#include "base/Numbers.h"
#include "base/AppState.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Notifier.h"
#include "domain/Database.h"
#include "print/forms/GridExportView.h"
#include "reports/forms/ReportWidgets.h"
#include "shell/forms/Dispatcher.h"
#include "shell/forms/FormRegistry.h"
#include "widgets/Services.h"

#include <QDateEdit>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QLineSeries>
#include <QtCharts/QPieSeries>
#include <QtCharts/QValueAxis>
#include <cmath>
#include <tuple>

namespace tw {

namespace {

// Appended to a chart title only when a query ran and found nothing; a tab that was never queried
// shows the bare title.
const QString kNoData = QStringLiteral("（所选期间没有数据）");

// Turns a key of year, month and day digits into a month-day axis label; any key that does not
// parse in that form is shown unchanged.
QString dayLabel(const QString &key)
{
    const QDate d = QDate::fromString(key, QStringLiteral("yyyyMMdd"));
    return d.isValid() ? d.toString(QStringLiteral("MM-dd")) : key;
}

// A blank type still gets a visible slice label instead of an empty one.
QString typeLabel(const QString &type) { return type.isEmpty() ? QStringLiteral("（未填）") : type; }

// Leaves 15% headroom above the highest value: a top of 200 gives a range of 0 to 230 before
// applyNiceNumbers rounds it. A top of zero or below gives 0 to 1, so the axis never has an empty
// range.
QValueAxis *valueAxis(const QString &title, double top)
{
    auto *axis = new QValueAxis;
    axis->setTitleText(title);
    axis->setRange(0, top > 0 ? top * 1.15 : 1);
    axis->applyNiceNumbers();
    axis->setLabelFormat(QStringLiteral("%g"));
    return axis;
}

// A month box showing two digits ("01").
class MonthBox : public QSpinBox {
public:
    MonthBox(QWidget *parent, int value) : QSpinBox(parent)
    {
        // The range is set before the value, so setValue clamps into 1 to 12.
        setRange(1, 12);
        setValue(value);
    }

protected:
    QString textFromValue(int value) const override { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }
};

// Same pattern as MonthBox: the range comes first, so the value is clamped into 2000 to 2050.
QSpinBox *yearBox(QWidget *parent, int value)
{
    auto *box = new QSpinBox(parent);
    box->setRange(2000, 2050);
    box->setValue(value);
    return box;
}

} // namespace

// --- chart -------------------------------------------------------------------------

AnalysisChart::AnalysisChart(QWidget *parent) : QChartView(parent)
{
    // Sets the view's rendering and minimum height; the chart itself is created by fresh on each
    // show.
    setRenderHint(QPainter::Antialiasing);
    setMinimumHeight(260);
}

// Every show call starts here, so each drawing begins from a new chart with no series or axes. The
// no-data suffix is added only when queried is true and hasData is false. setChart releases the
// view's ownership of the previous chart without deleting it, so the old chart is deleted after
// the swap. empty_ records whether this drawing has data.
QChart *AnalysisChart::fresh(const QString &title, bool hasData, bool queried)
{
    auto *c = new QChart;
    c->setTitle(hasData || !queried ? title : title + kNoData);
    QFont font = c->titleFont();
    font.setPointSize(font.pointSize() + 2);
    font.setBold(true);
    c->setTitleFont(font);
    c->legend()->setAlignment(Qt::AlignBottom);
    QChart *old = chart();
    setChart(c);
    delete old;
    empty_ = !hasData;
    return c;
}

// A query ran and found nothing, so the title gets the no-data suffix.
void AnalysisChart::showNothing(const QString &title) { fresh(title, false); }

// Shows only the bare title, as for a tab that has not been queried yet.
void AnalysisChart::clear(const QString &title) { fresh(title, false, false); }

// Returns the current chart's title, including the no-data suffix when it is shown.
QString AnalysisChart::title() const { return chart()->title(); }

void AnalysisChart::showLine(const QString &title, const QString &bottomTitle, const QString &leftTitle,
                             const ChartSeries &points)
{
    // With no points, the chart keeps only its titled, empty state and no axes are added.
    QChart *c = fresh(title, !points.empty());
    if (points.empty())
        return;
    auto *line = new QLineSeries;
    line->setName(title);
    line->setPointsVisible(true);
    line->setPointLabelsVisible(true);
    line->setPointLabelsFormat(QStringLiteral("@yPoint"));
    QStringList labels;
    double top = 0;
    // Each point's x is its index, and the same index selects its category label, so point i sits
    // over label i. top keeps the largest value for the y axis.
    for (size_t i = 0; i < points.size(); ++i) {
        line->append(double(i), points[i].value);
        labels << dayLabel(points[i].label);
        top = std::max(top, points[i].value);
    }
    c->addSeries(line);
    // Only one series is drawn, so the legend is hidden and the title names the line.
    c->legend()->hide();
    auto *x = new QBarCategoryAxis;
    x->setTitleText(bottomTitle);
    x->append(labels);
    // With more than 12 labels they are tilted by -60 degrees so neighbouring labels do not
    // overlap.
    x->setLabelsAngle(labels.size() > 12 ? -60 : 0);
    x->setTruncateLabels(false);
    c->addAxis(x, Qt::AlignBottom);
    line->attachAxis(x);
    QValueAxis *y = valueAxis(leftTitle, top);
    c->addAxis(y, Qt::AlignLeft);
    line->attachAxis(y);
}

void AnalysisChart::showPie(const QString &title, const ChartSeries &points)
{
    // The total is taken over every point before drawing; when it is zero or below, only the
    // no-data title is shown.
    double total = 0;
    for (const ChartPoint &p : points)
        total += p.value;
    QChart *c = fresh(title, total > 0);
    if (total <= 0)
        return;
    auto *pie = new QPieSeries;
    for (const ChartPoint &p : points) {
        // Only positive values get a slice. Values of 30 and 70 give labels ending in 30.0% and
        // 70.0%, each value over the total, to one decimal place.
        if (p.value <= 0)
            continue;
        QPieSlice *slice = pie->append(QStringLiteral("%1 %2 (%3%)")
                                           .arg(typeLabel(p.label), moneyShown(p.value))
                                           .arg(p.value * 100 / total, 0, 'f', 1),
                                       p.value);
        slice->setLabelVisible(true);
    }
    c->addSeries(pie);
    c->legend()->setAlignment(Qt::AlignRight);
}

void AnalysisChart::showTrend(const RentalTrend &trend)
{
    // Bars show the let area on the left axis and a line shows the average rent on the right axis,
    // and both share one month category axis.
    QChart *c = fresh(QStringLiteral("房屋出租走势分析图"), !trend.months.empty());
    if (trend.months.empty())
        return;
    auto *area = new QBarSet(QStringLiteral("出租面积"));
    area->setColor(Qt::red);
    area->setLabelColor(Qt::white);
    auto *rent = new QLineSeries;
    rent->setName(QStringLiteral("平均租金单价"));
    rent->setColor(Qt::darkGreen);
    rent->setPointsVisible(true);
    rent->setPointLabelsVisible(true);
    rent->setPointLabelsFormat(QStringLiteral("@yPoint"));
    QStringList months;
    double topArea = 0, topRent = 0;
    for (size_t i = 0; i < trend.months.size(); ++i) {
        const TrendMonth &m = trend.months[i];
        // Area is rounded to a whole number and rent to two decimals, so the labels and the axis
        // tops use the same rounded values.
        const double let = std::round(m.letArea);
        const double perArea = std::round(m.averageRent * 100) / 100;
        area->append(let);
        // The line's x is the month index, which matches bar category i on the shared axis.
        rent->append(double(i), perArea);
        // Each month arrives as year times 100 plus month; /100 and %100 split it, and the month
        // is zero-padded to two digits.
        months << QStringLiteral("%1-%2").arg(m.month / 100).arg(m.month % 100, 2, 10, QLatin1Char('0'));
        topArea = std::max(topArea, let);
        topRent = std::max(topRent, perArea);
    }
    auto *bars = new QBarSeries;
    bars->append(area);
    bars->setLabelsVisible(true);
    bars->setLabelsPosition(QAbstractBarSeries::LabelsInsideEnd);
    c->addSeries(bars);
    c->addSeries(rent);
    auto *x = new QBarCategoryAxis;
    x->setTitleText(QStringLiteral("月份"));
    x->append(months);
    x->setLabelsAngle(months.size() > 12 ? -60 : 0);
    x->setTruncateLabels(false);
    c->addAxis(x, Qt::AlignBottom);
    bars->attachAxis(x);
    rent->attachAxis(x);
    QValueAxis *left = valueAxis(QStringLiteral("出租面积"), topArea);
    c->addAxis(left, Qt::AlignLeft);
    bars->attachAxis(left);
    QValueAxis *right = valueAxis(QStringLiteral("平均租金单价"), topRent);
    c->addAxis(right, Qt::AlignRight);
    rent->attachAxis(right);
}

// Grabs the view at its current on-screen size; the result is false when the PNG cannot be
// written.
bool AnalysisChart::savePicture(const QString &path) { return grab().save(path, "PNG"); }

void AnalysisChart::printOn(QPrinter &printer)
{
    QPainter painter(&printer);
    // The printable area is taken in device pixels at the printer's resolution, and the whole view
    // is scaled to fill it.
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    render(&painter, QRectF(QPointF(0, 0), QSizeF(page.size())));
}

// --- vacancy grid ------------------------------------------------------------------

void VacancyModel::setRows(std::vector<VacancyRow> rows)
{
    // A full reset makes attached views drop the old rows before the new ones are shown.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int VacancyModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()); }
// Three fixed columns plus 31 day columns for every month, whatever its length.
int VacancyModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 3 + 31; }

QVariant VacancyModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const VacancyRow &r = rows_[size_t(index.row())];
    // Column 3 is day 1 and column 33 is day 31. Columns 0 to 2 give a day of 2 or less and never
    // count as idle. r.days is read at indices 0 to 30, so each row must hold 31 flags.
    const int day = index.column() - 2;
    const bool empty = day >= 1 && r.days[size_t(day - 1)];
    if (role == Qt::BackgroundRole && empty)
        return QColor(Qt::red);
    if (role == Qt::ForegroundRole && empty)
        return QColor(Qt::white);
    // The total and the day columns are centred; the office and room columns keep the default
    // alignment.
    if (role == Qt::TextAlignmentRole && index.column() >= 2)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    switch (index.column()) {
    case 0:
        return r.office;
    case 1:
        return r.roomCode;
    case 2:
        return r.emptyDays;
    default:
        // An idle day shows 1 on red; any other day cell stays blank.
        return empty ? QVariant(1) : QVariant();
    }
}

QVariant VacancyModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Roles other than display, and the vertical header, fall back to the base class.
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case 0:
        return QStringLiteral("管理处");
    case 1:
        return QStringLiteral("房号");
    case 2:
        return QStringLiteral("合计闲置天数");
    default:
        // section - 2 heads column 3 with "1", matching the day offset in data.
        return QString::number(section - 2);
    }
}

// --- window ------------------------------------------------------------------------

// One tab's chart and list.
struct Tfrm_ylfx::Page {
    QWidget *widget = nullptr;
    AnalysisChart *chart = nullptr;
    // Owned by the page; the model reads it and must be refreshed after the list is opened or
    // closed. It stays null on the trend and vacancy pages.
    std::unique_ptr<Records> list;
    RecordListModel *model = nullptr;
    QTableView *view = nullptr;
    // Set only on the five range tabs; null elsewhere.
    QDateEdit *from = nullptr, *to = nullptr;
};

namespace {

struct RangeTabText {
    // bottom and left are axis titles, which only line charts use, so the pie tabs leave them
    // empty.
    const char *tab, *title, *fromLabel, *toLabel, *bottom, *left;
    RangeAnalysis kind;
    // Picks showPie rather than showLine in showRange.
    bool pie;
};

RangeTabText rangeText(Tfrm_ylfx::Tab tab)
{
    switch (tab) {
    case Tfrm_ylfx::Penalty:
        return {"违约金分析", "违约金分析", "退房开始日期：", "退房结束日期：", "日期", "违约金", RangeAnalysis::Penalty, false};
    case Tfrm_ylfx::CheckIns:
        return {"入住频率分析", "入住频率分析", "合同开始日期：", "合同结束日期：", "日期", "入住户数",
                RangeAnalysis::CheckIns, false};
    case Tfrm_ylfx::CheckOuts:
        return {"退房频率分析", "退房频率分析", "退房开始日期：", "退房结束日期：", "日期", "退房户数",
                RangeAnalysis::CheckOuts, false};
    case Tfrm_ylfx::OtherIncome:
        return {"其他收入分析", "其他收入分析", "收费开始日期：", "收费结束日期：", "", "", RangeAnalysis::OtherIncome, true};
    // Covers OtherExpense and any other Tab, so callers pass only the five range tabs.
    default:
        return {"其他支出分析", "其他支出分析", "支出开始日期：", "支出结束日期：", "", "", RangeAnalysis::OtherExpense, true};
    }
}

ListColumns columnsOf(Tfrm_ylfx::Tab tab)
{
    const auto u = [](const char *s) { return QString::fromUtf8(s); };
    ListColumns c;
    // Each pair is a column name and its caption, appended in the order written.
    const auto add = [&](std::initializer_list<std::pair<const char *, const char *>> list) {
        for (const auto &[column, caption] : list)
            c.emplace_back(u(column), u(caption));
    };
    switch (tab) {
    case Tfrm_ylfx::Penalty:
        add({{"glc", "管理处"}, {"fw_code", "房号"}, {"lxr", "联系人"}, {"jzlx", "收费类型"}, {"fwzj", "每月租金"},
             {"tfje", "财务退还金额"}, {"tfdate", "退房日期"}, {"yj", "应退押金"}, {"wyj", "违约金"}, {"memo", "详细说明"}});
        break;
    case Tfrm_ylfx::CheckIns:
        add({{"glc", "管理处"}, {"fw_code", "房号"}, {"zkhname", "客户名称"}, {"startdate", "合同开始日期"},
             {"enddate", "合同结束日期"}, {"jzlx", "收费类型"}, {"fwzj", "每月租金"}, {"yj1", "房屋押金"},
             {"yj2", "水电押金"}, {"yj3", "设备押金"}, {"yj4", "其他押金"}});
        // The four meter columns take captions from captionOr with a fallback plus a suffix; the
        // lookup key may differ from the column name.
        for (const auto &[column, key, usual] : {std::tuple{"ls", "ls", "冷水"}, std::tuple{"rs", "rs", "热水"},
                                                 std::tuple{"df", "db", "电表"}, std::tuple{"mq", "mq", "煤气"}})
            c.emplace_back(u(column), captionOr(u(key), u(usual)) + QStringLiteral("刻度"));
        c.emplace_back(u("rzds"), captionOr(u("field0"), u("电视费")));
        c.emplace_back(u("rzqt"), captionOr(u("field01"), u("其他费")));
        // Six custom columns, field1 to field6, each captioned by captionOr with the same
        // fallback.
        for (int i = 1; i <= 6; ++i)
            c.emplace_back(QStringLiteral("field%1").arg(i), captionOr(QStringLiteral("field%1").arg(i), u("自定义费")));
        add({{"hj", "合计"}, {"memo", "详细说明"}});
        break;
    case Tfrm_ylfx::CheckOuts: {
        add({{"glc", "管理处"}, {"fw_code", "房号"}, {"lxr", "联系人"}, {"jzlx", "收费类型"}, {"fwzj", "每月租金"},
             {"tfje", "退还金额"}, {"tfdate", "退房日期"}, {"yj", "应退押金"}, {"wyj", "违约金"}, {"thfz", "应收租金"}});
        // Appends whatever feeColumns builds from these six names, between the fixed columns and
        // the fee date.
        for (auto &f : feeColumns(QStringLiteral("费用"), {u("lsfy"), u("rsfy"), u("ydfy"), u("mqfy"), u("dsf"), u("swf")}))
            c.push_back(f);
        add({{"cldate", "收费日期"}});
        break;
    }
    case Tfrm_ylfx::Deposits:
        add({{"glc", "管理处"}, {"fw_code", "房号"}, {"zkhname", "客户名称"}, {"fwcode", "内部编码"}, {"sbyj", "押金合计"},
             {"startdate", "合同开始日期"}, {"enddate", "合同结束日期"}, {"memo", "详细说明"}});
        break;
    case Tfrm_ylfx::OtherIncome:
        add({{"expand30", "管理处"}, {"code", "房号"}, {"name", "收费项目"}, {"expand2", "收入类型"}, {"expand12", "金额"},
             {"expand9", "收费日期"}, {"expand3", "客户名称"}, {"expand20", "详细说明"}});
        break;
    case Tfrm_ylfx::OtherExpense:
        add({{"name", "支出标题"}, {"expand2", "支出类型"}, {"expand12", "金额"}, {"expand9", "支出日期"},
             {"expand20", "详细说明"}});
        break;
    case Tfrm_ylfx::TenantTypes:
        add({{"name", "客户名称"}, {"expand8", "房号"}, {"dxze", "企业类型"}, {"expand3", "联系人"}, {"expand4", "联系电话"},
             {"expand1", "性别"}, {"expand5", "籍贯"}, {"expand9", "出生日期"}, {"expand15", "登记时间"},
             {"expand2", "身份证号"}, {"expand19", "银行帐号"}, {"expand20", "详细说明"}});
        break;
    // The trend and vacancy tabs have no record list, so they get no columns.
    default:
        break;
    }
    return c;
}

} // namespace

Tfrm_ylfx::Tfrm_ylfx(QWidget *parent, TDM *dm) : TwDialog(parent), dm_(&reportDatabase(dm))
{
    setObjectName(QStringLiteral("Tfrm_ylfx"));
    setWindowTitle(QStringLiteral("盈利分析图解"));
    auto *layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    layout->addWidget(tabs_);
    // Every Page exists before any build step, so the build functions can index pages_ by Tab.
    for (int t = 0; t < TabCount; ++t)
        pages_.push_back(std::make_unique<Page>());
    // The build order fixes each tab's index, and that index must equal its Tab value because
    // enterTab and the chart and grid lookups convert the current index to a Tab.
    buildTrend();
    buildVacancy();
    for (Tab t : {Penalty, CheckIns, CheckOuts})
        buildRange(t);
    buildDeposits();
    buildRange(OtherIncome);
    buildRange(OtherExpense);
    buildTenants();
    // Connected only after every tab is added, because adding the first tab to an empty QTabWidget
    // emits currentChanged, which would load data during construction.
    connect(tabs_, &QTabWidget::currentChanged, this, &Tfrm_ylfx::enterTab);
    setMinimumSize(1100, 720);
}

Tfrm_ylfx::~Tfrm_ylfx() = default;

namespace {

// A row of a tab's boxes and commands, left-aligned.
void addBar(QVBoxLayout *layout, std::initializer_list<QWidget *> widgets)
{
    auto *bar = new QHBoxLayout;
    for (QWidget *w : widgets)
        bar->addWidget(w);
    // The trailing stretch keeps the widgets left-aligned.
    bar->addStretch();
    layout->addLayout(bar);
}

// The bar of chart commands under a chart.
QHBoxLayout *chartBar(QWidget *parent, Tfrm_ylfx *form)
{
    auto *bar = new QHBoxLayout;
    bar->addStretch();
    // These buttons call into the form, which acts on the current tab rather than on the page that
    // holds the bar.
    bar->addWidget(commandButton(QStringLiteral("保存图片"), parent, [form] { form->saveChartPicture(); }));
    bar->addWidget(commandButton(QStringLiteral("打印图表"), parent, [form] { form->printChart(); }));
    return bar;
}

} // namespace

QTableView *Tfrm_ylfx::attachList(Page &p, Tab tab, QWidget *parent)
{
    // Each list page gets its own list; the model's columns come from columnsOf for that tab.
    p.list = newList(*dm_, QStringLiteral("analysisList"));
    p.model = new RecordListModel(*p.list, columnsOf(tab), this);
    p.view = listView(p.model, parent);
    return p.view;
}

QWidget *Tfrm_ylfx::chartAndList(Page &p, Tab tab, const QString &title)
{
    // The splitter puts the chart and its command bar on top and the record list below.
    auto *split = new QSplitter(Qt::Vertical, p.widget);
    auto *top = new QWidget(split);
    auto *topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    p.chart = new AnalysisChart(top);
    // Starts with the bare title until the first query.
    p.chart->clear(title);
    topLayout->addWidget(p.chart, 1);
    topLayout->addLayout(chartBar(top, this));
    split->addWidget(top);
    split->addWidget(attachList(p, tab, split));
    return split;
}

QVBoxLayout *Tfrm_ylfx::newPage(Tab tab, const QString &caption)
{
    Page &p = *pages_[size_t(tab)];
    p.widget = new QWidget(this);
    // addTab appends, so the order of calls sets the tab index.
    tabs_->addTab(p.widget, caption);
    return new QVBoxLayout(p.widget);
}

void Tfrm_ylfx::buildTrend()
{
    QVBoxLayout *layout = newPage(Trend, QStringLiteral("房屋出租走势"));
    Page &p = *pages_[Trend];
    // By default the trend runs from January of the current year to the current month.
    const QDate now = today();
    trendFromYear_ = yearBox(p.widget, now.year());
    trendFromMonth_ = new MonthBox(p.widget, 1);
    trendToYear_ = yearBox(p.widget, now.year());
    trendToMonth_ = new MonthBox(p.widget, now.month());
    trendOffice_ = new QLineEdit(p.widget);
    addBar(layout, {new QLabel(QStringLiteral("开始年月："), p.widget), trendFromYear_, trendFromMonth_,
                    new QLabel(QStringLiteral("结束年月："), p.widget), trendToYear_, trendToMonth_,
                    new QLabel(QStringLiteral("管理处："), p.widget), trendOffice_,
                    commandButton(QStringLiteral("查询显示"), p.widget, [this] { showTrend(); })});
    p.chart = new AnalysisChart(p.widget);
    p.chart->clear(QStringLiteral("房屋出租走势分析图"));
    layout->addWidget(p.chart, 1);
    trendNote_ = new QLabel(p.widget);
    trendNote_->setWordWrap(true);
    trendNote_->setStyleSheet(QStringLiteral("color: darkred;"));
    layout->addWidget(trendNote_);
    layout->addLayout(chartBar(p.widget, this));
}

void Tfrm_ylfx::buildVacancy()
{
    QVBoxLayout *layout = newPage(Vacancy, QStringLiteral("房屋闲置分析"));
    Page &p = *pages_[Vacancy];
    vacancyYear_ = yearBox(p.widget, today().year());
    vacancyMonth_ = new MonthBox(p.widget, today().month());
    vacancyOffice_ = new QLineEdit(p.widget);
    addBar(layout, {new QLabel(QStringLiteral("年份："), p.widget), vacancyYear_,
                    new QLabel(QStringLiteral("月份："), p.widget), vacancyMonth_,
                    new QLabel(QStringLiteral("管理处："), p.widget), vacancyOffice_,
                    commandButton(QStringLiteral("查询显示"), p.widget, [this] { showVacancy(); }),
                    commandButton(QStringLiteral("导出"), p.widget, [this] { exportGrid(); })});
    vacancy_ = new VacancyModel(this);
    p.view = listView(vacancy_, p.widget);
    // Day columns are narrow; the first three are widened to fit the office, the room and the
    // total.
    p.view->horizontalHeader()->setDefaultSectionSize(28);
    for (const auto &[column, width] : {std::pair{0, 90}, std::pair{1, 80}, std::pair{2, 100}})
        p.view->setColumnWidth(column, width);
    layout->addWidget(p.view, 1);
}

void Tfrm_ylfx::buildRange(Tab tab)
{
    const RangeTabText text = rangeText(tab);
    QVBoxLayout *layout = newPage(tab, QString::fromUtf8(text.tab));
    Page &p = *pages_[size_t(tab)];
    // Both boxes start at today, but entering the tab replaces them with the first of the month to
    // today.
    p.from = dateEdit(p.widget, today());
    p.to = dateEdit(p.widget, today());
    addBar(layout, {new QLabel(QString::fromUtf8(text.fromLabel), p.widget), p.from,
                    new QLabel(QString::fromUtf8(text.toLabel), p.widget), p.to,
                    commandButton(QStringLiteral("查询显示"), p.widget, [this, tab] { showRange(tab); }),
                    commandButton(QStringLiteral("导出"), p.widget, [this] { exportGrid(); })});
    layout->addWidget(chartAndList(p, tab, QString::fromUtf8(text.title)), 1);
    // Only the penalty tab gets this note about a refund of 0.
    if (tab == Penalty)
        layout->addWidget(new QLabel(
            QStringLiteral("财务退还金额为0，表示意外退房(既租户突然搬走，不要押金也不缴纳费用的情况)。"), p.widget));
}

void Tfrm_ylfx::buildDeposits()
{
    QVBoxLayout *layout = newPage(Deposits, QStringLiteral("目前押金分析"));
    Page &p = *pages_[Deposits];
    addBar(layout, {commandButton(QStringLiteral("导出"), p.widget, [this] { exportGrid(); })});
    layout->addWidget(attachList(p, Deposits, p.widget), 1);
    depositTotal_ = new QLabel(p.widget);
    depositTotal_->setObjectName(QStringLiteral("depositTotal"));
    depositTotal_->setStyleSheet(QStringLiteral("font-weight: bold;"));
    layout->addWidget(depositTotal_);
}

void Tfrm_ylfx::buildTenants()
{
    QVBoxLayout *layout = newPage(TenantTypes, QStringLiteral("租户类型分析"));
    Page &p = *pages_[TenantTypes];
    addBar(layout,
           {commandButton(QStringLiteral("全部租户"), p.widget, [this] { showTenants(TenantSelection::All); }),
            commandButton(QStringLiteral("目前在租租户"), p.widget, [this] { showTenants(TenantSelection::Current); }),
            commandButton(QStringLiteral("已退房租户"), p.widget, [this] { showTenants(TenantSelection::Former); }),
            commandButton(QStringLiteral("导出"), p.widget, [this] { exportGrid(); })});
    layout->addWidget(chartAndList(p, TenantTypes, QStringLiteral("租户类型分析")), 1);
}

void Tfrm_ylfx::showEvent(QShowEvent *event)
{
    TwDialog::showEvent(event);
    // Only the first show loads data, so reopening the window does not reset the tabs.
    if (shown_)
        return;
    shown_ = true;
    // Trend is usually already the current tab at the first show, so selectTab calls enterTab
    // directly.
    selectTab(Trend);
}

void Tfrm_ylfx::selectTab(Tab tab)
{
    // setCurrentIndex emits nothing when the index does not change, so an already-current tab is
    // entered by a direct call.
    if (tabs_->currentIndex() == int(tab))
        enterTab(int(tab));
    else
        tabs_->setCurrentIndex(int(tab));
}

void Tfrm_ylfx::enterTab(int index)
{
    // What the other tabs showed is let go.
    for (int t = 0; t < TabCount; ++t) {
        // Pages without a list (trend, vacancy) are skipped; every other page's list is closed and
        // its model refreshed so it shows no rows.
        Page &p = *pages_[size_t(t)];
        if (t == index || !p.list)
            continue;
        p.list->close();
        p.model->refresh();
    }
    switch (index) {
    case Penalty:
    case CheckIns:
    case CheckOuts:
    case OtherIncome:
    case OtherExpense: {
        // Each entry resets a range tab to the first of this month through today, replacing any
        // dates the user typed.
        const QDate now = today();
        showRange(Tab(index), QDate(now.year(), now.month(), 1), now);
        break;
    }
    case Deposits:
        showDeposits();
        break;
    case TenantTypes:
        showTenants(TenantSelection::All);
        break;
    // Trend and vacancy load nothing on entry; they wait for their query buttons.
    default:
        break;
    }
}

bool Tfrm_ylfx::showTrend()
{
    // Encodes each year-month as year times 100 plus month, the form that showTrend(int, int, ...)
    // and the chart's month labels expect.
    return showTrend(trendFromYear_->value() * 100 + trendFromMonth_->value(),
                     trendToYear_->value() * 100 + trendToMonth_->value(), trendOffice_->text().trimmed());
}

bool Tfrm_ylfx::showTrend(int firstMonth, int lastMonth, const QString &office)
{
    AnalysisChart *chart = pages_[Trend]->chart;
    RentalTrend trend;
    try {
        // On error the chart shows the no-data title and the note below is left unchanged.
        trend = RentalTrendOf(*dm_, firstMonth, lastMonth, office);
    } catch (const Error &e) {
        notifier().warn(e.message());
        chart->showNothing(QStringLiteral("房屋出租走势分析图"));
        return false;
    }
    chart->showTrend(trend);
    QString note;
    if (!trend.roomsWithoutArea.isEmpty()) {
        // Lists at most 30 room names; with 45 rooms, 30 names are followed by a count of 45.
        QStringList names = trend.roomsWithoutArea.mid(0, 30);
        if (trend.roomsWithoutArea.size() > names.size())
            names << QStringLiteral("等%1间").arg(trend.roomsWithoutArea.size());
        note = QStringLiteral("以下房间的面积为空或不是数字，按0计算（不计入平均租金单价）：") + names.join(QStringLiteral("、"));
    }
    trendNote_->setText(note);
    return true;
}

QString Tfrm_ylfx::trendNote() const { return trendNote_->text(); }

bool Tfrm_ylfx::showVacancy()
{
    return showVacancy(vacancyYear_->value(), vacancyMonth_->value(), vacancyOffice_->text().trimmed());
}

bool Tfrm_ylfx::showVacancy(int year, int month, const QString &office)
{
    try {
        // Rows are replaced only on success, so a failed query leaves the previous grid shown.
        vacancy_->setRows(VacancyCalendar(*dm_, year, month, office));
    } catch (const Error &e) {
        notifier().warn(e.message());
        return false;
    }
    return true;
}

// Uses the page's own date boxes as the range.
bool Tfrm_ylfx::showRange(Tab tab) { return showRange(tab, pages_[size_t(tab)]->from->date(), pages_[size_t(tab)]->to->date()); }

bool Tfrm_ylfx::showRange(Tab tab, const QDate &from, const QDate &to)
{
    const RangeTabText text = rangeText(tab);
    Page &p = *pages_[size_t(tab)];
    // The dates are written to the boxes first, so they show the queried range even when enterTab
    // supplied it.
    p.from->setDate(from);
    p.to->setDate(to);
    const QString title = QString::fromUtf8(text.title);
    try {
        // The chart is drawn before the list is opened; if either step throws, the chart falls
        // back to the no-data title and the list is closed and shown empty.
        const ChartSeries points = RangeChart(*dm_, text.kind, from, to);
        if (text.pie)
            p.chart->showPie(title, points);
        else
            p.chart->showLine(title, QString::fromUtf8(text.bottom), QString::fromUtf8(text.left), points);
        OpenRangeList(*p.list, text.kind, from, to);
    } catch (const Error &e) {
        p.chart->showNothing(title);
        p.list->close();
        p.model->refresh();
        notifier().warn(e.message());
        return false;
    }
    // The list is shown only after both the chart and the list succeed.
    p.model->refresh();
    return true;
}

bool Tfrm_ylfx::showDeposits()
{
    Page &p = *pages_[Deposits];
    try {
        OpenDepositList(*p.list);
    } catch (const Error &e) {
        notifier().warn(e.message());
        return false;
    }
    p.model->refresh();
    // What the landlord holds in deposits now, the sum of the list.
    const ListTotals totals = SumColumns(*p.list, {QStringLiteral("sbyj")});
    depositTotal_->setText(QStringLiteral("在租 %1 户，押金合计 %2")
                               .arg(totals.count)
                               .arg(moneyShown(totals.sum(QStringLiteral("sbyj")), true)));
    return true;
}

bool Tfrm_ylfx::showTenants(TenantSelection which)
{
    Page &p = *pages_[TenantTypes];
    try {
        // The chart and the list use the same selection, so the pie and the lines describe the
        // same tenants.
        p.chart->showPie(QStringLiteral("租户类型分析"), tw::TenantTypes(*dm_, which));
        OpenTenantList(*p.list, which);
    } catch (const Error &e) {
        notifier().warn(e.message());
        return false;
    }
    p.model->refresh();
    return true;
}

AnalysisChart *Tfrm_ylfx::chart(Tab tab) const { return pages_[size_t(tab)]->chart; }
QTableView *Tfrm_ylfx::grid(Tab tab) const { return pages_[size_t(tab)]->view; }

void Tfrm_ylfx::exportGrid()
{
    // On the trend tab no view was set, so export does nothing there.
    if (QTableView *view = grid(Tab(tabs_->currentIndex())))
        ExportGrid(view);
}

void Tfrm_ylfx::saveChartPicture()
{
    // Null on the vacancy and deposit tabs, which have no chart.
    AnalysisChart *c = chart(Tab(tabs_->currentIndex()));
    if (!c)
        return;
    // Suggests a PNG named after the current tab's caption in the data folder; an empty path ends
    // here without saving.
    const QString suggested = QDir(appState().dataDir).filePath(tabs_->tabText(tabs_->currentIndex()) + QStringLiteral(".png"));
    const QString path = files().chooseToSave(this, QStringLiteral("保存图片"), suggested, QStringLiteral("PNG 图片 (*.png)"));
    if (path.isEmpty())
        return;
    if (!c->savePicture(path))
        notifier().warn(QStringLiteral("图片无法保存到 %1").arg(QDir::toNativeSeparators(path)));
}

void Tfrm_ylfx::printChart()
{
    AnalysisChart *c = chart(Tab(tabs_->currentIndex()));
    if (!c)
        return;
    // Landscape, high resolution; the preview asks printOn to draw each time it repaints.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(QStringLiteral("打印图表"));
    // Captures the chart pointer, which stays valid while the modal preview runs.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [c](QPrinter *p) { c->printOn(*p); });
    preview.exec();
}

void registerProfitAnalysisForms()
{
    // Registers form 10 with only a parent, so dm takes its default.
    registerForm(10, [](QWidget *parent) -> QDialog * { return new Tfrm_ylfx(parent); });
}

} // namespace tw
