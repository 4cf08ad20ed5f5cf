#include "data/Passwords.h"
#include "support/DbFixture.h"

using namespace tw;
using tw::test::DbFixture;

namespace {
const QByteArray kSecret = "PlainSecret123";
}

// Operators' passwords an older installation kept as plain text.
class PlainPasswords : public DbFixture {
protected:
    QVariant stored(qint64 id) { return dm->Scalar(Statement("select expand1 from baseinfo where id = ?", {id})); }
    // Whether the database file or its write-ahead log holds the bytes.
    bool inFiles(const QByteArray &bytes) const
    {
        const QString path = dm->databasePath();
        return test::readFile(path).contains(bytes) || test::readFile(path + "-wal").contains(bytes);
    }
};

TEST_F(PlainPasswords, AreHashedAtStartAndLeaveNoReadableCopy)
{
    const QString hashed = passwords::hash("x");
    ASSERT_TRUE(dm->ExecSql(Statement("insert into baseinfo(id, flag, code, expand1) values (30, 9, 'old', ?), "
                                      "(31, 9, 'none', ''), (32, 9, 'new', ?), (33, 2, 'client', 'PlainPhone')",
                                      {QString::fromLatin1(kSecret), hashed})));
    dm->Disconnect();
    if (!test::onPostgres()) {
        ASSERT_TRUE(inFiles(kSecret)) << "the older installation's file holds the password";
    }

    dm = std::make_unique<TDM>();
    database->attach(*dm);
    ASSERT_NO_THROW(dm->ConnectDatabase());
    EXPECT_TRUE(passwords::isHash(stored(30).toString()));
    EXPECT_TRUE(dm->FindOperator("old", QString::fromLatin1(kSecret)).has_value());
    EXPECT_FALSE(dm->FindOperator("old", "plainsecret123").has_value());
    // No password, a hash already, and a client's column of the same name
    // stay as they are.
    EXPECT_EQ(stored(31).toString(), "");
    EXPECT_EQ(stored(32).toString(), hashed);
    EXPECT_EQ(stored(33).toString(), "PlainPhone");
    if (!test::onPostgres()) {
        EXPECT_FALSE(inFiles(kSecret));
    }
}

TEST_F(PlainPasswords, LeaveNoReadableCopyWhereTheEngineKeepsWhatItFrees)
{
    TW_SQLITE_ONLY();
    // As an engine built without overwriting freed space: the old value would
    // stay in the page its row is rewritten in (the row after it keeps the
    // new value from simply being written over the old one).
    dm->Exec("PRAGMA secure_delete=0");
    ASSERT_TRUE(dm->ExecSql(Statement("insert into baseinfo(id, flag, code, expand1) values (30, 9, 'old', ?), "
                                      "(31, 2, 'client', 'x')",
                                      {QString::fromLatin1(kSecret)})));
    ASSERT_TRUE(inFiles(kSecret));

    dm->HashPlainPasswords();
    EXPECT_TRUE(passwords::isHash(stored(30).toString()));
    EXPECT_TRUE(dm->FindOperator("old", QString::fromLatin1(kSecret)).has_value());
    EXPECT_FALSE(inFiles(kSecret));
    // The connection's own setting is back.
    EXPECT_EQ(dm->Scalar("PRAGMA secure_delete").toInt(), 0);
}
