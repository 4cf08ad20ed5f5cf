#pragma once
// The decisions on office records: a leader approves work requests, staff
// mark leader tasks as executed. The decision (result, by whom, on which
// day) is typed into the current record of the list; recording it marks the
// record done (`expand11`), withdrawing marks it not done, and either saves
// the record.
#include "registry/Baseinfo.h"
#include "registry/OfficeKinds.h"

namespace tw {

class Tclass_ctr_Decision {
public:
    // The operator is the one who decides when the record names nobody.
    Tclass_ctr_Decision(TDM &dm, const DecisionKind &kind, QString operatorName);

    const DecisionKind &kind() const { return kind_; }
    Records &list() const { return records_.list(); }
    void Refresh() { records_.Refresh(); }

    // Records the decision on the current record: done, decided by the
    // operator and dated today where the record leaves these empty. Throws
    // UserError(nothingToDecide) on an empty list; StaleRecordError or
    // DbError when the database refuses (the typed decision is dropped then).
    void Decide();
    // Marks the current record not done, keeping what it says. Throws
    // UserError(nothingToWithdraw) on an empty list.
    void Withdraw();

private:
    void record(bool done);

    TDM &dm_;
    const DecisionKind &kind_;
    QString operator_;
    Tclass_ctr_Baseinfo records_;
};

} // namespace tw
