/*
 * Holds the result of a statement in memory as a table model and writes the user's edits back to
 * one base table. open() reads every row, either from runOnServer's answer or through a local
 * QSqlQuery, and swaps the rows in under a model reset. setValue keeps each row's values as read,
 * with the set of changed columns. post() and deleteCurrent() build insert, update and delete
 * statements that are checked against the values read, and run them in the data module's
 * transaction. The rows are settled only in afterCommit callbacks, which find them by key rather
 * than by position, since rows may move between writing and commit.
 */
#include "data/Query.h"

#include "data/DataModule.h"
#include "data/Dialect.h"
#include "data/Schema.h"

#include <QPointer>
#include <iterator>
#include <memory>

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace tw {

Query::Query(TDM *dm, const QString &name, const Statement &initial, int tag, QObject *parent)
    : Records(parent), dm_(dm), name_(name), tag_(tag), statement_(initial)
{
}

void Query::setStatement(const Statement &s) { statement_ = s; }

void Query::open()
{
    // Checked before the model is touched, so a failed open leaves the previous rows and current
    // record as they were.
    if (!dm_ || !dm_->isConnected())
        throw DbError(statement_.sql, QStringLiteral("The database is not connected."));
    // Through the data module's prepared statements: a list opened again
    // is not prepared again. The result is read whole, and the statement
    // freed, before the views hear of the new rows.
    QStringList fields;
    std::vector<Row> rows;
    // Each row gets a fresh key from newRow, so keys stay unique across reloads; the values are
    // moved into the row, not copied.
    const auto take = [&](QVariantList &values) {
        Row row = newRow();
        row.values.assign(std::make_move_iterator(values.begin()), std::make_move_iterator(values.end()));
        rows.push_back(std::move(row));
    };
    // Both branches leave fields and rows filled in the same form, so the rest of open() does not
    // depend on where the result came from.
    if (sql::Answer a; dm_->runOnServer(statement_, a)) {
        fields = std::move(a.fields);
        rows.reserve(a.rows.size());
        for (QVariantList &values : a.rows)
            take(values);
    } else {
        QSqlQuery q = dm_->run(statement_);
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i)
            fields << rec.fieldName(i);
        while (q.next()) {
            QVariantList values;
            values.reserve(fields.size());
            for (int i = 0; i < fields.size(); ++i)
                values.push_back(q.value(i));
            take(values);
        }
        // Releases the statement's result before the views are told of the new rows.
        q.finish();
    }
    // The first column of a name wins, as with "a.*, b.*" joins.
    QHash<QString, int> fieldIndex;
    // Keys are lower case. For fields ["id","name","ID"] this gives id→0 and name→1, so the third
    // column can be reached only through valueAt(row, 2).
    for (int i = 0; i < fields.size(); ++i)
        if (!fieldIndex.contains(fields[i].toLower()))
            fieldIndex.insert(fields[i].toLower(), i);

    // The whole new state is swapped in between the begin and end of one reset, so a view never
    // sees half a result. The current record becomes row 0, or -1 when the result is empty.
    beginResetModel();
    fields_ = std::move(fields);
    fieldIndex_ = std::move(fieldIndex);
    rows_ = std::move(rows);
    open_ = true;
    current_ = rows_.empty() ? -1 : 0;
    endResetModel();
    // Emitted even when current_ keeps its old value, since the row behind it is new.
    Q_EMIT currentRowChanged(current_);
}

void Query::close()
{
    // Closing an already closed, empty list sends no reset. fields_ and fieldIndex_ are kept, so a
    // later appendRecord uses the last result's columns.
    if (!open_ && rows_.empty())
        return;
    beginResetModel();
    rows_.clear();
    open_ = false;
    current_ = -1;
    endResetModel();
}

void Query::setCurrentRow(int row)
{
    // Any row outside the result, below -1 included, becomes -1 (no current record). The signal is
    // sent only when the value actually changes.
    if (row < -1 || row >= recordCount())
        row = -1;
    if (row == current_)
        return;
    current_ = row;
    Q_EMIT currentRowChanged(current_);
}

bool Query::first()
{
    setCurrentRow(isEmpty() ? -1 : 0);
    return current_ >= 0;
}

bool Query::next()
{
    // Past the last row, or with no current row, current_ is set to recordCount() without a
    // signal, which ends a first()/next() loop.
    if (current_ < 0 || current_ + 1 >= recordCount()) {
        current_ = recordCount();
        return false;
    }
    setCurrentRow(current_ + 1);
    return true;
}

int Query::fieldIndex(const QString &field) const
{
    // Names are mostly asked for as they are stored (lower case).
    const auto found = fieldIndex_.constFind(field);
    // The exact lookup is tried first, so the usual lower-case name skips building a lowered copy;
    // "Name" misses it and falls back to "name".
    return found != fieldIndex_.cend() ? *found : fieldIndex_.value(field.toLower(), -1);
}

QVariant Query::value(int row, const QString &field) const
{
    const int col = fieldIndex(field);
    // An unknown field or a row outside the result gives an invalid QVariant rather than throwing.
    if (row < 0 || row >= recordCount() || col < 0)
        return {};
    return rows_[row].values[col];
}

QVariant Query::valueAt(int row, int column) const
{
    // The column is checked against this row's own values, so a short row cannot be read past its
    // end.
    if (row < 0 || row >= recordCount() || column < 0 || column >= int(rows_[row].values.size()))
        return {};
    return rows_[row].values[column];
}

void Query::setValue(int row, const QString &field, const QVariant &v)
{
    const int col = fieldIndex(field);
    if (row < 0 || row >= recordCount() || col < 0)
        return;
    Row &r = rows_[row];
    // Only the first edit takes the snapshot, so post() and pendingChanges always compare with the
    // values as read, however many edits follow.
    if (r.original.empty())
        r.original = r.values;
    r.values[col] = toStored(v);
    r.changed.insert(col);
    // Counted on every call, even one that writes the same value; the afterCommit callback of
    // post() uses it to tell later edits apart.
    ++r.edits;
    const QModelIndex idx = index(row, col);
    Q_EMIT dataChanged(idx, idx);
}

void Query::loadColumnsFromTable()
{
    // Used only for a list without columns. An unknown base table gives an empty column list, so
    // the appended row has no values.
    const QStringList cols = schema::columnNames(baseTable());
    fields_ = cols;
    fieldIndex_.clear();
    for (int i = 0; i < cols.size(); ++i)
        fieldIndex_.insert(cols[i].toLower(), i);
}

int Query::appendRecord()
{
    if (fields_.isEmpty())
        loadColumnsFromTable();
    // The new row goes at the end with one null value per column. The inserted flag is what makes
    // post() write it as an insert.
    const int row = recordCount();
    beginInsertRows({}, row, row);
    Row r = newRow();
    r.values.resize(fields_.size());
    r.inserted = true;
    rows_.push_back(std::move(r));
    endInsertRows();
    setCurrentRow(row);
    return row;
}

bool Query::hasPendingChanges() const
{
    for (const Row &r : rows_)
        if (r.inserted || !r.changed.isEmpty())
            return true;
    return false;
}

QString Query::baseTable() const
{
    if (!baseTable_.isEmpty())
        return baseTable_;
    // For "select * from cb order by id" this captures "cb". For "select * from cb a join tf ..."
    // nothing matches, because only the end or where/order/group may follow the table, and the
    // list cannot be saved unless setBaseTable was called.
    static const QRegularExpression re(QStringLiteral("^\\s*select\\s+.+?\\s+from\\s+([A-Za-z_][A-Za-z0-9_]*)\\s*(?:$|where|order|group)"),
                                       QRegularExpression::CaseInsensitiveOption
                                           | QRegularExpression::DotMatchesEverythingOption);
    const auto m = re.match(statement_.sql);
    return m.hasMatch() ? m.captured(1) : QString();
}

namespace {
// The column every save stamps; it tells nothing about the record's content.
bool isSaveMarker(const QString &column) { return column.compare(QLatin1String("clientflag"), Qt::CaseInsensitive) == 0; }
} // namespace

Query::Row Query::newRow()
{
    Row r;
    // Keys only grow within one Query and are never reused, so a callback holding a key cannot
    // reach a different row.
    r.key = nextKey_++;
    return r;
}

Query::Row *Query::findRow(quint64 key)
{
    for (Row &r : rows_)
        if (r.key == key)
            return &r;
    return nullptr;
}

void Query::post()
{
    if (!hasPendingChanges())
        return;
    const QString table = baseTable();
    // Only tables of the schema can be written; unknown names are refused before any statement
    // runs.
    if (table.isEmpty() || !schema::tableNames().contains(table))
        throw DbError(statement_.sql, QStringLiteral("This list cannot be saved."));
    const QStringList tableColumns = schema::columnNames(table);
    // With no id column, inserts are still written but not read back, and changed read rows are
    // skipped.
    const int idCol = fieldIndex(QStringLiteral("id"));

    // What was written, to be taken as saved once the data is committed.
    struct Posted {
        quint64 key;
        int edits;
        std::vector<QVariant> values;
    };
    // Shared, because the afterCommit callback outlives this call. The QPointer lets the callbacks
    // do nothing if the Query is destroyed before the transaction ends.
    auto posted = std::make_shared<std::vector<Posted>>();
    QPointer<Query> self(this);

    dm_->inTransaction([&] {
        for (int r = 0; r < recordCount(); ++r) {
            Row &row = rows_[r];
            if (!row.inserted && row.changed.isEmpty())
                continue;
            if (row.inserted) {
                // An id is drawn from the counter only for a null id in a table that has a
                // counter; other new records keep their id or get the engine's.
                if (idCol >= 0 && row.values[idCol].isNull() && TDM::hasIdCounter(table)) {
                    row.values[idCol] = dm_->NextId(table);
                    // A rolled-back id may be handed out again: the record
                    // must then take a new one.
                    const quint64 key = row.key;
                    // Clears the drawn id again on rollback, but only while the record is still
                    // unsaved, so the next post() draws a new one.
                    dm_->afterRollback([self, key, idCol] {
                        if (!self)
                            return;
                        if (Row *again = self->findRow(key); again && again->inserted)
                            again->values[idCol] = QVariant();
                    });
                }
                QStringList cols;
                QVariantList vals;
                for (int c = 0; c < fields_.size(); ++c) {
                    // Null values and columns outside the base table are left out. With fields
                    // [id, name, memo] and memo null, this gives "insert into t (id,name) values
                    // (?,?)".
                    if (row.values[c].isNull() || !tableColumns.contains(fields_[c]))
                        continue;
                    cols << fields_[c];
                    vals << row.values[c];
                }
                QStringList marks;
                for (int i = 0; i < cols.size(); ++i)
                    marks << QStringLiteral("?");
                const QString sql = cols.isEmpty()
                                        ? QStringLiteral("insert into %1 default values").arg(table)
                                        : QStringLiteral("insert into %1 (%2) values (%3)")
                                              .arg(table, cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
                dm_->Exec(Statement(sql, vals));
                // The id is still null when no counter was used, so the engine's last insert id is
                // taken.
                if (idCol >= 0 && row.values[idCol].isNull())
                    row.values[idCol] = dm_->Scalar(Statement(sql::lastInsertId(table, dm_->engine())));
                // Take the stored record back (defaults included), so that the
                // list holds what a later edit is checked against.
                if (idCol >= 0) {
                    Query back(dm_, QStringLiteral("stored"));
                    dm_->OpenQuery(Statement(QStringLiteral("select * from %1 where id = ?").arg(table), {row.values[idCol]}),
                                   back);
                    // Overwrites only columns that both the stored record and the base table have;
                    // computed columns of the list keep their values.
                    for (int c = 0; c < fields_.size() && !back.isEmpty(); ++c)
                        if (back.hasField(fields_[c]) && tableColumns.contains(fields_[c]))
                            row.values[c] = back.value(fields_[c]);
                }
            } else {
                // A read row cannot be addressed without an id, so it is skipped and not added to
                // posted; its changes stay pending.
                if (idCol < 0)
                    continue;
                QStringList sets;
                QStringList checks;
                QVariantList setVals;
                QVariantList checkVals;
                for (int c : std::as_const(row.changed)) {
                    // The id is never updated, and a column edited back to its read value is not
                    // written.
                    if (c == idCol || !tableColumns.contains(fields_[c]) || row.values[c] == row.original[c])
                        continue;
                    sets << fields_[c] + QStringLiteral("=?");
                    setVals << row.values[c];
                    // clientflag is written but not checked, since every save changes it.
                    if (isSaveMarker(fields_[c]))
                        continue;
                    checks << sql::sameValue(fields_[c], dm_->engine());
                    checkVals << row.original[c];
                }
                if (!sets.isEmpty()) {
                    // The parameters must follow the text: the set values, then the id, then one
                    // original value per check. Changing name from A to B on id 7 gives "set
                    // name=? where id=? and <check of name>" with [B, 7, A].
                    QVariantList vals = setVals;
                    vals << row.original[idCol];
                    vals += checkVals;
                    checks.prepend(QStringLiteral("id=?"));
                    const int n = dm_->Exec(Statement(QStringLiteral("update %1 set %2 where %3")
                                                          .arg(table, sets.join(QLatin1Char(',')),
                                                               checks.join(QStringLiteral(" and "))),
                                                      vals));
                    // Any count other than one means the record was changed or removed meanwhile;
                    // the throw leaves the transaction, so nothing of this post() is kept.
                    if (n != 1)
                        throw StaleRecordError();
                }
            }
            // What was written and the edit count at that moment, compared in the commit callback.
            posted->push_back({row.key, row.edits, row.values});
        }
        dm_->afterCommit([self, posted] {
            if (!self)
                return;
            for (const Posted &p : *posted) {
                Row *row = self->findRow(p.key);
                if (!row)
                    continue;
                if (row->edits == p.edits) {
                    row->inserted = false;
                    row->changed.clear();
                    row->original.clear();
                    continue;
                }
                // Edited again after it was written: what was written is
                // now the value read, the later edits stay pending.
                row->inserted = false;
                row->original = p.values;
                QSet<int> still;
                // If name was written as B and then edited to C, C differs from B, so name stays
                // changed with B as its read value.
                for (int c : std::as_const(row->changed))
                    if (row->values[c] != p.values[c])
                        still.insert(c);
                row->changed = still;
            }
        });
    }, false);
}

QList<Query::FieldChange> Query::pendingChanges(int row) const
{
    QList<FieldChange> out;
    if (row < 0 || row >= recordCount())
        return out;
    const Row &r = rows_[size_t(row)];
    if (!r.inserted && r.changed.isEmpty())
        return out;
    const QString table = baseTable();
    const QStringList tableColumns = schema::columnNames(table);
    for (int c = 0; c < fields_.size(); ++c) {
        const QString &field = fields_[c];
        // A repeated column name keeps only its first position. When the base table is unknown (no
        // columns), no column is excluded as being outside it.
        if (field.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0 || isSaveMarker(field)
            || (!tableColumns.isEmpty() && !tableColumns.contains(field)) || fields_.indexOf(field) != c)
            continue;
        if (r.inserted) {
            if (!r.values[c].isNull())
                out.append({field, QVariant(), r.values[c]});
        } else if (r.changed.contains(c) && r.values[c] != r.original[c]) {
            out.append({field, r.original[c], r.values[c]});
        }
    }
    return out;
}

void Query::followTables(const QStringList &tables)
{
    followed_.clear();
    for (const QString &t : tables)
        followed_ << t.toLower();
    // Dropping the old connection first keeps repeated calls from stacking refreshes. The names
    // are stored in lower case and compared with the written names exactly as they come.
    QObject::disconnect(follow_);
    if (!dm_ || followed_.isEmpty())
        return;
    follow_ = connect(dm_, &TDM::committed, this, [this](const QStringList &written) {
        // A refresh would throw away unsaved edits, so a list with pending changes, or a closed
        // one, is left as it is.
        if (!open_ || hasPendingChanges())
            return;
        for (const QString &t : written)
            if (followed_.contains(t)) {
                refresh();
                return;
            }
    });
}

void Query::refresh()
{
    const QVariant id = value(QStringLiteral("id"));
    // The old position is the fallback when the record with that id has gone.
    const int row = current_;
    dm_->OpenQuery(statement_, *this);
    if (!id.isNull())
        for (int r = 0; r < recordCount(); ++r)
            if (rows_[r].values[fieldIndex(QStringLiteral("id"))] == id) {
                setCurrentRow(r);
                return;
            }
    // The old position is clamped to the new end: with current 5 and now 3 rows, row 2 becomes
    // current.
    if (row >= 0)
        setCurrentRow(std::min(row, recordCount() - 1));
}

void Query::cancel()
{
    beginResetModel();
    // Walks backwards, so erasing an inserted row does not shift rows still to be visited.
    for (int r = recordCount() - 1; r >= 0; --r) {
        Row &row = rows_[r];
        if (row.inserted) {
            rows_.erase(rows_.begin() + r);
            continue;
        }
        if (!row.original.empty())
            row.values = row.original;
        row.original.clear();
        row.changed.clear();
    }
    endResetModel();
    // After new rows are dropped, a current row past the end moves to the last row, or to -1 when
    // none are left.
    if (current_ >= recordCount())
        setCurrentRow(recordCount() - 1);
}

void Query::deleteCurrent()
{
    if (current_ < 0 || current_ >= recordCount())
        return;
    Row &row = rows_[current_];
    if (!row.inserted) {
        const QString table = baseTable();
        const int idCol = fieldIndex(QStringLiteral("id"));
        if (table.isEmpty() || idCol < 0 || !schema::tableNames().contains(table))
            throw DbError(statement_.sql, QStringLiteral("This record cannot be deleted."));
        // Only the record as it was read is deleted: one changed meanwhile
        // by someone else is left alone.
        const std::vector<QVariant> &read = row.original.empty() ? row.values : row.original;
        const QStringList tableColumns = schema::columnNames(table);
        QStringList checks;
        // The id comes first, matching "id=?", then one read value per check, in the same order as
        // the checks.
        QVariantList vals{read[idCol]};
        for (int c = 0; c < fields_.size(); ++c) {
            // Duplicate names, the id and the save marker add no check; every other column of the
            // base table must still hold its read value.
            if (c == idCol || !tableColumns.contains(fields_[c]) || fields_.indexOf(fields_[c]) != c
                || isSaveMarker(fields_[c]))
                continue;
            checks << sql::sameValue(fields_[c], dm_->engine());
            vals << read[c];
        }
        const QString where = checks.isEmpty() ? QString() : QStringLiteral(" and ") + checks.join(QStringLiteral(" and "));
        // The record leaves the list once the deletion is committed; when
        // the caller's transaction rolls back it stays.
        const quint64 key = row.key;
        QPointer<Query> self(this);
        dm_->inTransaction([&] {
            // Any count other than one throws StaleRecordError, and the record stays in the list.
            if (dm_->Exec(Statement(QStringLiteral("delete from %1 where id=?%2").arg(table, where), vals)) != 1)
                throw StaleRecordError();
            dm_->afterCommit([self, key] {
                if (self)
                    self->removeRow(key);
            });
        }, false);
        return;
    }
    // A new, never-written record is simply dropped from the list.
    removeRow(row.key);
}

void Query::removeRow(quint64 key)
{
    int r = -1;
    // Keys are unique, so at most one row matches.
    for (int i = 0; i < recordCount(); ++i)
        if (rows_[i].key == key)
            r = i;
    if (r < 0)
        return;
    const int current = current_;
    beginRemoveRows({}, r, r);
    rows_.erase(rows_.begin() + r);
    endRemoveRows();
    // setCurrentRow returns early when the row equals current_. Its target is never below -1, so
    // it never equals -2, and the signal always fires.
    current_ = -2; // force the signal
    // Removing row 2 while row 4 is current makes row 3 current. If the current row itself was
    // removed, the same index stays current, or the last row when it was the end.
    const int next = current > r ? current - 1 : current;
    setCurrentRow(next < recordCount() ? next : recordCount() - 1);
}

int Query::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : recordCount(); }
int Query::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(fields_.size()); }

QVariant Query::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= recordCount() || index.column() >= fields_.size())
        return {};
    const QVariant &v = rows_[index.row()].values[index.column()];
    switch (role) {
    case Qt::DisplayRole:
        // Doubles are shown with two decimals (12.5 → "12.50"); EditRole still gives the raw
        // value.
        if (v.typeId() == QMetaType::Double)
            return QString::number(v.toDouble(), 'f', 2);
        return v;
    case Qt::EditRole:
        return v;
    case Qt::TextAlignmentRole:
        // Only numeric values are right-aligned; for other types the view uses its default.
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

bool Query::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= recordCount())
        return false;
    setValue(index.row(), fields_[index.column()], value);
    return true;
}

QVariant Query::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section < 0 || section >= fields_.size())
        return {};
    // Captions are looked up by the exact field name; a field with none shows its own name.
    return captions_.value(fields_[section], fields_[section]);
}

Qt::ItemFlags Query::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

} // namespace tw

namespace tw {

Query &asQuery(Records &list)
{
    if (auto *q = qobject_cast<Query *>(&list))
        return *q;
    // Any Records that is not a Query leads here, named by the list's own name.
    throw DbError(list.name(), QStringLiteral("The list is no query of the data module."));
}

const Query &asQuery(const Records &list) { return asQuery(const_cast<Records &>(list)); }

void openRecords(Records &list, const Statement &s)
{
    Query &q = asQuery(list);
    // The statement is replaced before the data module is checked, so it stays the list's
    // statement even if this call throws.
    q.setStatement(s);
    if (!q.dm())
        throw DbError(s.sql, QStringLiteral("The list has no data module."));
    q.dm()->OpenQuery(s, q);
}

} // namespace tw
