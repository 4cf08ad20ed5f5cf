#pragma once
// Check-out of a let room (退房处理) and the corrections of stored
// check-outs (退房纠正).
#include "print/forms/PrintDocument.h"
#include "widgets/FormBase.h"
#include "tenancy/CheckOut.h"
#include "print/forms/CorrectionWindow.h"

#include <memory>

class QLabel;
class QLayout;
class QLineEdit;

namespace tw {

class PanelEntries;
class TDM;

class TfrmSfTf : public TwDialog {
    Q_OBJECT
public:
    // The check-out of the room's current tenancy; not ready (and told) when
    // the room is not let.
    explicit TfrmSfTf(qint64 roomId, QWidget *parent = nullptr, TDM *dm = nullptr);
    ~TfrmSfTf() override;

    bool isReady() const { return ready_; }
    PanelEntries &entries() const { return *entries_; }
    const CheckOutRecord &record() const { return record_; }
    // 确定: true when the check-out is stored (the window accepted).
    bool confirm();


    // The final reading entry of a meter (0 cold water .. 3 gas), null for a
    // meter the room does not charge.
    QLineEdit *finalReading(int meter) const { return finals_[size_t(meter)]; }

private:
    void buildReadings(QLayout *layout);
    void show(const CheckOutRecord &r);
    void showReadings(const CheckOutRecord &r);
    // The record as typed; false (and told) at an amount that is no number
    // or a final reading below the last one.
    bool take(CheckOutRecord &r) const;
    void left(const QString &column);
    void readingLeft(int meter);

    TDM *dm_;
    std::unique_ptr<PanelEntries> entries_;
    CheckOutRecord record_;
    bool ready_ = false;
    std::array<QLineEdit *, 4> finals_{};
    std::array<QLabel *, 4> usages_{};
    std::array<QLabel *, 4> fees_{};
};

class TfrmSfTf1 : public CorrectionWindow {
    Q_OBJECT
public:
    explicit TfrmSfTf1(QWidget *parent = nullptr, TDM *dm = nullptr);
    ~TfrmSfTf1() override;


protected:
    void addSearchEntries(QuickSearchBox &box) override;
    void takeFilter(bool all) override;
    void openList() override;
    void store() override;
    void printCurrent() override;

private:
    QLineEdit *searchRoom_ = nullptr;
    QString roomCode_;
};

// Prints the check-out statement of a stored check-out ("没有数据打印" when
// there is none).
void PrintCheckOut(TDM &dm, qint64 checkOutId);

// Registers the correction window (form 87) and the room lists' 退房处理.
void registerCheckOutForms();

} // namespace tw
