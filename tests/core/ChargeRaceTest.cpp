#include "charging/BatchSettlement.h"
#include "charging/SingleSettlement.h"
#include "support/DbFixture.h"

#include <QSqlError>
#include <QThread>
#include <future>
#include <thread>

namespace tw {
namespace {

using test::DbFixture;

constexpr qint64 kTheirCharge = 9000;

// Another workstation stores a valid charge of a room and month while this
// one saves its own, after this one's check found none.
// PostgreSQL: the other workstation's row waits uncommitted until this
// one's insert waits for it, then commits. SQLite lets one writer at a time
// in, so that no other program can write between the check and the insert:
// there the row appears inside this workstation's insert (a trigger of its
// own connection) and goes with it.
class Interloper {
public:
    Interloper(TDM &dm, const test::TestDatabase &database, qint64 room, int month)
    {
        const QVariantList row{kTheirCharge, room, month};
        if (!test::onPostgres()) {
            QSqlQuery q(dm.db());
            const bool made = q.exec(QStringLiteral("CREATE TEMP TRIGGER interloper BEFORE INSERT ON main.cb "
                                                    "WHEN new.id <> %1 AND new.fw_id = %2 AND new.thismonth = %3 "
                                                    "BEGIN INSERT INTO cb (id, fw_id, thismonth, istrue, ysje) "
                                                    "VALUES (%1, %2, %3, 1, 77); END")
                                         .arg(kTheirCharge)
                                         .arg(room)
                                         .arg(month));
            EXPECT_TRUE(made) << qPrintable(q.lastError().text());
            dropTrigger_ = [&dm] { QSqlQuery(dm.db()).exec(QStringLiteral("DROP TRIGGER interloper")); };
            return;
        }
        std::promise<void> inserted;
        std::future<void> ready = inserted.get_future();
        other_ = std::thread([&database, row, promise = std::move(inserted)]() mutable {
            bool told = false;
            try {
                TDM other;
                database.attach(other);
                other.ConnectDatabase();
                other.inTransaction([&] {
                    other.Exec(Statement("insert into cb (id, fw_id, thismonth, istrue, ysje) values (?, ?, ?, 1, 77)",
                                         row));
                    promise.set_value();
                    told = true;
                    // Committed once the first workstation waits for the row.
                    for (int i = 0; i < 1000; ++i) {
                        if (other.Scalar(Statement("select count(*) from pg_locks where not granted")).toInt() > 0)
                            break;
                        QThread::msleep(10);
                    }
                });
            } catch (const Error &e) {
                if (!told)
                    promise.set_exception(std::current_exception());
                ADD_FAILURE() << qPrintable(e.message());
            }
        });
        ready.get();
    }
    ~Interloper()
    {
        if (other_.joinable())
            other_.join();
        if (dropTrigger_)
            dropTrigger_();
    }

private:
    std::thread other_;
    std::function<void()> dropTrigger_;
};

class ChargeRace : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        for (int r = 0; r < 3; ++r) {
            dm->Exec(Statement("insert into baseinfo(id, flag, code, expand5, z2, yskye, expand10) "
                               "values(?, 4, ?, '1000', 2, 12.5, 1)",
                               {100 + r, QStringLiteral("C%1").arg(r + 1)}));
            dm->Exec(Statement("insert into client_into(id, istrue, fw_id, kh_id, jzlx, jfdate, jznum, startdate, "
                               "enddate, ls, rs, df, mq, cs_cb_date) values(?, 1, ?, 0, '月交租', 10, 1, "
                               "'2023-10-10', '2024-10-09', 5, 6, 7, 8, '2023-10-10')",
                               {200 + r, 100 + r}));
        }
    }

    // What a refused save must have left as it was: this workstation's
    // charges, the daily ledger and the room balances.
    QString written()
    {
        return listed(Statement("select fw_id, thismonth from cb where id <> ? order by id", {kTheirCharge}), "fw_id")
               + QLatin1Char('/') + QString::number(count("select * from dzday")) + QLatin1Char('/')
               + listed("select yskye from baseinfo where flag = 4 order by id", "yskye");
    }
};

TEST_F(ChargeRace, ASingleSettlementOvertakenByAnotherWorkstationIsRefusedWithTheRulesMessage)
{
    const QString before = written();
    const SettlementStart start = BeginSettlement(*dm, 101, QStringLiteral("202402"));
    QString refusal;
    {
        Interloper other(*dm, *database, 101, 202402);
        try {
            SaveSingleSettlement(*dm, start, 0, SettlementPolicy(), QStringLiteral("张三"));
        } catch (const Error &e) {
            refusal = e.message();
        }
    }
    EXPECT_EQ(refusal, QStringLiteral("一个房号,一个月只能结算一次，如果是退房，请在退房的地方直接退房处理！"));
    EXPECT_FALSE(dm->inTransaction());
    EXPECT_EQ(written(), before);
    // The other workstation's charge stands (SQLite: it went with the insert).
    EXPECT_EQ(count(Statement("select * from cb where id = ?", {kTheirCharge})), test::onPostgres() ? 1 : 0);

    // The workstation goes on working: the next month is stored.
    EXPECT_NO_THROW(SaveSingleSettlement(*dm, BeginSettlement(*dm, 101, QStringLiteral("202403")), 0,
                                         SettlementPolicy(), QStringLiteral("张三")));
}

TEST_F(ChargeRace, TheBatchReportsTheOvertakenRoomAndSettlesTheOthers)
{
    const SettlementPolicy policy;
    const std::vector<BatchRow> rows = BuildBatchList(*dm, QStringLiteral("202402"), policy);
    ASSERT_EQ(rows.size(), 3u);
    BatchOutcome outcome;
    {
        Interloper other(*dm, *database, 101, 202402);
        outcome = SettleBatch(*dm, rows, policy, QStringLiteral("张三"));
    }
    EXPECT_EQ(outcome.settled, 2);
    EXPECT_EQ(outcome.failures, QStringList{QStringLiteral("第2条数据：C2的202402已经抄过表，不能再生成数据")});
    EXPECT_EQ(listed(Statement("select fw_id from cb where id <> ? order by fw_id", {kTheirCharge}), "fw_id"),
              QStringLiteral("100 102"));
    EXPECT_EQ(count("select * from cb where fw_id = 101"), test::onPostgres() ? 1 : 0);
}

} // namespace
} // namespace tw
