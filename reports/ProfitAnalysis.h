#pragma once
// Profit analysis: the vacancy calendar of a month, the rental trend over a
// range of months, and the distributions of penalties, check-ins,
// check-outs, other income and expenses and tenant types, with the lists
// behind them. Everything is computed in memory from reads; nothing here
// writes to the database.
#include "data/Sql.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

namespace tw {

class Records;
class TDM;

// --- vacancy rule ----------------------------------------------------------

// A room's moves as far as one month needs them. Days are days of the
// month; the lists are in record order (lowest id first). The earlier
// records are "yyyymmdd" keys of the room's last (highest id) check-in and
// check-out before the month, empty when there is none.
struct MonthMoves {
    std::vector<int> checkIns;
    std::vector<int> checkOuts;
    QString lastCheckInBefore;
    QString lastCheckOutBefore;
};

// Empty days of a month: vacant[d - 1] for day d; days past the month's
// length are never set.
using VacantDays = std::array<bool, 31>;

// Which days of a month of `daysInMonth` days the room stood empty. The day
// of a check-in is the first let day and the day of a check-out the first
// empty one:
// - no move in the month: empty all month when the room was never checked
//   into before, or its last earlier check-in lies before its last earlier
//   check-out; let all month otherwise;
// - check-outs only: empty from the first check-out to the month's end;
// - one check-in on day a: empty before a, or from the first check-out b
//   to a-1 when b is not after a (none when b equals a); the last check-out
//   after a leaves the room empty from its day to the month's end;
// - several check-ins: empty before the first; with a check-out, empty also
//   from the first check-out to the day before the last check-in.
VacantDays vacantDays(const MonthMoves &moves, int daysInMonth);
int countDays(const VacantDays &days);

// --- vacancy calendar -------------------------------------------------------

struct VacancyRow {
    qint64 roomId = 0;
    QString office;   // 管理处 (expand30)
    QString roomCode; // 房号
    VacantDays days{};
    int emptyDays = 0; // 合计闲置天数
};

// Every room whose management office contains `office`, by room number,
// with its empty days of the month (yyyy, mm).
std::vector<VacancyRow> VacancyCalendar(TDM &dm, int year, int month, const QString &office = {});

// --- rental trend -------------------------------------------------------------

struct TrendMonth {
    int month = 0;            // yyyymm
    double letArea = 0;       // each room's area weighted by its let share of the days
    double averageRent = 0;   // mean monthly rent per area unit over rooms with an area
    int roomsWithArea = 0;    // rooms counted in averageRent
};

struct RentalTrend {
    std::vector<TrendMonth> months; // from the first month to the last; empty when reversed
    // Rooms whose area is empty or not a number: counted with area 0, named
    // as "房号" each.
    QStringList roomsWithoutArea;
};

// The let area and the average rent per area unit of the months first..last
// (yyyymm each, both included) for the rooms whose office contains `office`.
// A month's rent is the charged rent of the room's charge record of that
// month when there is one, the room's list rent otherwise. A room's area
// (expand1) that is empty or not a number counts as 0 (let area 0, left out
// of the average).
RentalTrend RentalTrendOf(TDM &dm, int firstMonth, int lastMonth, const QString &office = {});

// The months first..last (yyyymm) in order; empty when first comes after last.
std::vector<int> monthsBetween(int firstMonth, int lastMonth);

// --- distributions --------------------------------------------------------------

// One point of a chart: its label (a day "yyyymmdd" or a type) and value.
struct ChartPoint {
    QString label;
    double value = 0;
    bool operator==(const ChartPoint &o) const { return label == o.label && value == o.value; }
};
using ChartSeries = std::vector<ChartPoint>;

// The date-range analyses, each over the days from..to (both included).
enum class RangeAnalysis {
    Penalty,      // 违约金分析: penalties of check-outs by day
    CheckIns,     // 入住频率分析: check-ins by day
    CheckOuts,    // 退房频率分析: check-outs by day
    OtherIncome,  // 其他收入分析: other income by income type
    OtherExpense, // 其他支出分析: other expenses by expense type
};

// The chart's points, ordered by label. Throws UserError for a reversed range.
ChartSeries RangeChart(TDM &dm, RangeAnalysis kind, const QDate &from, const QDate &to);
// The list of the records behind the chart, by date.
Statement RangeList(RangeAnalysis kind, const QDate &from, const QDate &to);
void OpenRangeList(Records &list, RangeAnalysis kind, const QDate &from, const QDate &to);

// 目前押金分析: the current tenancies.
Statement DepositList();
void OpenDepositList(Records &list);

enum class TenantSelection { All, Current, Former };
// 租户类型分析: the number of clients by enterprise type (dxze, empty when
// none is given), and the clients themselves.
ChartSeries TenantTypes(TDM &dm, TenantSelection which);
Statement TenantList(TenantSelection which);
void OpenTenantList(Records &list, TenantSelection which);

} // namespace tw
