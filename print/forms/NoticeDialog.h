#pragma once
// The dialog in which the operator types the notice printed on bills.
#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace tw {

class TfrmPrint_Tz : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPrint_Tz(QWidget *parent = nullptr);

    // Opens a fresh dialog modally; it sets the run-wide print notice.
    static void ask(QWidget *parent = nullptr);

    QPlainTextEdit *memo() const { return memo_; }
    QPushButton *okButton() const { return ok_; }
    QPushButton *exitButton() const { return exit_; }

    // Both buttons (and closing the window) leave the notice the memo gives.
    void done(int result) override;

private:
    QPlainTextEdit *memo_ = nullptr;
    QPushButton *ok_ = nullptr;
    QPushButton *exit_ = nullptr;
};

} // namespace tw
