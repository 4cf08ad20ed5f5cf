#include "data/Dialect.h"
#include "support/DbFixture.h"

#include <algorithm>
#include <random>

namespace tw {
namespace {

using test::DbFixture;

// Rows with empty values in number and text columns, read back in the order
// of random sort keys: the same order on either engine, the one a plain
// comparison gives when empty values go where each key puts them (by default
// before every value ascending and after every value descending). An empty
// text is a value, not an empty value.
class SortOrder : public DbFixture {};

TEST_F(SortOrder, EmptyValuesGoWhereEachKeyPutsThemOnEveryEngine)
{
    std::mt19937 rng(20261214);
    const QStringList columns{QStringLiteral("bm_id"), QStringLiteral("name"), QStringLiteral("yskye")};
    const QList<QVariantList> choices{
        {QVariant(), qint64(-1), qint64(0), qint64(2)},
        {QVariant(), QString(""), QStringLiteral("a"), QStringLiteral("b")},
        {QVariant(), -0.5, 0.0, 2.25},
    };
    struct Row {
        qint64 id;
        QVariantList values; // by column
    };
    std::vector<Row> rows;
    for (qint64 id = 1000; id < 1040; ++id) {
        Row r{id, {}};
        for (const QVariantList &c : choices)
            r.values << c[std::uniform_int_distribution<qsizetype>(0, c.size() - 1)(rng)];
        dm->Exec(Statement("insert into baseinfo(id, flag, bm_id, name, yskye) values(?, 99, ?, ?, ?)",
                           {r.id, r.values[0], r.values[1], r.values[2]}));
        rows.push_back(r);
    }

    for (int round = 0; round < 30; ++round) {
        std::vector<int> order{0, 1, 2};
        std::shuffle(order.begin(), order.end(), rng);
        order.resize(std::uniform_int_distribution<size_t>(1, 3)(rng));
        QList<sql::SortKey> keys;
        struct Key {
            int column;
            bool descending;
            bool nullsFirst;
        };
        std::vector<Key> plain;
        for (int c : order) {
            const bool desc = rng() % 2;
            const int place = int(rng() % 3); // 0: the default, 1: first, 2: last
            sql::SortKey key(columns[c], desc);
            if (place != 0)
                key = (desc ? sql::descending : sql::ascending)(columns[c],
                                                                place == 1 ? sql::Nulls::First : sql::Nulls::Last);
            keys << key;
            plain.push_back({c, desc, place == 0 ? !desc : place == 1});
        }
        keys << sql::SortKey("id");

        std::vector<Row> expected = rows;
        std::stable_sort(expected.begin(), expected.end(), [&](const Row &a, const Row &b) {
            for (const Key &k : plain) {
                const QVariant &x = a.values[k.column], &y = b.values[k.column];
                if (x.isNull() != y.isNull())
                    return x.isNull() == k.nullsFirst;
                if (x.isNull())
                    continue;
                const auto cmp = QVariant::compare(x, y);
                if (cmp != QPartialOrdering::Equivalent)
                    return (cmp == QPartialOrdering::Less) != k.descending;
            }
            return a.id < b.id;
        });
        QStringList ids;
        for (const Row &r : expected)
            ids << QString::number(r.id);

        const QString sql = QStringLiteral("select id from baseinfo where flag = 99 ") + sql::orderBy(keys);
        EXPECT_EQ(listed(sql, QStringLiteral("id")).toStdString(), ids.join(QLatin1Char(' ')).toStdString())
            << sql.toStdString();
    }
}

} // namespace
} // namespace tw
