#pragma once
// A list of records as windows see it: named columns of values held in
// memory, a current record, and edits kept in memory until a business
// operation stores them. The rules open a list and store its edits; windows
// read it, show it (it is a table model) and type into it. Nothing here
// knows where the records come from.
#include <QAbstractTableModel>
#include <QStringList>
#include <QVariant>

namespace tw {

class Records : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // The name the list was made with ("charges", "ledger", ...).
    virtual QString name() const = 0;
    virtual bool isOpen() const = 0;
    // Empties the list (until it is opened again).
    virtual void close() = 0;

    virtual int recordCount() const = 0;
    bool isEmpty() const { return recordCount() == 0; }
    virtual int currentRow() const = 0;
    virtual void setCurrentRow(int row) = 0;
    // Makes the first record current; false when there is none.
    virtual bool first() = 0;
    // Moves to the next record; past the last, atEnd() and false.
    virtual bool next() = 0;
    bool atEnd() const { return currentRow() < 0 || currentRow() >= recordCount(); }

    virtual const QStringList &fieldNames() const = 0;
    // The column of a field, regardless of case; -1 when there is none.
    virtual int fieldIndex(const QString &field) const = 0;
    bool hasField(const QString &field) const { return fieldIndex(field) >= 0; }

    // Values of the current record, or of a row (null outside the rows).
    QVariant value(const QString &field) const { return value(currentRow(), field); }
    virtual QVariant value(int row, const QString &field) const = 0;
    // The value of a column found with fieldIndex (null outside the rows).
    virtual QVariant valueAt(int row, int column) const = 0;
    QString text(const QString &field) const { return value(field).toString(); }
    double number(const QString &field) const { return value(field).toDouble(); }
    qint64 integer(const QString &field) const { return value(field).toLongLong(); }
    bool boolean(const QString &field) const { return value(field).toInt() != 0; }

    // Editing in memory; a business operation stores the edits.
    void setValue(const QString &field, const QVariant &v) { setValue(currentRow(), field, v); }
    virtual void setValue(int row, const QString &field, const QVariant &v) = 0;
    // Appends an empty record and makes it current; its row.
    virtual int appendRecord() = 0;
    virtual bool hasPendingChanges() const = 0;
    // Drops the edits not stored (new records disappear, edited values return).
    virtual void cancel() = 0;

    // Reads the records again, staying on the record with the same id.
    virtual void refresh() = 0;
    // Keeps an open list current: whenever a change to one of the tables is
    // committed, the list is read again, staying on the record with the same
    // id. A list with unsaved changes is left alone.
    virtual void followTables(const QStringList &tables) = 0;
    // Column captions for grids (field name when not set).
    virtual void setCaption(const QString &field, const QString &caption) = 0;

Q_SIGNALS:
    void currentRowChanged(int row);
};

} // namespace tw
