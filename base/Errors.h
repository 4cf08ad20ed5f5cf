#pragma once
// Errors raised below the windows. Code under the windows never talks to the
// operator: it throws, and the window (or a small submit function beside it)
// catches the error and shows message().
#include <QString>
#include <stdexcept>

namespace tw {

// Every error of the program; message() is the text the operator sees.
class Error : public std::runtime_error {
public:
    explicit Error(const QString &message) : std::runtime_error(message.toStdString()), message_(message) {}
    virtual QString message() const { return message_; }

private:
    QString message_;
};

// A business rule refused the operation; the message is the operator's text
// ("房号不能为空!", "输入不正确,请输入数值型!"). Nothing was written.
class UserError : public Error {
public:
    explicit UserError(const QString &message) : Error(message) {}
};

// An edit or delete found the record changed or deleted by someone else since
// it was read; nothing was written.
class StaleRecordError : public UserError {
public:
    StaleRecordError() : UserError(QStringLiteral("该记录已被其他用户修改或删除，请刷新后再试")) {}
};

// A refused entry of one field: field() names the column, so that the window
// can put the cursor there.
class FieldError : public UserError {
public:
    FieldError(const QString &field, const QString &message) : UserError(message), field_(field) {}
    QString field() const { return field_; }

private:
    QString field_;
};

} // namespace tw
