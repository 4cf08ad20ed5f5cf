#pragma once
// The check-in correction window "客户入住纠正" (form 26): current and ended
// tenancies, their correction, deletion and export, under the row locks.
#include "tenancy/CheckInCorrection.h"
#include "print/forms/CorrectionWindow.h"

#include <functional>

class QLineEdit;

namespace tw {

class TDM;

class TfrmRz1 : public CorrectionWindow {
    Q_OBJECT
public:
    // Opens on the current tenancies whose room number contains roomCode.
    explicit TfrmRz1(const QString &roomCode = {}, QWidget *parent = nullptr, TDM *dm = nullptr);
    ~TfrmRz1() override;

    // 查询历史: the ended tenancies that match the search.
    void searchHistory();
    // 选: another client for the tenancy being edited.
    void chooseClient();

    QLineEdit *searchRoom() const { return searchRoom_; }


protected:
    void addSearchEntries(QuickSearchBox &box) override;
    void takeFilter(bool all) override;
    void openList() override;
    void store() override;
    bool removeCurrent() override;
    void shown() override;

private:
    void left(const QString &column);

    QLineEdit *searchRoom_ = nullptr;
    QLineEdit *searchCode_ = nullptr;
    QLineEdit *searchClient_ = nullptr;
    TenancySearch filter_;
    bool ended_ = false;
};

// Registers form 26 and the room board's 查看入住合同并纠正.
void registerCheckInCorrectionForms();

} // namespace tw
