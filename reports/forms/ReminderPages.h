#pragma once
// The reminder tabs of the administrator's home page: vacant rooms, the
// arrears and contract alarms, the settlement reminder and the rent
// increases. Each page computes its lists anew on refresh(); a list that
// cannot be read is told once and the page's grids stay empty.
#include "reports/Reminders.h"

#include <QAbstractTableModel>
#include <QTableView>
#include <QWidget>
#include <functional>

class QProgressBar;

namespace tw {

class TDM;

inline const QString kReminderFailure = QStringLiteral("提醒数据读取失败：");


struct ReminderColumn {
    QString field;
    QString caption;
    bool hidden = false;
};

// A reminder list under chosen columns; rows the predicate picks are drawn
// in the highlight style. Columns the list lacks stay empty.
class ReminderListModel : public QAbstractTableModel {
public:
    using Highlight = std::function<bool(const ReminderList &, int row)>;
    ReminderListModel(QList<ReminderColumn> columns, Highlight highlight, QObject *parent = nullptr);

    void setList(ReminderList list);
    const ReminderList &list() const { return list_; }
    const QList<ReminderColumn> &columns() const { return columns_; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<ReminderColumn> columns_;
    Highlight highlight_;
    ReminderList list_;
};

// A read-only grid of one reminder list.
class ReminderGrid : public QTableView {
    Q_OBJECT
public:
    ReminderGrid(const QString &name, QList<ReminderColumn> columns, ReminderListModel::Highlight highlight,
                 QWidget *parent);
    void setList(ReminderList list);
    ReminderListModel *listModel() const { return model_; }

private:
    ReminderListModel *model_;
};

class ReminderPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Computes the page's lists and shows them.
    void refresh(TDM &dm);
    ReminderGrid *grid(const QString &name) const;

protected:
    virtual void compute(TDM &dm) = 0;
    virtual void clear() = 0;
};

// The page of a tab of the administrator's home page (空房查看, 报警提醒,
// 结算提醒, 租金递增 by their captions); nullptr for other captions.
ReminderPage *makeReminderPage(const QString &caption, QWidget *parent);

} // namespace tw
