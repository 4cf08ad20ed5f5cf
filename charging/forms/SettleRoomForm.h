#pragma once
// 结算租金水电及收费 from the room window, for a room charged by reading:
// the month's meter readings typed (previous reading, current reading, use
// and amount, computed as they are typed), the bill confirmed, then saved.
#include "charging/SingleSettlement.h"
#include "widgets/FormBase.h"

#include <optional>

class QLabel;
class QLineEdit;

namespace tw {

class TDM;

class TfrmSettleRoom : public TwDialog {
    Q_OBJECT
public:
    // `start`: BeginSettlement of the month to settle.
    TfrmSettleRoom(TDM &dm, SettlementStart start, QWidget *parent = nullptr);

    // 确定: checks the readings, asks "确认为 … 结算 … 共 …?", saves; true
    // when the charge was saved (the dialog accepted).
    bool confirm();

    QLineEdit *readingEntry(Utility u) const { return readings_[u]; }
    QLabel *useLabel(Utility u) const { return uses_[u]; }
    QLabel *amountLabel(Utility u) const { return amounts_[u]; }
    QString totalText() const;
    QString problemText() const;
    const std::optional<ChargeRecord> &computed() const { return computed_; }
    const std::optional<ChargeRecord> &saved() const { return saved_; }

private:
    void typed(Utility u);
    void showFigures();

    TDM &dm_;
    SettlementStart start_;
    SettlementPolicy policy_;
    std::vector<Utility> shown_;
    QLineEdit *readings_[4] = {};
    QLabel *uses_[4] = {};
    QLabel *amounts_[4] = {};
    QLabel *total_ = nullptr;
    QLabel *problem_ = nullptr;
    std::optional<ChargeRecord> computed_;
    std::optional<ChargeRecord> saved_;
};

} // namespace tw
