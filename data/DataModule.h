#pragma once
// The data module: the single database connection, the shared queries, the
// run-time settings of the settings row and the shared data operations.
#include "base/AppState.h"
#include "base/Numbers.h"
#include "base/RuntimeSettings.h"
#include "data/Dialect.h"
#include "data/Query.h"
#include "data/Sql.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <array>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace tw {

struct OperatorRecord {
    qint64 id = 0;
    QString code;
    QString name;
};

class TDM : public QObject {
    Q_OBJECT
public:
    explicit TDM(QObject *parent = nullptr);
    ~TDM() override;

    // The program's data module (set by the program at start-up).
    static TDM *instance();
    static void setInstance(TDM *dm);

    // --- connection -------------------------------------------------------
    // Database file; defaults to fw.db in the data folder.
    QString databasePath() const;
    void setDatabasePath(const QString &path) { path_ = path; }
    // Opens the database (creating or upgrading its schema), opens the shared
    // queries and loads the settings. Throws DbError when the database cannot
    // be opened and SharedQueryError when a shared query cannot; the
    // connection is closed again then.
    void ConnectDatabase();
    // Opens the connection only (no shared queries); throws DbError.
    void openConnection();
    void Disconnect();
    bool isConnected() const;
    QSqlDatabase &db() { return db_; }
    // The database to connect to: by default appState().database (the SQLite
    // file when it names none); a database path set above means that file.
    void setConnectionSettings(const DatabaseSettings &s) { settings_db_ = s; }
    DatabaseSettings connectionSettings() const;
    // True when the database is a SQLite file that does not exist yet (a
    // server's database always exists as far as this side can tell).
    bool databaseFileMissing() const;
    sql::Engine engine() const { return engine_; }
    bool isPostgres() const { return engine_ == sql::Engine::PostgreSQL; }
    // The file path, or the server address, for messages.
    QString databaseLabel() const;
    QString connectionName() const { return connectionName_; }

    // Opens the shared queries marked for connect time, in their order, then
    // loads the settings. Throws SharedQueryError at the first that fails;
    // the rest stay closed and the settings keep their values.
    void OpenSharedQueries();
    void LoadSystemParameters();
    const RuntimeSettings &settings() const { return settings_; }

    // --- primitives ---------------------------------------------------------
    // Runs a select into the query. A failure is appended to the day's log
    // file and raised as DbError carrying the statement.
    void OpenQuery(const Statement &s, Query &q);
    bool HasRows(const Statement &s, Query &q);
    // Executes a command; false on failure (no message, see lastError()).
    bool ExecSql(const Statement &s);
    // Executes a command and returns the number of rows it changed; throws
    // DbError on failure. For business operations that rely on the result.
    int Exec(const Statement &s);
    // First column of the first row (null when no row); throws DbError.
    QVariant Scalar(const Statement &s);
    // The columns of the first row (empty when no row), through the same
    // prepared statements as Scalar; throws DbError.
    QVariantList FirstRow(const Statement &s);
    QString lastError() const { return lastError_; }

    // --- transactions -------------------------------------------------------
    // All statements between construction and commit() land together or not
    // at all. Transactions nest: only the outermost one commits, and an inner
    // one left without commit() makes the whole operation roll back.
    class Transaction {
    public:
        explicit Transaction(TDM &dm);
        ~Transaction();
        void commit();
        Transaction(const Transaction &) = delete;
        Transaction &operator=(const Transaction &) = delete;

    private:
        TDM &dm_;
        bool done_ = false;
    };
    // Runs work in one transaction; on any exception everything is rolled
    // back and the exception passes on. A statement that fails inside a
    // transaction (also through ExecSql, which does not throw) makes the whole
    // transaction roll back: its commit throws DbError.
    // On PostgreSQL a deadlock or serialization failure of the outermost
    // transaction rolls it back and runs work again (a few times, waiting a
    // little longer each time) before the error passes on: work must start
    // from its own inputs each time (nothing it gathered outside survives a
    // roll-back). With mayRetry false it runs once.
    void inTransaction(const std::function<void()> &work, bool mayRetry = true);
    static constexpr int kTransactionAttempts = 5;
    // Runs work as one step of the open transaction: when it throws (or one
    // of its statements fails), only what it wrote is undone and the
    // transaction goes on; the exception passes on. Without an open
    // transaction it is inTransaction(work). When the step cannot be undone
    // on its own (the engine gave up the whole transaction), the transaction
    // is left to roll back at its commit.
    void inSavepoint(const std::function<void()> &work);
    // Whether the open transaction can only roll back now (a step that
    // could not be undone alone, a statement that failed).
    bool transactionSpoiled() const { return txDepth_ > 0 && txFailed_; }
    bool inTransaction() const { return txDepth_ > 0; }

    // Runs each transaction on its own, in their order (all of its
    // statements land or none; a statement of it that fails or a oneRow
    // check that does not hold undoes it alone), outside any open
    // transaction. The server is sent many of them at once where the engine
    // allows it. Returns, for each transaction, its failure as the log has it,
    // or an empty text when it committed. Throws DbError when the connection
    // fails; transactions answered before have landed then.
    QStringList runTransactions(const std::vector<SentTransaction> &transactions);
    // Whether runTransactions sends them together (a server), rather than
    // one after the other.
    bool sendsTransactionsTogether() const { return isPostgres(); }

    // Runs f once the outermost transaction has committed (at once when no
    // transaction is open); dropped when it rolls back.
    void afterCommit(std::function<void()> f);
    // Runs f when the outermost transaction rolls back; dropped on commit.
    void afterRollback(std::function<void()> f);

    // --- shared operations --------------------------------------------------
    // Next record id of a table; never hands out the same id twice, also to
    // two programs on one database file. Joins the caller's transaction.
    // The table must be one of the schema's tables with an id column; its name
    // is compared without regard to case ("CB" is "cb"). The id is also past
    // every id the table already holds.
    qint64 NextId(const QString &table);
    // `count` consecutive ids of the table at once: the first of them, the
    // counter standing at the last (0 for no ids). The cost of an id never
    // grows with the number of ids handed out before.
    qint64 NextIds(const QString &table, int count);
    // Tables whose ids come from NextId, also for records inserted through a
    // Query without an id.
    static bool hasIdCounter(const QString &table);
    // After the counter rows were reset: the next ids of every table follow
    // the counter and the rows the table holds (PostgreSQL's sequences are
    // set back; SQLite reads the counter each time anyway).
    void RestartIds();
    bool IsCodeFree(int flag, const QString &code);
    bool IsCodeFreeOnEdit(int flag, const QString &newCode, const QString &oldCode);
    bool IsNotReferenced(int kind, qint64 id);
    // Deletes the rows of a table matching a condition ("where ..." with
    // placeholders); returns how many. Throws DbError (also for a name that
    // is not one of the schema's tables).
    int DeleteRows(const QString &table, const Statement &condition);
    void ReopenQuery(Query &q);
    void PostMarked(Query &q);
    void PostMarkedAndReopen(Query &q);

    // Input checks. CheckNumeric: an empty text counts as 0; true when the
    // text is a number (decimal point, no grouping). The Require forms throw
    // UserError with the operator's message instead.
    static bool CheckNumeric(const QString &text);
    static void RequireNumeric(const QString &text);
    // Throws UserError(label + "不能为空!") when the trimmed value is empty;
    // the list form checks pairwise and stops at the first empty value.
    static void CheckRequired(const QString &value, const QString &label);
    static void CheckRequiredList(const QStringList &values, const QStringList &labels);

    // Row locks of lists of the tables with lock columns (js_man, js_date):
    // only the operator who locked a row may edit, delete or unlock it.
    // CheckLock throws UserError("该数据已经加锁，你没有权力操作数据!") when the
    // current row is locked by someone other than op. LockRow and UnlockRow
    // write the lock of the current row (js_date := at) and throw UserError
    // with the reason when there is nothing to (un)lock, the row is locked
    // already, not locked, or locked by someone else; StaleRecordError when
    // another workstation changed the lock meanwhile.
    static void CheckLock(const Query &q, const QString &op);
    void LockRow(Query &q, const QString &op, const QDateTime &at);
    void UnlockRow(Query &q, const QString &op, const QDateTime &at);

    // The operator with this code whose password matches (null and empty
    // both meaning no password).
    std::optional<OperatorRecord> FindOperator(const QString &code, const QString &password);
    // Replaces the operators' passwords that an older installation kept as
    // plain text by their hashes (the same passwords are accepted after), so
    // that no readable copy of them stays in the database's files: the space
    // the old values held is overwritten and the write-ahead log emptied.
    // Runs at every connect (openConnection); nothing is written when every
    // password is a hash already. Throws DbError.
    void HashPlainPasswords();

    // Log file of failed statements for a day.
    QString logFilePath(const QDate &day) const;
    QString logFilePath() const;

Q_SIGNALS:
    // A change has been committed: emitted once after the outermost commit
    // (or after a statement that wrote outside any transaction), naming the
    // tables written, in lower case. Open lists and boards refresh on it.
    void committed(const QStringList &tables);

public:
    // --- shared queries -----------------------------------------------------
    Query *query(const QString &name) const;
    const QList<Query *> &sharedQueries() const { return shared_; }

    Query *cdsOpr, *cdsPublic, *cdsPublic1, *cdspublic2, *cdsTemp, *cdsTemp1, *cdsClient, *cdsFw, *cdsWx,
        *cdsSbpc, *cdsKhsj, *cdsClient_into, *cdsCb, *cdsTf, *cdsHx, *cdsEmp, *cdsOprlog, *cdsAdd, *cdsWxtype,
        *cdsWhtype, *cdsWh, *cdsCs, *cdsZj, *cdsDf, *cdsSq_gg, *cdsTyj, *cdsQtsr_type, *cdsSbxx, *cdszh_type,
        *cdsRzysk, *cdsSzysk;

private:
    friend class Query;
    Query *makeQuery(const char *name, const QString &sql, int tag);
    // Prepares, binds and executes; logs and throws DbError on failure.
    QSqlQuery run(const Statement &s);
    // On a server: runs the statement in one round trip through the
    // connection's own prepared statements (rows read whole) and returns
    // true; false, with nothing done, where run() is the way (the file, and
    // definitions). Fails as run() does.
    bool runOnServer(const Statement &s, sql::Answer &answer);
    void beginTx();
    void commitTx();
    void rollbackTx();
    void finishTx(bool committed);
    void noteWrite(const QString &table);
    // Keeps a failed statement's message, and spoils the open transaction.
    void noteFailure(const QString &detail, DbError::Kind kind);

    QString path_;
    std::optional<DatabaseSettings> settings_db_;
    sql::Engine engine_ = sql::Engine::SQLite;
    QString connectionName_;
    QSqlDatabase db_;
    RuntimeSettings settings_;
    QString lastError_;
    QList<Query *> shared_;
    int txDepth_ = 0;
    bool txFailed_ = false;
    DbError::Kind txFailureKind_ = DbError::Kind::Other;
    QStringList written_;
    // Statements prepared once and executed again with new values: a batch
    // of inserts costs the engine's work per row only.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    struct Prepared {
        QSqlQuery query;
        QString table; // the table the statement writes; empty for reads
    };
    QT_WARNING_POP
    QHash<QString, Prepared> prepared_;
    std::vector<std::function<void()>> onCommit_;
    std::vector<std::function<void()>> onRollback_;
};

// A shared query could not be opened at connect time; statement() is the
// query's name followed by "Data Error!", as the log has it. The operator is
// told which list could not be read, in Chinese.
class SharedQueryError : public DbError {
public:
    SharedQueryError(const QString &queryName, const QString &detail)
        : DbError(queryName + QStringLiteral("Data Error!"), detail), queryName_(queryName) {}
    QString message() const override
    {
        return QStringLiteral("基础数据（%1）读取失败，请检查数据库后重新登录（详细原因已记入日志）!").arg(queryName_);
    }

private:
    QString queryName_;
};


// Opens a connection to the database the settings name (the SQLite file at
// sqlitePath when they name none); nothing else is done to it. Throws DbError.
QSqlDatabase openDatabase(const DatabaseSettings &s, const QString &sqlitePath, const QString &connectionName);
// The server refused a connection for want of the right password (none in
// the password file): the operator may type it.
bool isMissingPassword(const DbError &e);

// Binds values in the stored forms: dates as ISO text, booleans as 0/1,
// amounts (Money) as their yuan. Read a stored amount back with moneyOf
// (base/Money.h).
QVariant toStored(const QVariant &v);

} // namespace tw
