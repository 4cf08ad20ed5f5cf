/*
 * Builds the administrator's home page as a tab widget: a business-flow page, an office page and
 * six reminder tabs, two of them hidden. The flow page holds three columns of action buttons on a
 * FlowPanel that draws arrows between the columns. Beside them sit a box of tool buttons, a
 * ticking clock, a calendar with lunar text, and six count labels that refreshCounts fills from
 * CountReminders. Every button goes through addButton, which records it by caption in buttons_ so
 * rights can grey it at build time or later through setRightEnabled. Clicking a tab recounts the
 * flow page or recomputes a reminder page's lists.
 */
#include "reports/forms/AdminHomePage.h"

#include "base/Clock.h"
#include "base/Errors.h"
#include "base/LunarCalendar.h"
#include "base/Notifier.h"
#include "domain/Database.h"
#include "reports/Reminders.h"
#include "reports/forms/ReminderPages.h"
#include "domain/ActionRegistry.h"
#include "shell/forms/DataClearingForm.h"
#include "shell/forms/Dispatcher.h"
#include "shell/forms/HomePages.h"
#include "widgets/Services.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace tw {

namespace {

// The business flow behind the buttons: the steps' columns joined by
// arrows, and the monthly loop drawn back from the last column to the
// payments.
class FlowPanel : public QFrame {
public:
    using QFrame::QFrame;

protected:
    // Boxes each column's buttons by their flowColumn property, using their laid-out geometry.
    // Buttons without the property, or with a column outside 0 to 2, are ignored. If any of the
    // three columns has no button, nothing is drawn over the frame.
    void paintEvent(QPaintEvent *event) override
    {
        QFrame::paintEvent(event);
        QRect columns[3];
        for (QPushButton *b : findChildren<QPushButton *>()) {
            const QVariant column = b->property("flowColumn");
            const int c = column.isValid() ? column.toInt() : -1;
            // A default QRect is null, and uniting a null rect with a geometry gives that
            // geometry, so the first button found starts its column's box.
            if (c >= 0 && c < 3)
                columns[c] = columns[c].united(b->geometry());
        }
        if (columns[0].isNull() || columns[1].isNull() || columns[2].isNull())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(70, 110, 170), 2));
        const auto arrow = [&p](QPoint from, QPoint to) {
            p.drawLine(from, to);
            // d is the arrow's unit direction, with the length floored at one so a zero-length
            // arrow cannot divide by zero. n is d turned a quarter turn, so each head stroke runs
            // 9 pixels back along d and 5 out to one side.
            const QPointF d = QPointF(to - from) / std::max(1.0, std::hypot(double(to.x() - from.x()), double(to.y() - from.y())));
            const QPointF n(-d.y(), d.x());
            p.drawLine(QPointF(to), QPointF(to) - 9 * d + 5 * n);
            p.drawLine(QPointF(to), QPointF(to) - 9 * d - 5 * n);
        };
        // Arrows run from 10 pixels right of column 0 to 10 pixels left of column 1, and likewise
        // from column 1 to column 2, at the height of the source column's centre.
        for (int c = 0; c < 2; ++c) {
            const int y = columns[c].center().y();
            arrow(QPoint(columns[c].right() + 10, y), QPoint(columns[c + 1].left() - 10, y));
        }
        // Next month, the tenant staying: back from the last column to the payments.
        const int below = std::max(columns[1].bottom(), columns[2].bottom()) + 14;
        // The loop drops from 4 pixels under column 2 to 14 pixels below the lower of columns 1
        // and 2. It then runs left to column 1's centre and ends in an arrow pointing up into
        // column 1.
        const QPoint start(columns[2].center().x(), columns[2].bottom() + 4);
        p.drawLine(start, QPoint(start.x(), below));
        p.drawLine(QPoint(start.x(), below), QPoint(columns[1].center().x(), below));
        arrow(QPoint(columns[1].center().x(), below), QPoint(columns[1].center().x(), columns[1].bottom() + 4));
    }
};

// A count that selects its tab when clicked.
class CountLabel : public QLabel {
public:
    CountLabel(std::function<void()> clicked, QWidget *parent) : QLabel(parent), clicked_(std::move(clicked))
    {
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(QStringLiteral("color: #0000c0; text-decoration: underline;"));
    }

protected:
    // Any mouse release on the label runs the callback, whichever button was pressed.
    void mouseReleaseEvent(QMouseEvent *) override { clicked_(); }

private:
    std::function<void()> clicked_;
};

// Passes an action name to the Tclass_ctr_form instance's Execute. Every actionButton and the 欠费房数
// count open their forms this way.
void run(const QString &action) { Tclass_ctr_form::instance().Execute(action); }

} // namespace

// Tabs go in a fixed order: the flow page, the office page, then the six reminder captions. The
// index names used here and by the count labels, such as MonthCheckIns and RentChanges, address
// tabs by that position.
TfrmMain_tp::TfrmMain_tp(QWidget *parent, TDM *dm) : QWidget(parent), dm_(databaseOrNull(dm))
{
    setObjectName(QStringLiteral("TfrmMain_tp"));
    setWindowTitle(QStringLiteral("管理员主页"));
    auto *layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    tabs_->addTab(buildBusinessFlow(), QStringLiteral("业务流程"));
    tabs_->addTab(buildOffice(), QStringLiteral("办公管理"));
    const QStringList reminderTabs{QStringLiteral("空房查看"), QStringLiteral("报警提醒"), QStringLiteral("当月入住"),
                                   QStringLiteral("结算提醒"), QStringLiteral("租金变化"), QStringLiteral("租金递增")};
    for (const QString &caption : reminderTabs) {
        QWidget *page = makeReminderPage(caption, tabs_);
        // makeReminderPage may give null for a caption. An empty page with a layout is added then,
        // so later tabs keep their positions.
        if (!page) {
            page = new QWidget(tabs_);
            new QVBoxLayout(page);
        }
        page->setObjectName(caption);
        tabs_->addTab(page, caption);
    }
    tabs_->setTabVisible(MonthCheckIns, false);
    tabs_->setTabVisible(RentChanges, false);
    layout->addWidget(tabs_);
    // tabBarClicked fires on every click, even on the current tab, so choosing the flow tab again
    // recounts. setCurrentIndex emits no tabBarClicked, which is why the constructor counts
    // directly below.
    connect(tabs_, &QTabWidget::tabBarClicked, this, &TfrmMain_tp::tabChosen);
    tabs_->setCurrentIndex(BusinessFlow);
    // dm_ comes from databaseOrNull, so when it is null refreshCounts returns at once and the
    // labels stay empty.
    refreshCounts();
}

QPushButton *TfrmMain_tp::addButton(const QString &caption, QWidget *parent, const std::function<void()> &onClick)
{
    auto *b = new QPushButton(caption, parent);
    b->setMinimumSize(112, 34);
    b->setObjectName(caption);
    // With this as the context object, the connection is dropped once the page is destroyed.
    connect(b, &QPushButton::clicked, this, onClick);
    // Each button is keyed by its caption. The rights pass in buildBusinessFlow and
    // setRightEnabled look buttons up by that caption, and a second button with the same caption
    // replaces the first in the map.
    buttons_.insert(caption, b);
    return b;
}

QPushButton *TfrmMain_tp::actionButton(const QString &caption, const QString &action, QWidget *parent)
{
    // The action name is captured by value so the handler still holds it after this call. The
    // tooltip is set only when actionDescription gives text.
    QPushButton *b = addButton(caption, parent, [action] { run(action); });
    if (const QString about = actionDescription(action); !about.isEmpty())
        b->setToolTip(about + QStringLiteral("（打开后按 F1 看说明）"));
    // Made after the login: a function the operator may not use is grey
    // from the start (and refused by the gate all the same).
    b->setEnabled(operatorHolds(rightOfForm(TclassNameChange::instance().FormCode(action))));
    return b;
}

QWidget *TfrmMain_tp::buildBusinessFlow()
{
    auto *page = new QWidget(tabs_);
    auto *row = new QHBoxLayout(page);

    auto *flow = new FlowPanel(page);
    flow->setObjectName(QStringLiteral("flowPanel"));
    flow->setFrameShape(QFrame::StyledPanel);
    flow->setStyleSheet(QStringLiteral("FlowPanel { background: #f4f8fd; }"));
    auto *grid = new QGridLayout(flow);
    grid->setHorizontalSpacing(40);
    grid->setVerticalSpacing(10);
    // stage puts a bold heading in row 0 of its column, and the buttons fill rows 1 to 4 under it.
    const auto stage = [&](const QString &caption, int column) {
        auto *l = new QLabel(caption, flow);
        l->setAlignment(Qt::AlignCenter);
        l->setStyleSheet(QStringLiteral("font-weight: bold; color: #30507a;"));
        grid->addWidget(l, 0, column);
    };
    stage(QStringLiteral("入住"), 0);
    stage(QStringLiteral("住户缴费"), 1);
    stage(QStringLiteral("下个月"), 2);
    const QList<QPair<QString, QString>> first{{QStringLiteral("房屋信息"), QStringLiteral("act_client_fw")},
                                               {QStringLiteral("订房登记"), QStringLiteral("act_df")},
                                               {QStringLiteral("客户资料"), QStringLiteral("act_client_lr")},
                                               {QStringLiteral("信息综合查询"), QStringLiteral("act_client_fh")}};
    const QList<QPair<QString, QString>> second{{QStringLiteral("单个结算"), QStringLiteral("act_sf_cb")},
                                                {QStringLiteral("批量结算"), QStringLiteral("act_plcb")},
                                                {QStringLiteral("租户交钱"), QStringLiteral("act_sf")},
                                                {QStringLiteral("短信群发收费通知"), QStringLiteral("act_dx")}};
    const QList<QPair<QString, QString>> third{{QStringLiteral("其他收入"), QStringLiteral("act_other_sbpc")},
                                               {QStringLiteral("其他支出"), QStringLiteral("act_other_wh")},
                                               {QStringLiteral("客户事件"), QStringLiteral("act_other_khsj")},
                                               {QStringLiteral("盈利分析图解"), QStringLiteral("act_ylfx")}};
    int column = 0;
    // Each group becomes one grid column, 0 to 2. Each button carries that column in flowColumn,
    // which is how FlowPanel finds the columns to draw between.
    for (const auto *group : {&first, &second, &third}) {
        int r = 1;
        for (const auto &[caption, action] : *group) {
            QPushButton *b = actionButton(caption, action, flow);
            b->setProperty("flowColumn", column);
            grid->addWidget(b, r++, column, Qt::AlignCenter);
        }
        ++column;
    }
    // Row 5 is held at least 26 pixels high to leave room for the loop FlowPanel draws under
    // columns 1 and 2. The loop's caption sits in row 6, spanning those two columns.
    grid->setRowMinimumHeight(5, 26);
    auto *loop = new QLabel(QStringLiteral("下个月（不退房）"), flow);
    loop->setAlignment(Qt::AlignCenter);
    loop->setStyleSheet(QStringLiteral("color: #30507a;"));
    grid->addWidget(loop, 6, 1, 1, 2);

    auto *left = new QVBoxLayout;
    left->addWidget(flow);
    auto *tools = new QGroupBox(QStringLiteral("常用功能"), page);
    auto *toolGrid = new QGridLayout(tools);
    QList<QPushButton *> more;
    // Reading the meters before the month is settled: the sheet to walk the
    // buildings with, and the grid to type what was read.
    more << addButton(QStringLiteral("抄表单"), tools,
                      [this] { OpenFormOfCode(formcode::ReadingSheet, QStringLiteral("抄表单"), this); })
         << addButton(QStringLiteral("录入抄表"), tools,
                      [this] { OpenFormOfCode(formcode::ReadingEntry, QStringLiteral("录入抄表"), this); });
    more << actionButton(QStringLiteral("欠费明细"), QStringLiteral("act_qf"), tools)
         << actionButton(QStringLiteral("对 账 单"), QStringLiteral("act_dzd"), tools)
         << actionButton(QStringLiteral("房屋设备查看"), QStringLiteral("act_fwsb"), tools)
         << actionButton(QStringLiteral("供 应 商"), QStringLiteral("act_help_about"), tools)
         << addButton(QStringLiteral("中途补交费用"), tools,
                      [this] { OpenFormOfCode(formcode::SupplementaryCharges, QStringLiteral("中途补交费用"), this); })
         << actionButton(QStringLiteral("房屋信息强行变更"), QStringLiteral("act_yskbg"), tools)
         << actionButton(QStringLiteral("房屋信息顺序调整"), QStringLiteral("act_fwsx"), tools)
         << actionButton(QStringLiteral("短信祝福"), QStringLiteral("act_dx1"), tools)
         << addButton(QStringLiteral("数据清零"), tools,
                      [this] {
                          // passGate checks Command::Clearing again at click time, and only then
                          // does the modal clearing dialog open on dm_.
                          if (!passGate(Command::Clearing))
                              return;
                          TfrmSjql dialog(this, dm_);
                          dialog.exec();
                      })
         // The folder a landlord looks for: the database, backups, exports
         // and logs (an installed program's own folder holds none of them).
         << addButton(QStringLiteral("软件安装目录定位"), tools, [] {
                files().openUrl(QUrl::fromLocalFile(appState().dataDir));
            });
    // more.last() is the data-folder button just added, so its tooltip names the folder it opens.
    more.last()->setToolTip(QStringLiteral("打开数据文件夹（数据库、备份、导出文件和日志）：%1").arg(appState().dataDir));
    // The tool buttons go four to a row in the order listed. For example, the twelfth, 软件安装目录定位 at
    // index 11, lands in row 2, column 3.
    for (int i = 0; i < more.size(); ++i)
        toolGrid->addWidget(more[i], i / 4, i % 4);
    // Buttons made by addButton get no rights check of their own. The four that open a form code
    // or run a command directly are enabled here by that right, found by caption in buttons_.
    const QList<QPair<QString, QString>> gated{
        {QStringLiteral("抄表单"), rightOfForm(formcode::ReadingSheet)},
        {QStringLiteral("录入抄表"), rightOfForm(formcode::ReadingEntry)},
        {QStringLiteral("中途补交费用"), rightOfForm(formcode::SupplementaryCharges)},
        {QStringLiteral("数据清零"), rightOfCommand(Command::Clearing)}};
    for (const auto &[caption, right] : gated)
        if (QPushButton *b = buttons_.value(caption))
            b->setEnabled(operatorHolds(right));
    left->addWidget(tools);
    left->addStretch();
    row->addLayout(left, 3);

    auto *side = new QVBoxLayout;
    clock_ = new QLabel(page);
    clock_->setObjectName(QStringLiteral("clock"));
    clock_->setAlignment(Qt::AlignCenter);
    clock_->setStyleSheet(QStringLiteral("font-size: 22pt; font-weight: bold; color: #204070;"));
    auto *ticker = new QTimer(this);
    connect(ticker, &QTimer::timeout, this,
            [this] { clock_->setText(tw::now().toString(QStringLiteral("HH:mm:ss"))); });
    ticker->start(1000);
    // The text is set once before the first tick, so the clock is not blank during its first
    // second.
    clock_->setText(tw::now().toString(QStringLiteral("HH:mm:ss")));
    side->addWidget(clock_);
    calendar_ = new QCalendarWidget(page);
    calendar_->setGridVisible(true);
    calendar_->setSelectedDate(today());
    // Each selection change rewrites the lunar line through showDate. The call below fills it for
    // today before any selection is made.
    connect(calendar_, &QCalendarWidget::selectionChanged, this, [this] { showDate(calendar_->selectedDate()); });
    side->addWidget(calendar_);
    lunar_ = new QLabel(page);
    lunar_->setObjectName(QStringLiteral("lunar"));
    lunar_->setAlignment(Qt::AlignCenter);
    lunar_->setStyleSheet(QStringLiteral("font-size: 12pt; color: #a02020;"));
    side->addWidget(lunar_);
    showDate(today());

    auto *reminders = new QGroupBox(QStringLiteral("提醒"), page);
    auto *form = new QGridLayout(reminders);
    const QList<QPair<QString, int>> labels{{QStringLiteral("欠费房数："), Alarms},
                                            {QStringLiteral("租金到期房数："), Alarms},
                                            {QStringLiteral("合同到期报警："), Alarms},
                                            {QStringLiteral("五天内结算提醒："), Settlements},
                                            {QStringLiteral("空房数："), VacantRooms},
                                            {QStringLiteral("一月内租金递增："), RentIncreases}};
    int r = 0;
    for (const auto &[caption, tab] : labels) {
        const int target = tab;
        // 欠费房数 opens who owes what; the other counts their tabs.
        const bool arrears = caption == QStringLiteral("欠费房数：");
        auto *value = new CountLabel(
            [this, target, arrears] {
                if (arrears)
                    run(QStringLiteral("act_qf"));
                else
                    chooseTab(target);
            },
            reminders);
        value->setObjectName(caption);
        // counts_ is keyed by the caption with its colon, the same text refreshCounts passes to
        // put.
        counts_.insert(caption, value);
        form->addWidget(new QLabel(caption, reminders), r, 0);
        form->addWidget(value, r++, 1);
    }
    side->addWidget(reminders);
    side->addStretch();
    row->addLayout(side, 1);
    return page;
}

QWidget *TfrmMain_tp::buildOffice()
{
    auto *page = new QWidget(tabs_);
    auto *outer = new QVBoxLayout(page);
    auto *box = new QGroupBox(QStringLiteral("办公管理"), page);
    auto *grid = new QGridLayout(box);
    const QList<QPair<QString, QString>> office{
        {QStringLiteral("安全隐患检查"), QStringLiteral("act_aq")},     {QStringLiteral("装修押金收入"), QStringLiteral("act_zxyj")},
        {QStringLiteral("委托人信息登记表"), QStringLiteral("act_wtr")}, {QStringLiteral("客户异动登记"), QStringLiteral("act_khyd")},
        {QStringLiteral("公告管理"), QStringLiteral("act_sq_gg")},       {QStringLiteral("工作请示"), QStringLiteral("act_base_gzqk")},
        {QStringLiteral("工作周报录入"), QStringLiteral("act_gzzb")},    {QStringLiteral("工作周报查看"), QStringLiteral("act_gzzb1")},
        {QStringLiteral("领导任务下达"), QStringLiteral("act_ldrwxd")},  {QStringLiteral("工作联系单"), QStringLiteral("act_gzlxd")},
        {QStringLiteral("服务公司登记"), QStringLiteral("act_wy_fwgs")}, {QStringLiteral("员工查看任务"), QStringLiteral("act_ygckrw")},
        {QStringLiteral("工作审批"), QStringLiteral("act_base_gzqksp")}, {QStringLiteral("操作日志"), QStringLiteral("act_czrz")}};
    // The fourteen office buttons go four to a row, filling rows 0 to 3; the last row holds two.
    for (int i = 0; i < office.size(); ++i)
        grid->addWidget(actionButton(office[i].first, office[i].second, box), i / 4, i % 4);
    outer->addWidget(box);
    outer->addStretch();
    return page;
}

void TfrmMain_tp::showDate(const QDate &date)
{
    // Falls back to the Gregorian day in yyyy年M月d日 form when lunarDateText gives no text.
    // Otherwise the lunar text is shown after 农历.
    const QString lunar = lunarDateText(date);
    lunar_->setText(lunar.isEmpty() ? date.toString(QStringLiteral("yyyy年M月d日"))
                                    : QStringLiteral("农历 ") + lunar);
}

// A caption with no recorded button is ignored.
void TfrmMain_tp::setRightEnabled(const QString &control, bool enabled)
{
    if (QPushButton *b = buttons_.value(control))
        b->setEnabled(enabled);
}

// Any Error from counting is shown through notifier, and every label keeps its previous text.
void TfrmMain_tp::refreshCounts()
{
    if (!dm_)
        return;
    ReminderCounts c;
    try {
        c = CountReminders(*dm_, today());
    } catch (const Error &e) {
        notifier().warn(e.message());
        return;
    }
    const auto put = [this](const QString &caption, int value) {
        // Each label is found by the caption buildBusinessFlow gave it, and a negative count is
        // shown as a dash instead of a number.
        counts_.value(caption)->setText(value < 0 ? QStringLiteral("—") : QString::number(value));
    };
    put(QStringLiteral("欠费房数："), c.owing);
    put(QStringLiteral("租金到期房数："), c.arrears);
    put(QStringLiteral("合同到期报警："), c.expiring);
    put(QStringLiteral("五天内结算提醒："), c.settleSoon);
    put(QStringLiteral("空房数："), c.vacant);
    put(QStringLiteral("一月内租金递增："), c.rentIncrease);
}

// Tabs whose page is not a ReminderPage, such as the office page, do nothing here.
void TfrmMain_tp::tabChosen(int index)
{
    // Choosing the business flow again counts anew, in place; a reminder
    // tab computes its lists anew.
    if (index == BusinessFlow)
        refreshCounts();
    else if (auto *page = qobject_cast<ReminderPage *>(tabs_->widget(index)); page && dm_)
        page->refresh(*dm_);
}

// setCurrentIndex emits no tabBarClicked, so tabChosen is called directly to make the chosen
// reminder page recompute, or the counts refresh.
void TfrmMain_tp::chooseTab(int index)
{
    tabs_->setCurrentIndex(index);
    tabChosen(index);
}

void registerAdminHomePage()
{
    // The page is built with only a parent, leaving dm at its default for databaseOrNull to
    // resolve.
    registerHomePage(Role::Administrator, [](QWidget *parent) -> QWidget * { return new TfrmMain_tp(parent); });
}

} // namespace tw
