/*
 * Sends fee notices for chosen charges and greetings for chosen clients through the SMS gateway,
 * and keeps the account and texts these need. Each send function first checks the account. It then
 * rereads the chosen rows with forEachChosen, turns each row into a Recipient carrying a message
 * and a record step, and passes the list to runSends. runSends posts the messages one at a time,
 * counts the outcomes and reports each one to progress. The corporate number and login name are
 * remembered in sms.ini; the password is never written there.
 */
#include "notify/SmsNotices.h"

#include "base/AppState.h"
#include "base/Clock.h"
#include "base/IniFile.h"
#include "base/Money.h"
#include "data/DataModule.h"
#include "data/Query.h"
#include "notify/SmsGateway.h"

#include <QHash>
#include <vector>

namespace tw {

namespace {

const QString kAccountSection = QStringLiteral("sms");

QString accountFile() { return appState().dataFile(QStringLiteral("sms.ini")); }

// One message of a group send. record writes what an accepted message
// leaves behind; it runs in a transaction of its own.
struct Recipient {
    QString label; // "房号：A101", "客户：张三"
    QString phone;
    QString message;
    std::function<void()> record;
};

SmsRunSummary runSends(TDM &dm, SmsGateway &gateway, const SmsAccount &account,
                       const std::vector<Recipient> &recipients, const SmsProgress &progress, const SmsStop &stop)
{
    SmsRunSummary summary;
    summary.total = int(recipients.size());
    int done = 0;
    for (const Recipient &r : recipients) {
        // stop is polled only between recipients, so a message already being sent finishes first;
        // recipients after the stop get no outcome and no progress call.
        if (stop && stop()) {
            summary.cancelled = true;
            break;
        }
        SmsOutcome outcome;
        // A recipient without a phone is counted and reported but never reaches the gateway.
        if (r.phone.isEmpty()) {
            outcome.kind = SmsOutcome::NoPhone;
            outcome.line = r.label + QStringLiteral("联系电话为空，不发送");
            ++summary.noPhone;
        } else {
            SmsRequest request;
            request.corpId = account.corpId.trimmed();
            request.loginName = account.loginName.trimmed();
            request.password = account.password.trimmed();
            request.mobs = r.phone;
            request.msg = r.message;
            // A send cancelled through the gateway returns its cancel message, which is not an
            // accepted reply, so it counts as failed.
            outcome.reply = gateway.send(request);
            if (smsAccepted(outcome.reply)) {
                outcome.kind = SmsOutcome::Sent;
                outcome.line = r.label + QStringLiteral("发送成功");
                // The message is counted as sent before it is recorded, so a record failure below
                // changes only the line, not the counts.
                ++summary.sent;
                try {
                    dm.inTransaction(r.record);
                } catch (const Error &e) {
                    // The message went out; only its record is missing.
                    outcome.line += QStringLiteral("，但记录失败：") + e.message();
                }
            } else {
                outcome.kind = SmsOutcome::Failed;
                outcome.line = r.label + QStringLiteral("发送失败！");
                ++summary.failed;
            }
        }
        ++done;
        if (progress)
            progress(done, summary.total, outcome);
    }
    return summary;
}

// Calls each for the rows that `select` (a statement ending in "id in (%1)")
// reads for ids, in the order of ids. Nothing is read for no ids.
void forEachChosen(TDM &dm, const QString &select, const QList<qint64> &ids,
                   const std::function<void(const Query &, int)> &each)
{
    if (ids.isEmpty())
        return;
    QVariantList values;
    for (qint64 id : ids)
        values << id;
    Query q(&dm, QStringLiteral("smsRecipients"));
    // The select's %1 gets one placeholder per id, and each placeholder is bound to the value at
    // the same position.
    dm.OpenQuery(Statement(select.arg(placeholders(ids.size())), values), q);
    QHash<qint64, int> rowOf;
    // rowOf lets the callback follow the caller's id order, whatever order the database returns
    // the rows in.
    for (int r = 0; r < q.recordCount(); ++r)
        rowOf.insert(q.value(r, QStringLiteral("id")).toLongLong(), r);
    // An id whose row the select did not return, because it was deleted or filtered out by the
    // select's conditions, is skipped; an id listed twice is visited twice.
    for (qint64 id : ids)
        if (rowOf.contains(id))
            each(q, rowOf.value(id));
}

} // namespace

void checkSmsAccount(const SmsAccount &a)
{
    // The checks run in this order, so only the first blank field is reported; values are trimmed
    // only for the test.
    if (a.corpId.trimmed().isEmpty())
        throw UserError(QStringLiteral("请输入企业编号！"));
    if (a.loginName.trimmed().isEmpty())
        throw UserError(QStringLiteral("请输入短信帐号！"));
    if (a.password.trimmed().isEmpty())
        throw UserError(QStringLiteral("请输入密码！"));
}

SmsAccount rememberedSmsAccount()
{
    const IniFile ini = IniFile::load(accountFile());
    // The password is not read from the file, so the caller always gets an empty one to fill in.
    return SmsAccount{ini.value(kAccountSection, QStringLiteral("corp_id")),
                      ini.value(kAccountSection, QStringLiteral("login_name")), QString()};
}

void rememberSmsAccount(const SmsAccount &a)
{
    IniFile ini = IniFile::load(accountFile());
    ini.setValue(kAccountSection, QStringLiteral("corp_id"), a.corpId.trimmed());
    // Only the trimmed corp_id and login_name are written, so the password never reaches sms.ini.
    ini.setValue(kAccountSection, QStringLiteral("login_name"), a.loginName.trimmed());
    if (!ini.save(accountFile()))
        throw UserError(QStringLiteral("写InI文件错误，请查看输入信息是否正确！"));
}

FeeNoticeTexts FeeNoticeTexts::read()
{
    const IniFile ini = IniFile::load(appState().fieldsIniPath());
    const QString s = QStringLiteral("Ffield");
    // In each notice, dx1 goes before the amount and dx2 after it.
    return FeeNoticeTexts{ini.value(s, QStringLiteral("dx1")), ini.value(s, QStringLiteral("dx2"))};
}

QString feeNoticeMessage(const QString &room, const QString &contact, const QString &month, const QString &amount,
                         const FeeNoticeTexts &texts)
{
    // Plain concatenation with no separators: room and contact run together, followed by the
    // month, dx1, the amount, 元 and dx2.
    return room + contact + QStringLiteral("你好,") + month + texts.dx1 + amount + QStringLiteral("元,") + texts.dx2;
}

QString noticeAmount(Money amount)
{
    QString s = amount.text();
    // Trailing zeros are chopped first, then a bare dot: "1200.50" becomes "1200.5", and "1200.00"
    // becomes "1200".
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s;
}

Statement noticeHistoryStatement()
{
    return Statement(QStringLiteral("select * from dx ") + sql::orderBy({"thismonth", "fbrq", "id"}));
}

// Only rows with isover = 0 and istrue = 1 are listed, ordered by month, room code and id;
// sendFeeNotices applies the same conditions when it rereads the chosen rows.
void OpenNoticeCharges(Records &list)
{
    // A charge's dxze is its amount in words; the room's internal code is the room's.
    openRecords(list, Statement(QStringLiteral("select cb.*, (select f.dxze from baseinfo f where f.id = cb.fw_id) as fw_dxze "
                                               "from cb where isover = 0 and istrue = 1 ")
                                + sql::orderBy({"thismonth", "fw_code", "id"})));
}

void OpenNoticeHistory(Records &list) { openRecords(list, noticeHistoryStatement()); }

void OpenGreetingClients(Records &list)
{
    // The rows are those of baseinfo with flag = 2, the same rows that sendGreetings rereads.
    openRecords(list,
                Statement(QStringLiteral("select * from baseinfo where flag = 2 ") + sql::orderBy({"code", "id"})));
}

void clearNoticeHistory(TDM &dm)
{
    dm.inTransaction([&] { dm.Exec(Statement(QStringLiteral("delete from dx"))); });
}

QString SmsRunSummary::text() const
{
    return (cancelled ? QStringLiteral("短信群发已取消！") : QStringLiteral("短信群发发送完毕！"))
           + QStringLiteral("\n发送成功 %1 条，发送失败 %2 条，电话为空 %3 条").arg(sent).arg(failed).arg(noPhone);
}

SmsRunSummary sendFeeNotices(TDM &dm, SmsGateway &gateway, const SmsAccount &account, const QList<qint64> &chargeIds,
                             const SmsProgress &progress, const SmsStop &stop)
{
    // The account is checked before any row is read or any text is loaded.
    checkSmsAccount(account);
    const FeeNoticeTexts texts = FeeNoticeTexts::read();
    // The operator is read once, so every record of this run stores the same name.
    const QString op = appState().currentOperator;

    std::vector<Recipient> recipients;
    forEachChosen(dm, QStringLiteral("select * from cb where isover = 0 and istrue = 1 and id in (%1)"), chargeIds,
                  [&](const Query &q, int row) {
            const auto text = [&](const char *column) { return q.value(row, QString::fromUtf8(column)).toString().trimmed(); };
            const qint64 id = q.value(row, QStringLiteral("id")).toLongLong();
            const QString room = text("fw_code"), contact = text("lxr"), phone = text("lxdh"), glc = text("glc");
            const QVariant month = q.value(row, QStringLiteral("thismonth"));
            const Money amount = moneyOf(q.value(row, QStringLiteral("ysje")));
            Recipient r;
            r.label = QStringLiteral("房号：") + room;
            r.phone = phone;
            r.message = feeNoticeMessage(room, contact, month.toString().trimmed(), noticeAmount(amount), texts);
            // The lambda captures copies of the row's values, because the Query is destroyed when
            // forEachChosen returns, before runSends records anything; dm is taken by reference.
            r.record = [&dm, id, month, glc, room, contact, phone, amount, op] {
                // Each accepted notice adds a dx row with a fresh id and today's date.
                dm.Exec(Statement(QStringLiteral("insert into dx (id, thismonth, glc, fw_code, lxr, lxdh, ysje, fbr, "
                                                 "fbrq) values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                                  {dm.NextId(QStringLiteral("dx")), month, glc, room, contact, phone, amount, op,
                                   today()}));
                // Adds one to otherfy_dq for each accepted notice; coalesce turns a null into 0
                // first, so a null becomes 1.
                dm.Exec(Statement(QStringLiteral("update cb set otherfy_dq = coalesce(otherfy_dq, 0) + 1 where id = ?"),
                                  {id}));
            };
            recipients.push_back(std::move(r));
        });
    return runSends(dm, gateway, account, recipients, progress, stop);
}

SmsRunSummary sendGreetings(TDM &dm, SmsGateway &gateway, const SmsAccount &account, const QString &text,
                            const QList<qint64> &clientIds, const SmsProgress &progress, const SmsStop &stop)
{
    checkSmsAccount(account);
    // The text is not trimmed, so a text made only of spaces passes this check.
    if (text.isEmpty())
        throw UserError(kNoSmsTextMessage);

    std::vector<Recipient> recipients;
    forEachChosen(dm, QStringLiteral("select * from baseinfo where flag = 2 and id in (%1)"), clientIds,
                  [&](const Query &q, int row) {
            const qint64 id = q.value(row, QStringLiteral("id")).toLongLong();
            Recipient r;
            r.label = QStringLiteral("客户：") + q.value(row, QStringLiteral("name")).toString().trimmed();
            // The phone comes from expand4; an empty one makes runSends skip the client as
            // NoPhone.
            r.phone = q.value(row, QStringLiteral("expand4")).toString().trimmed();
            r.message = text;
            // Adds one to the client's expand24 for each accepted greeting, counting a null as 0.
            r.record = [&dm, id] {
                dm.Exec(Statement(
                    QStringLiteral("update baseinfo set expand24 = coalesce(expand24, 0) + 1 where id = ? and flag = 2"),
                    {id}));
            };
            recipients.push_back(std::move(r));
        });
    return runSends(dm, gateway, account, recipients, progress, stop);
}

} // namespace tw
