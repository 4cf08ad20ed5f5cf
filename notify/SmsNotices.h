#pragma once
// Fee notices and greetings sent by SMS: who gets them, the text, and the
// group send that posts one message per recipient and records each outcome
// on its own.
#include "base/Money.h"
#include "data/Sql.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace tw {

class Records;
class TDM;
class SmsGateway;

// The gateway account typed into the notice windows.
struct SmsAccount {
    QString corpId;    // 企业编号
    QString loginName; // 短信帐号
    QString password;  // 密码; never stored
};
// Throws UserError "请输入企业编号！", "请输入短信帐号！" or "请输入密码！"
// for the first field that is empty after trimming.
void checkSmsAccount(const SmsAccount &a);
// The enterprise number and account name of the last send (sms.ini in the
// data folder); the password is never remembered.
SmsAccount rememberedSmsAccount();
void rememberSmsAccount(const SmsAccount &a);

// The two fixed parts of a fee notice: keys dx1 and dx2 of fields.ini,
// read from the file each time.
struct FeeNoticeTexts {
    QString dx1, dx2;
    static FeeNoticeTexts read();
};
// room + contact + "你好," + month + dx1 + amount + "元," + dx2.
QString feeNoticeMessage(const QString &room, const QString &contact, const QString &month, const QString &amount,
                         const FeeNoticeTexts &texts);
// An amount as the notice writes it: no trailing zeros ("350", "350.5").
QString noticeAmount(Money amount);

// The notices the gateway accepted.
Statement noticeHistoryStatement();
// Read into `list` (its statement from now on): the open charges a fee
// notice can go to, the notices the gateway accepted, and the clients a
// greeting can go to. Throws DbError when the read fails.
void OpenNoticeCharges(Records &list);
void OpenNoticeHistory(Records &list);
void OpenGreetingClients(Records &list);
// Deletes the whole notice history.
void clearNoticeHistory(TDM &dm);

// What became of one recipient.
struct SmsOutcome {
    enum Kind { Sent, Failed, NoPhone };
    Kind kind = Failed;
    QString line;  // the log line
    QString reply; // the gateway's reply or the transfer error
};

struct SmsRunSummary {
    int total = 0;   // recipients chosen
    int sent = 0;    // accepted by the gateway
    int failed = 0;  // refused or not delivered to the gateway
    int noPhone = 0; // skipped for want of a number
    bool cancelled = false;
    // "短信群发发送完毕！" (or "短信群发已取消！") with the numbers.
    QString text() const;
};

// Told after each recipient: how many are done, of how many, and what
// became of this one.
using SmsProgress = std::function<void(int done, int total, const SmsOutcome &outcome)>;
// Asked before each recipient; true stops the run there.
using SmsStop = std::function<bool()>;

// Sends a fee notice to the tenant of each open charge of chargeIds, in that
// order. Each accepted notice is written to the history with the sending
// operator and today's date, and the charge's notice count goes up by one,
// in a transaction of its own. Throws UserError for an incomplete account.
SmsRunSummary sendFeeNotices(TDM &dm, SmsGateway &gateway, const SmsAccount &account, const QList<qint64> &chargeIds,
                             const SmsProgress &progress = {}, const SmsStop &stop = {});
// Sends the text unchanged to each client of clientIds; each accepted
// greeting adds one to the client's greeting count. Throws UserError for an
// incomplete account or an empty text.
SmsRunSummary sendGreetings(TDM &dm, SmsGateway &gateway, const SmsAccount &account, const QString &text,
                            const QList<qint64> &clientIds, const SmsProgress &progress = {},
                            const SmsStop &stop = {});

inline const QString kNoSmsTextMessage = QStringLiteral("请输入短信内容！");
inline const int kGreetingMaxLength = 100;

} // namespace tw
