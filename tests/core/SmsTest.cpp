/*
 * Exercises the SMS path from text to gateway reply. smsPercentEncode escapes GBK bytes,
 * smsRequestBody lays out the gateway's form fields, and SmsGateway posts that body to a
 * LocalSmsGateway test server and returns its reply. smsAccepted reads a reply as success when it
 * starts with "100". On top of this, sendFeeNotices and sendGreetings walk ticked charges or
 * clients, skip those without a phone, report each outcome through a progress callback and record
 * successes in the database, with account checks and the remembered account tested last.
 */
#include "base/Clock.h"
#include "base/Gbk.h"
#include "notify/SmsGateway.h"
#include "notify/SmsNotices.h"
#include "support/DbFixture.h"
#include "support/LocalSmsGateway.h"

#include <QElapsedTimer>

using namespace tw;
using tw::test::LocalSmsGateway;

namespace {

// Endpoint for the local server with an empty path and a 3000 ms timeout unless another is given.
SmsEndpoint endpointOf(const LocalSmsGateway &g, int timeoutMs = 3000)
{
    return SmsEndpoint{g.host(), QString(), timeoutMs};
}

} // namespace

TEST(SmsEncoding, EscapesTheGatewaySetAndTheFormSyntax)
{
    // Each text is converted to GBK first, so a Chinese character yields two escaped bytes; space,
    // underscore, &, =, +, #, the quoting and bracket characters and control characters are
    // escaped, while the punctuation in the sixth case passes through unchanged.
    const struct {
        QString text;
        QByteArray encoded;
    } cases[] = {
        {QStringLiteral("a b"), "a%20b"},
        {QStringLiteral("user_1"), "user%5F1"},
        {QStringLiteral("你"), "%C4%E3"},
        {QStringLiteral("水费&电费=1+2#"), "%CB%AE%B7%D1%26%B5%E7%B7%D1%3D1%2B2%23"},
        {QStringLiteral("\"%<>[\\]^`{|}~"), "%22%25%3C%3E%5B%5C%5D%5E%60%7B%7C%7D%7E"},
        {QStringLiteral("a/b?c,d.e-f:g;h!i*(j)'k@$"), "a/b?c,d.e-f:g;h!i*(j)'k@$"},
        {QStringLiteral("\t\r\n\x7f"), "%09%0D%0A%7F"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(smsPercentEncode(toGbk(c.text)), c.encoded);
    }
}

// All eleven fields appear in a fixed order even when empty, MsgFormat carries 2 though r never
// sets it, and the underscore in the login name is escaped like any other byte of the set.
TEST(SmsEncoding, BodyCarriesEveryFieldInTheGatewaysOrder)
{
    SmsRequest r;
    r.corpId = QStringLiteral("301");
    r.loginName = QStringLiteral("a_b");
    r.password = QStringLiteral("pw");
    r.mobs = QStringLiteral("13800000000");
    r.msg = QStringLiteral("你好");
    EXPECT_EQ(smsRequestBody(r), QByteArray("CorpID=301&LoginName=a%5Fb&Password=pw&MD5str=&MsgFormat=2&"
                                            "Mobs=13800000000&MmsTitle=&Msg=%C4%E3%BA%C3&MTLevel=&SubNumber=&LinkID="));
    EXPECT_TRUE(smsAccepted(QStringLiteral("100")));
    EXPECT_TRUE(smsAccepted(QStringLiteral("100 whatever follows")));
    // Acceptance is exactly a "100" prefix: a leading space defeats it, while "1000x" still counts
    // as accepted.
    for (const char *reply : {"", "10", "-100", " 100", "1000x"})
        EXPECT_EQ(smsAccepted(QString::fromLatin1(reply)), QByteArray(reply).startsWith("100")) << reply;
}

// A real HTTP round trip: the server decodes the form, so every field, including a password full
// of &, =, + and #, must come back equal to what was sent.
TEST(SmsGateway, FieldsArriveIntactAfterTheGatewayDecodesThem)
{
    LocalSmsGateway local;
    SmsGateway gateway(SmsEndpoint{local.host(), QStringLiteral("/sms/putMt/"), 3000});
    SmsRequest r;
    r.corpId = QStringLiteral("301");
    r.loginName = QStringLiteral("ten wick_1");
    r.password = QStringLiteral("p=w&d+#");
    r.mobs = QStringLiteral("13800000000");
    r.msg = QStringLiteral("水费&电费=120元 你好_100%");

    EXPECT_EQ(gateway.send(r), QStringLiteral("100 OK"));
    ASSERT_EQ(local.received.size(), 1);
    // The endpoint's path reaches the server unchanged.
    EXPECT_EQ(local.paths.value(0), QByteArray("/sms/putMt/"));
    const LocalSmsGateway::Fields &f = local.received[0];
    // Eleven fields, matching the body layout checked above.
    EXPECT_EQ(f.size(), 11);
    EXPECT_EQ(f.value("CorpID"), r.corpId);
    EXPECT_EQ(f.value("LoginName"), r.loginName);
    EXPECT_EQ(f.value("Password"), r.password);
    EXPECT_EQ(f.value("Mobs"), r.mobs);
    EXPECT_EQ(f.value("Msg"), r.msg);
    EXPECT_EQ(f.value("MsgFormat"), QStringLiteral("2"));
    // The raw body still holds the escaped forms, not the decoded text.
    EXPECT_TRUE(local.bodies[0].contains("LoginName=ten%20wick%5F1&"));
    EXPECT_TRUE(local.bodies[0].contains("%C4%E3%BA%C3"));
}

TEST(SmsGateway, EveryOutcomeComesBackWithinTheTimeOut)
{
    LocalSmsGateway local;
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    // An accepted reply, a refusal carrying a GBK message, a connection that fails outright and a
    // server that accepts but stays silent, which a nullopt answer with closed false stands for.
    const struct {
        const char *name;
        std::optional<QByteArray> answer;
        bool closed;
        bool accepted;
    } cases[] = {
        {"accepted", QByteArray("100,20240501"), false, true},
        {"refused", QByteArray("-3 \xc3\xdc\xc2\xeb\xb4\xed\xce\xf3"), false, false}, // "密码错误" in GBK
        {"closed port", std::nullopt, true, false},
        {"never answers", std::nullopt, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The lambda captures c by reference, so it is replaced on each pass before send runs.
        local.answer = [&](const LocalSmsGateway::Fields &) { return c.answer; };
        const QString host = c.closed ? QStringLiteral("127.0.0.1:%1").arg(closedPort) : local.host();
        // A 300 ms timeout; the 1000 ms bound below checks that even the silent server cannot hold
        // send longer.
        SmsGateway gateway(SmsEndpoint{host, QString(), 300});
        QElapsedTimer clock;
        clock.start();
        const QString reply = gateway.send(SmsRequest{});
        EXPECT_LT(clock.elapsed(), 1000);
        EXPECT_EQ(smsAccepted(reply), c.accepted) << reply.toStdString();
        // Failed sends still return non-empty text, which smsAccepted then rejects.
        EXPECT_FALSE(reply.isEmpty());
        if (c.answer) {
            // Replies are decoded from GBK before they are returned.
            EXPECT_EQ(reply, fromGbk(*c.answer));
        }
    }
    // An endpoint without a host refuses to build a URL, naming the sms_host key of login.ini.
    EXPECT_EQ(test::refusal([] { SmsEndpoint{}.url(); }), QStringLiteral("没有设置短信网关地址（login.ini 的 sms_host）！"));
}

class SmsNoticesTest : public tw::test::DbFixture {
protected:
    // Inserts an open (isover 0) or closed charge into cb with its notice counter otherfy_dq at 0,
    // and returns the new id.
    qint64 addCharge(const QString &room, const QString &phone, int month = 202405, double amount = 350,
                     bool open = true)
    {
        const qint64 id = dm->NextId(QStringLiteral("cb"));
        dm->Exec(Statement(QStringLiteral("insert into cb (id, fw_code, glc, lxr, lxdh, thismonth, ysje, isover, "
                                          "istrue, otherfy_dq) values (?, ?, ?, ?, ?, ?, ?, ?, 1, 0)"),
                           {id, room, QStringLiteral("一处"), QStringLiteral("张三"), phone, month, amount, open ? 0 : 1}));
        return id;
    }
    // Notices sent so far for a charge, as kept in otherfy_dq.
    int noticeCount(qint64 chargeId)
    {
        return dm->Scalar(Statement(QStringLiteral("select otherfy_dq from cb where id = ?"), {chargeId})).toInt();
    }

    const SmsAccount account{QStringLiteral("301"), QStringLiteral("tenwick"), QStringLiteral("secret")};
    // Declared before gateway so it is constructed first, because endpointOf reads its host.
    LocalSmsGateway local;
    SmsGateway gateway{endpointOf(local)};
};

TEST_F(SmsNoticesTest, GroupSendOfFiftyRecordsEachOutcomeOnItsOwn)
{
    QList<qint64> ids;
    // Phones run from 13900000000 to 13900000049, the index zero-padded to two digits.
    for (int i = 0; i < 50; ++i)
        ids << addCharge(QStringLiteral("A%1").arg(100 + i), QStringLiteral("139000000%1").arg(i, 2, 10, QLatin1Char('0')));
    const QSet<QString> refused{QStringLiteral("13900000007"), QStringLiteral("13900000031")};
    // Two numbers get "-1", which smsAccepted rejects; the rest get "100".
    local.answer = [&](const LocalSmsGateway::Fields &f) {
        return std::optional<QByteArray>(refused.contains(f.value("Mobs")) ? "-1" : "100");
    };
    int calls = 0;
    const SmsRunSummary s = sendFeeNotices(*dm, gateway, account, ids, [&](int done, int total, const SmsOutcome &) {
        ++calls;
        // The callback runs once per charge, with done counting from 1 to 50.
        EXPECT_EQ(done, calls);
        EXPECT_EQ(total, 50);
    });
    EXPECT_EQ(s.sent, 48);
    EXPECT_EQ(s.failed, 2);
    EXPECT_EQ(s.total, 50);
    EXPECT_EQ(calls, 50);
    EXPECT_FALSE(s.cancelled);
    EXPECT_TRUE(s.text().startsWith(QStringLiteral("短信群发发送完毕！")));
    // Only the 48 accepted sends leave a dx history row and raise their charge's counter, as
    // ids[8] against ids[7] and ids[31] shows.
    EXPECT_EQ(count(Statement("select * from dx")), 48);
    EXPECT_EQ(noticeCount(ids[7]), 0);
    EXPECT_EQ(noticeCount(ids[31]), 0);
    EXPECT_EQ(noticeCount(ids[8]), 1);
    EXPECT_EQ(count(Statement("select * from dx where lxdh in (?, ?)", {"13900000007", "13900000031"})), 0);
}

TEST_F(SmsNoticesTest, FeeNoticeTextHistoryAndSkippedRecipients)
{
    // Captions dx1 and dx2 supply the two fixed parts of the fee message.
    configureCaptions("dx1=月租金\ndx2=请按时缴纳。\n");
    ScopedClock fixed(QDate(2024, 5, 20));
    // The spaces around the phone are trimmed before sending, and a phone of only spaces counts as
    // empty.
    const qint64 a101 = addCharge(QStringLiteral("A101"), QStringLiteral(" 13800000001 "));
    const qint64 noPhone = addCharge(QStringLiteral("A102"), QStringLiteral("  "));
    // A closed charge from 202404: nothing is sent for it and no progress line is reported.
    const qint64 paid = addCharge(QStringLiteral("A103"), QStringLiteral("13800000003"), 202404, 80, false);
    addCharge(QStringLiteral("A104"), QStringLiteral("13800000004")); // not ticked

    QStringList lines;
    const SmsRunSummary s = sendFeeNotices(*dm, gateway, account, {a101, noPhone, paid},
                                           [&](int, int, const SmsOutcome &o) { lines << o.line; });
    ASSERT_EQ(local.received.size(), 1) << "only the open charge with a phone is sent";
    // The message is room, contact name, greeting, month 202405, caption dx1, the amount 350 with
    // 元, then caption dx2.
    EXPECT_EQ(local.received[0].value("Msg"), QStringLiteral("A101张三你好,202405月租金350元,请按时缴纳。"));
    EXPECT_EQ(local.received[0].value("Mobs"), QStringLiteral("13800000001"));
    EXPECT_EQ(lines, (QStringList{QStringLiteral("房号：A101发送成功"), QStringLiteral("房号：A102联系电话为空，不发送")}));
    EXPECT_EQ(s.sent, 1);
    // The skipped charge counts under noPhone rather than failed, and its counter stays at 0.
    EXPECT_EQ(s.noPhone, 1);
    EXPECT_EQ(noticeCount(noPhone), 0);

    Query dx(dm.get(), "dx");
    dm->OpenQuery(noticeHistoryStatement(), dx);
    ASSERT_EQ(dx.recordCount(), 1);
    EXPECT_EQ(dx.integer("thismonth"), 202405);
    EXPECT_EQ(dx.text("fw_code"), QStringLiteral("A101"));
    EXPECT_EQ(dx.text("glc"), QStringLiteral("一处"));
    EXPECT_EQ(dx.text("lxdh"), QStringLiteral("13800000001"));
    EXPECT_DOUBLE_EQ(dx.number("ysje"), 350);
    EXPECT_EQ(dx.text("fbr"), QStringLiteral("张三"));
    // fbrq is the fixed clock's date, 2024-05-20.
    EXPECT_EQ(dx.value("fbrq").toDate(), QDate(2024, 5, 20));

    clearNoticeHistory(*dm);
    EXPECT_EQ(count(noticeHistoryStatement()), 0);
}

TEST_F(SmsNoticesTest, NothingTickedSendsNothingAndStopEndsTheRun)
{
    // An empty selection still ends with the completion text.
    const SmsRunSummary none = sendFeeNotices(*dm, gateway, account, {});
    EXPECT_EQ(none.total, 0);
    EXPECT_TRUE(local.received.isEmpty());
    EXPECT_TRUE(none.text().startsWith(QStringLiteral("短信群发发送完毕！")));

    const QList<qint64> ids{addCharge("B1", "1"), addCharge("B2", "2"), addCharge("B3", "3")};
    int asked = 0;
    // The stop check returns false on its first call and true on its second, so one charge is sent
    // before the run is cancelled.
    const SmsRunSummary s = sendFeeNotices(*dm, gateway, account, ids, {}, [&] { return ++asked > 1; });
    EXPECT_TRUE(s.cancelled);
    EXPECT_EQ(s.sent, 1);
    EXPECT_EQ(local.received.size(), 1);
}

TEST_F(SmsNoticesTest, GreetingsCountPerClientAndNeedAnAccount)
{
    // Adds a client (flag 2) whose code is its own id and whose phone is in expand4.
    const auto client = [&](const QString &name, const QString &phone) {
        const qint64 id = dm->NextId(QStringLiteral("baseinfo"));
        dm->Exec(Statement("insert into baseinfo (id, flag, code, name, expand4) values (?, 2, ?, ?, ?)",
                           {id, QString::number(id), name, phone}));
        return id;
    };
    const qint64 li = client(QStringLiteral("李四"), QStringLiteral("13700000000"));
    const qint64 wang = client(QStringLiteral("王五"), QString());
    QStringList lines;
    // The text goes out exactly as given, with its spaces and & kept.
    const SmsRunSummary s = sendGreetings(*dm, gateway, account, QStringLiteral(" 节日快乐&平安 "), {li, wang},
                                          [&](int, int, const SmsOutcome &o) { lines << o.line; });
    EXPECT_EQ(s.sent, 1);
    ASSERT_EQ(local.received.size(), 1);
    EXPECT_EQ(local.received[0].value("Msg"), QStringLiteral(" 节日快乐&平安 "));
    EXPECT_EQ(lines.value(1), QStringLiteral("客户：王五联系电话为空，不发送"));
    // Greetings bump the client's expand24 counter and write no dx history.
    EXPECT_EQ(dm->Scalar(Statement("select expand24 from baseinfo where id = ?", {li})).toInt(), 1);
    EXPECT_EQ(count(Statement("select * from dx")), 0);

    const struct {
        SmsAccount a;
        const char *message;
    } incomplete[] = {
        {{" ", "x", "y"}, "请输入企业编号！"},
        {{"1", "", ""}, "请输入短信帐号！"},
        {{"1", "x", "  "}, "请输入密码！"},
    };
    // A whitespace-only value counts as missing, and when both login name and password are empty
    // the login name is the one reported.
    for (const auto &c : incomplete)
        EXPECT_EQ(test::refusal([&] { sendGreetings(*dm, gateway, c.a, QStringLiteral("hi"), {li}); }),
                  QString::fromUtf8(c.message));
    EXPECT_EQ(test::refusal([&] { sendGreetings(*dm, gateway, account, QString(), {li}); }), kNoSmsTextMessage);
    // None of the refused runs reached the server.
    EXPECT_EQ(local.received.size(), 1);

    rememberSmsAccount(account);
    const SmsAccount back = rememberedSmsAccount();
    EXPECT_EQ(back.corpId, account.corpId);
    EXPECT_EQ(back.loginName, account.loginName);
    // The password is not remembered, and the secret does not appear in sms.ini.
    EXPECT_TRUE(back.password.isEmpty());
    EXPECT_FALSE(test::readFile(dir.file("sms.ini")).contains("secret"));
}
