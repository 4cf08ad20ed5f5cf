// Clients: the editing cycle of kind 2, searches, identity numbers.
#include "base/Clock.h"
#include "registry/Baseinfo.h"
#include "registry/Clients.h"
#include "registry/IdNumber.h"
#include "support/DbFixture.h"

#include <algorithm>

using namespace tw;
using tw::test::DbFixture;
using tw::test::refusal;

// Tests clients, the baseinfo rows of flag 2. It covers the edit cycle through a
// Tclass_ctr_Baseinfo built on clientKind(), the statement builders for lists, searches, tenancies
// and charge history, the Open helpers that load the same reads into Query lists, and
// idNumberFields. SetUp first sets a company name with an apostrophe and reopens the shared
// queries, so the controller sees that company. The tests insert baseinfo, client_into and cb rows
// directly with SQL and then read them back through the code under test.
class Clients : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // The apostrophe is doubled in the SQL literal, and the later checks expect it stored as a
        // single one in expand7.
        dm->Exec("update cs set comp = 'O''Neil物业'");
        dm->OpenSharedQueries();
        clients = std::make_unique<Tclass_ctr_Baseinfo>(*dm, clientKind(), QStringLiteral("张三"));
        clients->Refresh();
    }
    std::unique_ptr<Tclass_ctr_Baseinfo> clients;
};

TEST_F(Clients, NewClientsGetTheirDefaultsAndNeedNoName)
{
    ScopedClock clock(QDate(2026, 8, 8));
    clients->AddRecord();
    const qint64 id = clients->list().integer("id");
    // A new client with no name saves without a refusal.
    EXPECT_NO_THROW(clients->SaveRecord());
    // The defaults of a new client are its id as text for the code, the company in expand7, '1' in
    // expand8, today's date in expand15 and istrue 1.
    EXPECT_EQ(count(Statement("select * from baseinfo where id = ? and flag = 2 and code = ? and expand7 = 'O''Neil物业' "
                              "and expand8 = '1' and expand15 = '2026-08-08' and istrue = 1",
                              {id, QString::number(id)})),
              1);
    clients->AddRecord();
    clients->list().setValue("name", "O'Neil");
    clients->SaveRecord();
    EXPECT_EQ(clients->list().recordCount(), 2);
    EXPECT_EQ(selectedClientOf(clients->list()).name, "O'Neil");
}

TEST_F(Clients, TheClientOfACurrentTenancyCannotBeDeleted)
{
    dm->Exec("insert into baseinfo(id, flag, code, name) values(40, 2, '40', '王五'), (41, 2, '41', '赵六')");
    // Tenancy 1 is active and holds client 40; tenancy 2 is inactive, so client 41 is free to
    // delete.
    dm->Exec("insert into client_into(id, fw_id, kh_id, istrue) values(1, 30, 40, 1), (2, 31, 41, 0)");
    clients->Refresh();
    clients->list().setCurrentRow(0);
    ASSERT_EQ(clients->list().integer("id"), 40);
    EXPECT_EQ(refusal([&] { clients->CheckDelete(); }), "该客户正在租房，不能删除，请先办理退房!");
    EXPECT_EQ(refusal([&] { clients->DeleteRecord(); }), "该客户正在租房，不能删除，请先办理退房!");
    clients->list().setCurrentRow(1);
    // The question quotes the client's code, "41".
    EXPECT_EQ(clients->deleteQuestion(), "是否要删除该客户资料“41”!");
    clients->DeleteRecord(); // a past tenancy does not hold the client
    // Only client 40 remains.
    EXPECT_EQ(count("select * from baseinfo where flag = 2"), 1);
}

TEST_F(Clients, SearchAsTyped)
{
    // Client 42 has istrue 0, so it is left out of the list and of every search.
    dm->Exec("insert into baseinfo(id, flag, name, expand2, istrue) values"
             "(40, 2, 'O''Neil', '11010519491231002X', 1), (41, 2, '王_五', '130503800101123', 1), (42, 2, 'O''Neil', '', 0)");
    auto names = [&](const Statement &s) {
        Query q(dm.get(), "clients");
        dm->OpenQuery(s, q);
        QStringList out;
        for (int r = 0; r < q.recordCount(); ++r)
            out << q.value(r, "name").toString();
        return out;
    };
    EXPECT_EQ(names(clientListStatement()).size(), 2);
    EXPECT_EQ(names(clientSearchStatement("O'N", "")), QStringList{"O'Neil"});
    // Letters in the identity number match in either case, so "002x" finds "…002X".
    EXPECT_EQ(names(clientSearchStatement("", "002x")), QStringList{"O'Neil"}) << "letters in either case";
    EXPECT_EQ(names(clientSearchStatement("", "1301")), QStringList{});
    // The underscore matches only itself and does not act as a wildcard, and the injected text
    // below finds nothing.
    EXPECT_EQ(names(clientSearchStatement("_", "")), QStringList{"王_五"});
    EXPECT_EQ(names(clientSearchStatement("' or '1'='1", "")), QStringList{});
}

TEST_F(Clients, ListsReadTheirSearchAndStayOnTheirClient)
{
    dm->Exec("insert into baseinfo(id, flag, name, expand2, istrue) values"
             "(40, 2, '张甲', '110', 1), (41, 2, '李乙', '120', 1), (42, 2, '张乙', '130', 1), (43, 2, '张丙', '', 0)");
    Query list(dm.get(), "clients");
    // The ids are sorted, so the checks do not depend on the order of the list.
    const auto ids = [&] {
        QList<qint64> out;
        for (int r = 0; r < list.recordCount(); ++r)
            out << list.value(r, "id").toLongLong();
        std::sort(out.begin(), out.end());
        return out;
    };
    OpenClientList(list);
    EXPECT_EQ(ids(), (QList<qint64>{40, 41, 42}));
    EXPECT_EQ(list.currentRow(), 0) << "a list read for the first time starts at its first client";
    for (int r = 0; r < list.recordCount(); ++r)
        if (list.value(r, "id").toLongLong() == 42)
            list.setCurrentRow(r);

    // The search replaces the list's rows but keeps the current client, 42, which still matches.
    OpenClientSearch(list, "乙", "");
    EXPECT_EQ(ids(), (QList<qint64>{41, 42}));
    EXPECT_EQ(list.integer("id"), 42) << "the client shown stays current";
    // Both terms must match: 40 and 43 have the name 张 but no number containing "13", so only 42
    // remains.
    OpenClientSearch(list, "张", "13");
    EXPECT_EQ(ids(), QList<qint64>{42});
    dm->Exec("update baseinfo set expand2 = '139' where id = 40");
    list.refresh();
    // The refresh runs the search again, so client 40 joins once its number contains "13".
    EXPECT_EQ(ids(), (QList<qint64>{40, 42})) << "the search is the list's statement now";
    EXPECT_EQ(list.integer("id"), 42);

    Query unattached(nullptr, "clients");
    // A Query without a database throws and does not stay empty.
    EXPECT_THROW(OpenClientList(unattached), DbError) << "a list without a database reads nothing";
}

TEST_F(Clients, TenanciesWithTheirChargeHistory)
{
    dm->Exec("insert into client_into(id, fw_id, fw_code, kh_id, zkhname, istrue) values"
             "(1, 30, 'B2#101', 40, 'O''Neil', 1), (2, 31, 'A1#102', 41, '王五', 1), (3, 32, 'A1#101', 42, '赵六', 0)");
    // Charge rows 3 and 4 belong to another contact and an inactive row, so neither shows up in
    // O'Neil's history.
    dm->Exec("insert into cb(id, fw_id, lxr, thismonth, istrue) values"
             "(1, 30, 'O''Neil', 202602, 1), (2, 30, 'O''Neil', 202601, 1), (3, 30, '前租户', 202512, 1), (4, 30, 'O''Neil', 202603, 0)");
    auto column = [&](const Statement &s, const char *name) {
        Query q(dm.get(), "q");
        dm->OpenQuery(s, q);
        QStringList out;
        for (int r = 0; r < q.recordCount(); ++r)
            out << q.value(r, name).toString();
        return out;
    };
    // Only active tenancies are listed, ordered by room code, so A1#102 comes before B2#101.
    EXPECT_EQ(column(tenancyListStatement(), "fw_code"), (QStringList{"A1#102", "B2#101"}));
    // Both the room term and the name term must match: A1#102 contains "#1" but its name is not
    // O'Neil. The name matches in either case.
    EXPECT_EQ(column(tenancySearchStatement("#1", "o'n"), "zkhname"), QStringList{"O'Neil"});
    // The history holds O'Neil's active rows for room 30 in ascending month order.
    EXPECT_EQ(column(chargeHistoryStatement(30, "O'Neil"), "thismonth"), (QStringList{"202601", "202602"}));

    // The same read into the information window's lists.
    auto listed = [](const Query &q, const char *name) {
        QStringList out;
        for (int r = 0; r < q.recordCount(); ++r)
            out << q.value(r, name).toString();
        return out;
    };
    Query tenancies(dm.get(), "tenancies"), room(dm.get(), "room"), client(dm.get(), "client"),
        charges(dm.get(), "charges");
    OpenTenancyList(tenancies);
    EXPECT_EQ(listed(tenancies, "fw_code"), (QStringList{"A1#102", "B2#101"}));
    OpenTenancySearch(tenancies, "#1", "o'n");
    EXPECT_EQ(listed(tenancies, "zkhname"), QStringList{"O'Neil"});
    dm->Exec("insert into baseinfo(id, flag, code, name) values(30, 4, 'B2#101', ''), (40, 2, '40', 'O''Neil')");
    OpenTenancyRoom(room, 30);
    OpenTenancyClient(client, 40);
    OpenChargeHistory(charges, 30, "O'Neil");
    EXPECT_EQ(listed(room, "code"), QStringList{"B2#101"});
    EXPECT_EQ(listed(client, "name"), QStringList{"O'Neil"});
    EXPECT_EQ(listed(charges, "thismonth"), (QStringList{"202601", "202602"}));
    OpenTenancyRoom(room, 40);
    // Id 40 is a client row of flag 2, so the room lookup finds nothing.
    EXPECT_TRUE(room.isEmpty()) << "a client is no room";
}

TEST_F(Clients, IdentityNumbersFillBirthDateSexAndNativePlace)
{
    RegionTable::shared().load(test::sourceDir() + "/resources/regioncode.dat");
    const QDate today(2026, 12, 12);
    // Spaces around the number are trimmed. The 17th digit, 2, is even, so the holder is a woman,
    // and region 110105 names the native place.
    const auto woman = idNumberFields(" 11010519491231002X ", today);
    ASSERT_TRUE(woman);
    EXPECT_EQ(woman->birthDate, QDate(1949, 12, 31));
    EXPECT_EQ(woman->sex, "女");
    EXPECT_EQ(woman->nativePlace, "北京市朝阳区");
    // Region 990101 is not in the table, but the number is still accepted, and its odd 17th digit
    // gives 男.
    const auto unknownRegion = idNumberFields("990101199003071237", today);
    ASSERT_TRUE(unknownRegion);
    EXPECT_EQ(unknownRegion->sex, "男");
    EXPECT_EQ(unknownRegion->nativePlace, "") << "an unknown region leaves the native place alone";
    // This number differs from the first only in its check character, so it is rejected.
    EXPECT_FALSE(idNumberFields("110105194912310021", today));
    // The birth date, 2030-01-01, is later than today, so the number is rejected.
    EXPECT_FALSE(idNumberFields("110101203001010010", today));
    // Empties the shared region table so later tests do not see it.
    RegionTable::shared().loadText(QString());
}
