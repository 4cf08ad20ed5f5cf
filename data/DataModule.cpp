/*
 * Holds the program's one database connection, to a SQLite file or a PostgreSQL server, and runs
 * everything on it: the shared named queries, statements through a cache of prepared queries,
 * nested transactions with savepoints and commit or rollback hooks, id counters, row locks and
 * operator password checks. ConnectDatabase opens the connection, configures and updates the
 * schema, hashes plain passwords, then opens the tag-0 shared queries and reads the system
 * parameters from cdsCs. Exec, Scalar and FirstRow try the server path on PostgreSQL and otherwise
 * go through run. Each write is signalled through committed, at once outside a transaction or at
 * its commit. A failure inside a transaction marks it failed, so the outermost commit rolls back
 * and throws instead.
 */
#include "data/DataModule.h"

#include "base/AppState.h"
#include "base/Log.h"
#include "base/Money.h"
#include "base/Numbers.h"
#include "data/Dialect.h"
#include "data/Passwords.h"
#include "data/Schema.h"
#include "data/Statements.h"

#include <QFileInfo>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QRegularExpression>
#include <QUuid>
#include <QRandomGenerator>
#include <QThread>
#include <algorithm>
#include <cmath>

namespace tw {

namespace {
// The pointer TDM::instance() returns; only setInstance sets it, and the destructor clears it only
// when it points to that instance.
TDM *g_instance = nullptr;

// Tables whose names may be passed to DeleteRows.
bool isKnownTable(const QString &table) { return schema::tableNames().contains(table); }
} // namespace

// The base Error gets no text, because message() builds the shown text from the kind. Statement
// and detail are logged when the error is made, even if a caller later catches it quietly.
DbError::DbError(const QString &statement, const QString &detail, Kind kind)
    : Error(QString()), statement_(statement), detail_(detail), kind_(kind)
{
    LogDetail(statement_, detail_);
}

QString DbError::message() const
{
    // Only Refused shows its detail, since that detail is already worded for the user; every other
    // kind shows a fixed text and leaves the driver's detail to the log.
    switch (kind_) {
    case Kind::UniqueViolation:
        return QStringLiteral("数据已经存在（可能刚在其他电脑保存过），本次操作没有保存，请刷新后再试!");
    case Kind::Busy:
        return QStringLiteral("数据库正忙（其他电脑正在处理同样的数据），本次操作没有保存，请稍后再试!");
    case Kind::Open:
        return QStringLiteral("无法打开数据库，请检查数据文件或数据库服务器的设置（详细原因已记入日志）!");
    case Kind::Refused:
        return detail_;
    case Kind::Other:
        break;
    }
    return QStringLiteral("数据库操作失败，本次操作没有保存。请稍后再试；如果仍然失败，请联系管理员（详细原因已记入日志）!");
}

namespace {
// Texts longer than this are no entry anybody typed (long notes and whole
// contracts fit).
constexpr qsizetype kLongestText = 500000;
} // namespace

// Turns a bound value into the form the columns store: Money as a yuan double, a date as
// yyyy-MM-dd text, a date-time as yyyy-MM-dd hh:mm:ss text (an invalid one becomes null), and a
// bool as 1 or 0. It throws UserError before anything is written for a non-finite double and for
// text holding a NUL character or longer than kLongestText; every other type passes unchanged.
QVariant toStored(const QVariant &v)
{
    // An amount is kept in yuan, the double nearest to its cents, as the
    // REAL columns have always held it.
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>().yuan();
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // NaN or an infinity is no figure: stored, it would read as 0 or
        // break every sum that meets it.
        if (!std::isfinite(v.toDouble()))
            throw UserError(QStringLiteral("数值无效（不是有效的数字），本次操作没有保存!"));
        return v;
    case QMetaType::QString: {
        const QString text = v.toString();
        if (text.contains(QChar(0)))
            throw UserError(QStringLiteral("输入的内容含有不能保存的控制字符，本次操作没有保存!"));
        if (text.size() > kLongestText)
            throw UserError(QStringLiteral("输入的内容太长，本次操作没有保存!"));
        return v;
    }
    case QMetaType::QDate:
        return v.toDate().isValid() ? QVariant(v.toDate().toString(QStringLiteral("yyyy-MM-dd"))) : QVariant();
    case QMetaType::QDateTime:
        return v.toDateTime().isValid()
                   ? QVariant(v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
                   : QVariant();
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    default:
        return v;
    }
}

TDM *TDM::instance() { return g_instance; }
void TDM::setInstance(TDM *dm) { g_instance = dm; }

// Each shared query has this object as its Qt parent and is listed in shared_, whose order is the
// order in which OpenSharedQueries opens them and Disconnect closes them.
Query *TDM::makeQuery(const char *name, const QString &sql, int tag)
{
    auto *q = new Query(this, QString::fromLatin1(name), Statement(sql), tag, this);
    shared_ << q;
    return q;
}

// The connection name holds a fresh UUID, so each instance uses a connection of its own in Qt's
// registry of named connections.
TDM::TDM(QObject *parent)
    : QObject(parent), connectionName_(QStringLiteral("tw-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    // Shared queries; tag 0 ones open at connect, in this order.
    cdsOpr = makeQuery("cdsOpr", "select * from baseinfo where flag = 9", 0);
    // These start with an empty statement; callers give them one through OpenQuery, for example
    // IsCodeFree and FindOperator through cdsPublic, which replaces their rows each time.
    cdsPublic = makeQuery("cdsPublic", "", 1);
    cdsPublic1 = makeQuery("cdsPublic1", "", 1);
    cdspublic2 = makeQuery("cdspublic2", "", 1);
    cdsTemp = makeQuery("cdsTemp", "select * from baseinfo where id=0", 1);
    cdsTemp1 = makeQuery("cdsTemp1", "select * from baseinfo where id=0", 1);
    cdsClient = makeQuery("cdsClient", "select * from baseinfo where flag=2", 0);
    cdsFw = makeQuery("cdsFw", "select * from baseinfo where flag=4", 1);
    cdsWx = makeQuery("cdsWx", "select * from baseinfo where flag=6", 1);
    cdsSbpc = makeQuery("cdsSbpc", "select * from baseinfo where flag=8", 1);
    cdsKhsj = makeQuery("cdsKhsj", "select * from baseinfo where flag=10", 1);
    cdsClient_into = makeQuery("cdsClient_into", "select * from client_into where istrue=1", 1);
    cdsCb = makeQuery("cdsCb", "select * from cb where isover=0", 1);
    cdsTf = makeQuery("cdsTf", "select * from tf", 1);
    cdsHx = makeQuery("cdsHx", "select * from baseinfo where flag = 13", 0);
    cdsEmp = makeQuery("cdsEmp", "select * from baseinfo where flag=15", 1);
    cdsOprlog = makeQuery("cdsOprlog", "select * from log", 1);
    cdsAdd = makeQuery("cdsAdd", "select * from baseinfo where flag=16", 0);
    cdsWxtype = makeQuery("cdsWxtype", "select * from baseinfo where flag=21", 0);
    cdsWhtype = makeQuery("cdsWhtype", "select * from baseinfo where flag=22", 0);
    cdsWh = makeQuery("cdsWh", "select * from baseinfo where flag=23", 1);
    cdsCs = makeQuery("cdsCs", "select * from cs", 0);
    cdsZj = makeQuery("cdsZj", "select * from baseinfo where flag =28", 1);
    cdsDf = makeQuery("cdsDf", "select * from baseinfo where flag = 29", 1);
    cdsSq_gg = makeQuery("cdsSq_gg", "select * from baseinfo where flag =69", 0);
    cdsTyj =
        makeQuery("cdsTyj", QStringLiteral("select * from baseinfo where flag=110 ") + sql::orderBy({"expand9"}), 1);
    cdsQtsr_type = makeQuery("cdsQtsr_type", "select * from baseinfo where flag=114", 0);
    cdsSbxx = makeQuery("cdsSbxx", "select * from baseinfo where flag=112", 1);
    cdszh_type = makeQuery("cdszh_type", "select * from baseinfo where flag=115", 0);
    cdsRzysk = makeQuery("cdsRzysk", "select * from baseinfo where flag=116", 1);
    cdsSzysk = makeQuery("cdsSzysk", "select * from baseinfo where flag=117", 1);
}

// Closes the shared queries and the connection, and clears the global instance only if it points
// to this object.
TDM::~TDM()
{
    Disconnect();
    if (g_instance == this)
        g_instance = nullptr;
}

QString TDM::databasePath() const
{
    // Without a path given by the caller, the file fw.db in the application's data folder is used.
    return path_.isEmpty() ? appState().dataFile(QStringLiteral("fw.db")) : path_;
}

DatabaseSettings TDM::connectionSettings() const
{
    // A database file named by the caller is always a SQLite file.
    if (!path_.isEmpty())
        return DatabaseSettings();
    // Settings given to this object take precedence over the application's stored ones.
    return settings_db_ ? *settings_db_ : appState().database;
}

bool TDM::databaseFileMissing() const
{
    // A server connection has no file, so only the SQLite case can report a missing file.
    return !connectionSettings().isPostgres() && !QFileInfo::exists(databasePath());
}

QString TDM::databaseLabel() const
{
    const DatabaseSettings s = connectionSettings();
    return s.isPostgres() ? s.url() : databasePath();
}

// Opens a named Qt connection for either engine. For PostgreSQL, an empty host, port, role or
// password leaves the driver's default, and the connection attempt times out after 10 seconds.
// Extra server options are wrapped in single quotes with each inner quote backslash-escaped, e.g.
// a'b becomes options='a\'b'. SQLite waits up to 10 seconds on a locked file instead of failing at
// once.
QSqlDatabase openDatabase(const DatabaseSettings &s, const QString &sqlitePath, const QString &connectionName)
{
    const sql::Engine engine = s.isPostgres() ? sql::Engine::PostgreSQL : sql::Engine::SQLite;
    QSqlDatabase db = QSqlDatabase::addDatabase(sql::driverName(engine), connectionName);
    if (s.isPostgres()) {
        db.setDatabaseName(s.name);
        if (!s.host.isEmpty())
            db.setHostName(s.host);
        if (!s.port.isEmpty())
            db.setPort(s.port.toInt());
        if (!s.role.isEmpty())
            db.setUserName(s.role);
        // Empty: libpq reads the password file (~/.pgpass or PGPASSFILE).
        if (!s.password.isEmpty())
            db.setPassword(s.password);
        QString options = QStringLiteral("connect_timeout=10;application_name=tenwick");
        if (!s.options.isEmpty())
            options += QStringLiteral(";options='") + QString(s.options).replace(QLatin1Char('\''), QStringLiteral("\\'"))
                       + QLatin1Char('\'');
        db.setConnectOptions(options);
    } else {
        db.setDatabaseName(sqlitePath);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    }
    // The local handle is reset before removeDatabase, so no copy of the connection is left when
    // Qt removes it; the thrown error names the server URL or the file.
    if (!db.open()) {
        const QString why = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw DbError(s.isPostgres() ? s.url() : sqlitePath, why, DbError::Kind::Open);
    }
    return db;
}

bool isMissingPassword(const DbError &e)
{
    // Recognises a rejected or missing password by the server's English message texts found in the
    // detail.
    return e.detail().contains(QLatin1String("no password supplied"))
           || e.detail().contains(QLatin1String("password authentication failed"));
}

// Opens and prepares the connection without the shared queries: it closes any earlier connection,
// switches the dialect to the engine, then configures and updates the schema and hashes plain
// passwords. An open failure keeps the driver's detail in lastError_. A later failure keeps the
// user text and disconnects again, so a failed call leaves no connection open.
void TDM::openConnection()
{
    Disconnect();
    const DatabaseSettings s = connectionSettings();
    engine_ = s.isPostgres() ? sql::Engine::PostgreSQL : sql::Engine::SQLite;
    try {
        db_ = openDatabase(s, databasePath(), connectionName_);
    } catch (const DbError &e) {
        lastError_ = e.detail();
        throw;
    }
    // Set before the schema work, since HashPlainPasswords builds statements through sql:: helpers
    // that follow this engine.
    sql::setEngine(engine_);
    try {
        schema::configure(db_);
        schema::ensure(db_);
        HashPlainPasswords();
    } catch (const DbError &e) {
        lastError_ = e.message();
        Disconnect();
        throw;
    }
}

void TDM::ConnectDatabase()
{
    // A failure while opening the shared queries also closes the connection, whatever it throws,
    // so callers get either a fully opened module or no connection.
    openConnection();
    try {
        OpenSharedQueries();
    } catch (...) {
        Disconnect();
        throw;
    }
}

void TDM::Disconnect()
{
    // Prepared queries are dropped before the connection they belong to is removed. An open
    // transaction is forgotten: the depth is reset and the rollback hooks run, while the database
    // discards the uncommitted work when the connection closes.
    for (Query *q : std::as_const(shared_))
        q->close();
    prepared_.clear();
    if (db_.isValid()) {
        if (db_.isOpen())
            db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName_);
    }
    if (txDepth_ > 0) {
        txDepth_ = 0;
        finishTx(false);
    }
    txFailed_ = false;
}

bool TDM::isConnected() const { return db_.isValid() && db_.isOpen(); }

void TDM::OpenSharedQueries()
{
    // Opens only the tag-0 queries, in creation order, each from its own statement; a failure
    // throws SharedQueryError naming the query. The system parameters come last because they read
    // cdsCs, which is one of the tag-0 queries.
    for (Query *q : std::as_const(shared_)) {
        if (q->tag() != 0)
            continue;
        try {
            q->close();
            OpenQuery(q->statement(), *q);
        } catch (const DbError &e) {
            lastError_ = e.detail();
            throw SharedQueryError(q->name(), e.detail());
        }
    }
    LoadSystemParameters();
}

void TDM::LoadSystemParameters()
{
    // Fills a fresh RuntimeSettings from the first row of cs; with no row every setting keeps its
    // default. number() gives "0" for null or empty and otherwise up to 15 significant digits, so
    // a stored 12.5 gives "12.5". mrjz is read as a whole number and stays empty when null.
    Query &cs = *cdsCs;
    auto number = [&](const char *f) {
        const QVariant v = cs.value(QString::fromLatin1(f));
        return v.isNull() || v.toString().isEmpty() ? QStringLiteral("0") : QString::number(v.toDouble(), 'g', 15);
    };
    RuntimeSettings s;
    if (cs.recordCount() > 0) {
        cs.setCurrentRow(0);
        s.comp = cs.text(QStringLiteral("comp"));
        s.lxdh = cs.text(QStringLiteral("lxdh"));
        s.znl = number("znl");
        s.fday = number("fday");
        s.khbh = number("khbh");
        s.start_n = number("start_n");
        const QVariant mrjz = cs.value(QStringLiteral("mrjz"));
        s.mrjz = mrjz.isNull() ? QString() : QString::number(mrjz.toLongLong());
        s.ismoney = cs.boolean(QStringLiteral("ismoney"));
        s.iscb = cs.boolean(QStringLiteral("iscb"));
        s.payLink = cs.text(QStringLiteral("skm_link")).trimmed();
        s.payImage = cs.text(QStringLiteral("skm_image")).trimmed();
        // A null count keeps the default that RuntimeSettings already holds for backupDays or
        // backupWeeks.
        const auto count = [&](const char *f, int fallback) {
            const QVariant v = cs.value(QString::fromLatin1(f));
            return v.isNull() ? fallback : v.toInt();
        };
        s.backupDays = count("bak_days", s.backupDays);
        s.backupWeeks = count("bak_weeks", s.backupWeeks);
        s.xskd = readingInputsOf(cs.value(QStringLiteral("xskd")));
        // Both arrays are filled by position from these column lists: usageLimits from ls3, rs3,
        // df3, mq3 and defaultPrices from rs, ls, df, mq. A null column reads as 0.
        const char *const limits[4] = {"ls3", "rs3", "df3", "mq3"};
        for (size_t i = 0; i < 4; ++i)
            s.usageLimits[i] = cs.value(QString::fromLatin1(limits[i])).toDouble();
        const char *const prices[4] = {"rs", "ls", "df", "mq"};
        for (size_t i = 0; i < 4; ++i)
            s.defaultPrices[i] = cs.value(QString::fromLatin1(prices[i])).toDouble();
    }
    settings_ = s;
}

// --- primitives ---------------------------------------------------------------

QString TDM::logFilePath() const { return LogFilePath(); }

QString TDM::logFilePath(const QDate &day) const
{
    // One log file per day in the logs folder of the data folder, named with the day as yyyy-MM-dd
    // followed by Log.Txt.
    return QDir(appState().dataFile(QStringLiteral("logs")))
        .filePath(day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("Log.Txt"));
}

void TDM::OpenQuery(const Statement &s, Query &q)
{
    // Closes the query, replaces its statement and opens it. An open failure is recorded, which
    // also marks any open transaction failed, before it is rethrown.
    q.close();
    q.setStatement(s);
    try {
        q.open();
    } catch (const DbError &e) {
        noteFailure(e.detail(), e.kind());
        throw;
    }
}

void TDM::noteFailure(const QString &detail, DbError::Kind kind)
{
    // Keeps the detail in lastError_. Inside a transaction it also marks the transaction failed
    // with this kind, so the outermost commitTx rolls back and throws even if the caller swallowed
    // this error.
    lastError_ = detail;
    // Whatever the caller does with the error, the transaction it ran in
    // must not commit half an operation.
    if (txDepth_ > 0) {
        txFailed_ = true;
        txFailureKind_ = kind;
    }
}

bool TDM::HasRows(const Statement &s, Query &q)
{
    OpenQuery(s, q);
    return q.recordCount() > 0;
}

bool TDM::ExecSql(const Statement &s)
{
    // Only DbError becomes false; any other exception, such as one from converting a bound value,
    // still passes through.
    try {
        Exec(s);
        return true;
    } catch (const DbError &) {
        return false;
    }
}

namespace {

// PostgreSQL prepares only queries and row changes: definitions (work
// tables of the reports) and the planner's statistics run as they stand.
bool isDefinition(const QString &sql)
{
    // Matches a leading create, alter, drop, truncate or analyze word in any case, e.g. "  CREATE
    // TEMP TABLE t", but not "created_at = 1", because \b needs a word end after the keyword.
    static const QRegularExpression definition(QStringLiteral("^\\s*(create|alter|drop|truncate|analyze)\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
    return definition.match(sql).hasMatch();
}

// The table a statement writes (lower case); empty for a read.
QString writtenTable(const QString &sql)
{
    // Captures the table after insert into (also insert or … into), replace into, update or delete
    // from, lower-cased, e.g. "UPDATE Cb set x = 1" gives "cb"; a select gives an empty string.
    static const QRegularExpression writes(
        QStringLiteral("^\\s*(?:insert\\s+(?:or\\s+\\w+\\s+)?into|replace\\s+into|update|delete\\s+from)\\s+([A-Za-z_][A-Za-z0-9_]*)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = writes.match(sql);
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

} // namespace

bool TDM::runOnServer(const Statement &s, sql::Answer &answer)
{
    // Returning false sends the caller down the local path: on SQLite, when not connected, or for
    // a definition without parameters. sql::runOnServer may also decline with false. A success
    // reports the written table, as run does.
    if (engine_ != sql::Engine::PostgreSQL || !isConnected() || (s.params.isEmpty() && isDefinition(s.sql)))
        return false;
    try {
        if (!sql::runOnServer(db_, s, toStored, &answer))
            return false;
    } catch (const DbError &e) {
        noteFailure(e.detail(), e.kind());
        throw;
    }
    noteWrite(writtenTable(s.sql));
    return true;
}

QSqlQuery TDM::run(const Statement &s)
{
    // Runs a statement through a cache of prepared queries keyed by the SQL text; definitions
    // without parameters on PostgreSQL skip the cache. A failure records the detail, which spoils
    // an open transaction, and throws DbError with the driver's error kind.
    if (!isConnected()) {
        lastError_ = QStringLiteral("The database is not connected.");
        throw DbError(s.sql, lastError_);
    }
    auto fail = [&](QSqlQuery &q) {
        const DbError::Kind kind = sql::errorKind(q.lastError());
        noteFailure(q.lastError().text(), kind);
        throw DbError(s.sql, lastError_, kind);
    };
    if (engine_ == sql::Engine::PostgreSQL && s.params.isEmpty() && isDefinition(s.sql)) {
        QSqlQuery q(db_);
        if (!q.exec(s.sql))
            fail(q);
        return q;
    }
    auto it = prepared_.find(s.sql);
    if (it == prepared_.end()) {
        QSqlQuery q(db_);
        // PostgreSQL's driver reads a forward-only query row by row from the
        // server, a message each; the whole result at once costs far less.
        q.setForwardOnly(engine_ != sql::Engine::PostgreSQL);
        if (!q.prepare(s.sql))
            fail(q);
        // The cache is bounded by clearing it entirely once it reaches 256 statements, not by
        // evicting single entries.
        if (prepared_.size() >= 256)
            prepared_.clear();
        it = prepared_.insert(s.sql, {std::move(q), writtenTable(s.sql)});
    }
    QSqlQuery &q = it->query;
    // Parameters bind by position, each converted by toStored, so a bad value throws before the
    // statement runs.
    for (int i = 0; i < s.params.size(); ++i)
        q.bindValue(i, toStored(s.params[i]));
    if (!q.exec()) {
        // Releases the failed result so the cached query can be executed again.
        q.finish();
        fail(q);
    }
    // Reported only after success, with the table found when the statement was first prepared.
    noteWrite(it->table);
    // The cached query stays prepared; the caller gets a handle on the same
    // result (Qt's copies share it), read before the next statement runs.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    return q;
    QT_WARNING_POP
}

void TDM::noteWrite(const QString &table)
{
    // Outside a transaction the write is signalled at once. Inside one, each table is remembered
    // once and finishTx signals them only if the transaction commits.
    if (table.isEmpty())
        return;
    if (txDepth_ > 0) {
        if (!written_.contains(table))
            written_ << table;
        return;
    }
    Q_EMIT committed({table});
}

int TDM::Exec(const Statement &s)
{
    // Returns the affected row count; on the local path this is what numRowsAffected gives, which
    // Qt makes -1 when the driver cannot tell.
    if (sql::Answer a; runOnServer(s, a))
        return a.changed;
    QSqlQuery q = run(s);
    const int n = q.numRowsAffected();
    q.finish();
    return n;
}

QVariant TDM::Scalar(const Statement &s)
{
    // The first column of the first row, or null when there is no row.
    if (sql::Answer a; runOnServer(s, a))
        return a.rows.empty() || a.rows.front().isEmpty() ? QVariant() : a.rows.front().front();
    QSqlQuery q = run(s);
    const QVariant v = q.next() ? q.value(0) : QVariant();
    // A read left open would hold the database for other programs.
    q.finish();
    return v;
}

QVariantList TDM::FirstRow(const Statement &s)
{
    // All columns of the first row in order, or an empty list when there is no row; the result is
    // finished at once so no read stays open.
    if (sql::Answer a; runOnServer(s, a))
        return a.rows.empty() ? QVariantList() : a.rows.front();
    QSqlQuery q = run(s);
    QVariantList values;
    if (q.next())
        for (int i = 0; i < q.record().count(); ++i)
            values << q.value(i);
    q.finish();
    return values;
}

// --- transactions -----------------------------------------------------------

void TDM::beginTx()
{
    if (txDepth_ == 0) {
        // Take the write lock at once, so that reads inside the transaction
        // (such as the id counter) cannot be overtaken by another program.
        // PostgreSQL locks the rows a transaction writes (and those read
        // with sql::forUpdate()), the id counters' rows among them.
        const QString begin = engine_ == sql::Engine::PostgreSQL ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE");
        QSqlQuery q(db_);
        if (!q.exec(begin)) {
            lastError_ = q.lastError().text();
            throw DbError(begin, lastError_, sql::errorKind(q.lastError()));
        }
        // Each outermost transaction starts unspoiled, whatever the previous one left.
        txFailed_ = false;
        txFailureKind_ = DbError::Kind::Other;
    }
    ++txDepth_;
}

void TDM::commitTx()
{
    // Only the outermost commit reaches the database; inner calls just lower the depth, and an
    // unmatched call does nothing. If a statement failed meanwhile, the work is rolled back, the
    // rollback hooks run and a DbError with the recorded detail and kind is thrown, so half an
    // operation is not committed.
    if (txDepth_ <= 0)
        return;
    if (--txDepth_ > 0)
        return;
    QSqlQuery q(db_);
    if (txFailed_) {
        q.exec(QStringLiteral("ROLLBACK"));
        txFailed_ = false;
        const QString why = lastError_;
        const DbError::Kind kind = txFailureKind_;
        finishTx(false);
        throw DbError(QStringLiteral("COMMIT"), QStringLiteral("a statement of the transaction failed: ") + why, kind);
    }
    // A refused COMMIT is followed by an explicit ROLLBACK in case the engine left the transaction
    // open; then the rollback hooks run and the error is thrown.
    if (!q.exec(QStringLiteral("COMMIT"))) {
        lastError_ = q.lastError().text();
        const DbError::Kind kind = sql::errorKind(q.lastError());
        QSqlQuery(db_).exec(QStringLiteral("ROLLBACK"));
        finishTx(false);
        throw DbError(QStringLiteral("COMMIT"), lastError_, kind);
    }
    finishTx(true);
}

void TDM::rollbackTx()
{
    // An inner rollback cannot undo only its own part, so it marks the whole transaction failed
    // and the outermost commit later rolls back and throws. The outermost rollback runs ROLLBACK
    // and the rollback hooks.
    if (txDepth_ <= 0)
        return;
    if (--txDepth_ > 0) {
        txFailed_ = true;
        return;
    }
    QSqlQuery(db_).exec(QStringLiteral("ROLLBACK"));
    txFailed_ = false;
    finishTx(false);
}

void TDM::finishTx(bool committed)
{
    // Taken out first: a hook may open the next transaction.
    auto onCommit = std::move(onCommit_);
    auto onRollback = std::move(onRollback_);
    const QStringList tables = std::move(written_);
    onCommit_.clear();
    onRollback_.clear();
    written_.clear();
    for (auto &f : committed ? onCommit : onRollback)
        f();
    if (committed && !tables.isEmpty())
        Q_EMIT this->committed(tables);
}

void TDM::afterCommit(std::function<void()> f)
{
    // Outside a transaction the hook runs at once, as if its work were already committed.
    if (txDepth_ > 0)
        onCommit_.push_back(std::move(f));
    else
        f();
}

void TDM::afterRollback(std::function<void()> f)
{
    // Outside a transaction a rollback hook is dropped, since there is nothing to roll back.
    if (txDepth_ > 0)
        onRollback_.push_back(std::move(f));
}

// Scope guard: a Transaction that ends without commit(), for example through an exception, rolls
// back its level.
TDM::Transaction::Transaction(TDM &dm) : dm_(dm) { dm_.beginTx(); }

TDM::Transaction::~Transaction()
{
    if (!done_)
        dm_.rollbackTx();
}

void TDM::Transaction::commit()
{
    // done_ is set before commitTx, so a commit that throws does not roll back again in the
    // destructor; commitTx has already rolled back in that case.
    done_ = true;
    dm_.commitTx();
}

void TDM::inTransaction(const std::function<void()> &work, bool mayRetry)
{
    // Retries only an outermost transaction on PostgreSQL, when mayRetry allows it and the error
    // says it can be retried, up to kTransactionAttempts tries in all. After try n it waits 10·n²
    // ms plus 0–9 ms: 10–19 ms after the first try, 40–49 ms after the second. Other exceptions
    // roll back and pass through.
    const bool retry = mayRetry && txDepth_ == 0 && engine_ == sql::Engine::PostgreSQL;
    for (int attempt = 1;; ++attempt) {
        try {
            Transaction t(*this);
            work();
            t.commit();
            return;
        } catch (const DbError &e) {
            if (!retry || !e.isRetryable() || attempt >= kTransactionAttempts)
                throw;
            LogDetail(QStringLiteral("transaction tried again (attempt %1)").arg(attempt + 1), e.detail());
            QThread::msleep(unsigned(10 * attempt * attempt + QRandomGenerator::global()->bounded(10)));
        }
    }
}

QStringList TDM::runTransactions(const std::vector<SentTransaction> &transactions)
{
    // Runs several transactions and returns one failure text for each, empty for a success.
    // sql::sendTogether is tried first; when it declines, each transaction runs here on its own.
    // If the connection breaks while sending, it is reopened (or closed when that fails) so it is
    // not left in the middle of the batch, and the error is rethrown.
    const QString what = QStringLiteral("transactions sent together");
    if (!isConnected())
        throw DbError(what, QStringLiteral("The database is not connected."));
    if (txDepth_ > 0)
        throw DbError(what, QStringLiteral("Transactions are sent together only outside an open transaction."));
    QStringList failures;
    try {
        if (sql::sendTogether(db_, transactions, toStored, &failures))
            return failures;
    } catch (const DbError &e) {
        if (e.kind() != DbError::Kind::Open)
            throw;
        // The connection is not left half way through what was sent.
        try {
            openConnection();
        } catch (const DbError &) {
            Disconnect();
        }
        throw;
    }
    // One after the other, each in a transaction of its own.
    for (const SentTransaction &t : transactions) {
        QString failure;
        try {
            inTransaction(
                [&] {
                    for (const SentStatement &s : t) {
                        // A oneRow statement is a check: its result must have exactly one row,
                        // otherwise a DbError rolls back that transaction.
                        if (!s.oneRow) {
                            Exec(s.statement);
                            continue;
                        }
                        QSqlQuery q = run(s.statement);
                        int rows = 0;
                        while (q.next())
                            ++rows;
                        if (rows != 1)
                            throw DbError(s.statement.sql, QStringLiteral("The check returned %1 rows.").arg(rows));
                    }
                },
                false);
        } catch (const DbError &e) {
            // The failure is recorded and the loop goes on with the next transaction; a success
            // adds an empty text, so the list matches the input by position.
            failure = e.technical();
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        failures << failure;
    }
    return failures;
}

void TDM::inSavepoint(const std::function<void()> &work)
{
    // Runs work as a step that can fail on its own inside the open transaction; outside a
    // transaction it simply becomes one. The savepoint is named after the depth, e.g. tw_step1 for
    // a step directly in the outermost transaction, so nested steps get distinct names.
    if (txDepth_ == 0) {
        inTransaction(work);
        return;
    }
    const QString name = QStringLiteral("tw_step%1").arg(txDepth_);
    // SAVEPOINT or RELEASE of the step; a failure spoils the transaction.
    const auto mark = [&](const QString &command) {
        QSqlQuery q(db_);
        if (q.exec(command + QLatin1Char(' ') + name))
            return;
        lastError_ = q.lastError().text();
        txFailed_ = true;
        txFailureKind_ = sql::errorKind(q.lastError());
        throw DbError(command, lastError_, txFailureKind_);
    };
    mark(QStringLiteral("SAVEPOINT"));
    // The state before the step, restored if it is undone: depth, failure flag and kind, and how
    // many hooks were registered.
    const int depth = txDepth_;
    const bool failedBefore = txFailed_;
    const DbError::Kind kindBefore = txFailureKind_;
    const size_t commitHooks = onCommit_.size(), rollbackHooks = onRollback_.size();
    // Undoing rolls back to the savepoint and releases it, drops the commit hooks the step added
    // and runs its rollback hooks. If the engine refuses, the whole transaction is marked failed
    // instead.
    const auto undo = [&] {
        txDepth_ = depth;
        QSqlQuery q(db_);
        if (!q.exec(QStringLiteral("ROLLBACK TO ") + name) || !q.exec(QStringLiteral("RELEASE ") + name)) {
            // The engine ended the whole transaction: it must not commit.
            lastError_ = q.lastError().text();
            LogDetail(QStringLiteral("undoing a step of a transaction"), lastError_);
            txFailed_ = true;
            return;
        }
        txFailed_ = failedBefore;
        txFailureKind_ = kindBefore;
        std::vector<std::function<void()>> undone(std::make_move_iterator(onRollback_.begin() + qsizetype(rollbackHooks)),
                                                  std::make_move_iterator(onRollback_.end()));
        onRollback_.resize(rollbackHooks);
        onCommit_.resize(commitHooks);
        for (auto &f : undone)
            f();
    };
    ++txDepth_;
    try {
        work();
    } catch (...) {
        undo();
        throw;
    }
    // A statement that failed in the step without throwing spoils only the step: the step is
    // undone and the failure thrown from here, leaving the outer transaction able to commit. A
    // failure that existed before the step is left as it was.
    if (txFailed_ && !failedBefore) {
        const QString why = lastError_;
        const DbError::Kind kind = txFailureKind_;
        undo();
        throw DbError(QStringLiteral("RELEASE"), QStringLiteral("a statement of the step failed: ") + why, kind);
    }
    txDepth_ = depth;
    mark(QStringLiteral("RELEASE"));
}

// --- shared operations ----------------------------------------------------------

bool TDM::hasIdCounter(const QString &table)
{
    static const QStringList counted = {QStringLiteral("baseinfo"), QStringLiteral("baseinfo1"),
                                        QStringLiteral("client_into"), QStringLiteral("cb"), QStringLiteral("tf")};
    // The tables this check lists as having an id counter, matched after trimming and in any case.
    return counted.contains(table.trimmed(), Qt::CaseInsensitive);
}

namespace {

// The schema's own spelling of a table with an id column: the name is
// checked and is written only in that one form, so "CB" and "cb" count
// together. Throws DbError for a table without ids.
QString countedTable(const QString &table)
{
    // Looked up once: a batch asks for thousands of ids.
    static const QHash<QString, QString> counted = [] {
        QHash<QString, QString> names;
        for (const QString &t : schema::tableNames())
            if (schema::columnNames(t).contains(QStringLiteral("id")))
                names.insert(t.toLower(), t);
        return names;
    }();
    // E.g. " CB " finds the schema's own spelling of cb. An unknown table, or one without an id
    // column, throws Refused.
    const QString name = counted.value(table.trimmed().toLower());
    if (name.isEmpty())
        throw DbError(QStringLiteral("NextId"), QStringLiteral("没有这个数据表：") + table, DbError::Kind::Refused);
    return name;
}

} // namespace

namespace {

// Moves the table's counter on by count; the first of the ids.
qint64 drawIds(TDM &dm, const QString &table, int count)
{
    // One counter row per table, moved on in place: taking an id costs the
    // same however many were taken before. The row is made by the first id
    // of a table (past the ids it holds). An id also goes past every id the
    // table holds, so rows that came in without the counter are never met
    // again; the table's largest id is one step down its key.
    // On a shared server the counter row stays locked until the caller's
    // transaction ends: a second workstation drawing an id of the same table
    // waits for it and then goes on from the counter it left, so no id is
    // handed out twice (and none is lost to a transaction that rolled back).
    const QString draw =
        QStringLiteral("insert into maxvalue(tablename, id) values(?, (select coalesce(max(id), 0) from %1) + ?) "
                       "on conflict (tablename) do update set id = %2 returning id")
            .arg(table, sql::greater(QStringLiteral("maxvalue.id + ?"), QStringLiteral("excluded.id")));
    qint64 last = 0;
    // The lower-case table name is the counter key, and count is bound twice: once as the start of
    // a new counter past the table's largest id, once as the step of an existing one. E.g. with
    // ids up to 40 and no counter, drawing 5 stores 45 and returns 41; with a counter at 50, one
    // id becomes 51.
    dm.inTransaction([&] { last = dm.Scalar(Statement(draw, {table.toLower(), count, count})).toLongLong(); });
    // A result below count means no id came back, since a null reads as 0.
    if (last < count)
        throw DbError(draw, QStringLiteral("The id counter of %1 returned no id.").arg(table));
    return last - count + 1;
}

} // namespace

qint64 TDM::NextId(const QString &table) { return drawIds(*this, countedTable(table), 1); }

qint64 TDM::NextIds(const QString &table, int count)
{
    // A count of zero or less draws nothing and returns 0, which no drawn id can be, because drawn
    // ids start at 1.
    if (count <= 0)
        return 0;
    return drawIds(*this, countedTable(table), count);
}

void TDM::RestartIds()
{
    // Only PostgreSQL has sequences to restart. Every schema table with an id column is passed to
    // the dialect's restart statement, which is run as a query.
    if (!isPostgres())
        return;
    for (const QString &t : schema::tableNames()) {
        if (!schema::columnNames(t).contains(QStringLiteral("id")))
            continue;
        Scalar(Statement(sql::restartIdSequence(t)));
    }
}

bool TDM::IsCodeFree(int flag, const QString &code)
{
    // A code is free when no baseinfo row of that flag holds it; for flag 16 the code is looked
    // for in expand4 instead of code. The check reuses cdsPublic, replacing its rows.
    const QString column = flag == 16 ? QStringLiteral("expand4") : QStringLiteral("code");
    return !HasRows(Statement(QStringLiteral("select * from baseinfo where flag = ? and %1 = ?").arg(column), {flag, code}),
                    *cdsPublic);
}

bool TDM::IsCodeFreeOnEdit(int flag, const QString &newCode, const QString &oldCode)
{
    // The same check while editing: rows holding the old code do not count, so keeping the code
    // unchanged passes.
    const QString column = flag == 16 ? QStringLiteral("expand4") : QStringLiteral("code");
    return !HasRows(Statement(QStringLiteral("select * from baseinfo where flag = ? and %1 = ? and %1 <> ?").arg(column),
                              {flag, newCode, oldCode}),
                    *cdsPublic);
}

bool TDM::IsNotReferenced(int kind, qint64 id)
{
    // Only kind 13 is checked: the id is in use when a flag 4 row holds it in expand8. Every other
    // kind counts as unreferenced.
    if (kind != 13)
        return true;
    return !HasRows(Statement(QStringLiteral("select * from baseinfo where flag=4 and expand8 = ?"), {id}), *cdsPublic);
}

int TDM::DeleteRows(const QString &table, const Statement &condition)
{
    // Only schema tables are accepted, since the name is pasted into the SQL. The condition text
    // follows the name, e.g. "where id = ?", with its own parameters.
    if (!isKnownTable(table))
        throw DbError(QStringLiteral("delete from ") + table, QStringLiteral("没有这个数据表：") + table,
                      DbError::Kind::Refused);
    return Exec(Statement(QStringLiteral("delete from ") + table + QLatin1Char(' ') + condition.sql, condition.params));
}

void TDM::ReopenQuery(Query &q)
{
    // A copy is taken because OpenQuery closes this same query and sets its statement from the
    // argument.
    const Statement s = q.statement();
    OpenQuery(s, q);
}

void TDM::PostMarked(Query &q)
{
    // Sets clientflag to a fixed value only when the query has that column and a current row, then
    // posts the row.
    if (q.hasField(QStringLiteral("clientflag")) && !q.atEnd())
        q.setValue(QStringLiteral("clientflag"), QStringLiteral("6666666666"));
    q.post();
}

void TDM::PostMarkedAndReopen(Query &q)
{
    PostMarked(q);
    ReopenQuery(q);
}

bool TDM::CheckNumeric(const QString &text)
{
    // Decimal point only: "1,000" is no amount (it might mean 1.000); no
    // exponents, "nan" or "inf" (see ParseNumber).
    return ParseNumber(text, NumberKind::Number).has_value();
}

void TDM::RequireNumeric(const QString &text)
{
    if (!CheckNumeric(text))
        throw UserError(kNotNumericMessage);
}

void TDM::CheckRequired(const QString &value, const QString &label)
{
    // Whitespace alone counts as empty; the message is the label followed by a text saying it must
    // not be empty.
    if (value.trimmed().isEmpty())
        throw UserError(label + QStringLiteral("不能为空!"));
}

void TDM::CheckRequiredList(const QStringList &values, const QStringList &labels)
{
    // Pairs values with labels by position, stops at the shorter list, and throws at the first
    // empty value.
    for (int i = 0; i < values.size() && i < labels.size(); ++i)
        CheckRequired(values[i], labels[i]);
}

void TDM::CheckLock(const Query &q, const QString &op)
{
    // A row locked by someone other than op may not be changed; an unlocked row, or one held by
    // op, passes.
    const QString holder = q.text(QStringLiteral("js_man")).trimmed();
    if (!holder.isEmpty() && holder != op)
        throw UserError(QStringLiteral("该数据已经加锁，你没有权力操作数据!"));
}

namespace {
void writeLock(Query &q, const QString &holder, const QDateTime &at)
{
    q.setValue(QStringLiteral("js_man"), holder);
    q.setValue(QStringLiteral("js_date"), at);
    // If the post fails, the pending edit is cancelled before the error is rethrown, so the query
    // is not left mid-edit.
    try {
        q.post();
    } catch (...) {
        q.cancel();
        throw;
    }
}
} // namespace

void TDM::LockRow(Query &q, const QString &op, const QDateTime &at)
{
    // Fails when there is no current row, or when the row is already locked by anyone, op
    // included.
    if (q.isEmpty() || q.atEnd())
        throw UserError(QStringLiteral("没有需要加锁的信息!"));
    if (!q.text(QStringLiteral("js_man")).trimmed().isEmpty())
        throw UserError(QStringLiteral("该数据已经锁定，不可重复加锁!"));
    writeLock(q, op, at);
}

void TDM::UnlockRow(Query &q, const QString &op, const QDateTime &at)
{
    if (q.isEmpty() || q.atEnd())
        throw UserError(QStringLiteral("没有需要解锁的信息!"));
    const QString holder = q.text(QStringLiteral("js_man")).trimmed();
    if (holder.isEmpty())
        throw UserError(QStringLiteral("该数据没有锁定，不需要解锁!"));
    if (holder != op)
        throw UserError(QStringLiteral("解铃还需系铃人，你没权力解锁!"));
    // Only the holder gets here; the lock is cleared by writing an empty holder along with the
    // time.
    writeLock(q, QString(), at);
}

std::optional<OperatorRecord> TDM::FindOperator(const QString &code, const QString &password)
{
    // Several operators may share a code, so the password is checked against each row's stored
    // expand1. The first match returns its record and is left as cdsPublic's current row; no match
    // gives nullopt.
    Query &q = *cdsPublic;
    OpenQuery(operatorsWithCodeStatement(code), q);
    for (int row = 0; row < q.recordCount(); ++row) {
        if (passwords::verify(q.value(row, QStringLiteral("expand1")).toString(), password)) {
            OperatorRecord r;
            r.id = q.value(row, QStringLiteral("id")).toLongLong();
            r.code = q.value(row, QStringLiteral("code")).toString();
            r.name = q.value(row, QStringLiteral("name")).toString();
            q.setCurrentRow(row);
            return r;
        }
    }
    return std::nullopt;
}

void TDM::HashPlainPasswords()
{
    // Replaces every stored operator password that is not yet a hash with its hash. The rows are
    // read and hashed first, outside any transaction. Each update matches the old value, so a row
    // that another workstation changed meanwhile is left alone. Where the dialect has a setting
    // for overwriting freed space, it is switched on for the updates and restored afterwards, also
    // on failure.
    struct Plain {
        qint64 id;
        QString stored;
        QString hash;
    };
    std::vector<Plain> found;
    {
        // The scope finishes the read before any write starts.
        QSqlQuery q = run(Statement(QStringLiteral("select id, expand1 from baseinfo where flag = 9 and expand1 <> ''")));
        while (q.next())
            if (!passwords::isHash(q.value(1).toString()))
                found.push_back({q.value(0).toLongLong(), q.value(1).toString(), {}});
        q.finish();
    }
    if (found.empty())
        return;
    // Hashing takes a while: done before the write lock is taken.
    for (Plain &p : found)
        p.hash = passwords::hash(p.stored);

    const QString setting = sql::freedSpaceSetting();
    const QVariant before = setting.isEmpty() ? QVariant() : Scalar(Statement(setting));
    const auto restore = [&] {
        if (!setting.isEmpty())
            ExecSql(Statement(sql::overwriteFreedSpace(before.toString())));
    };
    if (!setting.isEmpty())
        Exec(Statement(sql::overwriteFreedSpace(QStringLiteral("1"))));
    try {
        inTransaction([&] {
            // Another workstation starting at the same moment may have
            // replaced it already: the value read is the one replaced.
            for (const Plain &p : found)
                Exec(Statement(QStringLiteral("update baseinfo set expand1 = ? where id = ? and flag = 9 and expand1 = ?"),
                               {p.hash, p.id, p.stored}));
        });
        const QString empty = sql::emptyLog();
        // Where the dialect has a statement that empties the log, a nonzero result means the log
        // could not be emptied, and this is written to the log.
        if (!empty.isEmpty() && Scalar(Statement(empty)).toInt() != 0)
            LogDetail(empty, QStringLiteral("The write-ahead log is still read by another connection; "
                                            "it keeps the replaced passwords until it is reused."));
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

Query *TDM::query(const QString &name) const
{
    // Looks up a shared query by its exact name and returns nullptr when none matches.
    for (Query *q : shared_)
        if (q->name() == name)
            return q;
    return nullptr;
}

} // namespace tw
