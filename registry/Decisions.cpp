/*
 * Records or withdraws a decision on the current row of an office list. Both public calls run
 * record, which fills the decider and the date only where they are blank, sets the done flag and
 * posts the row.
 */
#include "registry/Decisions.h"

#include "base/Clock.h"
#include "base/Errors.h"
#include "data/DataModule.h"

namespace tw {

Tclass_ctr_Decision::Tclass_ctr_Decision(TDM &dm, const DecisionKind &kind, QString operatorName)
    : dm_(dm), kind_(kind), operator_(std::move(operatorName)), records_(dm, kind.kind, operator_)
{
}

void Tclass_ctr_Decision::Decide() { record(true); }
void Tclass_ctr_Decision::Withdraw() { record(false); }

void Tclass_ctr_Decision::record(bool done)
{
    Query &q = asQuery(list());
    if (q.isEmpty() || q.atEnd()) {
        q.cancel();
        throw UserError(done ? kind_.nothingToDecide : kind_.nothingToWithdraw);
    }
    if (done) {
        if (q.text(QStringLiteral("expand1")).trimmed().isEmpty())
            q.setValue(QStringLiteral("expand1"), operator_);
        if (q.text(QStringLiteral("expand10")).trimmed().isEmpty())
            q.setValue(QStringLiteral("expand10"), today());
    }
    q.setValue(QStringLiteral("expand11"), done);
    try {
        dm_.PostMarked(q);
    } catch (const Error &) {
        q.cancel();
        throw;
    }
    q.refresh();
}

} // namespace tw
