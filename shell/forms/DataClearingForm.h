#pragma once
// The data-clearing window: empties the business data after a confirmation.
// Created once and shown from the administrator home page when needed.
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace tw {

class TDM;

class TfrmSjql : public QDialog {
    Q_OBJECT
public:
    // Without a data module the program's one is used when "确定" is pressed.
    explicit TfrmSjql(QWidget *parent = nullptr, TDM *dm = nullptr);

    // The "确定": asks, clears, reports, and closes the window.
    void confirm();

    QPushButton *okButton() const { return ok_; }
    QPushButton *backButton() const { return back_; }
    QLineEdit *confirmText() const { return typed_; }

private:
    TDM *dm_;
    QPushButton *ok_ = nullptr;
    QPushButton *back_ = nullptr;
    QLineEdit *typed_ = nullptr;
};

// The "确定" of the clearing window: checks the typed confirmation, asks
// "确定要清零吗?", backs up and clears (see clearWithSafeguards) and tells
// "数据清零完毕!" with the backup's name, or why nothing was cleared. True
// when the data was cleared.
bool confirmAndClearBusinessData(TDM &dm, const QString &typed, QWidget *parent = nullptr);

} // namespace tw
