// Saving through lists and business operations when the data can change
// underneath: rolled-back transactions, failed statements, id counters and a
// second workstation on the same database file.
#include "registry/RoomAccount.h"
#include "data/DataModule.h"
#include "support/DbFixture.h"

#include <thread>

using namespace tw;
using tw::test::DbFixture;

namespace {

// A second program working on the same database file.

} // namespace

// Fixture that adds a helper for inserting rooms.
class HonestSaves : public DbFixture {
protected:
    // Inserts a flag-4 row carrying the given yskye, named from the code, through a Statement with
    // bound values.
    void addRoom(qint64 id, const QString &code, double balance)
    {
        dm->Exec(Statement("insert into baseinfo(id, flag, code, name, yskye) values(?, 4, ?, ?, ?)",
                           {id, code, QStringLiteral("房间") + code, balance}));
    }
};

TEST_F(HonestSaves, PostInsideARolledBackTransactionStaysPendingAndIsWrittenLater)
{
    Query q(dm.get(), "rooms");
    dm->OpenQuery("select * from baseinfo where flag = 4", q);
    q.appendRecord();
    q.setValue("flag", 4);
    q.setValue("code", "1#101");

    // The post succeeds inside the transaction, and then the throw rolls it back. The list must
    // notice this and keep the row pending with no id; otherwise it would look saved while the
    // table holds nothing.
    EXPECT_THROW(dm->inTransaction([&] {
        dm->PostMarked(q);
        throw UserError("后续步骤失败");
    }),
                 UserError);
    EXPECT_TRUE(q.hasPendingChanges());
    EXPECT_TRUE(q.value("id").isNull()) << "a rolled-back id must not be kept";
    EXPECT_EQ(count("select * from baseinfo where flag = 4"), 0);

    // Posted again with no transaction open, the row is written exactly once.
    dm->PostMarked(q);
    EXPECT_FALSE(q.hasPendingChanges());
    EXPECT_EQ(count("select * from baseinfo where flag = 4 and code = '1#101'"), 1);

    // An edit rolled back the same way is written by the next post.
    q.setValue("name", "O'Neil");
    // The apostrophe in the pending name would break a statement built by pasting text, so both
    // this post and the later one must carry it intact. The failing insert then rolls back the
    // post that had already succeeded.
    EXPECT_THROW(dm->inTransaction([&] {
        q.post();
        dm->Exec("insert into no_such_table values(1)");
    }),
                 DbError);
    EXPECT_TRUE(q.hasPendingChanges());
    EXPECT_EQ(count("select * from baseinfo where name = 'O''Neil'"), 0);
    q.post();
    EXPECT_EQ(count("select * from baseinfo where name = 'O''Neil'"), 1);

    // A deletion rolled back leaves the record in the list as in the table.
    EXPECT_THROW(dm->inTransaction([&] {
        q.deleteCurrent();
        throw UserError("后续步骤失败");
    }),
                 UserError);
    // After the rollback the list still holds the row, as the table does; only the second
    // deleteCurrent removes it from both.
    EXPECT_EQ(q.recordCount(), 1);
    EXPECT_EQ(count("select * from baseinfo where flag = 4"), 1);
    q.deleteCurrent();
    EXPECT_EQ(q.recordCount(), 0);
    EXPECT_EQ(count("select * from baseinfo where flag = 4"), 0);
}

TEST_F(HonestSaves, AFailedStatementInsideATransactionLeavesNothingBehind)
{
    // Each case fails one statement in a different way, and most swallow the error themselves. In
    // every case the enclosing transaction must still end with DbError and roll back both inserts.
    struct Case {
        const char *name;
        std::function<void()> fail;
    } cases[] = {
        {"ExecSql returning false", [&] { EXPECT_FALSE(dm->ExecSql("insert into no_such_table values(1)")); }},
        {"Exec caught by the caller",
         [&] {
             try {
                 dm->Exec("update no_such_table set a = 1");
             } catch (const DbError &) {
             }
         }},
        {"OpenQuery caught by the caller",
         [&] {
             Query q(dm.get(), "bad");
             try {
                 dm->OpenQuery("select * from no_such_table", q);
             } catch (const DbError &) {
             }
         }},
        {"inner transaction left without commit",
         [&] {
             try {
                 // The inner transaction's UserError is caught here, yet the outer one must still
                 // be refused with DbError rather than committed.
                 dm->inTransaction([&] { throw UserError("x"); });
             } catch (const UserError &) {
             }
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(dm->inTransaction([&] {
            dm->Exec("insert into baseinfo(id, flag, code) values(500, 2, 'kept?')");
            c.fail();
            dm->Exec("insert into baseinfo(id, flag, code) values(501, 2, 'kept?')");
        }),
                     DbError);
        EXPECT_EQ(count("select * from baseinfo where id in (500, 501)"), 0);
        // Called with no argument, inTransaction reports whether a transaction is open, and none
        // may be left open after a failed one.
        EXPECT_FALSE(dm->inTransaction());
    }
    // Outside a transaction the boolean form still only reports.
    EXPECT_FALSE(dm->ExecSql("insert into no_such_table values(1)"));
    EXPECT_TRUE(dm->ExecSql("insert into baseinfo(id, flag, code) values(502, 2, 'x')"));
}

TEST_F(HonestSaves, ChangesAreAnnouncedOnceAfterTheOutermostCommit)
{
    QList<QStringList> spy;
    // Records the table list of each committed emission.
    QObject::connect(dm.get(), &TDM::committed, [&](const QStringList &tables) { spy << tables; });
    dm->inTransaction([&] {
        dm->Exec("insert into baseinfo(id, flag, code) values(600, 2, 'a')");
        // The nested transaction announces nothing on its own; its write joins the outer commit's
        // single announcement.
        dm->inTransaction([&] { dm->Exec("insert into cb(id, fw_id) values(1, 600)"); });
        EXPECT_EQ(spy.count(), 0);
        // A read touches no announced table, so tf is absent from the expected list.
        dm->Scalar("select count(*) from tf");
    });
    ASSERT_EQ(spy.count(), 1);
    // Each written table appears once, even though baseinfo and cb were written inside different
    // levels.
    EXPECT_EQ(spy.at(0), QStringList({"baseinfo", "cb"}));

    EXPECT_THROW(dm->inTransaction([&] {
        dm->Exec("update cb set ysje = 1");
        throw UserError("x");
    }),
                 UserError);
    EXPECT_EQ(spy.count(), 1) << "a rolled-back change is never announced";

    // A statement outside any transaction is announced by itself. Written as CB, it is announced
    // as cb, so the names are lower-cased.
    dm->Exec("delete from CB where id = 1");
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1), QStringList{"cb"});
}

TEST_F(HonestSaves, ListsFollowingATableAreReadAgainAfterACommit)
{
    dm->Exec("insert into baseinfo(id, flag, code) values(610, 2, 'A'), (611, 2, 'B')");
    Query clients(dm.get(), "clients");
    dm->OpenQuery("select * from baseinfo where flag = 2 order by id", clients);
    // Follows the table as "BaseInfo", which must still match writes to baseinfo.
    clients.followTables({"BaseInfo"});
    // Row 1 is id 611. After the reload adds 609 in front, row 1 would be 610, so the list must
    // keep its place by record and not by row number.
    clients.setCurrentRow(1);

    dm->inTransaction([&] {
        dm->Exec("insert into baseinfo(id, flag, code) values(609, 2, 'C')");
        EXPECT_EQ(clients.recordCount(), 2) << "not before the commit";
    });
    EXPECT_EQ(clients.recordCount(), 3);
    EXPECT_EQ(clients.integer("id"), 611) << "stays on the same record";

    // A write to another table must not reload the list.
    dm->Exec("insert into cb(id, fw_id) values(1, 609)"); // another table
    clients.setValue("name", "未保存");
    dm->Exec("insert into baseinfo(id, flag, code) values(612, 2, 'D')");
    // The commit to the followed table would add row 612, but while an edit is unsaved the list is
    // left as it was, still with 3 rows.
    EXPECT_EQ(clients.recordCount(), 3) << "unsaved edits are never thrown away";
    EXPECT_EQ(clients.text("name"), "未保存");
}

TEST_F(HonestSaves, EveryIdComesFromTheCounter)
{
    // An insert through a list without an id takes the counter's next id,
    // so the counter never hands that id out again.
    Query q(dm.get(), "clients");
    dm->OpenQuery("select * from baseinfo where flag = 2", q);
    q.appendRecord();
    q.setValue("flag", 2);
    q.setValue("code", "K1");
    q.post();
    const qint64 viaList = q.integer("id");
    const qint64 next = dm->NextId("baseinfo");
    // With the fixture's data the counter's next id is 16. The list insert uses it, so NextId
    // right after returns 17, and inserting 17 must not clash.
    EXPECT_EQ(viaList, 16);
    EXPECT_EQ(next, 17);
    EXPECT_NO_THROW(dm->Exec(Statement("insert into baseinfo(id, flag) values(?, 2)", {next})));

    // A row that reached the table without the counter is stepped over too.
    dm->Exec("insert into cb(id, fw_id) values(40, 1)");
    // The direct insert left id 40 in the table, so the counter skips past it to 41.
    EXPECT_EQ(dm->NextId("cb"), 41);
    // Names are checked against the schema and compared without case.
    EXPECT_EQ(dm->NextId("CB"), 42);
    EXPECT_EQ(dm->NextId(" Cb "), 43);
    EXPECT_EQ(dm->Scalar("select count(*) from maxvalue where tablename <> 'cb' and lower(tablename) = 'cb'").toInt(), 0);
    // A name with SQL appended and an unknown table both throw DbError, and cs still has its
    // single row, so nothing extra ran.
    EXPECT_THROW(dm->NextId("cb; drop table cs"), DbError);
    EXPECT_THROW(dm->NextId("nosuchtable"), DbError);
    EXPECT_EQ(count("select * from cs"), 1);
}

TEST_F(HonestSaves, EditsAndDeletesOfRowsChangedElsewhereAreRefused)
{
    enum class Other { Changes, Deletes };
    enum class Mine { Edit, Delete };
    struct Case {
        Other other;
        Mine mine;
    } cases[] = {{Other::Changes, Mine::Edit}, {Other::Deletes, Mine::Edit},
                 {Other::Changes, Mine::Delete}, {Other::Deletes, Mine::Delete}};
    // A second connection to the same database file, used to change or delete the row beneath the
    // open list.
    auto other = secondWorkstation();
    qint64 id = 700;
    for (const Case &c : cases) {
        // Traces each case as a number: Changes/Edit 0, Deletes/Edit 1, Changes/Delete 2,
        // Deletes/Delete 3.
        SCOPED_TRACE(int(c.other) * 2 + int(c.mine));
        // Each case gets a fresh id from 701 to 704, so no case sees another's row.
        ++id;
        dm->Exec(Statement("insert into baseinfo(id, flag, code, name) values(?, 2, ?, '张三')",
                           {id, QStringLiteral("K%1").arg(id)}));
        Query mine(dm.get(), "mine");
        dm->OpenQuery(Statement("select * from baseinfo where id = ?", {id}), mine);

        if (c.other == Other::Changes)
            other->Exec(Statement("update baseinfo set name = '李四' where id = ?", {id}));
        else
            other->Exec(Statement("delete from baseinfo where id = ?", {id}));

        try {
            if (c.mine == Mine::Edit) {
                mine.setValue("name", "王五");
                mine.post();
            } else {
                mine.deleteCurrent();
            }
            // Reached only if neither the post nor the deletion threw StaleRecordError.
            ADD_FAILURE() << "the stale save went through";
        } catch (const StaleRecordError &e) {
            EXPECT_EQ(e.message(), "该记录已被其他用户修改或删除，请刷新后再试");
        }
        // The other workstation's result must hold: its renamed row is still there, and a deleted
        // row stays gone. The refused name is never written, and no transaction may remain open.
        const int left = count(Statement("select * from baseinfo where id = ? and name = '李四'", {id}));
        EXPECT_EQ(left, c.other == Other::Changes ? 1 : 0);
        EXPECT_EQ(count(Statement("select * from baseinfo where id = ? and name = '王五'", {id})), 0);
        EXPECT_FALSE(dm->inTransaction());
    }
}

TEST_F(HonestSaves, ChangesToOtherColumnsDoNotBlockAnEdit)
{
    dm->Exec("insert into baseinfo(id, flag, code, name) values(800, 2, 'K', '张三')");
    Query mine(dm.get(), "mine");
    dm->OpenQuery("select * from baseinfo where id = 800", mine);
    // Another workstation ticks or locks every row meanwhile, and saves a
    // change of its own to another column of this one.
    auto other = secondWorkstation();
    // Changes expand11 and js_man on every row; this list never edits either column.
    other->Exec("update baseinfo set expand11 = 1, js_man = '李四'");
    Query theirs(other.get(), "theirs");
    other->OpenQuery("select * from baseinfo where id = 800", theirs);
    // Before this list posts, the other workstation also saves its own change to expand3 of row
    // 800.
    theirs.setValue("expand3", "13800000000");
    other->PostMarked(theirs);

    mine.setValue("name", "王五");
    mine.setValue("code", "K"); // typed again as it was: no change
    // Only name differs from what was read, and nobody else changed name, so the save goes
    // through. It keeps the other workstation's expand3 and js_man.
    EXPECT_NO_THROW(dm->PostMarked(mine));
    EXPECT_EQ(count("select * from baseinfo where id = 800 and expand3 = '13800000000'"), 1);
    EXPECT_EQ(count("select * from baseinfo where id = 800 and name = '王五' and js_man = '李四'"), 1);
    // The list now counts as read with the saved values: a second edit passes.
    mine.setValue("name", "赵六");
    // The second post is compared with the values just saved, not with the name first read.
    EXPECT_NO_THROW(mine.post());
    EXPECT_EQ(count("select * from baseinfo where id = 800 and name = '赵六'"), 1);
}

TEST_F(HonestSaves, TwoWorkstationsAddingToOneBalanceAreBothCounted)
{
    addRoom(900, "1#101", 100);
    auto other = secondWorkstation();
    // Both have the room in an open list, showing 100.
    Query mine(dm.get(), "mine"), theirs(other.get(), "theirs");
    dm->OpenQuery("select * from baseinfo where id = 900", mine);
    other->OpenQuery("select * from baseinfo where id = 900", theirs);
    ASSERT_EQ(mine.number("yskye"), 100);
    ASSERT_EQ(theirs.number("yskye"), 100);

    // Adds to the stored balance and returns the new one: 100 + 50 = 150. The other connection's
    // 30 then gives 180, not the 130 its list would suggest.
    EXPECT_EQ(AddToRoomBalance(*dm, 900, RoundCents(50)), RoundCents(150));
    EXPECT_EQ(AddToRoomBalance(*other, 900, RoundCents(30)), RoundCents(180));
    EXPECT_EQ(RoomBalance(*dm, 900), RoundCents(180));

    // Writing the balance seen in the old list instead is refused.
    theirs.setValue("yskye", 100 + 30);
    // The old list still shows 100, so writing 130 from it is refused as stale, and the stored 180
    // stays.
    EXPECT_THROW(theirs.post(), StaleRecordError);
    EXPECT_EQ(RoomBalance(*dm, 900), RoundCents(180));

    // At the same moment from two threads, each with its own connection.
    constexpr int kEach = 25;
    // Each of two threads adds 0.1 twenty-five times on its own connection. Fifty additions of 0.1
    // make 5, so the balance reaches 185 only if no addition is lost and rounding to cents keeps
    // the sum exact.
    auto worker = [&] {
        auto program = secondWorkstation();
        for (int i = 0; i < kEach; ++i)
            AddToRoomBalance(*program, 900, RoundCents(0.1));
    };
    std::thread a(worker), b(worker);
    a.join();
    b.join();
    EXPECT_EQ(RoomBalance(*dm, 900), RoundCents(185));

    // Room 901 was never added, so adding to its balance throws UserError.
    EXPECT_THROW(AddToRoomBalance(*dm, 901, RoundCents(1)), UserError);
}
