#pragma once
// The charge lists of the settlement and payment windows: chosen columns of
// a query under their captions, amounts kept as numbers, dates as dates.
// A list may carry a tick column in front, whose ticks the window holds.
#include <QAbstractTableModel>
#include <QSet>
#include <QString>
#include <utility>
#include <vector>

namespace tw {

class Query;

using ListColumns = std::vector<std::pair<QString, QString>>; // column, caption

class ChargeListModel : public QAbstractTableModel {
public:
    ChargeListModel(Query &list, ListColumns columns, QObject *parent = nullptr);

    // A tick column in front, captioned `caption`, ticking records by id.
    void setTickColumn(const QString &caption);
    const QSet<qint64> &ticked() const { return ticked_; }
    void setTicked(qint64 id, bool on);
    void clearTicks();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Shows the query's rows as they are now.
    void refresh();

protected:
    // The query column shown in a view column (empty for the tick column).
    QString fieldAt(int column) const;
    Query &list() const { return list_; }

private:
    int offset() const { return tickCaption_.isEmpty() ? 0 : 1; }
    qint64 idAt(int row) const;

    Query &list_;
    ListColumns columns_;
    QString tickCaption_;
    QSet<qint64> ticked_;
};

} // namespace tw
