#pragma once
// The check-in correction window "客户入住纠正" (form 26): current and ended
// tenancies, their correction, deletion and export, under the row locks.
#include "tenancy/CheckInCorrection.h"
#include "tenancy/forms/CorrectionWindow.h"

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

    void search();        // 查询显示
    void searchHistory(); // 查询历史
    void showAll();       // 全部数据
    bool save();
    void removeSelected();
    // 选: another client for the tenancy being edited.
    void chooseClient();

    QLineEdit *searchRoom() const { return searchRoom_; }

    // How a client is chosen (the client picker by default); sets
    // appState().selectedClient.
    std::function<bool(TDM &, QWidget *)> clientPicker;

protected:
    void shown() override;

private:
    void reload(const TenancySearch &search, bool ended);
    void left(const QString &column);

    QLineEdit *searchRoom_ = nullptr;
    QLineEdit *searchCode_ = nullptr;
    QLineEdit *searchClient_ = nullptr;
};

// Registers form 26 and the room board's 查看入住合同并纠正.
void registerCheckInCorrectionForms();

} // namespace tw
