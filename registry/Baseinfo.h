#pragma once
// The editing cycle of the base-information editor, without widgets: add,
// edit, save, cancel and delete on the list of one kind, the deposit offset
// and the look-ups the input panel needs. The window maps its fields onto the
// current record of list(), calls these steps and shows what they throw.
#include "base/AppState.h"
#include "data/Query.h"
#include "data/Sql.h"
#include "domain/BaseinfoKinds.h"
#include "domain/RecordEditor.h"

#include <QList>
#include <QPair>
#include <QString>
#include <memory>
#include <optional>

namespace tw {

class TDM;

class Tclass_ctr_Baseinfo : public RecordEditor {
public:
    // The operator is the one who locks, registers and offsets.
    Tclass_ctr_Baseinfo(TDM &dm, const BaseinfoKind &kind, QString operatorName);
    // The record id of the operator logged in: the operators' list refuses
    // to delete it (0: none known).
    void setSignedInOperator(qint64 id, Role role = Role::None)
    {
        signedIn_ = id;
        signedInRole_ = role;
    }
    ~Tclass_ctr_Baseinfo() override;
    Tclass_ctr_Baseinfo(const Tclass_ctr_Baseinfo &) = delete;
    Tclass_ctr_Baseinfo &operator=(const Tclass_ctr_Baseinfo &) = delete;

    const BaseinfoKind &kind() const override { return kind_; }
    // The kind's list: the shared query of the data module named by the kind,
    // or the controller's own query when the data module has none of that name.
    Query &list() const override;

    // Reads the list again (the statement of the kind).
    void Refresh();

    // Appends a new record with a new id, the kind's flag and its defaults
    // (today, the operator, zero amounts, ...) and makes it current.
    void AddRecord() override;
    // Starts editing the current record: remembers its key. Throws UserError
    // when the row is locked by someone else ("该数据已经加锁，你没有权力操作数据!")
    // or is done (the kind's doneMessage).
    // False when the list is empty (nothing to edit).
    bool BeginEdit() override;
    bool isNew() const { return isNew_; }
    bool isEditing() const { return editing_; }
    QString oldKey() const { return oldKey_; }

    // Checks and saves the current record, then reads the list again staying
    // on it. Throws FieldError naming the column for an empty required field
    // ("<label>不能为空!"), an amount that is not a number ("输入不正确,请输入
    // 数值型!") or a key the kind has already ("<name>已经存在,请输入其他<name>");
    // the record then stays in editing. Throws StaleRecordError or DbError
    // when the database refuses; nothing is written then.
    // newPassword (operators only): the password to set, as typed (empty: no
    // password); nullopt keeps the stored one.
    void SaveRecord(const std::optional<QString> &newPassword = std::nullopt) override;
    // Drops the pending insert or edit and reads the list again.
    void CancelEdit() override;

    // Whether the current record may be deleted: throws UserError with the
    // reason (lock held by someone else, the operator "system", a room type
    // still used by rooms, a record that is done). False when the list is empty.
    bool CheckDelete() override;
    // The question the window asks before deleting: "是否要删除该<name>".
    QString deleteQuestion() const override;
    // Deletes the current record (after CheckDelete and the operator's yes).
    void DeleteRecord() override;

    // Booking deposits: adds the offsetting row (negative amount, detail
    // "定金对冲", dated today, same room, person and phone) in one
    // transaction and reads the list again. False when the list is empty.
    bool OffsetDeposit();

    // Locks and unlocks the current row; throw UserError with the reason.
    void Lock() override;
    void Unlock() override;

    // The rows a TypeLookup field offers: (id, code) of the kind `flag`.
    QList<QPair<qint64, QString>> typeChoices(int flag) const override;

    // The statement of the voucher print of the current record (empty when
    // the kind has no voucher or the record has no id).
    Statement voucherStatement() const;
    // Reads the voucher rows of the current record into `rows`; leaves them
    // empty when there is no statement. Throws DbError.
    void OpenVoucher(Records &rows) const;

private:
    void complete();
    QString shownText(const QString &column) const;
    void checkRequired() const;
    void checkRoom();
    void completeRoom();
    void checkInternalCode() const;
    void checkNumbers();
    void checkKey() const;
    void checkNotDone() const;
    // Refuses a save that would lock the logged-in operator out.
    void checkOwnOperator() const;

    TDM &dm_;
    const BaseinfoKind &kind_;
    std::unique_ptr<Query> own_;
    QString operator_;
    qint64 signedIn_ = 0;
    Role signedInRole_ = Role::None;
    QString oldKey_;
    QString oldInternalCode_;
    bool isNew_ = false;
    bool editing_ = false;
};

} // namespace tw
