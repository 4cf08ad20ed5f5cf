/*
 * Builds the arrears window. Each refresh reads an ArrearsReport for today through BuildArrears
 * and turns it into three ReminderList tables shown in tabbed ReminderGrids: the owing rooms, the
 * totals per office and building, and the rooms paid ahead. It also writes a one-line summary. The
 * owing and paid-ahead tables share the row layout made by owingList, so selected() can read fw_id
 * or fw_code from either. Collecting opens the cashier form on the selected room and then
 * refreshes, because the figures change. The registered factory refreshes the window once before
 * returning it.
 */
#include "reports/forms/ArrearsForm.h"

#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Notifier.h"
#include "charging/forms/PaymentForm.h"
#include "domain/ActionRegistry.h"
#include "domain/Database.h"
#include "print/forms/GridExportView.h"
#include "reports/forms/ReminderPages.h"
#include "reports/forms/ReportWidgets.h"
#include "reports/forms/StatementForm.h"
#include "shell/forms/Dispatcher.h"
#include "shell/forms/FormRegistry.h"
#include "widgets/RecordWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tw {

namespace {

const QString kCaption = QStringLiteral("欠费明细");

// The field name is read as Latin-1 and the caption as UTF-8. No third member is given here,
// unlike the fw_id entries, which pass true.
ReminderColumn col(const char *field, const char *caption) { return {QString::fromLatin1(field), QString::fromUtf8(caption)}; }

QList<ReminderColumn> ageingColumns()
{
    // The order must match ageingValues, so that a30, a60, a90 and a91 line up with upTo30,
    // upTo60, upTo90 and over90.
    return {col("a30", "0-30天"), col("a60", "31-60天"), col("a90", "61-90天"), col("a91", "90天以上")};
}

// Amounts are taken in yuan, in the same bucket order as ageingColumns and the a30–a91 fields of
// the lists.
QVariantList ageingValues(const AgeingBuckets &b)
{
    return {b.upTo30.yuan(), b.upTo60.yuan(), b.upTo90.yuan(), b.over90.yuan()};
}

QString monthText(int yyyymm)
{
    // yyyymm / 100 gives the year and yyyymm % 100 the month. A zero or negative value, meaning no
    // oldest month, gives an empty cell.
    return yyyymm > 0 ? QStringLiteral("%1年%2月").arg(yyyymm / 100).arg(yyyymm % 100) : QString();
}

// An invalid date becomes a null QVariant, so the cell stays blank instead of showing text for a
// bad date.
QVariant dateText(const QDate &d) { return d.isValid() ? QVariant(d.toString(Qt::ISODate)) : QVariant(); }

// One row per room. The values must follow the order of list.fields, because cells are looked up
// by field name through that order.
ReminderList owingList(const std::vector<ArrearsRow> &rows, bool owing)
{
    ReminderList list;
    list.fields = {QStringLiteral("fw_id"), QStringLiteral("glc"),  QStringLiteral("ld"),   QStringLiteral("fw_code"),
                   QStringLiteral("khname"), QStringLiteral("lxdh"), QStringLiteral("qfje"), QStringLiteral("qfyf"),
                   QStringLiteral("qfts"),  QStringLiteral("a30"),  QStringLiteral("a60"),  QStringLiteral("a90"),
                   QStringLiteral("a91"),   QStringLiteral("zjyxq")};
    for (const ArrearsRow &r : rows) {
        // There are nine values here, then four ageing values and the rent-paid-up-to date, making
        // fourteen, one per field. For paid-ahead rows (owing false) the owed amount is negated,
        // as paidAheadTotal is in refresh, and days overdue stays null.
        QVariantList row{r.roomId, r.office, r.building, r.room, r.tenant, r.phone, (owing ? r.owed : -r.owed).yuan(),
                         monthText(r.oldestMonth), owing ? QVariant(r.daysOverdue) : QVariant()};
        row << ageingValues(r.ageing) << dateText(r.rentPaidUpTo);
        list.rows.push_back(std::move(row));
    }
    return list;
}

// Rows come in the order of report.byOffice: the office's buildings, then its 小计 row, and one 总计
// row at the very end. For example, office A with buildings 1 and 2 and office B with building 3
// gives A/1, A/2, A/小计, B/3, B/小计, 总计. A building is listed only if its office name matches an
// entry of byOffice.
ReminderList totalsList(const ArrearsReport &report)
{
    ReminderList list;
    list.fields = {QStringLiteral("glc"), QStringLiteral("ld"),  QStringLiteral("fs"),  QStringLiteral("qfje"),
                   QStringLiteral("a30"), QStringLiteral("a60"), QStringLiteral("a90"), QStringLiteral("a91")};
    const auto add = [&list](const QString &office, const QString &building, const ArrearsTotal &t) {
        QVariantList row{office, building, t.rooms, t.owed.yuan()};
        row << ageingValues(t.ageing);
        list.rows.push_back(std::move(row));
    };
    for (const ArrearsTotal &office : report.byOffice) {
        for (const ArrearsTotal &b : report.byBuilding)
            if (b.office == office.office)
                add(b.office, b.building, b);
        add(office.office, QStringLiteral("小计"), office);
    }
    add(QStringLiteral("总计"), QString(), report.overall);
    return list;
}

} // namespace

// dm_ is the database that reportDatabase returns for dm; the constructor's default dm is null.
TfrmQfmx::TfrmQfmx(QWidget *parent, TDM *dm) : TwDialog(parent), dm_(&reportDatabase(dm))
{
    setObjectName(QStringLiteral("TfrmQfmx"));
    setWindowTitle(kCaption);
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    bar->addWidget(commandButton(QStringLiteral("刷新"), this, [this] { refresh(); }));
    QPushButton *collectButton = commandButton(QStringLiteral("收费"), this, [this] { collect(); });
    collectButton->setToolTip(QStringLiteral("打开租户交钱，收取所选房间的费用（也可双击房间）"));
    bar->addWidget(collectButton);
    QPushButton *statementButton = commandButton(QStringLiteral("对账单"), this, [this] { openStatement(); });
    statementButton->setToolTip(QStringLiteral("所选房间本租期的每笔应收、已收和余额"));
    bar->addWidget(statementButton);
    bar->addWidget(commandButton(QStringLiteral("导出"), this, [this] { exportShown(); }));
    bar->addStretch();
    layout->addLayout(bar);

    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("summary"));
    summary_->setWordWrap(true);
    layout->addWidget(summary_);

    tabs_ = new QTabWidget(this);
    QList<ReminderColumn> rowColumns{{QStringLiteral("fw_id"), QString(), true},
                                     col("glc", "管理处"),
                                     col("ld", "楼栋号"),
                                     col("fw_code", "房号"),
                                     col("khname", "租户"),
                                     col("lxdh", "联系电话"),
                                     col("qfje", "欠费金额"),
                                     col("qfyf", "最早欠费月份"),
                                     col("qfts", "欠费天数")};
    rowColumns << ageingColumns() << col("zjyxq", "租金有效期");
    // The predicate marks rows whose qfts (days overdue) is above 90: 91 days is marked, 90 is
    // not. A null qfts reads as 0 through toInt and is never marked.
    owing_ = new ReminderGrid(QStringLiteral("owing"), rowColumns,
                              [](const ReminderList &l, int row) { return l.value(row, QStringLiteral("qfts")).toInt() > 90; },
                              tabs_);
    QList<ReminderColumn> totalColumns{col("glc", "管理处"), col("ld", "楼栋号"), col("fs", "欠费房数"),
                                       col("qfje", "欠费金额")};
    totalColumns << ageingColumns();
    // The predicate marks the rows added by totalsList: 小计 in the building column or 总计 in the
    // office column.
    totals_ = new ReminderGrid(QStringLiteral("totals"), totalColumns,
                               [](const ReminderList &l, int row) {
                                   const QString b = l.value(row, QStringLiteral("ld")).toString();
                                   return b == QStringLiteral("小计") ||
                                          l.value(row, QStringLiteral("glc")).toString() == QStringLiteral("总计");
                               },
                               tabs_);
    QList<ReminderColumn> aheadColumns{{QStringLiteral("fw_id"), QString(), true}, col("glc", "管理处"),
                                       col("ld", "楼栋号"),   col("fw_code", "房号"),
                                       col("khname", "租户"), col("lxdh", "联系电话"),
                                       col("qfje", "预收金额"), col("zjyxq", "租金有效期")};
    // No predicate is given, so no paid-ahead row is marked.
    paidAhead_ = new ReminderGrid(QStringLiteral("paidAhead"), aheadColumns, {}, tabs_);
    tabs_->addTab(owing_, QStringLiteral("欠费明细"));
    tabs_->addTab(totals_, QStringLiteral("按管理处、楼栋合计"));
    tabs_->addTab(paidAhead_, QStringLiteral("预收款"));
    layout->addWidget(tabs_, 1);
    // Only the two grids whose rows carry a room are connected. Totals rows have no fw_code, so
    // the totals grid has no double-click action.
    for (ReminderGrid *g : {owing_, paidAhead_})
        connect(g, &QAbstractItemView::doubleClicked, this, [this] { collect(); });
    setMinimumSize(760, 460);
    resize(1180, 680);
}

bool TfrmQfmx::refresh()
{
    try {
        // If an Error is thrown, the warning is shown and report_, the grids and the summary keep
        // their previous content.
        report_ = BuildArrears(*dm_, today());
    } catch (const Error &e) {
        notifier().warn(e.message());
        return false;
    }
    owing_->setList(owingList(report_.owing, true));
    paidAhead_->setList(owingList(report_.paidAhead, false));
    totals_->setList(totalsList(report_));
    const ArrearsTotal &all = report_.overall;
    // The single five-argument arg call fills %3 to %7 in one pass. The later calls then fill %8,
    // %9 and %10 in turn.
    summary_->setText(
        QStringLiteral("%1  欠费 %2 间，合计 %3（0-30天 %4，31-60天 %5，61-90天 %6，90天以上 %7）；预收款 %8 间，合计 %9。"
                       "租金有效期已过 %10 间（即首页的租金到期房数，待结算，不一定欠钱）。")
            .arg(report_.day.toString(QStringLiteral("yyyy年M月d日")))
            .arg(all.rooms)
            .arg(all.owed.shown(true), all.ageing.upTo30.shown(), all.ageing.upTo60.shown(), all.ageing.upTo90.shown(),
                 all.ageing.over90.shown())
            .arg(report_.paidAhead.size())
            .arg((-report_.paidAheadTotal).shown(true))
            .arg(report_.rentRunOut));
    return true;
}

QVariant TfrmQfmx::selected(const QString &field) const
{
    // When the totals tab is shown, the owing grid's current row is used instead, since totals
    // rows have no fw_id or fw_code. Without a current row a null QVariant is returned.
    auto *grid = qobject_cast<ReminderGrid *>(tabs_->currentWidget());
    if (grid != owing_ && grid != paidAhead_)
        grid = owing_;
    const QModelIndex current = grid->currentIndex();
    if (!current.isValid())
        return {};
    return grid->listModel()->list().value(current.row(), field);
}

QString TfrmQfmx::selectedRoom() const { return selected(QStringLiteral("fw_code")).toString(); }

void TfrmQfmx::openStatement()
{
    // A missing selection gives a null value, which toLongLong reads as 0, so it gets the same
    // prompt.
    const qint64 roomId = selected(QStringLiteral("fw_id")).toLongLong();
    if (roomId == 0) {
        notifier().inform(QStringLiteral("请先在列表中选择一个房间。"));
        return;
    }
    showStatementOf(roomId, this);
}

void TfrmQfmx::collect()
{
    const QString room = selectedRoom();
    if (room.isEmpty()) {
        notifier().inform(QStringLiteral("请先在列表中选择一个房间。"));
        return;
    }
    // If the cashier form's gate refuses, collect stops here and nothing is refreshed.
    if (!passGateOfForm(formcode::Cashier))
        return;
    try {
        auto *cashier = new TfrmSf(this, dm_);
        cashier->setRoomSearch(room);
        TclassFormBase::ShowForm(cashier, QStringLiteral("租户交钱"));
    } catch (const Error &e) {
        notifier().warn(e.message());
        return;
    }
    refresh(); // what was collected no longer owes
}

void TfrmQfmx::exportShown()
{
    auto *grid = qobject_cast<ReminderGrid *>(tabs_->currentWidget());
    // The exported title is 欠费明细, a dash, then the caption of the tab shown.
    if (grid)
        ExportGrid(grid, kCaption + QStringLiteral("-") + tabs_->tabText(tabs_->currentIndex()));
}

void registerArrearsForms()
{
    // The window is refreshed before it is returned, so it opens filled in. If refresh fails it
    // has already warned, and the window is still returned.
    registerForm(formcode::Arrears, [](QWidget *parent) -> QDialog * {
        auto *w = new TfrmQfmx(parent);
        w->refresh();
        return w;
    });
}

} // namespace tw
