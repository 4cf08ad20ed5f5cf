#pragma once
// A statement with its bound values, and the error raised by failed statements.
#include "base/Errors.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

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

// "?,?,?": n placeholders for a list of bound values.
inline QString placeholders(qsizetype n)
{
    QString marks;
    for (qsizetype i = 0; i < n; ++i)
        marks += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
    return marks;
}

// Raised when a statement fails. statement() is the statement text, as
// logged; detail() carries the database's own message; message() both.
class DbError : public Error {
public:
    // The refusals the program answers with a message of its own.
    enum class Kind { Other, UniqueViolation };
    DbError(const QString &statement, const QString &detail, Kind kind = Kind::Other)
        : Error(detail.isEmpty() ? statement : statement + QLatin1Char('\n') + detail), statement_(statement),
          detail_(detail), kind_(kind) {}
    QString statement() const { return statement_; }
    QString detail() const { return detail_; }
    // The row would have broken a rule of uniqueness (a unique index or key).
    bool isUniqueViolation() const { return kind_ == Kind::UniqueViolation; }

private:
    QString statement_;
    QString detail_;
    Kind kind_;
};

} // namespace tw
