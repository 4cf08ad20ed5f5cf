#pragma once
// A query of the data module: a statement with bound values whose result rows
// are held in memory (a static snapshot) and offered as a table model, with a
// current record, in-place editing and posting back to its base table.
#include "base/Records.h"
#include "data/Sql.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace tw {

class TDM;

class Query : public Records {
    Q_OBJECT
public:
    // tag 0: opened when the database is connected; 1: opened on demand.
    Query(TDM *dm, const QString &name, const Statement &initial = {}, int tag = 1, QObject *parent = nullptr);

    QString name() const override { return name_; }
    int tag() const { return tag_; }
    TDM *dm() const { return dm_; }

    const Statement &statement() const { return statement_; }
    void setStatement(const Statement &s);

    // Runs the statement and loads every row; throws DbError (use TDM::OpenQuery).
    void open();
    void close() override;
    bool isOpen() const override { return open_; }

    // Records.
    int recordCount() const override { return int(rows_.size()); }
    int currentRow() const override { return current_; }
    void setCurrentRow(int row) override;
    bool first() override;
    bool next() override;

    const QStringList &fieldNames() const override { return fields_; }
    int fieldIndex(const QString &field) const override;

    using Records::value;
    QVariant value(int row, const QString &field) const override;
    // The value of a column found with fieldIndex (null outside the rows).
    QVariant valueAt(int row, int column) const override;

    // Editing. Changes stay in memory until post().
    using Records::setValue;
    void setValue(int row, const QString &field, const QVariant &v) override;
    // Appends an empty record with the columns of the result (or of the base
    // table when the query was never opened) and makes it current.
    int appendRecord() override;
    bool hasPendingChanges() const override;
    // Writes the pending inserts and changes to the base table, in one
    // transaction (joining the caller's). A new record without an id gets
    // one from the id counter of its table. A changed record is written only
    // where the columns it changes still hold the values they were read
    // with; otherwise StaleRecordError, and nothing is written. The records
    // count as saved only once the outermost transaction commits: after a
    // rollback they are still pending and a later post() writes them.
    // Throws DbError or StaleRecordError.
    void post();
    // Drops pending changes (new records disappear, edited values return).
    void cancel() override;
    // A pending change of one column of a record: the value read (null for
    // a new record) and the value post() writes.
    struct FieldChange {
        QString field;
        QVariant before;
        QVariant after;
    };
    // The changes post() would write for a row, in the order of the
    // columns: of a new record every column that has a value, of a read one
    // the columns whose value differs from the one read. Columns outside the
    // base table, the id and the save marker (clientflag) are left out.
    QList<FieldChange> pendingChanges(int row) const;
    // Deletes the current record from the base table and, once that is
    // committed, from the result; provided the record still holds the values
    // it was read with (StaleRecordError otherwise, and nothing is deleted).
    void deleteCurrent();

    // The table that post() and deleteCurrent() write to; taken from
    // "select ... from <table>" when the statement reads one table.
    QString baseTable() const;
    void setBaseTable(const QString &table) { baseTable_ = table; }

    // Keeps an open list current: whenever a change to one of the tables is
    // committed (by this program), the list is read again, staying on the
    // record with the same id. A list with unsaved changes is left alone.
    void followTables(const QStringList &tables) override;
    // Reads the statement again, staying on the record with the same id.
    void refresh() override;

    // Column captions for grids (field name when not set).
    void setCaption(const QString &field, const QString &caption) override { captions_[field] = caption; }

    // QAbstractTableModel
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Row {
        std::vector<QVariant> values;
        std::vector<QVariant> original; // as read; empty while unchanged
        QSet<int> changed;
        bool inserted = false;
        quint64 key = 0; // identity across reloads of the vector
        int edits = 0;   // number of setValue calls, to tell later edits apart
    };
    Row newRow();
    Row *findRow(quint64 key);
    void removeRow(quint64 key);
    void loadColumnsFromTable();

    TDM *dm_;
    QString name_;
    int tag_;
    Statement statement_;
    QString baseTable_;
    bool open_ = false;
    QStringList fields_;
    QHash<QString, int> fieldIndex_;
    std::vector<Row> rows_;
    int current_ = -1;
    QHash<QString, QString> captions_;
    quint64 nextKey_ = 1;
    QStringList followed_;
    QMetaObject::Connection follow_;
};

// The query behind a list the rules made (every list is one); throws
// DbError for any other.
Query &asQuery(Records &list);
const Query &asQuery(const Records &list);
// Runs the statement into the list (its statement from now on); throws DbError.
void openRecords(Records &list, const Statement &s);

} // namespace tw
