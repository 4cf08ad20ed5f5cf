#pragma once
// The SMS windows: fee notices to the tenants of ticked open charges
// (TfrmDx), greetings to ticked clients (TfrmDx1) and the greeting text
// dialog (TfrmDxnr). The ticks belong to the window.
#include "widgets/FormBase.h"

#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QVBoxLayout;

namespace tw {

class RecordListModel;
class Records;
class SmsGateway;
class TDM;
struct SmsAccount;
struct SmsRunSummary;
struct SmsOutcome;

// What both SMS windows share: the ticked list, the account entries, the
// send and cancel buttons, the result log and the progress bar.
class SmsSendWindow : public TwDialog {
    Q_OBJECT
public:
    QTableView *view() const { return view_; }
    RecordListModel *model() const { return model_; }
    QLineEdit *corpIdEdit() const { return corpId_; }
    QLineEdit *loginNameEdit() const { return loginName_; }
    QLineEdit *passwordEdit() const { return password_; }
    QPlainTextEdit *log() const { return log_; }
    QProgressBar *progressBar() const { return progress_; }
    QPushButton *cancelButton() const { return cancel_; }
    bool isSending() const { return sending_; }
    // Where the messages go; the configured gateway unless a test sets one.
    void setGateway(std::unique_ptr<SmsGateway> gateway);

    // 选择全部 / 选择取消.
    void tickAll(bool on);
    // The ids of the ticked rows, in the list's order.
    QList<qint64> tickedIds() const;
    // 发送短信.
    virtual void sendMessages() = 0;
    // 取消发送: stops after the message under way.
    void cancelSending();

protected:
    SmsSendWindow(QWidget *parent, TDM *dm, const QString &caption, const QString &listName);
    ~SmsSendWindow() override;
    void closeEvent(QCloseEvent *e) override;

    // Reads the window's recipients into the list.
    virtual void openList(Records &list) = 0;

    // Lays out the list with these columns and the common parts.
    void build(const std::vector<std::pair<QString, QString>> &columns, QVBoxLayout *extra);
    // Reads the list again (ticks stay).
    void reload();
    SmsAccount account() const;
    // Runs one group send: remembers the account, shows progress and each
    // outcome, tells the summary. The run gets the gateway, progress and stop.
    using Run = std::function<SmsRunSummary(SmsGateway &, const std::function<void(int, int, const SmsOutcome &)> &,
                                            const std::function<bool()> &)>;
    void runSend(const Run &run);

    TDM &dm_;
    std::unique_ptr<Records> list_;

private:
    void setSending(bool on);

    RecordListModel *model_ = nullptr;
    QTableView *view_ = nullptr;
    QLabel *footer_ = nullptr;
    QLineEdit *corpId_ = nullptr, *loginName_ = nullptr, *password_ = nullptr;
    QPlainTextEdit *log_ = nullptr;
    QProgressBar *progress_ = nullptr;
    QPushButton *cancel_ = nullptr;
    QList<QWidget *> idleOnly_;
    std::unique_ptr<SmsGateway> gateway_;
    bool sending_ = false;
    bool stopRequested_ = false;
};

// 短信群发收费通知 (form code 300).
class TfrmDx : public SmsSendWindow {
    Q_OBJECT
public:
    explicit TfrmDx(QWidget *parent = nullptr, TDM *dm = nullptr);
    ~TfrmDx() override;
    void sendMessages() override;
    // 清除历史短信记录, after asking.
    void clearHistory();
    QTableView *historyView() const { return historyView_; }

protected:
    void openList(Records &list) override;

private:
    std::unique_ptr<Records> history_;
    RecordListModel *historyModel_ = nullptr;
    QTableView *historyView_ = nullptr;
};

// 短信群发祝福 (form code 301).
class TfrmDx1 : public SmsSendWindow {
    Q_OBJECT
public:
    explicit TfrmDx1(QWidget *parent = nullptr, TDM *dm = nullptr);
    void sendMessages() override;

protected:
    void openList(Records &list) override;
};

// 短信内容: the greeting text, at most 100 characters. The text typed last
// stays for the next opening.
class TfrmDxnr : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDxnr(QWidget *parent = nullptr);
    // The text on 确定, empty on 退出.
    QString text() const { return text_; }
    QPlainTextEdit *memo() const { return memo_; }
    void accept() override;
    // Opens the dialog and returns its text.
    static QString ask(QWidget *parent);

private:
    QPlainTextEdit *memo_;
    QString text_;
};

// Registers the SMS windows with the dispatcher.
void registerSmsForms();

} // namespace tw
