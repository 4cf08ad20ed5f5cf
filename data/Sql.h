#pragma once
// A statement with its bound values, and the error raised by failed statements.
#include "base/Errors.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <vector>

namespace tw {

struct Statement {
    Statement() = default;
    Statement(const char *text) : sql(QString::fromUtf8(text)) {}
    Statement(QString text, QVariantList values = {}) : sql(std::move(text)), params(std::move(values)) {}

    bool isEmpty() const { return sql.isEmpty(); }
    bool operator==(const Statement &o) const { return sql == o.sql && params == o.params; }

    QString sql;          // SQL text with ? placeholders
    QVariantList params;  // values bound to the placeholders, in order
};

// A statement of a transaction sent to the server together with others
// (TDM::runTransactions). With oneRow the statement yields rows (a select,
// or a change with "returning") and its transaction fails unless it yields
// exactly one: a check made where the rows are, before the statements after
// it run.
struct SentStatement {
    Statement statement;
    bool oneRow = false;
};
using SentTransaction = std::vector<SentStatement>;

// "?,?,?": n placeholders for a list of bound values.
inline QString placeholders(qsizetype n)
{
    QString marks;
    for (qsizetype i = 0; i < n; ++i)
        marks += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
    return marks;
}

// Raised when a statement (or opening the database) fails. statement() is
// the statement text and detail() the database's own message: both go to the
// day's log when the error is made, never to the operator. message() is the
// operator's sentence, in Chinese, saying what failed and what to do.
class DbError : public Error {
public:
    enum class Kind {
        Other,
        UniqueViolation, // the row would have broken a rule of uniqueness
        Busy,            // a deadlock or serialization failure: the whole transaction may be tried again
        Open,            // the database could not be opened
        Refused,         // the program refused (detail is its own sentence for the operator)
    };
    DbError(const QString &statement, const QString &detail, Kind kind = Kind::Other);
    QString statement() const { return statement_; }
    QString detail() const { return detail_; }
    // The statement and the database's message, as the log has them.
    QString technical() const { return detail_.isEmpty() ? statement_ : statement_ + QLatin1Char('\n') + detail_; }
    Kind kind() const { return kind_; }
    bool isUniqueViolation() const { return kind_ == Kind::UniqueViolation; }
    bool isRetryable() const { return kind_ == Kind::Busy; }
    QString message() const override;

private:
    QString statement_;
    QString detail_;
    Kind kind_;
};

} // namespace tw
