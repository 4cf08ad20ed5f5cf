/*
 * Builds the reminder pages (vacant rooms, contract and arrears alarms, settlement reminders, rent
 * increases) and creates one from its caption. Each page lays out one or more ReminderGrid views;
 * each grid is a QTableView over a ReminderListModel, which maps named columns to fields of a
 * ReminderList and colours the rows a highlight predicate picks. ReminderPage::refresh runs the
 * page's compute to fill its grids from the database. If compute throws an Error, refresh empties
 * the grids through clear and warns the operator. Some grids carry a right-click menu whose items
 * each export one chosen grid.
 */
#include "reports/forms/ReminderPages.h"

#include "base/Numbers.h"
#include "base/AppState.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Notifier.h"
#include "domain/Database.h"
#include "print/forms/GridExportView.h"
#include "widgets/RecordWidgets.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QVBoxLayout>

namespace tw {

namespace {

// Captions are UTF-8 literals and are decoded as such here.
QString u(const char *text) { return QString::fromUtf8(text); }

// Field names are plain Latin-1; the column's hidden flag keeps its default, so a hidden column
// needs the brace form with an explicit third value.
ReminderColumn col(const char *field, const char *caption) { return {QString::fromLatin1(field), u(caption)}; }

// A pop-up menu on the grids whose items export a grid each.
void exportMenu(const QList<QTableView *> &views, const QList<QPair<QString, QTableView *>> &items, QWidget *owner)
{
    // One menu is shared by all the given views and is owned by owner, so it lives as long as the
    // page.
    auto *menu = new QMenu(owner);
    for (const auto &[text, view] : items) {
        QTableView *target = view;
        // Each item captures its own grid, so the grid exported does not depend on which view was
        // right-clicked; on the alarms page, right-clicking the contract grid and choosing 欠费报警导出
        // exports the arrears grid.
        addMenuCommand(menu, owner, text, {}, [target] { ExportGrid(target); });
    }
    for (QTableView *v : views) {
        v->setContextMenuPolicy(Qt::CustomContextMenu);
        // The request position is relative to the view's viewport, so it is mapped from there to
        // screen coordinates.
        QObject::connect(v, &QWidget::customContextMenuRequested, owner,
                         [menu, v](const QPoint &at) { menu->popup(v->viewport()->mapToGlobal(at)); });
    }
}

// Reparents the grid into a captioned group box with 2-pixel margins and returns the box for the
// caller's layout.
QWidget *titled(const QString &title, QWidget *grid, QWidget *parent)
{
    auto *box = new QGroupBox(title, parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(2, 2, 2, 2);
    grid->setParent(box);
    layout->addWidget(grid);
    return box;
}

class VacantRoomsPage : public ReminderPage {
public:
    explicit VacantRoomsPage(QWidget *parent) : ReminderPage(parent)
    {
        const FieldCaptions &f = appState().fields;
        // The room record has no orientation column: 朝向 stays empty.
        QList<ReminderColumn> columns{col("expand30", "管理处"), col("expand7", "楼栋号"), col("code", "房号"),
                                      {QStringLiteral("expand18"), u("出租类型"), true},
                                      col("fwlx", "房屋类型"), col("expand1", "面积"), col("", "朝向"),
                                      col("expand4", "押金"), col("expand5", "房屋租金"),
                                      {QStringLiteral("expand13"), f.field0}, {QStringLiteral("expand14"), f.field01}};
        // Adds six custom columns: field1 to field6, captioned f.field[0] to f.field[5].
        for (int i = 1; i <= 6; ++i)
            columns << ReminderColumn{QStringLiteral("field%1").arg(i), f.field[size_t(i - 1)]};
        columns << col("expand20", "设备及其他详细说明");
        // Passes no highlight, so no row of this grid is coloured.
        grid_ = new ReminderGrid(QStringLiteral("vacantRooms"), columns, {}, this);
        (new QVBoxLayout(this))->addWidget(grid_);
    }

protected:
    void compute(TDM &dm) override { grid_->setList(VacantRoomList(dm)); }
    void clear() override { grid_->setList({}); }

private:
    ReminderGrid *grid_;
};

class AlarmsPage : public ReminderPage {
public:
    explicit AlarmsPage(QWidget *parent) : ReminderPage(parent)
    {
        // A contract row is marked green when its month difference cy is zero or below: cy 0 or -2
        // is marked, cy 1 is not.
        contracts_ = new ReminderGrid(
            QStringLiteral("contracts"),
            {col("glc", "管理处"), col("fw_code", "房号"), col("khname", "客户名称"), col("lxdh", "联系电话"),
             col("zpq", "租赁期(月)"), col("sbyj", "押金"), col("jznum", "居住人数"), col("fwzj", "房屋租金"),
             col("jfdate", "结算时间"), col("enddate", "结束居住日期"), col("cy", "到期月差"),
             col("startdate", "开始居住日期")},
            [](const ReminderList &l, int row) { return l.value(row, QStringLiteral("cy")).toInt() <= 0; }, this);
        arrears_ = new ReminderGrid(QStringLiteral("arrears"),
                                    {col("glc", "管理处"), col("fw_code", "房号"), col("zjyxq", "租金有效期"),
                                     col("zkhname", "联系人"), col("lxdh", "联系电话"), col("jzlx", "收费类型"),
                                     col("ts", "欠费天数")},
                                    {}, this);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(titled(u("合同到期报警(点鼠标右键导出)"), contracts_, this));
        layout->addWidget(titled(u("欠租报警(点鼠标右键导出)"), arrears_, this));
        // The menu shows the arrears export first, although that grid is laid out second.
        exportMenu({contracts_, arrears_}, {{u("欠费报警导出"), arrears_}, {u("合同到期报警导出"), contracts_}}, this);
    }

protected:
    void compute(TDM &dm) override
    {
        // Both lists are built for the same day, so they agree even if the clock passes midnight
        // between the two queries.
        const QDate day = today();
        ReminderList arrears = ArrearsList(dm, day);
        // If either list throws, neither grid has been given new data yet, and refresh's clear
        // then empties both.
        contracts_->setList(ContractExpiryList(dm, day));
        arrears_->setList(std::move(arrears));
    }
    void clear() override
    {
        contracts_->setList({});
        arrears_->setList({});
    }

private:
    ReminderGrid *contracts_;
    ReminderGrid *arrears_;
};

class SettlementPage : public ReminderPage {
public:
    explicit SettlementPage(QWidget *parent) : ReminderPage(parent)
    {
        const FieldCaptions &f = appState().fields;
        QList<ReminderColumn> columns{col("glc", "管理处"),        col("fw_code", "房号"),   col("zkhname", "客户名称"),
                                      col("lxdh", "联系电话"),     col("fwzj", "房屋租金"),  col("jfdate", "结算时间"),
                                      col("zjyxq", "租金有效期"),  col("startdate", "合同开始日期"),
                                      col("jzlx", "收费类型"),     col("kdrq", "入住收费日期"),
                                      col("enddate", "合同结束日期"), col("ts", "天数差")};
        // Each meter pairs a caption with "reading|usage" field names: "rs|rsyl" gives column rs
        // captioned 上月+name+刻度 and column rsyl captioned name+用量.
        const QList<QPair<QString, QString>> meters{{f.rs, QStringLiteral("rs|rsyl")},
                                                    {f.ls, QStringLiteral("ls|lsyl")},
                                                    {f.db, QStringLiteral("df|ydl")},
                                                    {f.mq, QStringLiteral("mq|mqyl")}};
        for (const auto &[name, fields] : meters) {
            columns << ReminderColumn{fields.section(QLatin1Char('|'), 0, 0), u("上月") + name + u("刻度")};
            columns << ReminderColumn{fields.section(QLatin1Char('|'), 1, 1), name + u("用量")};
        }
        // A row is due when its day difference ts is at most 5: ts 5 is marked, ts 6 is not.
        due_ = new ReminderGrid(QStringLiteral("due"), columns,
                                [](const ReminderList &l, int row) { return l.value(row, QStringLiteral("ts")).toInt() <= 5; },
                                this);
        notDue_ = new ReminderGrid(QStringLiteral("notDue"),
                                   {col("glc", "管理处"), col("fw_code", "房号"), col("zkhname", "客户名称"),
                                    col("fwzj", "房屋租金"), col("jfdate", "结算时间"), col("startdate", "合同开始日期"),
                                    col("jzlx", "收费类型"), col("kdrq", "入住收费日期"), col("enddate", "合同结束日期"),
                                    col("zjyxq", "租金有效期")},
                                   {}, this);
        charged_ = new ReminderGrid(QStringLiteral("charged"),
                                    {col("glc", "管理处"), col("fw_code", "房号"), col("lxr", "客户名称")}, {}, this);
        busy_ = new QProgressBar(this);
        busy_->setObjectName(QStringLiteral("busy"));
        // A range of 0 to 0 makes the bar an indeterminate busy indicator rather than a
        // percentage.
        busy_->setRange(0, 0);
        busy_->setTextVisible(false);
        busy_->hide();
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(busy_);
        layout->addWidget(titled(u("今天要结算的房号信息(点鼠标右键导出)-------只处理当月的报警，不处理跨月报警"), due_, this), 2);
        layout->addWidget(titled(u("本月不需结算的房号信息"), notDue_, this), 1);
        layout->addWidget(titled(u("本月已结算房号信息"), charged_, this), 1);
        exportMenu({due_}, {{u("导出抄表提醒数据"), due_}}, this);
    }

protected:
    void compute(TDM &dm) override
    {
        busy_->show();
        QApplication::setOverrideCursor(Qt::BusyCursor);
        // Lets the bar and cursor paint before the long build, while keeping clicks and keys out
        // so they cannot re-enter the page meanwhile.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // The destructor restores the cursor and hides the bar both on return and when the build
        // or setList throws, so the Error reaches refresh with the cursor back; this gives one
        // restore for each setOverrideCursor.
        struct Done {
            QProgressBar *busy;
            ~Done()
            {
                QApplication::restoreOverrideCursor();
                busy->hide();
            }
        } done{busy_};
        // The settings' iscb flag is passed through to the builder, which sorts the rooms into
        // due, not due and already charged.
        SettlementReminder r = BuildSettlementReminder(dm, today(), settingsOf(dm).iscb);
        due_->setList(std::move(r.due));
        notDue_->setList(std::move(r.notDue));
        charged_->setList(std::move(r.charged));
    }
    void clear() override
    {
        due_->setList({});
        notDue_->setList({});
        charged_->setList({});
    }

private:
    ReminderGrid *due_, *notDue_, *charged_;
    QProgressBar *busy_;
};

class RentIncreasePage : public ReminderPage {
public:
    explicit RentIncreasePage(QWidget *parent) : ReminderPage(parent)
    {
        grid_ = new ReminderGrid(QStringLiteral("rentIncreases"),
                                 {col("glc", "管理处"), col("fw_code", "房号"), col("zkhname", "主要客户"),
                                  col("fwzj", "每月租金"), col("zjdzrq", "租金递增日期"), col("startdate", "合同开始日期"),
                                  col("jfdate", "结算时间"), col("zjyxq", "租金有效期"), col("enddate", "合同结束日期"),
                                  col("jzlx", "收费类型"), col("kdrq", "收费日期")},
                                 {}, this);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(grid_);
        layout->addWidget(redNote(u("租金递增的操作方法：1、到房屋信息里修改每月租金。2、到错误纠正的入住纠正里更改租金递增日期。"), this));
        layout->addWidget(redNote(u("租金递增报警会提前一个多月提醒，为避免虽要租金递增但根据现实情况未必递增，"
                                    "系统软件如果强行自动递增，可能导致数据乱了的问题，顾系统不自动改变租金，"),
                                  this));
    }

protected:
    void compute(TDM &dm) override { grid_->setList(RentIncreaseList(dm, today())); }
    void clear() override { grid_->setList({}); }

private:
    ReminderGrid *grid_;
};

} // namespace

ReminderListModel::ReminderListModel(QList<ReminderColumn> columns, Highlight highlight, QObject *parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)), highlight_(std::move(highlight))
{
}

void ReminderListModel::setList(ReminderList list)
{
    // A full reset, because the new list may differ from the old one in every row.
    beginResetModel();
    list_ = std::move(list);
    endResetModel();
}

// The model is flat: a valid parent has no children.
int ReminderListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : list_.size(); }

int ReminderListModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(columns_.size()); }

QVariant ReminderListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    // The highlight is called only for the two colour roles and only when one was given; in every
    // other role, marked stays false without calling it.
    const bool marked = highlight_ && (role == Qt::BackgroundRole || role == Qt::ForegroundRole) &&
                        highlight_(list_, index.row());
    switch (role) {
    case kValueFormatRole:
        // The value format comes from the column's caption, not from its field or data.
        return int(formatOfCaption(columns_[index.column()].caption));
    case Qt::TextAlignmentRole: {
        // Numbers line up on the right, as in every list.
        const QString &field = columns_[index.column()].field;
        // Only values of type Double, Int or LongLong are right-aligned; a column with an empty
        // field, or a string that looks like a number, keeps the default alignment.
        const QVariant v = field.isEmpty() ? QVariant() : list_.value(index.row(), field);
        const int type = v.typeId();
        const bool number = type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong;
        return number ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    }
    case Qt::DisplayRole:
    case Qt::EditRole: {
        const QString &field = columns_[index.column()].field;
        // A column with an empty field, such as 朝向 on the vacant-rooms page, shows nothing.
        return field.isEmpty() ? QVariant() : list_.value(index.row(), field);
    }
    case Qt::BackgroundRole:
        return marked ? QVariant(appState().styleGreen.background) : QVariant();
    case Qt::ForegroundRole:
        return marked ? QVariant(appState().styleGreen.text) : QVariant();
    default:
        return {};
    }
}

QVariant ReminderListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // Rows are numbered from 1 down the side.
    if (orientation == Qt::Vertical)
        return section + 1;
    // value() returns a default column past the end, so an out-of-range section gives an empty
    // caption.
    return columns_.value(section).caption;
}

ReminderGrid::ReminderGrid(const QString &name, QList<ReminderColumn> columns, ReminderListModel::Highlight highlight,
                           QWidget *parent)
    : QTableView(parent), model_(new ReminderListModel(std::move(columns), std::move(highlight), this))
{
    setObjectName(name);
    setModel(model_);
    // Amounts are drawn through the amount delegate; the grid is read-only and selects whole rows.
    setItemDelegate(new AmountDelegate(this));
    setEditTriggers(NoEditTriggers);
    setSelectionBehavior(SelectRows);
    setAlternatingRowColors(false);
    // Hides the columns flagged hidden, such as the rental-type column expand18 on the
    // vacant-rooms page.
    for (int c = 0; c < model_->columns().size(); ++c)
        setColumnHidden(c, model_->columns()[c].hidden);
}

void ReminderGrid::setList(ReminderList list)
{
    model_->setList(std::move(list));
    // Widths are refitted after every new list, including an empty one.
    resizeColumnsToContents();
}

void ReminderPage::refresh(TDM &dm)
{
    // Only Error is caught here; any other exception leaves the grids as they are and propagates
    // to the caller.
    try {
        compute(dm);
    } catch (const Error &e) {
        clear();
        notifier().warn(kReminderFailure + e.message());
    }
}

// Looks a grid up by the object name given in its constructor, for example "due" or "arrears".
ReminderGrid *ReminderPage::grid(const QString &name) const { return findChild<ReminderGrid *>(name); }

// The caption must match exactly; any other caption gives nullptr, which callers must check.
ReminderPage *makeReminderPage(const QString &caption, QWidget *parent)
{
    if (caption == u("空房查看"))
        return new VacantRoomsPage(parent);
    if (caption == u("报警提醒"))
        return new AlarmsPage(parent);
    if (caption == u("结算提醒"))
        return new SettlementPage(parent);
    if (caption == u("租金递增"))
        return new RentIncreasePage(parent);
    return nullptr;
}

} // namespace tw
