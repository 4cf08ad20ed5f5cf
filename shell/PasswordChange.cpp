/*
 * Changes an operator's password after checking the old one through FindOperator. The new hash and
 * the log entry are written in one transaction. ChangeOperatorPassword adds trimming, the
 * confirmation check and the refresh of cdsOpr, which OperatorCodes reads.
 */
#include "shell/PasswordChange.h"

#include "data/DataModule.h"
#include "data/Passwords.h"
#include "data/Query.h"
#include "domain/OperationLog.h"

namespace tw {

bool ChangePassword(TDM &dm, const QString &code, const QString &newPassword, const QString &oldPassword)
{
    const std::optional<OperatorRecord> op = dm.FindOperator(code, oldPassword);
    if (!op)
        return false;
    // An empty new password is stored as no value.
    const QVariant stored = newPassword.isEmpty() ? QVariant() : QVariant(passwords::hash(newPassword));
    TDM::Transaction tx(dm);
    // Matching the id, flag 9 and the code limits the update to the operator that was found.
    const int changed = dm.Exec(Statement(QStringLiteral("update baseinfo set expand1 = ? where id = ? and flag = 9 and code = ?"),
                                          {stored, op->id, op->code}));
    if (changed != 1)
        return false; // rolled back by tx
    // Logged inside the transaction, so the record exists only if the change is committed.
    logOperation(dm, QStringLiteral("修改密码"), op->code, QStringLiteral("密码已修改"));
    tx.commit();
    return true;
}

void ChangeOperatorPassword(TDM &dm, const QString &code, const QString &oldPassword, const QString &newPassword,
                            const QString &confirmation)
{
    // Compared before any database access.
    if (newPassword.trimmed() != confirmation.trimmed())
        throw UserError(QStringLiteral("新密码和确认密码不一致!"));
    if (!ChangePassword(dm, code.trimmed(), newPassword.trimmed(), oldPassword.trimmed()))
        throw UserError(QStringLiteral("密码错误!"));
    try {
        // Keep the operator list's snapshot in step with the stored password.
        dm.ReopenQuery(*dm.cdsOpr);
    } catch (const DbError &) {
        // The change is stored; a stale list only shows until the next open.
    }
}

QStringList OperatorCodes(const TDM &dm)
{
    QStringList codes;
    const Query &ops = *dm.cdsOpr;
    if (!ops.isOpen())
        return codes;
    for (int row = 0; row < ops.recordCount(); ++row)
        codes << ops.value(row, QStringLiteral("code")).toString();
    return codes;
}

} // namespace tw
