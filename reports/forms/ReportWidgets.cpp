/*
 * Builds the small pieces the report windows share: the database a window works in, the configured
 * captions of the fee columns, the totals line under a list, and preconfigured date boxes,
 * read-only list views and command buttons. captionOr supplies every caption feeColumns puts out,
 * and footerText later matches the summed columns against those same pairs to name each total and
 * choose its number format. The widget helpers create and set up Qt objects under the parent they
 * are given, which owns them from then on.
 */
#include "reports/forms/ReportWidgets.h"

#include "base/Numbers.h"
#include "base/AppState.h"
#include "base/Errors.h"
#include "domain/Database.h"
#include "widgets/FormBase.h"
#include "widgets/RecordWidgets.h"

#include <QDateEdit>
#include <QHash>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>

namespace tw {

TDM &reportDatabase(TDM *given)
{
    if (TDM *dm = databaseOrNull(given))
        return *dm;
    throw UserError(kNoFunctionMessage);
}

// The four meter keys are read from the field captions held in appState, and any other key goes
// through configuredCaption. An empty result from either falls back to `usual`.
QString captionOr(const QString &key, const QString &usual)
{
    // The meters by their own names (configuredCaption gives their unit-price labels).
    const FieldCaptions &f = appState().fields;
    const QHash<QString, QString> meters{{QStringLiteral("rs"), f.rs},
                                         {QStringLiteral("ls"), f.ls},
                                         {QStringLiteral("db"), f.db},
                                         {QStringLiteral("mq"), f.mq}};
    const QString c = meters.contains(key) ? meters.value(key) : configuredCaption(key);
    return c.isEmpty() ? usual : c;
}

ListColumns feeColumns(const QString &utilitySuffix, const QStringList &columns)
{
    // The first six pairs take their column names from `columns` by position. QStringList::value
    // gives an empty name for a missing position, so a short list leaves those columns unnamed
    // instead of failing. Only the four utilities get the suffix.
    ListColumns c{{columns.value(0), captionOr(QStringLiteral("ls"), QStringLiteral("冷水")) + utilitySuffix},
                  {columns.value(1), captionOr(QStringLiteral("rs"), QStringLiteral("热水")) + utilitySuffix},
                  {columns.value(2), captionOr(QStringLiteral("db"), QStringLiteral("电表")) + utilitySuffix},
                  {columns.value(3), captionOr(QStringLiteral("mq"), QStringLiteral("煤气")) + utilitySuffix},
                  {columns.value(4), captionOr(QStringLiteral("field0"), QStringLiteral("电视费"))},
                  {columns.value(5), captionOr(QStringLiteral("field01"), QStringLiteral("其他费"))}};
    // The custom fees always use the fixed names field1 to field6, both as the column and as the
    // caption key, whatever `columns` holds. That makes twelve pairs in all.
    for (int i = 1; i <= 6; ++i)
        c.emplace_back(QStringLiteral("field%1").arg(i),
                       captionOr(QStringLiteral("field%1").arg(i), QStringLiteral("自定义费")));
    return c;
}

QString footerText(const ListTotals &totals, const ListColumns &columns)
{
    QStringList parts;
    for (const auto &[column, sum] : totals.sums) {
        QString caption = column;
        // Every matching pair overwrites the caption, so the last match wins. With no match the
        // raw column name stays, so a sum under an unlisted "qtf" is shown as "qtf：…".
        for (const auto &[c, text] : columns)
            if (c == column)
                caption = text;
        if (caption.isEmpty())
            continue; // an item not in use
        // Amounts read as money; uses, areas and counts as plain numbers.
        const ValueFormat format = isMoneyCaption(caption) ? ValueFormat::Money : ValueFormat::Reading;
        parts << caption + QStringLiteral("：") + numberShown(sum, format);
    }
    // A count of 3 gives the prefix "合计（3笔）" and two spaces, followed by the parts separated by
    // three spaces.
    return QStringLiteral("合计（%1笔）  ").arg(totals.count) + parts.join(QStringLiteral("   "));
}

QDateEdit *dateEdit(QWidget *parent, const QDate &date)
{
    auto *d = new QDateEdit(date, parent);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setCalendarPopup(true);
    return d;
}

QTableView *listView(QAbstractItemModel *model, QWidget *parent)
{
    auto *view = new QTableView(parent);
    view->setModel(model);
    view->setItemDelegate(new AmountDelegate(view));
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    // With no edit triggers, single selection and whole-row selection, the list can only be read,
    // one whole row at a time.
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->setDefaultSectionSize(22);
    return view;
}

QPushButton *commandButton(const QString &text, QWidget *parent, const std::function<void()> &run)
{
    auto *b = new QPushButton(text, parent);
    // The button never becomes the dialog's default on focus, so pressing Enter in a date box does
    // not run it.
    b->setAutoDefault(false);
    // `parent` is the connection's context, so `run` is no longer called once the parent is
    // destroyed.
    QObject::connect(b, &QPushButton::clicked, parent, run);
    return b;
}

} // namespace tw
