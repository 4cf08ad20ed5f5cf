#pragma once
// Pieces the report windows share: date boxes, read-only lists, command
// buttons and the configured captions of the fee columns.
#include "widgets/RecordWidgets.h"
#include "reports/Browse.h"

#include <QDate>
#include <QStringList>
#include <functional>

class QAbstractItemModel;
class QDateEdit;
class QPushButton;
class QTableView;
class QWidget;

namespace tw {

class TDM;

// The database a report window works in: the one given, or the program's.
// Throws UserError(kNoFunctionMessage) when there is none.
TDM &reportDatabase(TDM *given);

// The caption fields.ini gives `key`, or `usual` when it gives none.
QString captionOr(const QString &key, const QString &usual);

// The fee columns with the configured captions: the four utilities named by
// their meter followed by `utilitySuffix`, then the television fee, the
// other fee and the six custom fees. `columns` names the list's columns of
// the first six, in that order.
ListColumns feeColumns(const QString &utilitySuffix,
                       const QStringList &columns = {QStringLiteral("lsf"), QStringLiteral("rsf"), QStringLiteral("df"),
                                                     QStringLiteral("mqf"), QStringLiteral("dsf"), QStringLiteral("qtf")});

// The line under a list: "合计（n笔）" and "caption：sum" of each summed
// column, captioned as `columns` names it.
QString footerText(const ListTotals &totals, const ListColumns &columns);

// A date box showing "yyyy-MM-dd" with a calendar.
QDateEdit *dateEdit(QWidget *parent, const QDate &date);
// A read-only list of whole rows showing amounts with two decimals.
QTableView *listView(QAbstractItemModel *model, QWidget *parent);
// A push button running `run` when clicked; never the default button.
QPushButton *commandButton(const QString &text, QWidget *parent, const std::function<void()> &run);

} // namespace tw
