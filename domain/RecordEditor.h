#pragma once
// The steps of editing the list of one kind of record, as an editing window
// drives them: add, edit, save, cancel, delete and the row locks on the
// current record of list(), and the choices of the panel's look-ups. The
// steps throw what the operator is to be told.
#include "base/Records.h"
#include "domain/BaseinfoKinds.h"

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace tw {


class RecordEditor {
public:
    virtual ~RecordEditor() = default;

    virtual const BaseinfoKind &kind() const = 0;
    // The list being edited; its current record is the one the steps act on.
    virtual Records &list() const = 0;
    // Appends a new record and starts editing it.
    virtual void AddRecord() = 0;
    // Starts editing the current record; false (and nothing started) when it
    // may not be edited and the operator was told so.
    virtual bool BeginEdit() = 0;
    // Stores the record being edited (with a new password where the kind has one).
    virtual void SaveRecord(const std::optional<QString> &newPassword = std::nullopt) = 0;
    virtual void CancelEdit() = 0;
    // Whether the current record may be deleted (the operator told why not).
    virtual bool CheckDelete() = 0;
    // The question asked before the current record is deleted.
    virtual QString deleteQuestion() const = 0;
    virtual void DeleteRecord() = 0;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // The rows a look-up field offers: (id, code) of the kind `flag`.
    virtual QList<QPair<qint64, QString>> typeChoices(int flag) const = 0;
};

} // namespace tw
