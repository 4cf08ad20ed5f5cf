/*
 * Keeps a hash-chained record of operations: each record's hash covers the previous record's hash
 * and its own fields, and a one-row head (slot 1) holds the seed, the record count and the newest
 * hash. Records are appended by logOperation inside a transaction, or prepared by LogAppender for
 * sending later, with landed reporting how many took effect; both keep a per-data-module guess of
 * the head to skip a read. verifyOperationLog walks the chain from the seed in pages, checks the
 * head against it and compares an anchor file outside the database, which updateOperationAnchor
 * moves forward. Change descriptions, the filtered record list and the --verify-log command are
 * built here too.
 */
#include "domain/OperationLog.h"

#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Log.h"
#include "base/Money.h"
#include "data/DataModule.h"
#include "data/Dialect.h"
#include "data/Query.h"
#include "domain/BaseinfoKinds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTextStream>
#include <QUuid>

#include <sodium.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace tw {

namespace {

// Longest value text kept in a description; oneLine cuts longer text to 200 characters plus an
// ellipsis.
constexpr int kShownLength = 200;
// Records read per query while verifying, so a long chain is never held at once.
constexpr int kPage = 5000;
// First line of every anchor file; a file whose first line differs counts as unreadable.
const char *const kAnchorHeader = "Tenwick operation log anchor";

// A null QString becomes an empty one, so the value is bound as text rather than NULL.
QString orEmpty(const QString &s) { return s.isNull() ? QStringLiteral("") : s; }

QString timeText(const QDateTime &at) { return at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")); }

QString workstation()
{
    // Host name read once per process; "?" when the system gives none.
    static const QString name = [] {
        const QString host = QSysInfo::machineHostName();
        return host.isEmpty() ? QStringLiteral("?") : host;
    }();
    return name;
}

// One stored record, as the hash covers it.
struct StoredRecord {
    qint64 seq = 0;
    QString time, code, name, station, operation, target, changes, prevHash, hash;
};

// The hash of a record: BLAKE2b (32 bytes, hex) over the previous record's
// hash and each field of the record, every field preceded by its length, so
// that no two different records give the same input.
QString chainHash(const StoredRecord &r)
{
    // sodium_init runs once per process; a negative result makes every later hash throw.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium could not be initialised");
    crypto_generichash_state state;
    // Unkeyed digest of crypto_generichash_BYTES (32) bytes.
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES);
    const auto feed = [&](const QByteArray &bytes) {
        const quint32 n = quint32(bytes.size());
        // Length as four big-endian bytes, e.g. 300 bytes → 00 00 01 2C.
        const unsigned char length[4] = {static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
                                         static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
        crypto_generichash_update(&state, length, sizeof length);
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char *>(bytes.constData()),
                                  static_cast<unsigned long long>(bytes.size()));
    };
    // prevHash is hex, so its Latin-1 bytes are exact; seq is fed as decimal text, e.g. 12 → "12".
    feed(r.prevHash.toLatin1());
    feed(QByteArray::number(r.seq));
    // The field order is part of the hash: changing it makes every stored record fail
    // verification.
    for (const QString *field : {&r.time, &r.code, &r.name, &r.station, &r.operation, &r.target, &r.changes})
        feed(field->toUtf8());
    unsigned char out[crypto_generichash_BYTES];
    crypto_generichash_final(&state, out, sizeof out);
    // 64 lowercase hex characters, the form the anchor file's pattern accepts.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(out), sizeof out).toHex());
}

// --- reading through a connection ---------------------------------------------------

// Runs a read with bound values; throws DbError.
QSqlQuery runRead(QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(db);
    // Forward-only, since each reader walks the rows once.
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw DbError(sql, q.lastError().text());
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    if (!q.exec())
        throw DbError(sql, q.lastError().text());
    return q;
}

// nullopt when the head row is gone; a failing query throws DbError instead.
std::optional<ChainHead> headOf(QSqlDatabase &db)
{
    QSqlQuery q = runRead(db, QStringLiteral("select seed, records, hash from oplog_head where slot = 1"));
    if (!q.next())
        return std::nullopt;
    return ChainHead{q.value(0).toString(), q.value(1).toLongLong(), q.value(2).toString()};
}

QString hashAt(QSqlDatabase &db, qint64 seq)
{
    // Empty when no record has that seq, which never equals an anchor's 64-character hash.
    QSqlQuery q = runRead(db, QStringLiteral("select hash from oplog where seq = ?"), {seq});
    return q.next() ? q.value(0).toString() : QString();
}

// A connection of its own to a database, closed and removed when done with.
class OwnConnection {
public:
    OwnConnection(const DatabaseSettings &server, const QString &sqliteFile)
        : name_(QStringLiteral("tw-oplog-") + QUuid::createUuid().toString(QUuid::Id128))
    {
        // A missing SQLite file is reported as an open error before any connection is tried.
        if (!server.isPostgres() && !QFileInfo::exists(sqliteFile))
            throw DbError(sqliteFile, QStringLiteral("The database file does not exist."), DbError::Kind::Open);
        db_ = openDatabase(server, sqliteFile, name_);
    }
    ~OwnConnection()
    {
        // The handle is released before removeDatabase, which Qt requires so no QSqlDatabase still
        // uses the connection.
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    QSqlDatabase &db() { return db_; }

private:
    QString name_;
    QSqlDatabase db_;
};

// --- the anchor file -------------------------------------------------------------------

enum class AnchorState { Missing, Unreadable, Read };

// Fills head only as far as it reads; Read needs valid seed, records and hash, anything else is
// Unreadable.
AnchorState readAnchorFile(const QString &file, ChainHead *head)
{
    QFile f(file);
    if (!f.exists())
        return AnchorState::Missing;
    if (!f.open(QIODevice::ReadOnly))
        return AnchorState::Unreadable;
    // Only the first 4096 bytes are read; the header must be the first line.
    const QStringList lines = QString::fromUtf8(f.read(4096)).split(QLatin1Char('\n'));
    if (lines.isEmpty() || lines.first().trimmed() != QLatin1String(kAnchorHeader))
        return AnchorState::Unreadable;
    bool haveSeed = false, haveRecords = false, haveHash = false;
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    for (const QString &line : lines) {
        // Each line splits at its first '=', e.g. "records=42" → key records, value 42; keys such
        // as written are ignored.
        const QString key = line.section(QLatin1Char('='), 0, 0).trimmed();
        const QString value = line.section(QLatin1Char('='), 1).trimmed();
        if (key == QLatin1String("seed") && hex.match(value).hasMatch()) {
            head->seed = value;
            haveSeed = true;
        } else if (key == QLatin1String("records")) {
            bool ok = false;
            head->records = value.toLongLong(&ok);
            // A negative or non-numeric count makes the whole file unreadable.
            haveRecords = ok && head->records >= 0;
        } else if (key == QLatin1String("hash") && hex.match(value).hasMatch()) {
            head->hash = value;
            haveHash = true;
        }
    }
    return haveSeed && haveRecords && haveHash ? AnchorState::Read : AnchorState::Unreadable;
}

// The anchor moved forward to `head` (see updateOperationAnchor); `hashOf`
// gives the hash of a record of the database.
bool advanceAnchor(const QString &file, const ChainHead &head, const std::function<QString(qint64)> &hashOf)
{
    // A missing file is created, an unreadable one kept untouched, another seed's file set aside,
    // an anchor the chain no longer bears left as is; otherwise the anchor moves to head unless it
    // already matches.
    ChainHead old;
    switch (readAnchorFile(file, &old)) {
    case AnchorState::Missing:
        return writeOperationAnchor(file, head);
    case AnchorState::Unreadable:
        LogDetail(QStringLiteral("operation log anchor"),
                  QStringLiteral("%1 cannot be read as an anchor; it is left as it is.").arg(file));
        return false;
    case AnchorState::Read:
        break;
    }
    if (old.seed != head.seed) {
        // Another database's chain (the folder was given another database):
        // that anchor is kept aside, this one starts.
        const QString aside = file + QStringLiteral(".old");
        // Any earlier .old is removed first, since QFile::rename does not overwrite.
        QFile::remove(aside);
        QFile::rename(file, aside);
        LogDetail(QStringLiteral("operation log anchor"),
                  QStringLiteral("%1 belonged to another chain; kept as %2.").arg(file, aside));
        return writeOperationAnchor(file, head);
    }
    // The anchor only moves over a chain that still holds it: anchor at 40 with hash H and the
    // database at 55 needs record 40 to still be stored with H; anchor 40 with the database at 30
    // means records were cut off.
    if (old.records > head.records || (old.records > 0 && hashOf(old.records) != old.hash)) {
        LogDetail(QStringLiteral("operation log anchor"),
                  QStringLiteral("The chain no longer holds record %1 as %2 names it (the database has %3 records); "
                                 "the anchor is left as it is.")
                      .arg(old.records)
                      .arg(file)
                      .arg(head.records));
        return false;
    }
    // Already current: nothing is written and it counts as success.
    if (old.records == head.records && old.hash == head.hash)
        return true;
    return writeOperationAnchor(file, head);
}

// --- describing ------------------------------------------------------------------------

QString numberText(double v)
{
    // Four decimals, then trailing zeros trimmed while more than two remain: 12.5 → "12.5000" →
    // "12.50"; 3.1415 stays; -0.00001 → "-0.0000" → "-0.00" → "0.00".
    QString t = QString::number(v, 'f', 4);
    // Two decimals at least (amounts), four at most (unit prices).
    while (t.endsWith(QLatin1Char('0')) && t.indexOf(QLatin1Char('.')) < t.size() - 3)
        t.chop(1);
    return t == QLatin1String("-0.00") ? QStringLiteral("0.00") : t;
}

QString oneLine(QString text)
{
    // CRLF first, so it becomes one space, not two.
    text.replace(QLatin1String("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text = text.trimmed();
    if (text.size() > kShownLength)
        text = text.left(kShownLength) + QStringLiteral("…");
    return text;
}

const PanelField *fieldOf(const BaseinfoKind *kind, const QString &column)
{
    // A null kind, or a column it lacks, gives nullptr; names match case-insensitively.
    if (!kind)
        return nullptr;
    for (const PanelField &f : kind->fields)
        if (f.column.compare(column, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

bool isPassword(const BaseinfoKind *kind, const QString &column)
{
    if (const PanelField *f = fieldOf(kind, column); f && f->kind == FieldKind::Password)
        return true;
    // On the operator page expand1 counts as a password even where no panel field declares it so.
    return kind && kind->operators && column.compare(QLatin1String("expand1"), Qt::CaseInsensitive) == 0;
}

// The value of a field as the window shows it: a type by its name, a box
// as 是/否.
QVariant shownAs(const Query &q, const BaseinfoKind *kind, const QString &column, const QVariant &value)
{
    const PanelField *f = fieldOf(kind, column);
    // A box never ticked is an unticked box.
    if (f && f->kind == FieldKind::Check)
        return QVariant(!value.isNull() && value.toInt() != 0);
    // Columns the kind does not know, and nulls, stay as they are.
    if (!f || value.isNull())
        return value;
    // A type id is shown by its code read from baseinfo; a database error or an empty code leaves
    // the id shown.
    if (f->kind == FieldKind::TypeLookup && q.dm()) {
        try {
            const QString code =
                q.dm()
                    ->Scalar(Statement(QStringLiteral("select code from baseinfo where flag = ? and id = ?"),
                                       {f->lookupFlag, value}))
                    .toString();
            if (!code.isEmpty())
                return code;
        } catch (const DbError &) {
        }
    }
    return value;
}

} // namespace

// --- appending -----------------------------------------------------------------------------

namespace {

// The head each data module last wrote, so that the next append of the
// same workstation need not read it first. Only ever a guess: the head
// moves only where it still is what the guess says.
struct KnownHead {
    qint64 records = 0;
    QString hash;
};
// Guards g_known across threads.
QMutex g_knownMutex;
// Keyed by the data module's address; an entry is dropped after a rollback or when a prepared
// append did not land.
QHash<const TDM *, KnownHead> g_known;

std::optional<KnownHead> knownHead(const TDM &dm)
{
    QMutexLocker lock(&g_knownMutex);
    const auto it = g_known.constFind(&dm);
    return it == g_known.cend() ? std::nullopt : std::optional<KnownHead>(*it);
}

void setKnownHead(const TDM &dm, const std::optional<KnownHead> &head)
{
    QMutexLocker lock(&g_knownMutex);
    if (head)
        g_known.insert(&dm, *head);
    else
        g_known.remove(&dm);
}

} // namespace

namespace {

// A record of what the operator at this workstation does now, not yet in
// the chain.
StoredRecord newRecord(const QString &operation, const QString &target, const QString &changes)
{
    StoredRecord r;
    r.time = timeText(now());
    // Operator code and name come from appState at the moment the record is made.
    r.code = orEmpty(appState().currentOperatorCode);
    r.name = orEmpty(appState().currentOperator);
    r.station = workstation();
    r.operation = orEmpty(operation);
    r.target = orEmpty(target);
    r.changes = orEmpty(changes);
    return r;
}

} // namespace

void logOperation(TDM &dm, const QString &operation, const QString &target, const QString &changes)
{
    // The head update and the insert share one transaction, so a record is never kept without the
    // head naming it.
    dm.inTransaction([&] {
        StoredRecord r = newRecord(operation, target, changes);
        // The head is moved first: it is the lock that makes appends from
        // several workstations queue up (PostgreSQL; SQLite's write lock is
        // held already), so that the chain stays one line.
        const QString move =
            QStringLiteral("update oplog_head set records = ?, hash = ? where slot = 1 and records = ? and hash = ?");
        bool moved = false;
        // Fast path: the guessed head goes into the update's where clause, so one row matches only
        // if no one appended since; e.g. guess 41/H41 → record 42 chained to H41.
        if (const std::optional<KnownHead> known = knownHead(dm)) {
            r.seq = known->records + 1;
            r.prevHash = known->hash;
            r.hash = chainHash(r);
            moved = dm.Exec(Statement(move, {r.seq, r.hash, known->records, known->hash})) == 1;
        }
        if (!moved) {
            // Another workstation appended meanwhile (or this one never did).
            const QVariantList head = dm.FirstRow(
                Statement(QStringLiteral("select records, hash from oplog_head where slot = 1") + sql::forUpdate()));
            if (head.size() < 2)
                throw DbError(QStringLiteral("oplog_head"),
                              QStringLiteral("The head row of the operation log is missing."));
            r.seq = head[0].toLongLong() + 1;
            r.prevHash = head[1].toString();
            r.hash = chainHash(r);
            // Still guarded by the read values: if the head changed after all, the append fails as
            // Busy instead of forking the chain.
            if (dm.Exec(Statement(move, {r.seq, r.hash, r.seq - 1, r.prevHash})) != 1)
                throw DbError(QStringLiteral("oplog_head"),
                              QStringLiteral("The head of the operation log moved meanwhile."), DbError::Kind::Busy);
        }
        dm.Exec(Statement(
            QStringLiteral("insert into oplog(seq, oprtime, oprcode, oprman, station, operation, target, "
                           "changes, prev_hash, hash) values(?,?,?,?,?,?,?,?,?,?)"),
            {r.seq, r.time, r.code, r.name, r.station, r.operation, r.target, r.changes, r.prevHash, r.hash}));
        setKnownHead(dm, KnownHead{r.seq, r.hash});
        // Undone with the operation: the head is what the database holds.
        const TDM *module = &dm;
        // The hook keeps only the module's address, which serves just as the map key.
        dm.afterRollback([module] { setKnownHead(*module, std::nullopt); });
    });
}

LogAppender::LogAppender(TDM &dm, const std::optional<ChainHead> &seen) : dm_(dm)
{
    // The starting head is, in order: this module's guess when it is at least as far as seen, then
    // seen, then the head row read now.
    const std::optional<KnownHead> known = knownHead(dm);
    if (known && (!seen || known->records >= seen->records)) {
        records_ = known->records;
        hash_ = known->hash;
        return;
    }
    if (seen) {
        records_ = seen->records;
        hash_ = seen->hash;
        return;
    }
    const QVariantList head = dm.FirstRow(Statement(QStringLiteral("select records, hash from oplog_head where slot = 1")));
    if (head.size() < 2)
        throw DbError(QStringLiteral("oplog_head"), QStringLiteral("The head row of the operation log is missing."));
    records_ = head[0].toLongLong();
    hash_ = head[1].toString();
}

// Builds, without sending, the guarded head update and the insert for one record; the update
// returns 1 only when it matched. records_ and hash_ advance at once, so successive appends chain
// onto each other before any is sent.
SentTransaction LogAppender::append(const QString &operation, const QString &target, const QString &changes)
{
    StoredRecord r = newRecord(operation, target, changes);
    r.seq = records_ + 1;
    r.prevHash = hash_;
    r.hash = chainHash(r);
    SentTransaction statements{
        {Statement(QStringLiteral("update oplog_head set records = ?, hash = ? where slot = 1 and records = ? and hash = ? "
                                  "returning 1"),
                   {r.seq, r.hash, records_, hash_}),
         true},
        {Statement(QStringLiteral("insert into oplog(seq, oprtime, oprcode, oprman, station, operation, target, "
                                  "changes, prev_hash, hash) values(?,?,?,?,?,?,?,?,?,?)"),
                   {r.seq, r.time, r.code, r.name, r.station, r.operation, r.target, r.changes, r.prevHash, r.hash}),
         false}};
    records_ = r.seq;
    hash_ = r.hash;
    // Kept in order, so landed can find the head after the first count records.
    appended_.emplace_back(r.seq, r.hash);
    return statements;
}

void LogAppender::landed(size_t count)
{
    // count is clamped to what was prepared; e.g. three appended and 2 landed → the guess becomes
    // the second record's seq and hash.
    count = std::min(count, appended_.size());
    if (count > 0)
        setKnownHead(dm_, KnownHead{appended_[count - 1].first, appended_[count - 1].second});
    else if (!appended_.empty())
        // The head was not where this workstation thought: it is read again.
        setKnownHead(dm_, std::nullopt);
}

// Every failure becomes false; exceptions other than DbError get a log line.
bool logOperationAlone(TDM &dm, const QString &operation, const QString &target, const QString &changes) noexcept
{
    try {
        logOperation(dm, operation, target, changes);
        return true;
    } catch (const DbError &) {
        // The statement and the database's words are in the log already.
    } catch (const std::exception &e) {
        LogDetail(QStringLiteral("operation log"), QString::fromUtf8(e.what()));
    } catch (...) {
        LogDetail(QStringLiteral("operation log"), QStringLiteral("The record could not be written."));
    }
    return false;
}

// --- describing changes -------------------------------------------------------------------

QString shownValue(const QVariant &value)
{
    // Null and invalid values, and text empty after flattening, all read 空.
    if (value.isNull() || !value.isValid())
        return QStringLiteral("空");
    // Money is a custom type, so it is matched by meta type before the switch.
    if (value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>().text();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return numberText(value.toDouble());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("是") : QStringLiteral("否");
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return timeText(value.toDateTime());
    default:
        break;
    }
    const QString text = oneLine(value.toString());
    return text.isEmpty() ? QStringLiteral("空") : text;
}

ChangeList &ChangeList::add(const QString &what, const QVariant &before, const QVariant &after)
{
    // Both values become display text first, so before and after of different types still compare.
    QString a = shownValue(before), b = shownValue(after);
    // A figure typed as text and the number read back are the same figure.
    bool okA = false, okB = false;
    const double x = a.toDouble(&okA), y = b.toDouble(&okB);
    // Two numeric texts are normalised, e.g. "5" and 5.0 both become 5.00 and no change is
    // recorded.
    if (okA && okB) {
        a = numberText(x);
        b = numberText(y);
    }
    // An empty figure counts as 0 wherever a figure is typed.
    const QString empty = QStringLiteral("空");
    // E.g. before null, after "0.00": nothing is added.
    if ((a == empty && okB && y == 0) || (b == empty && okA && x == 0))
        return *this;
    // Equal texts add nothing; a change reads e.g. 金额：100.00→120.00.
    if (a != b)
        parts_ << what + QStringLiteral("：") + a + QStringLiteral("→") + b;
    return *this;
}

ChangeList &ChangeList::value(const QString &what, const QVariant &v)
{
    // Empty values are left out.
    const QString shown = shownValue(v);
    if (shown != QStringLiteral("空"))
        parts_ << what + QStringLiteral("：") + shown;
    return *this;
}

ChangeList &ChangeList::note(const QString &text)
{
    // Duplicates are dropped, so several password fields give one 密码已修改.
    if (!text.isEmpty() && !parts_.contains(text))
        parts_ << text;
    return *this;
}

QString columnCaption(const QString &column, const BaseinfoKind *kind)
{
    // Lookup order: the panel label, then the list caption (from fields.ini when configured), then
    // the raw column name.
    if (const PanelField *f = fieldOf(kind, column)) {
        const QString label = fieldLabel(*f);
        if (!label.isEmpty())
            return label;
    }
    if (kind)
        for (const ListColumn &c : kind->columns)
            if (c.column.compare(column, Qt::CaseInsensitive) == 0) {
                const QString caption = c.configKey.isEmpty() ? c.caption : configuredCaption(c.configKey);
                if (!caption.isEmpty())
                    return caption;
            }
    return column;
}

QString pendingChangesText(const Records &list, const BaseinfoKind *kind)
{
    const Query &q = asQuery(list);
    ChangeList changes;
    // Only the current row's pending changes are described; password fields never show their
    // values.
    for (const Query::FieldChange &c : q.pendingChanges(q.currentRow())) {
        if (isPassword(kind, c.field)) {
            changes.note(QStringLiteral("密码已修改"));
            continue;
        }
        const QString caption = columnCaption(c.field, kind);
        // A kind names what its windows show; what the program fills in
        // besides (sort keys, amounts in words) is left out.
        if (kind && caption == c.field)
            continue;
        // Both sides as the window shows them, so a type change reads code→code, not id→id.
        changes.add(caption, shownAs(q, kind, c.field, c.before), shownAs(q, kind, c.field, c.after));
    }
    return changes.text();
}

QString recordText(const Records &list, const BaseinfoKind *kind)
{
    const Query &q = asQuery(list);
    ChangeList values;
    // No current record: empty text.
    if (q.atEnd())
        return {};
    // With a kind, its list columns the query has are listed, skipping the password state (a hash)
    // and tenancy (taken from the room's tenancy).
    if (kind && !kind->columns.isEmpty()) {
        for (const ListColumn &c : kind->columns) {
            if (c.show == ColumnShow::PasswordState || c.show == ColumnShow::Tenancy || !q.hasField(c.column))
                continue;
            values.value(columnCaption(c.column, kind), shownAs(q, kind, c.column, q.value(c.column)));
        }
        return values.text();
    }
    // Without list columns every field is listed by raw value, except clientflag and passwords.
    for (const QString &field : q.fieldNames()) {
        if (field.compare(QLatin1String("clientflag"), Qt::CaseInsensitive) == 0 || isPassword(kind, field))
            continue;
        values.value(columnCaption(field, kind), q.value(field));
    }
    return values.text();
}

// --- the chain ----------------------------------------------------------------------------------

ChainHead chainHead(TDM &dm)
{
    const QVariantList row =
        dm.FirstRow(Statement(QStringLiteral("select seed, records, hash from oplog_head where slot = 1")));
    // Throws DbError when the head row is missing.
    if (row.size() < 3)
        throw DbError(QStringLiteral("oplog_head"), QStringLiteral("The head row of the operation log is missing."));
    return {row[0].toString(), row[1].toLongLong(), row[2].toString()};
}

QString OperationLogCheck::summary() const
{
    // E.g. intact with an anchor: 操作日志：已检查 120 条，完好（已与锚文件核对）; unreadable drops the count prefix.
    const QString head = QStringLiteral("操作日志：已检查 %1 条，").arg(checked);
    if (!readable)
        return QStringLiteral("操作日志：无法读取（%1）").arg(reason);
    if (intact)
        return head + (anchorCompared ? QStringLiteral("完好（已与锚文件核对）") : QStringLiteral("完好"));
    return head + reason;
}

OperationLogCheck verifyOperationLog(QSqlDatabase &db, const QString &anchorFile)
{
    OperationLogCheck check;
    // Marks the check broken at a record and returns a copy, so each failed test ends the walk
    // with its own reason.
    const auto broken = [&](qint64 record, const QString &why) {
        check.intact = false;
        check.firstBroken = record;
        check.reason = why;
        return check;
    };
    std::optional<ChainHead> head;
    try {
        QSqlQuery count = runRead(db, QStringLiteral("select count(*) from oplog"));
        check.checked = count.next() ? count.value(0).toLongLong() : 0;
        head = headOf(db);
    } catch (const DbError &e) {
        check.reason = QStringLiteral("数据库中没有操作日志，或无法读取");
        return check;
    }
    check.readable = true;
    // Tables present but no head row: broken at record 0.
    if (!head)
        return broken(0, QStringLiteral("操作日志的计数行被删除"));

    // Every record follows the one before it (record 1 the seed) and holds
    // what its hash was made of.
    QString previous = head->seed;
    qint64 expected = 1;
    ChainHead anchor;
    // No anchor path counts as Missing: the check runs without it.
    const AnchorState anchorState = anchorFile.isEmpty() ? AnchorState::Missing : readAnchorFile(anchorFile, &anchor);
    QString anchoredHash; // the hash of the record the anchor names, as stored
    try {
        for (;;) {
            // Each page starts at the next expected seq, so a gap shows as a first seq above it.
            QSqlQuery q =
                runRead(db,
                        QStringLiteral("select seq, oprtime, oprcode, oprman, station, operation, target, changes, "
                                       "prev_hash, hash from oplog where seq >= ? order by seq limit %1")
                            .arg(kPage),
                        {expected});
            int rows = 0;
            while (q.next()) {
                ++rows;
                StoredRecord r;
                r.seq = q.value(0).toLongLong();
                r.time = q.value(1).toString();
                r.code = q.value(2).toString();
                r.name = q.value(3).toString();
                r.station = q.value(4).toString();
                r.operation = q.value(5).toString();
                r.target = q.value(6).toString();
                r.changes = q.value(7).toString();
                r.prevHash = q.value(8).toString();
                r.hash = q.value(9).toString();
                // E.g. expected 5 but 6 arrives: record 5 was deleted.
                if (r.seq != expected)
                    return broken(expected, QStringLiteral("第 %1 条记录被删除").arg(expected));
                if (r.prevHash != previous)
                    return broken(
                        expected,
                        expected == 1
                            ? QStringLiteral("第 1 条记录与本数据库的操作日志不符（被替换或改动）")
                            : QStringLiteral(
                                  "第 %1 条记录与前一条接不上（前一条被改动，或记录被删除、插入、调换了顺序）")
                                  .arg(expected));
                // Recomputes the hash from the stored fields; any edited field shows here.
                if (chainHash(r) != r.hash)
                    return broken(expected, QStringLiteral("第 %1 条记录被改动").arg(expected));
                // Keeps the stored hash at the anchor's seq for the later comparison.
                if (anchorState == AnchorState::Read && r.seq == anchor.records)
                    anchoredHash = r.hash;
                previous = r.hash;
                ++expected;
            }
            // A short page is the last one.
            if (rows < kPage)
                break;
        }
    } catch (const DbError &) {
        check.readable = false;
        check.reason = QStringLiteral("读取操作日志失败（详细原因已记入日志）");
        return check;
    }
    const qint64 records = expected - 1;
    // Rows the walk never reached, such as ones numbered below 1, make the count differ.
    if (records != check.checked)
        return broken(expected, QStringLiteral("第 %1 条记录的编号不对（记录被插入或改动）").arg(expected));

    // The head names the newest record: fewer records than it counts were cut off.
    if (head->records > records)
        return broken(records + 1,
                      QStringLiteral("最新的第 %1 至 %2 条记录被删除").arg(records + 1).arg(head->records));
    // A head behind the records, or not naming the newest hash, was edited or bypassed.
    if (head->records != records || head->hash != previous)
        return broken(head->records + 1, QStringLiteral("操作日志的计数与记录不符（记录被绕过本系统添加或改动）"));

    // The anchor outside the database: cut off records (and a head set back
    // with them) show there.
    switch (anchorState) {
    case AnchorState::Missing:
        break;
    case AnchorState::Unreadable:
        return broken(0, QStringLiteral("锚文件被改动或损坏，无法核对"));
    case AnchorState::Read:
        check.anchorCompared = true;
        // Another seed: the anchor belongs to another chain.
        if (anchor.seed != head->seed)
            return broken(0,
                          QStringLiteral("锚文件与本数据库的操作日志不符（数据库被替换，或锚文件属于另一个数据库）"));
        // The anchor knows more records than exist: the newest records and the head were cut back
        // together, which the head check alone cannot see.
        if (anchor.records > records)
            return broken(records + 1, QStringLiteral("最新的第 %1 至 %2 条记录被删除（锚文件记有 %2 条）")
                                           .arg(records + 1)
                                           .arg(anchor.records));
        // The anchored record was rewritten with a consistent chain after it; an anchor at 0 has
        // nothing to compare.
        if (anchor.records > 0 && anchoredHash != anchor.hash)
            return broken(anchor.records,
                          QStringLiteral("第 %1 条及以前的记录被改写（与锚文件不符）").arg(anchor.records));
        break;
    }
    check.intact = true;
    return check;
}

OperationLogCheck verifyOperationLog(TDM &dm, const QString &anchorFile)
{
    return verifyOperationLog(dm.db(), anchorFile);
}

OperationLogCheck verifyOperationLog(TDM &dm) { return verifyOperationLog(dm, operationAnchorPath(dm)); }

// --- the anchor ---------------------------------------------------------------------------------

QString operationAnchorPath(const QString &sqliteFile, const DatabaseSettings &server, const QString &dataDir)
{
    // PostgreSQL anchors go in the data folder, SQLite anchors beside the file, e.g. /data/fw.db →
    // /data/oplog.anchor.
    const QString folder = server.isPostgres() ? dataDir : QFileInfo(sqliteFile).absolutePath();
    return QDir(folder).filePath(QStringLiteral("oplog.anchor"));
}

QString operationAnchorPath(const TDM &dm)
{
    return operationAnchorPath(dm.databasePath(), dm.connectionSettings(), appState().dataDir);
}

std::optional<ChainHead> readOperationAnchor(const QString &file)
{
    ChainHead head;
    if (readAnchorFile(file, &head) != AnchorState::Read)
        return std::nullopt;
    return head;
}

bool writeOperationAnchor(const QString &file, const ChainHead &head)
{
    // QSaveFile replaces the anchor only on commit, so a failed write leaves the old anchor whole.
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly)) {
        LogDetail(file, f.errorString());
        return false;
    }
    // The key=value layout readAnchorFile parses; the written line is ignored on reading.
    const QByteArray text =
        (QString::fromLatin1(kAnchorHeader) + QLatin1Char('\n') + QStringLiteral("seed=") + head.seed
         + QStringLiteral("\nrecords=") + QString::number(head.records) + QStringLiteral("\nhash=") + head.hash
         + QStringLiteral("\nwritten=") + timeText(now()) + QLatin1Char('\n'))
            .toUtf8();
    if (f.write(text) != text.size() || !f.commit()) {
        LogDetail(file, f.errorString());
        return false;
    }
    return true;
}

bool updateOperationAnchor(TDM &dm) noexcept
{
    try {
        // No connection: no update, false.
        if (!dm.isConnected())
            return false;
        const ChainHead head = chainHead(dm);
        return advanceAnchor(operationAnchorPath(dm), head, [&](qint64 seq) { return hashAt(dm.db(), seq); });
    } catch (const DbError &) {
    } catch (const std::exception &e) {
        LogDetail(QStringLiteral("operation log anchor"), QString::fromUtf8(e.what()));
    } catch (...) {
    }
    return false;
}

bool updateOperationAnchor(const DatabaseSettings &server, const QString &sqliteFile,
                           const QString &anchorFile) noexcept
{
    try {
        OwnConnection c(server, sqliteFile);
        // The same through a connection of its own; a missing head row gives false.
        const std::optional<ChainHead> head = headOf(c.db());
        if (!head)
            return false;
        return advanceAnchor(anchorFile, *head, [&](qint64 seq) { return hashAt(c.db(), seq); });
    } catch (const DbError &) {
    } catch (const std::exception &e) {
        LogDetail(QStringLiteral("operation log anchor"), QString::fromUtf8(e.what()));
    } catch (...) {
    }
    return false;
}

std::optional<ChainHead> readChainHead(const DatabaseSettings &server, const QString &sqliteFile) noexcept
{
    try {
        OwnConnection c(server, sqliteFile);
        // nullopt on any failure or a missing head row.
        return headOf(c.db());
    } catch (const DbError &) {
    } catch (const std::exception &e) {
        LogDetail(QStringLiteral("operation log anchor"), QString::fromUtf8(e.what()));
    } catch (...) {
    }
    return std::nullopt;
}

void resetOperationAnchor(TDM &dm)
{
    const QString file = operationAnchorPath(dm);
    // Writes the current head unconditionally, past advanceAnchor's refusals; failure becomes a
    // UserError naming the file.
    if (!writeOperationAnchor(file, chainHead(dm)))
        throw UserError(QStringLiteral("操作日志的锚文件无法写入：") + QDir::toNativeSeparators(file));
}

// --- the list -------------------------------------------------------------------------------------

void OpenOperationLog(TDM &dm, Records &list, const OperationFilter &filter)
{
    QStringList where;
    QVariantList values;
    if (filter.from.isValid()) {
        where << QStringLiteral("oprtime >= ?");
        values << filter.from.toString(QStringLiteral("yyyy-MM-dd"));
    }
    if (filter.to.isValid()) {
        where << QStringLiteral("oprtime < ?");
        // The to day is inclusive: day D becomes oprtime < D+1, compared as yyyy-MM-dd text.
        values << filter.to.addDays(1).toString(QStringLiteral("yyyy-MM-dd"));
    }
    if (!filter.operatorText.trimmed().isEmpty()) {
        where << QStringLiteral("(%1 or %2)")
                     .arg(sql::likeClause(QStringLiteral("oprman")), sql::likeClause(QStringLiteral("oprcode")));
        // The operator text matches name or code, so the pattern is bound twice.
        values << sql::likePattern(filter.operatorText.trimmed()) << sql::likePattern(filter.operatorText.trimmed());
    }
    if (!filter.operation.trimmed().isEmpty()) {
        where << sql::likeClause(QStringLiteral("operation"));
        values << sql::likePattern(filter.operation.trimmed());
    }
    if (!filter.target.trimmed().isEmpty()) {
        where << sql::likeClause(QStringLiteral("target"));
        values << sql::likePattern(filter.target.trimmed());
    }
    const QString sql =
        QStringLiteral("select seq, oprtime, oprman, oprcode, station, operation, target, changes from oplog ")
        + (where.isEmpty() ? QString()
                           : QStringLiteral("where ") + where.join(QStringLiteral(" and ")) + QLatin1Char(' '))
        + sql::orderBy({sql::descending(QStringLiteral("seq"))});
    Query &q = asQuery(list);
    dm.OpenQuery(Statement(sql, values), q);
    const std::pair<const char *, const char *> captions[] = {
        {"seq", "编号"},       {"oprtime", "时间"},   {"oprman", "操作员"}, {"oprcode", "操作员编码"},
        {"station", "工作站"}, {"operation", "操作"}, {"target", "对象"},   {"changes", "修改内容"},
    };
    for (const auto &[column, caption] : captions)
        q.setCaption(QString::fromLatin1(column), QString::fromUtf8(caption));
}

// --- the command line -------------------------------------------------------------------------------

bool ParseVerifyLogCommand(const QStringList &arguments)
{
    // The first argument, the program path, is skipped.
    return arguments.mid(1).contains(QStringLiteral("--verify-log"));
}

int RunVerifyLogCommand(QTextStream &out, QTextStream &err)
{
    TDM dm;
    // A data folder without a database is a mistake here, not a first start.
    if (dm.databaseFileMissing()) {
        err << QStringLiteral("找不到数据库：") << QDir::toNativeSeparators(dm.databasePath()) << '\n';
        return kLogNotRead;
    }
    try {
        dm.openConnection();
    } catch (const Error &e) {
        err << QStringLiteral("无法打开数据库：") << e.message() << '\n';
        return kLogNotRead;
    }
    const OperationLogCheck check = verifyOperationLog(dm);
    // The result rests only on the check, so the connection closes before output.
    dm.Disconnect();
    if (!check.readable) {
        err << check.summary() << '\n';
        return kLogNotRead;
    }
    out << check.summary() << '\n';
    // Unreadable goes to err with kLogNotRead; otherwise the summary goes to out and the code
    // tells intact from broken.
    return check.intact ? kLogIntact : kLogBroken;
}

} // namespace tw
