/*
 * A table model over a Query. It shows the chosen fields under their captions and can add a tick
 * column in front. The tick column exists only while its caption is non-empty, and it shifts every
 * query column right by offset(). Ticks are kept as a set of record ids rather than row numbers,
 * so they follow the records when the query is reopened or re-sorted.
 */
#include "charging/forms/ChargeListModel.h"

#include "data/Query.h"

#include <QBrush>
#include <QColor>
#include <QRegularExpression>

namespace tw {

ChargeListModel::ChargeListModel(Query &list, ListColumns columns, QObject *parent)
    : QAbstractTableModel(parent), list_(list), columns_(std::move(columns))
{
}

void ChargeListModel::setTickColumn(const QString &caption)
{
    // The column count changes with the caption, so the view is reset instead of being sent a
    // change signal.
    beginResetModel();
    tickCaption_ = caption;
    endResetModel();
}

void ChargeListModel::setTicked(qint64 id, bool on)
{
    if (on)
        ticked_.insert(id);
    else
        ticked_.remove(id);
    // Only the tick column shows ticks, so only that column is signalled. Nothing is emitted when
    // there is no tick column or no row.
    if (offset() != 0 && rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0));
}

void ChargeListModel::clearTicks()
{
    ticked_.clear();
    // A full reset makes the view repaint every checkbox as unticked.
    refresh();
}

int ChargeListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : list_.recordCount(); }

int ChargeListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(columns_.size()) + offset();
}

QString ChargeListModel::fieldAt(int column) const
{
    // Maps a view column back to an index in columns_. The tick column and any column past the end
    // give an empty name.
    const int c = column - offset();
    return c >= 0 && c < int(columns_.size()) ? columns_[size_t(c)].first : QString();
}

qint64 ChargeListModel::idAt(int row) const { return list_.value(row, QStringLiteral("id")).toLongLong(); }

QVariant ChargeListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    // The tick column carries only a check state and a pale yellow background. It has no text of
    // its own.
    if (index.column() < offset()) {
        if (role == Qt::CheckStateRole)
            return ticked_.contains(idAt(index.row())) ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::BackgroundRole)
            return QBrush(QColor(255, 255, 200));
        return {};
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const QVariant v = list_.value(index.row(), columns_[size_t(index.column() - offset())].first);
    if (v.typeId() == QMetaType::QString) {
        // Date-times of date columns show as their date.
        static const QRegularExpression dateTime(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}[T ]00:00"));
        const QString s = v.toString();
        if (dateTime.match(s).hasMatch())
            return s.left(10);
    }
    return v;
}

bool ChargeListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only the check state of the tick column can be edited. Query fields are read-only through
    // this model.
    if (!index.isValid() || index.column() >= offset() || role != Qt::CheckStateRole)
        return false;
    setTicked(idAt(index.row()), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags ChargeListModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() < offset())
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant ChargeListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        // The tick column's header is its caption. The other sections are offset to find their
        // caption in columns_.
        if (section < offset())
            return tickCaption_;
        return columns_[size_t(section - offset())].second;
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

void ChargeListModel::refresh()
{
    // An empty reset makes the view re-read row count and data from the query as it stands.
    beginResetModel();
    endResetModel();
}

} // namespace tw
