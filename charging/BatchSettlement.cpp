#include "charging/BatchSettlement.h"

#include "domain/OperatorRights.h"

#include "base/AppState.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Log.h"
#include "base/Numbers.h"
#include "charging/SingleSettlement.h"
#include "data/DataModule.h"
#include "data/Dialect.h"
#include "data/Query.h"
#include "domain/OperationLog.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QSignalBlocker>
#include <QTextStream>
#include <algorithm>
#include <optional>
#include <stdexcept>

namespace tw {

namespace {

// Rooms read, and rows settled, per step of a run.
constexpr int kChunk = 200;

const char *const kReadingColumns[4] = {"ls", "rs", "df", "mq"};

QString rowPrefix(int n) { return BatchLinePrefix(n); }

// An error as one line of the result: the database's own words for a
// failed statement.
QString oneLine(const Error &e)
{
    // The operator's sentence; a database's own message is in the log.
    QString text = e.message();
    return text.replace(QLatin1Char('\n'), QLatin1Char(' ')).trimmed();
}

// A row refused before anything was written; the text is its whole line.
class RowRefusal : public UserError {
public:
    using UserError::UserError;
};

// The previous readings of the rows [from, to): those of the room's newest
// valid charge before the billing month (the last readings billed); rows
// without one keep the tenancy's initial readings they hold.
void takePreviousReadings(TDM &dm, std::vector<BatchRow> &rows, size_t from, size_t to, const QString &month)
{
    QList<qint64> ids;
    for (size_t i = from; i < to; ++i)
        ids << rows[i].roomId;
    const QHash<qint64, PreviousCharge> previous = LastBilledReadings(dm, ids, month);
    for (size_t i = from; i < to; ++i) {
        BatchRow &row = rows[i];
        const auto found = previous.constFind(row.roomId);
        if (found != previous.cend()) {
            row.previousReadings = found->readings;
            row.previous = *found;
        }
        row.previousLooked = true;
        row.readings = row.previousReadings;
    }
}

// For the lifetime of a run, the rooms' commits do not wait for the disk
// each time (every room's charge still lands whole or not at all); when the
// run is over, everything it committed is written to the disk.
class QuickCommits {
public:
    explicit QuickCommits(TDM &dm) : dm_(dm)
    {
        active_ = !dm_.inTransaction() && run(sql::quickCommits());
    }
    ~QuickCommits()
    {
        if (!active_)
            return;
        // The payments that follow on this connection must wait for the
        // disk again: the setting is read back, and a connection that does
        // not show it is closed and opened anew (opening sets it).
        if (run(sql::safeCommits()) && durable())
            return;
        LogDetail(QStringLiteral("batch settlement"),
                  QStringLiteral("the safe commit setting did not come back; the connection is opened again"));
        try {
            dm_.openConnection();
        } catch (const std::exception &e) {
            LogDetail(QStringLiteral("batch settlement, reopening the connection"), QString::fromUtf8(e.what()));
            dm_.Disconnect();
        }
    }
    QuickCommits(const QuickCommits &) = delete;
    QuickCommits &operator=(const QuickCommits &) = delete;

private:
    bool durable()
    {
        try {
            return sql::isSafeCommitSetting(dm_.Scalar(Statement(sql::commitSetting())));
        } catch (const Error &) {
            return false;
        }
    }
    bool run(const QStringList &statements)
    {
        bool ok = true;
        for (const QString &s : statements)
            ok = dm_.ExecSql(Statement(s)) && ok;
        return ok;
    }
    TDM &dm_;
    bool active_ = false;
};

// Why a row cannot be settled before the database is asked, or nothing.
QString rowRefusal(const BatchRow &row, int n, const SettlementPolicy &policy)
{
    if (row.roomCode.trimmed().isEmpty())
        return rowPrefix(n) + QStringLiteral("没房号，处理失败");
    if (!IsBillingMonth(row.month))
        return rowPrefix(n) + row.roomCode + QStringLiteral("没抄表月份或抄表月份格式错误，处理失败");
    // Hot water first, then cold water, electricity and gas.
    for (Utility u : {HotWater, ColdWater, Power, Gas})
        if (!IsValidNumber(row.readings[u], NumberKind::Reading))
            return rowPrefix(n) + row.roomCode + QStringLiteral("的") + policy.captions[u] + QStringLiteral("：")
                   + NumberMessage(NumberKind::Reading);
    for (Utility u : {HotWater, ColdWater, Power, Gas})
        if (row.readings[u] < row.previousReadings[u])
            return rowPrefix(n) + row.roomCode + QStringLiteral("的") + policy.captions[u]
                   + QStringLiteral("现刻度小于前刻度，处理失败，此数据如果是换表，则要单个抄表处理");
    return {};
}

// The row's charge as its readings settle it.
ChargeRecord settledCharge(const BatchRow &row, const SettlementStart &start, const SettlementPolicy &policy,
                           const QString &op)
{
    ChargeRecord c = start.charge;
    c.readings = row.readings;
    c.previousReadings = row.previousReadings;
    c = Tclass_ctr_CB::Settle(c, start.tenancy, start.room, policy);
    CompleteSingleSettlement(c, start.tenancy.payDay, op);
    return c;
}

// Settles one row as a step of its own (a transaction, or a savepoint of
// the caller's); throws RowRefusal or the error that stopped it, with
// nothing of the row written.
void settleRow(TDM &dm, const BatchRow &row, int n, const SettlementStart *start, const SettlementPolicy &policy,
               const QString &op)
{
    const auto alreadyRead = [&] {
        return RowRefusal(rowPrefix(n) + row.roomCode + QStringLiteral("的") + row.month
                          + QStringLiteral("已经抄过表，不能再生成数据"));
    };
    dm.inSavepoint([&] {
        // A charge of the month stored meanwhile is found where the charge
        // is saved (MonthAlreadySettled below).
        if (!start || !StillLet(dm, row.roomId, start->tenancy.id))
            throw RowRefusal(rowPrefix(n) + row.roomCode + QStringLiteral("无法识别"));
        if (start->tenancy.cycle.trimmed().isEmpty())
            throw RowRefusal(rowPrefix(n) + row.roomCode
                             + QStringLiteral("客户入住的地方存在没有设置[收费类型]的记录,请先在客户入住功能里进行纠正,再进行处理!"));
        ChargeRecord c = settledCharge(row, *start, policy, op);
        try {
            SaveSettledCharge(dm, c, policy.wholeYuan);
        } catch (const MonthAlreadySettled &) {
            // Another workstation read the room meanwhile.
            throw alreadyRead();
        }
    });
}

} // namespace

QString BatchLinePrefix(int n) { return QStringLiteral("第%1条数据：").arg(n); }

bool IsBillingMonth(const QString &month)
{
    if (month.size() != 6)
        return false;
    for (QChar ch : month)
        if (!ch.isDigit() || ch.unicode() > '9')
            return false;
    const int m = month.mid(4, 2).toInt();
    return m >= 1 && m <= 12 && month.left(4).toInt() > 0;
}

std::vector<BatchRow> BuildBatchList(TDM &dm, const QString &month, const SettlementPolicy &policy,
                                     const ReadingProgress &progress)
{
    if (!IsBillingMonth(month))
        throw UserError(QStringLiteral("没抄表月份或抄表月份格式错误"));
    QString sqlText = QStringLiteral(
        "select a.id as tenancy_id, a.fw_id, b.code, a.zkhname, b.expand30, a.jfdate, a.startdate, a.jzlx, "
        "a.ls, a.rs, a.df, a.mq from client_into a join baseinfo b on b.id = a.fw_id "
        "where a.istrue = 1 and b.flag = 4 and b.expand10 = 1 "
        "and not exists (select 1 from cb c where c.fw_id = a.fw_id and c.thismonth = ? and c.istrue = 1)");
    QVariantList values{month.toInt()};
    // Rooms whose rent is due this month, or was due earlier and not billed.
    if (!policy.rentEveryPeriod()) {
        sqlText += QStringLiteral(" and b.zjyxq is not null and %1 <= ?").arg(sql::monthKey(QStringLiteral("b.zjyxq")));
        values << month;
    }
    Query q(&dm, QStringLiteral("batchList"));
    dm.OpenQuery(Statement(sqlText + QLatin1Char(' ') + sql::orderBy({"a.id"}), values), q);

    // One row per room: its newest current tenancy.
    QHash<qint64, size_t> at;
    std::vector<BatchRow> rows;
    rows.reserve(size_t(q.recordCount()));
    for (int r = 0; r < q.recordCount(); ++r) {
        auto text = [&](const char *f) { return q.value(r, QString::fromLatin1(f)).toString(); };
        BatchRow row;
        row.month = month;
        row.roomId = q.value(r, QStringLiteral("fw_id")).toLongLong();
        row.roomCode = text("code");
        row.clientName = text("zkhname");
        row.office = text("expand30");
        row.payDay = q.value(r, QStringLiteral("jfdate")).toInt();
        row.contractStart = QDate::fromString(text("startdate").left(10), Qt::ISODate);
        row.cycle = text("jzlx");
        for (size_t u = 0; u < 4; ++u)
            row.previousReadings[u] = q.value(r, QString::fromLatin1(kReadingColumns[u])).toDouble();
        row.readings = row.previousReadings;
        if (at.contains(row.roomId)) {
            rows[at.value(row.roomId)] = row;
        } else {
            at.insert(row.roomId, rows.size());
            rows.push_back(row);
        }
    }
    const int total = int(rows.size());
    if (progress)
        progress(0, total);
    for (size_t from = 0; from < rows.size(); from += kChunk) {
        const size_t to = std::min(rows.size(), from + kChunk);
        takePreviousReadings(dm, rows, from, to, month);
        if (progress)
            progress(int(to), total);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const BatchRow &a, const BatchRow &b) {
        return a.payDay != b.payDay ? a.payDay < b.payDay : a.roomCode < b.roomCode;
    });
    return rows;
}

BatchOutcome SettleBatch(TDM &dm, const std::vector<BatchRow> &rows, const SettlementPolicy &policy,
                         const QString &op, const ReadingProgress &progress)
{
    BatchOutcome outcome;
    outcome.due = int(rows.size());
    const int total = outcome.due;
    if (progress)
        progress(0, total);
    bool wrote = false;
    {
        // Lists refresh once when the run is over, not after every room.
        const QSignalBlocker quiet(&dm);
        const QuickCommits quick(dm);
        for (size_t from = 0; from < rows.size(); from += kChunk) {
            const size_t to = std::min(rows.size(), from + kChunk);
            // The rooms of this step, read together (once per month they are for).
            QHash<QString, QList<qint64>> roomsOfMonth;
            // The last readings billed as the list read them; a list made
            // elsewhere (without them) has them read again.
            QHash<QString, QHash<qint64, PreviousCharge>> knownOfMonth;
            bool listed = true;
            for (size_t i = from; i < to; ++i) {
                if (!IsBillingMonth(rows[i].month) || roomsOfMonth[rows[i].month].contains(rows[i].roomId))
                    continue;
                roomsOfMonth[rows[i].month] << rows[i].roomId;
                if (rows[i].previous)
                    knownOfMonth[rows[i].month].insert(rows[i].roomId, *rows[i].previous);
                listed = listed && rows[i].previousLooked;
            }
            QHash<QPair<QString, qint64>, SettlementStart> starts;
            // When the step's rooms cannot be read together, each is read on
            // its own below: one room's data stops only that room.
            bool readTogether = true;
            try {
                for (auto it = roomsOfMonth.cbegin(); it != roomsOfMonth.cend(); ++it)
                    for (SettlementStart &s : BeginSettlements(dm, it.value(), it.key(),
                                                               listed ? &knownOfMonth[it.key()] : nullptr))
                        starts.insert({it.key(), s.room.id}, std::move(s));
                // The charges' ids, drawn for the whole step at once.
                if (const qint64 first = dm.NextIds(QStringLiteral("cb"), int(starts.size()))) {
                    qint64 next = first;
                    for (SettlementStart &s : starts)
                        s.charge.id = next++;
                }
            } catch (const std::exception &e) {
                readTogether = false;
                LogDetail(QStringLiteral("batch settlement, rooms read together"), QString::fromUtf8(e.what()));
            }
            // The rooms of the step; each lands whole or not at all, and a
            // room that fails is undone alone. Where the engine allows it
            // the step's rooms share one commit; when that commit fails,
            // each room is settled again in a transaction of its own.
            struct StepResult {
                int settled = 0;
                QStringList failures;
            };
            // One row settled on its own: its failure, or nothing.
            const auto settleAlone = [&](size_t i) {
                const BatchRow &row = rows[i];
                const int n = int(i) + 1;
                QString failure = rowRefusal(row, n, policy);
                if (!failure.isEmpty())
                    return failure;
                try {
                    std::optional<SettlementStart> own;
                    const SettlementStart *start = nullptr;
                    if (readTogether) {
                        const auto found = starts.constFind({row.month, row.roomId});
                        start = found == starts.cend() ? nullptr : &found.value();
                    } else {
                        std::vector<SettlementStart> one = BeginSettlements(dm, {row.roomId}, row.month);
                        if (!one.empty())
                            own = std::move(one.front());
                        start = own ? &*own : nullptr;
                    }
                    settleRow(dm, row, n, start, policy, op);
                } catch (const RowRefusal &e) {
                    failure = e.message();
                } catch (const Error &e) {
                    failure = rowPrefix(n) + row.roomCode + QStringLiteral("处理失败：") + oneLine(e);
                } catch (const std::exception &e) {
                    LogDetail(QStringLiteral("batch settlement of room %1").arg(row.roomId), QString::fromUtf8(e.what()));
                    failure = rowPrefix(n) + row.roomCode
                              + QStringLiteral("处理失败：该房的数据无法结算，请检查房间的租金、单价和刻度!");
                }
                return failure;
            };
            // `shared`: inside the step's one transaction, which a room the
            // engine could not undo alone ends; the step is then settled
            // again room by room.
            const auto settleStep = [&](bool shared) {
                StepResult result;
                for (size_t i = from; i < to; ++i) {
                    const QString failure = settleAlone(i);
                    if (shared && dm.transactionSpoiled())
                        throw std::runtime_error("the rooms' shared transaction can only roll back");
                    if (failure.isEmpty())
                        ++result.settled;
                    else
                        result.failures << failure;
                }
                return result;
            };
            // On a server: the step's rooms, each still a transaction of its
            // own, are sent together, checked where the rows are against what
            // was read above; a room that does not pass (changed meanwhile,
            // or refused) is settled again on its own, where its message is
            // found. Rows that cannot be settled are told at once.
            const auto settleTogether = [&]() -> std::optional<StepResult> {
                if (roomsOfMonth.size() != 1)
                    return std::nullopt;
                QHash<qint64, QVariantList> states;
                try {
                    states = ReadRoomStates(dm, roomsOfMonth.cbegin().value(), roomsOfMonth.cbegin().key());
                } catch (const std::exception &e) {
                    LogDetail(QStringLiteral("batch settlement, rooms' state read together"), QString::fromUtf8(e.what()));
                    return std::nullopt;
                }
                StepResult result;
                std::vector<QString> failureAt(to - from);
                std::vector<size_t> ready;
                std::vector<ChargeRecord> charges;
                std::vector<qint64> tenancies;
                const auto alone = [&](size_t i) {
                    failureAt[i - from] = settleAlone(i);
                    if (failureAt[i - from].isEmpty())
                        ++result.settled;
                };
                const auto send = [&] {
                    size_t at = 0;
                    while (at < charges.size()) {
                        std::vector<ChargeRecord> part(charges.begin() + qsizetype(at), charges.end());
                        const std::vector<qint64> partTenancies(tenancies.begin() + qsizetype(at), tenancies.end());
                        size_t landed = 0;
                        try {
                            landed = SaveSettledChargesTogether(dm, part, partTenancies, states);
                        } catch (const std::exception &e) {
                            LogDetail(QStringLiteral("batch settlement, rooms sent together"), QString::fromUtf8(e.what()));
                        }
                        result.settled += int(landed);
                        at += landed;
                        if (at < charges.size())
                            alone(ready[at++]);
                    }
                    ready.clear();
                    charges.clear();
                    tenancies.clear();
                };
                for (size_t i = from; i < to; ++i) {
                    const BatchRow &row = rows[i];
                    const auto found = starts.constFind({row.month, row.roomId});
                    if (!rowRefusal(row, int(i) + 1, policy).isEmpty() || found == starts.cend()
                        || found->tenancy.cycle.trimmed().isEmpty()) {
                        alone(i);
                        continue;
                    }
                    try {
                        charges.push_back(settledCharge(row, found.value(), policy, op));
                    } catch (const std::exception &) {
                        alone(i);
                        continue;
                    }
                    ready.push_back(i);
                    tenancies.push_back(found->tenancy.id);
                }
                send();
                for (const QString &failure : failureAt)
                    if (!failure.isEmpty())
                        result.failures << failure;
                return result;
            };
            std::optional<StepResult> step;
            if (sql::batchSharesCommits() && !dm.inTransaction()) {
                try {
                    dm.inTransaction([&] { step = settleStep(true); }, false);
                } catch (const std::exception &e) {
                    step.reset();
                    LogDetail(QStringLiteral("batch settlement, rooms committed together"), QString::fromUtf8(e.what()));
                }
            }
            if (!step && readTogether && !sql::batchSharesCommits() && !dm.inTransaction())
                step = settleTogether();
            if (!step)
                step = settleStep(false);
            outcome.settled += step->settled;
            outcome.failures << step->failures;
            wrote = wrote || step->settled > 0;
            if (progress)
                progress(int(to), total);
        }
    }
    if (wrote) {
        // The month's charges are new to the server's planner: the cashier's
        // reads of open charges would go by what it knew before them. A
        // failure leaves the statistics as they were (and is logged).
        const QString statistics = sql::analyze(
            QStringLiteral("cb"), {QStringLiteral("id"), QStringLiteral("fw_id"), QStringLiteral("thismonth"),
                                   QStringLiteral("isover"), QStringLiteral("istrue")});
        if (!statistics.isEmpty())
            dm.ExecSql(Statement(statistics));
        Q_EMIT dm.committed({QStringLiteral("cb"), QStringLiteral("maxvalue")});
    }
    return outcome;
}

QString BatchErrorFile() { return appState().dataFile(QStringLiteral("cb_error.txt")); }

void SaveBatchErrors(const QStringList &lines)
{
    QFile f(BatchErrorFile());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return;
    QString text;
    for (const QString &line : lines)
        text += line + QLatin1Char('\n');
    f.write(text.toUtf8());
}

QStringList LoadBatchErrors()
{
    QFile f(BatchErrorFile());
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    return lines;
}

std::optional<BatchCommand> ParseBatchCommand(const QStringList &arguments)
{
    std::optional<BatchCommand> command;
    QString operatorCode;
    bool operatorGiven = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        const bool hasValue = i + 1 < arguments.size() && !arguments[i + 1].startsWith(QLatin1String("--"));
        if (a == QLatin1String("--batch-settle")) {
            command.emplace();
            if (hasValue)
                command->month = arguments[++i];
        } else if (a.startsWith(QLatin1String("--batch-settle="))) {
            command.emplace();
            command->month = a.section(QLatin1Char('='), 1);
        } else if (a == QLatin1String("--operator")) {
            operatorGiven = true;
            operatorCode = hasValue ? arguments[++i] : QString();
        } else if (a.startsWith(QLatin1String("--operator="))) {
            operatorGiven = true;
            operatorCode = a.section(QLatin1Char('='), 1);
        }
    }
    if (command && operatorGiven) {
        command->operatorCode = operatorCode.trimmed();
        command->malformed = command->operatorCode.isEmpty();
    }
    return command;
}

int RunBatchCommand(const BatchCommand &command, QTextStream &out, QTextStream &err)
{
    const QString month = command.month.isEmpty() ? today().toString(QStringLiteral("yyyyMM")) : command.month;
    if (command.malformed) {
        err << QStringLiteral("--operator 后面要写操作员编号\n");
        return kBatchNotRun;
    }
    if (!IsBillingMonth(month)) {
        err << QStringLiteral("抄表月份格式错误（应为yyyymm）：") << month << '\n';
        return kBatchNotRun;
    }
    TDM dm;
    // A data folder without a database is a mistake here, not a first start.
    if (dm.databaseFileMissing()) {
        err << QStringLiteral("找不到数据库：") << dm.databasePath() << '\n';
        return kBatchNotRun;
    }
    BatchOutcome outcome;
    try {
        dm.ConnectDatabase();
        const SettlementPolicy policy = CurrentSettlementPolicy(dm);
        // The reader is recorded as a login records the operator: by name.
        const QString name =
            dm.Scalar(Statement(QStringLiteral("select name from baseinfo where flag = 9 and code = ? ")
                                    + sql::orderBy({"id"}),
                                {command.operatorCode}))
                .toString()
                .trimmed();
        // The operator named on the command line needs the right of settling,
        // as at the desk (a database without operators has no rights to check).
        const bool anyOperator =
            dm.Scalar(Statement(QStringLiteral("select count(*) from baseinfo where flag = 9"))).toLongLong() > 0;
        if (anyOperator) {
            const QVariant right = dm.Scalar(
                Statement(QStringLiteral("select %1 from baseinfo where flag = 9 and code = ? ").arg(rightOfCommand(Command::Settlement))
                              + sql::orderBy({"id"}),
                          {command.operatorCode}));
            if (right.isNull() || right.toInt() == 0) {
                err << QStringLiteral("操作员%1：").arg(command.operatorCode) << kNoRightMessage << '\n';
                return kBatchNotRun;
            }
        }
        // The record of operations names the reader as well.
        appState().currentOperatorCode = command.operatorCode;
        appState().currentOperator = name.isEmpty() ? command.operatorCode : name;
        const std::vector<BatchRow> rows = BuildBatchList(dm, month, policy);
        outcome = SettleBatch(dm, rows, policy, name.isEmpty() ? command.operatorCode : name);
        updateOperationAnchor(dm);
    } catch (const Error &e) {
        err << QStringLiteral("无法打开数据库：") << e.message() << '\n';
        return kBatchNotRun;
    }
    SaveBatchErrors(outcome.failures);
    out << QStringLiteral("批量结算%1：应结算%2间，已结算%3间，失败%4间\n")
               .arg(month)
               .arg(outcome.due)
               .arg(outcome.settled)
               .arg(outcome.failed());
    return outcome.failed() == 0 ? kBatchAllSettled : kBatchSomeFailed;
}

} // namespace tw
