// The registers and office records on the editing cycle of the
// base-information editor, and the decisions on work requests and tasks.
#include "base/Clock.h"
#include "registry/Decisions.h"
#include "support/DbFixture.h"

using namespace tw;
using tw::test::DbFixture;
using tw::test::refusal;

class OfficeRecords : public DbFixture {
protected:
    // Builds the editor for the office kind of `formCode` and refreshes it, so its list is loaded
    // before a test adds, edits or deletes. `officeKind(formCode)` is dereferenced, so the code
    // must name one of the office kinds. `op` becomes the operator that "@" defaults and decisions
    // refer to.
    std::unique_ptr<Tclass_ctr_Baseinfo> editor(int formCode, const QString &op = QStringLiteral("张三"))
    {
        auto e = std::make_unique<Tclass_ctr_Baseinfo>(*dm, *officeKind(formCode), op);
        e->Refresh();
        return e;
    }
    // A stored value of the record with this id.
    QVariant stored(const QString &table, qint64 id, const QString &column)
    {
        // The column and table are pasted into the SQL text and only the id is bound. With no row
        // the result is an invalid QVariant, and the tests use `isValid()` to tell that a record
        // is absent.
        return dm->Scalar(Statement(QStringLiteral("select %1 from %2 where id = ?").arg(column, table), {id}));
    }
    qint64 addRoom(const QString &code)
    {
        // Takes the next id of baseinfo. The row gets flag 4 and only a code; the room-number test
        // then expects the editors to find this row by that code.
        const qint64 id = dm->NextId(QStringLiteral("baseinfo"));
        dm->Exec(Statement(QStringLiteral("insert into baseinfo(id, flag, code) values(?, 4, ?)"), {id, code}));
        return id;
    }
    // Pins today for the whole fixture, so the date defaults of a new record equal the `today`
    // text the first test compares with.
    ScopedClock clock{QDate(2026, 5, 11)};
};

TEST_F(OfficeRecords, EveryKindIsAddedRefusedWithoutItsRequiredValueEditedAndDeleted)
{
    const QString today = QStringLiteral("2026-05-11");
    const struct Case {
        int code;
        int flag;
        const char *table;
        QVariantMap defaults; // what a new record starts with ("@" is the operator)
        QVariantMap required; // the values save needs, the first one refused when empty
        const char *message;  // the refusal without the first required value
        const char *question; // before deleting
    } cases[] = {
        {19, 88, "baseinfo", {{"expand9", today}, {"expand3", "0"}}, {{"code", "A101"}}, "房号不能为空!",
         "是否要删除该装修押金"},
        {100, 33, "baseinfo", {{"expand9", today}},
         {{"name", "清洁公司"}, {"expand1", "保洁"}, {"expand2", "李四"}, {"expand3", "138"}}, "服务标题不能为空!",
         "是否要删除该服务公司"},
        {160, 69, "baseinfo", {{"expand15", today}, {"expand16", today}}, {{"code", "停水通知"}}, "公告不能为空!",
         "是否要删除该公告"},
        {176, 85, "baseinfo1", {{"expand9", today}, {"name", "@"}}, {{"code", "申请维修"}}, "工作标题不能为空!",
         "是否要删除该工作情况信息"},
        {190, 59, "baseinfo", {{"expand9", today}}, {{"name", "王五"}}, "委托人不能为空!", "是否要删除该委托人"},
        {191, 60, "baseinfo", {{"expand9", today}, {"expand1", "1"}}, {{"code", "A101"}}, "房号不能为空!",
         "是否要删除该安全检查"},
        {192, 61, "baseinfo1", {{"expand9", today}, {"name", "@"}}, {{"memo1", "完成"}}, "本周工作完成情况不能为空!",
         "是否要删除该工作周报"},
        {193, 61, "baseinfo1", {{"expand9", today}, {"name", "@"}}, {{"memo1", "完成"}}, "本周工作完成情况不能为空!",
         "是否要删除该工作周报查看"},
        {196, 87, "baseinfo1", {{"expand9", today}, {"name", "@"}}, {{"code", "检查消防"}}, "任务标题不能为空!",
         "是否要删除该领导任务信息"},
        {199, 89, "baseinfo1", {{"expand9", today}, {"expand10", today}}, {{"code", "交接"}}, "主题不能为空!",
         "是否要删除该工作联系单"},
        {204, 99, "baseinfo", {{"expand9", today}}, {{"name", "赵六"}}, "客户名称不能为空!", "是否要删除该客户异动"},
    };
    // One case per office kind: a kind added without a row here fails this count before any case
    // runs.
    ASSERT_EQ(officeKinds().size(), std::size(cases));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        const QString table = QString::fromLatin1(c.table);
        auto e = editor(c.code);
        // Each kind writes to baseinfo or baseinfo1, and the checks below read from the table
        // named here.
        EXPECT_EQ(e->kind().table, table);

        e->AddRecord();
        Query &q = e->list();
        // AddRecord gives the new row an id at once, yet nothing is stored until SaveRecord
        // succeeds, as the check after the refusal shows.
        const qint64 id = q.integer(QStringLiteral("id"));
        EXPECT_GT(id, 0);
        for (auto it = c.defaults.begin(); it != c.defaults.end(); ++it) {
            // "@" in the defaults stands for the operator the editor was opened with. `left(10)`
            // keeps the date part of a text that also carries a time, so a date default compares
            // equal to `today`.
            const QString expected = it.value() == "@" ? QStringLiteral("张三") : it.value().toString();
            EXPECT_EQ(q.text(it.key()).left(10), expected) << it.key().toStdString();
        }
        // Every required value given but the first (emptied, as a typist might).
        for (auto it = c.required.begin(); it != c.required.end(); ++it)
            q.setValue(it.key(), it.value());
        // Two spaces count as empty: the required value is trimmed before save checks it, so
        // whitespace alone is refused.
        q.setValue(c.required.firstKey(), QStringLiteral("  "));
        // `refusal` runs the call and returns the message it was refused with, so the text must
        // match the case's message exactly.
        EXPECT_EQ(refusal([&] { e->SaveRecord(); }), QString::fromUtf8(c.message));
        // A refused save leaves the editor in editing mode with the typed values, and writes no
        // row under the new id.
        EXPECT_TRUE(e->isEditing());
        EXPECT_FALSE(stored(table, id, QStringLiteral("id")).isValid());

        q.setValue(c.required.firstKey(), c.required.first());
        ASSERT_NO_THROW(e->SaveRecord());
        // Save writes the kind's flag and the clientflag value the test expects, neither of which
        // the test typed.
        EXPECT_EQ(stored(table, id, QStringLiteral("flag")).toInt(), c.flag);
        EXPECT_EQ(stored(table, id, QStringLiteral("clientflag")).toString(), "6666666666");
        EXPECT_EQ(stored(table, id, c.required.firstKey()), c.required.first());
        // The other table holds nothing of the kind.
        const QString other = table == "baseinfo" ? QStringLiteral("baseinfo1") : QStringLiteral("baseinfo");
        EXPECT_EQ(dm->Scalar(Statement(QStringLiteral("select count(*) from %1 where flag = ?").arg(other), {c.flag}))
                      .toInt(),
                  0);

        // BeginEdit returns true when editing may start; the edited value must then replace the
        // stored one on the next save.
        ASSERT_TRUE(e->BeginEdit());
        e->list().setValue(c.required.firstKey(), QStringLiteral("改过"));
        ASSERT_NO_THROW(e->SaveRecord());
        EXPECT_EQ(stored(table, id, c.required.firstKey()).toString(), "改过");

        // The confirmation text only has to start with the case's question, since more may follow
        // it.
        EXPECT_TRUE(e->deleteQuestion().startsWith(QString::fromUtf8(c.question))) << e->deleteQuestion().toStdString();
        // CheckDelete must allow the delete before DeleteRecord runs, and afterwards the row is
        // gone from the kind's table.
        ASSERT_TRUE(e->CheckDelete());
        e->DeleteRecord();
        EXPECT_FALSE(stored(table, id, QStringLiteral("id")).isValid());
    }
}

TEST_F(OfficeRecords, RoomNumbersBringTheRoomsId)
{
    const qint64 room = addRoom(QStringLiteral("B-201"));
    // Kind 19 keeps the found room's id in bm_id, and kind 191 keeps it in expand8. Both kinds
    // look the room up by the code typed into the record.
    for (const auto &[code, column] : {std::pair{19, "bm_id"}, std::pair{191, "expand8"}}) {
        SCOPED_TRACE(code);
        auto e = editor(code);
        e->AddRecord();
        const qint64 id = e->list().integer(QStringLiteral("id"));
        e->list().setValue(QStringLiteral("code"), QStringLiteral("B-201"));
        e->SaveRecord();
        // The value read back must be the id `addRoom` returned for the same code, so the lookup
        // matched the room row.
        EXPECT_EQ(stored(QStringLiteral("baseinfo"), id, QString::fromLatin1(column)).toLongLong(), room);
    }
}

TEST_F(OfficeRecords, ANewWeeklyReportStartsWithTheTemplateAndItsAuthor)
{
    // A new weekly report is filled with the author's name and a fixed text template, using \r\n
    // line breaks, before anything is typed.
    auto e = editor(formcode::WeeklyReports, QStringLiteral("李四"));
    e->AddRecord();
    EXPECT_EQ(e->list().text(QStringLiteral("name")), "李四");
    EXPECT_EQ(e->list().text(QStringLiteral("memo1")),
              QString::fromUtf8("租户动态分析:(欠租金和管理费/欠薪/生产情况/设备投入等)\r\n\r\n\r\n"
                                "本周日常工作完成情况:(保洁/安全管理/设备设施情况/事务处理等)\r\n\r\n\r\n其他：\r\n"));
    // Cancelling drops the unsaved new record, so nothing of it is stored.
    e->CancelEdit();
}

TEST_F(OfficeRecords, LongTextsAreStoredWholeWithTheirLineBreaks)
{
    QString text;
    // Each line carries a tab, single and double quotes, and one of three line breaks chosen by `i
    // % 3`: 0 gives \r\n, 1 gives \n, and 2 gives \r\n\r\n. Quoting and each break style must
    // therefore survive the save.
    for (int i = 0; i < 4000; ++i)
        text += QStringLiteral("第%1行\t租户'动态' \"分析\"%2").arg(i).arg(i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r\n\r\n");
    // The trailing and leading spaces show that long texts are not trimmed the way required values
    // are.
    text += QStringLiteral("  末尾空格  ");
    // 4000 numbered lines with their marks come to more than 60000 characters. The assert keeps
    // the text past that size if the loop is changed.
    ASSERT_GT(text.size(), 60000);

    auto e = editor(formcode::ContactSheets);
    e->AddRecord();
    const qint64 id = e->list().integer(QStringLiteral("id"));
    e->list().setValue(QStringLiteral("code"), QStringLiteral("长文"));
    for (const char *memo : {"memo1", "memo2", "memo3"})
        e->list().setValue(QString::fromLatin1(memo), text);
    e->SaveRecord();

    // Read back by a fresh list, as another window would.
    auto again = editor(formcode::ContactSheets);
    // The second editor lists only the one contact sheet saved above. Its texts come from the
    // database, not from the first editor's list.
    ASSERT_EQ(again->list().recordCount(), 1);
    for (const char *memo : {"memo1", "memo2", "memo3"}) {
        EXPECT_EQ(again->list().text(QString::fromLatin1(memo)), text);
        EXPECT_EQ(stored(QStringLiteral("baseinfo1"), id, QString::fromLatin1(memo)).toString(), text);
    }
}

TEST_F(OfficeRecords, AnApprovedRequestIsNeitherEditedNorDeletedUntilTheApprovalIsWithdrawn)
{
    auto requests = editor(formcode::WorkRequests);
    requests->AddRecord();
    requests->list().setValue(QStringLiteral("code"), QStringLiteral("申请维修"));
    requests->SaveRecord();
    const qint64 id = requests->list().integer(QStringLiteral("id"));

    // The approval works on the work requests that wait for a decision; Decide acts on its current
    // row, here the only request.
    Tclass_ctr_Decision approval(*dm, *decisionKind(formcode::WorkApproval), QStringLiteral("王经理"));
    approval.Refresh();
    approval.Decide();
    requests->Refresh();
    // Once approved, both editing and deleting are refused with the same message, and the refused
    // edit leaves the editor out of editing mode.
    EXPECT_EQ(refusal([&] { requests->BeginEdit(); }), "该工作已经审批,不能进行修改!");
    EXPECT_FALSE(requests->isEditing());
    EXPECT_EQ(refusal([&] { requests->CheckDelete(); }), "该工作已经审批,不能进行修改!");

    approval.Withdraw();
    // Withdrawing sets expand11 back to 0. After a refresh the request can be edited and deleted
    // again.
    EXPECT_EQ(stored(QStringLiteral("baseinfo1"), id, QStringLiteral("expand11")).toInt(), 0);
    requests->Refresh();
    EXPECT_TRUE(requests->BeginEdit());
    requests->CancelEdit();
    EXPECT_TRUE(requests->CheckDelete());
}

TEST_F(OfficeRecords, DecisionsAreRecordedWithWhoDecidedAndWhen)
{
    // Each decision kind is paired with the form whose records it decides on, and both pairs go
    // through the same steps.
    for (const auto &[code, records] : {std::pair{formcode::WorkApproval, formcode::WorkRequests},
                                        std::pair{formcode::TaskExecution, formcode::LeaderTasks}}) {
        SCOPED_TRACE(code);
        const DecisionKind &kind = *decisionKind(code);
        Tclass_ctr_Decision decision(*dm, kind, QStringLiteral("王经理"));
        decision.Refresh();
        // With no records of the paired form, both Decide and Withdraw are refused with the kind's
        // own messages.
        EXPECT_EQ(refusal([&] { decision.Decide(); }), kind.nothingToDecide);
        EXPECT_EQ(refusal([&] { decision.Withdraw(); }), kind.nothingToWithdraw);

        auto e = editor(records);
        for (const char *title : {"一", "二"}) {
            e->AddRecord();
            e->list().setValue(QStringLiteral("code"), QString::fromUtf8(title));
            e->SaveRecord();
        }
        decision.Refresh();
        // The decision list shows both records just saved, so the decisions below act on a chosen
        // row.
        ASSERT_EQ(decision.list().recordCount(), 2);

        // Nobody named: the operator, today.
        decision.list().setCurrentRow(0);
        const qint64 first = decision.list().integer(QStringLiteral("id"));
        decision.list().setValue(QStringLiteral("memo2"), QStringLiteral("同意\r\n尽快办理"));
        decision.Decide();
        EXPECT_EQ(stored(QStringLiteral("baseinfo1"), first, QStringLiteral("expand1")).toString(), "王经理");
        EXPECT_EQ(stored(QStringLiteral("baseinfo1"), first, QStringLiteral("expand10")).toString(), "2026-05-11");
        EXPECT_EQ(stored(QStringLiteral("baseinfo1"), first, QStringLiteral("expand11")).toInt(), 1);
        EXPECT_EQ(stored(QStringLiteral("baseinfo1"), first, QStringLiteral("memo2")).toString(), "同意\r\n尽快办理");

        // Named and dated by the typist: kept.
        for (int r = 0; r < 2; ++r)
            if (decision.list().value(r, QStringLiteral("id")).toLongLong() != first)
                decision.list().setCurrentRow(r);
        const qint64 second = decision.list().integer(QStringLiteral("id"));
        // A decider and date typed before Decide are kept rather than replaced by the operator and
        // today.
        decision.list().setValue(QStringLiteral("expand1"), QStringLiteral("刘副经理"));
        decision.list().setValue(QStringLiteral("expand10"), QDate(2026, 5, 9));
        decision.Decide();
        EXPECT_EQ(stored(QStringLiteral("baseinfo1"), second, QStringLiteral("expand1")).toString(), "刘副经理");
        EXPECT_EQ(stored(QStringLiteral("baseinfo1"), second, QStringLiteral("expand10")).toString(), "2026-05-09");
        // After Decide the list still points at the same record instead of moving to another row.
        EXPECT_EQ(decision.list().integer(QStringLiteral("id")), second) << "the list stays on the record";

        // Withdrawn: not done, what it says kept.
        decision.Withdraw();
        EXPECT_EQ(stored(QStringLiteral("baseinfo1"), second, QStringLiteral("expand11")).toInt(), 0);
        EXPECT_EQ(stored(QStringLiteral("baseinfo1"), second, QStringLiteral("expand1")).toString(), "刘副经理");
        EXPECT_EQ(stored(QStringLiteral("baseinfo1"), first, QStringLiteral("expand11")).toInt(), 1);
    }
}
