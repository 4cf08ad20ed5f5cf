#pragma once
// Changing an operator's password. Widget-free: refusals are thrown.
#include <QString>
#include <QStringList>

namespace tw {

class TDM;

// Sets the password of the operator (base information of kind 9) with this
// code, when oldPassword is the operator's current password. The password is
// stored as a salted hash; an empty new password removes the password. Only
// that one operator row is written. False when no operator of the code has
// that password, or when not exactly one row would change (nothing is
// written then). Throws DbError when the database fails.
bool ChangePassword(TDM &dm, const QString &code, const QString &newPassword, const QString &oldPassword);

// The password change as the operator types it: checks that the trimmed new
// password and its confirmation agree, changes the password with the trimmed
// values and refreshes the operator list. Throws UserError
// "新密码和确认密码不一致!" or "密码错误!" when nothing was changed, and
// DbError when the database fails.
void ChangeOperatorPassword(TDM &dm, const QString &code, const QString &oldPassword, const QString &newPassword,
                            const QString &confirmation);

// The codes of the operators in the program's operator list as last read,
// in its order; none while the list is not open.
QStringList OperatorCodes(const TDM &dm);

} // namespace tw
