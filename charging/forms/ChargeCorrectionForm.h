#pragma once
// 收费数据纠正: the collected charge records corrected or deleted
// afterwards under the row locks, and the bill printed again; 错误纠正, the
// launcher of the three correction windows.
#include "charging/ChargeCorrections.h"
#include "print/forms/PrintDocument.h"
#include "print/forms/CorrectionWindow.h"

class QLineEdit;
class QSpinBox;

namespace tw {

class TfrmSf1 : public CorrectionWindow {
    Q_OBJECT
public:
    explicit TfrmSf1(QWidget *parent = nullptr, TDM *dm = nullptr);
    ~TfrmSf1() override;

    QLineEdit *roomSearch() const { return room_; }
    QLineEdit *codeSearch() const { return code_; }
    QSpinBox *yearSearch() const { return year_; }
    QSpinBox *monthSearch() const { return month_; }


protected:
    void addSearchEntries(QuickSearchBox &box) override;
    void takeFilter(bool all) override;
    void openList() override;
    void store() override;
    bool confirmStore() override;
    void printCurrent() override;
    bool removeCurrent() override;

private:
    QLineEdit *room_ = nullptr;
    QLineEdit *code_ = nullptr;
    QSpinBox *year_ = nullptr;
    QSpinBox *month_ = nullptr;
    PaidChargeFilter filter_;
};

// 错误纠正: 客户入住纠正, 退房信息纠正 and 收费数据纠正 run their actions.
class TfrmCwjz : public TwDialog {
    Q_OBJECT
public:
    explicit TfrmCwjz(QWidget *parent = nullptr);
};

// Registers the correction window (form 112) and the launcher (form 111).
void registerChargeCorrectionForms();

} // namespace tw
