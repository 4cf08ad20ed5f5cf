/*
 * Helpers for test files, printed PDFs, template data and old schemas. Files are written and read
 * without reporting errors. PDFs are read back by running the pdftotext and pdfinfo programs, and
 * missingIn compares texts with all whitespace removed from both sides.
 */
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardItemModel>

namespace tw::test {

// TENWICK_SOURCE_DIR is set by the build as a string literal.
QString sourceDir() { return QStringLiteral(TENWICK_SOURCE_DIR); }

TempDir::TempDir() { dir_.setAutoRemove(true); }

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A file that cannot be opened is left unwritten, without notice.
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // An unreadable file and an empty one both give an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString pdfText(const QString &pdf)
{
    QProcess p;
    // "-" sends the text to standard output, which is read below; a run longer than 30 seconds
    // counts as a failure.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("<pdftotext failed: %1>").arg(QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPages(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    p.waitForFinished(30000);
    // Without pdfinfo, or without a "Pages:" line, nothing matches and the result is -1.
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    }
    return -1;
}

QString withoutBlanks(const QString &s)
{
    QString t = s;
    // \s takes spaces, tabs and line breaks alike.
    t.remove(QRegularExpression(QStringLiteral("\\s")));
    return t;
}

QStringList missingIn(const QString &text, const QStringList &wanted)
{
    const QString flat = withoutBlanks(text);
    QStringList missing;
    for (const QString &w : wanted) {
        // Both sides lose their blanks, so a wanted "Total 12" matches "Total12"; the result keeps
        // the wanted texts as given.
        if (!flat.contains(withoutBlanks(w)))
            missing << w;
    }
    return missing;
}

QStandardItemModel *rowsOf(const Row &row, int copies, QObject *parent)
{
    auto *m = new QStandardItemModel(parent);
    QStringList names;
    for (const auto &[name, value] : row)
        names << QString::fromUtf8(name);
    m->setHorizontalHeaderLabels(names);
    for (int i = 0; i < copies; ++i) {
        QList<QStandardItem *> items;
        for (const auto &[name, value] : row) {
            auto *it = new QStandardItem;
            // Only a column named exactly "id" counts up: id 7 with three copies gives 7, 8, 9,
            // while other columns repeat unchanged; headers follow the row's order.
            it->setData(qstrcmp(name, "id") == 0 ? QVariant(value.toLongLong() + i) : value, Qt::DisplayRole);
            items << it;
        }
        // The model takes ownership of the items, and parent owns the model.
        m->appendRow(items);
    }
    return m;
}

QStringList withoutRoomAccounts()
{
    // Listed from version 13 down to 8, so each version's additions are undone before those of the
    // version before it.
    QStringList undo;
    // Version 13: one id counter row per table.
    undo << QStringLiteral("DROP INDEX ux_maxvalue_table")
         << QStringLiteral("CREATE INDEX ix_maxvalue_table ON maxvalue(lower(tablename), id)");
    // Version 12: the phones and their readings.
    undo << QStringLiteral("DROP TABLE phone_readings") << QStringLiteral("DROP TABLE phone_devices");
    // Version 11: the payment methods.
    for (const char *table : {"cb", "client_into"})
        undo << QStringLiteral("ALTER TABLE %1 DROP COLUMN pay_method").arg(QLatin1String(table))
             << QStringLiteral("ALTER TABLE %1 DROP COLUMN pay_ref").arg(QLatin1String(table));
    // dzday gained only pay_method, unlike cb and client_into.
    undo << QStringLiteral("ALTER TABLE dzday DROP COLUMN pay_method");
    // Version 10: the record of operations.
    undo << QStringLiteral("DROP TABLE oplog") << QStringLiteral("DROP TABLE oplog_head");
    // Version 9: the operators' roles and rights.
    for (const char *column : {"role_staff", "role_admin", "role_leader", "qx_rz", "qx_tf", "qx_set", "qx_bgs", "qx_bak",
                               "qx_hf", "qx_ql", "qx_log"})
        undo << QStringLiteral("ALTER TABLE baseinfo DROP COLUMN %1").arg(QLatin1String(column));
    // Version 8: the room account.
    undo << QStringLiteral("ALTER TABLE cb DROP COLUMN rent_from") << QStringLiteral("ALTER TABLE cb DROP COLUMN rent_months")
         << QStringLiteral("ALTER TABLE cb DROP COLUMN carried_to") << QStringLiteral("ALTER TABLE log DROP COLUMN fw_id")
         << QStringLiteral("ALTER TABLE log DROP COLUMN amount");
    return undo;
}

} // namespace tw::test
