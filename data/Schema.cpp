#include "data/Schema.h"

#include "data/Dialect.h"
#include "data/Sql.h"

#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QUuid>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace tw::schema {
namespace {

// Column types. Money, unit prices and readings are REAL; booleans INTEGER 0/1;
// dates ISO text. Every table is STRICT, so text in a numeric column is refused.
const char *kKey = "INTEGER PRIMARY KEY";
const char *kText = "TEXT";
const char *kDate = "TEXT";
const char *kInt = "INTEGER DEFAULT 0";
const char *kNum = "REAL DEFAULT 0";
const char *kBool = "INTEGER DEFAULT 0";
const char *kTrue = "INTEGER DEFAULT 1";

struct Column {
    QString name;
    QString type;
};

struct Table {
    QString name;
    std::vector<Column> columns;
    QString constraints;
};

class Cols {
public:
    Cols &add(const QString &name, const char *type) {
        cols.push_back({name, QString::fromLatin1(type)});
        return *this;
    }
    Cols &add(std::initializer_list<const char *> names, const char *type) {
        for (const char *n : names)
            add(QString::fromLatin1(n), type);
        return *this;
    }
    // prefix + first..last, e.g. range("field", 1, 6, kNum)
    Cols &range(const char *prefix, int first, int last, const char *type) {
        for (int i = first; i <= last; ++i)
            add(QString::fromLatin1(prefix) + QString::number(i), type);
        return *this;
    }
    Cols &lock() { return add({"js_man"}, kText).add({"js_date"}, kDate).add({"clientflag"}, kText); }
    std::vector<Column> cols;
};

std::vector<Table> buildTables()
{
    std::vector<Table> t;

    t.push_back({"baseinfo",
                 Cols()
                     .add("id", kKey).add("flag", kInt).add({"code", "name"}, kText)
                     .add({"bm_id", "main_tree"}, kInt).add("dxze", kText)
                     .range("expand", 1, 7, kText).add("expand8", kInt).add("expand9", kDate)
                     .add({"expand10", "expand11"}, kBool).add({"expand12", "expand13", "expand14"}, kNum)
                     .add({"expand15", "expand16"}, kDate).add("expand17", kBool)
                     .add({"expand18", "expand19", "expand20"}, kText).add({"expand21", "expand22"}, kBool)
                     .add("expand23", kText).add("expand24", kNum).add("expand25", kBool)
                     .range("expand", 26, 30, kText)
                     .range("is_field", 1, 6, kBool).range("isby", 1, 9, kBool).range("isby", 21, 26, kBool)
                     .range("sbsl", 1, 20, kInt).range("field", 1, 6, kNum).range("yj", 1, 4, kNum)
                     .range("z", 1, 4, kNum).add("ckzj", kNum).add("zdb", kText).add("zjyxq", kDate)
                     .add("yskye", kNum).add({"tp", "tp1", "fwlx"}, kText).add("istrue", kTrue)
                     .lock().cols,
                 {}});

    t.push_back({"baseinfo1",
                 Cols()
                     .add("id", kKey).add("flag", kInt).add({"code", "name"}, kText)
                     .range("expand", 1, 5, kText).add({"expand9", "expand10"}, kDate).add("expand11", kBool)
                     .range("memo", 1, 5, kText).add("clientflag", kText).cols,
                 {}});

    t.push_back({"cs",
                 Cols()
                     .add("id", kKey).add({"comp", "lxdh"}, kText)
                     .add({"znl", "fday", "khbh", "start_n"}, kNum).add("mrjz", kInt)
                     .add({"ismoney", "iscb"}, kBool)
                     .add({"rs", "ls", "df", "mq", "rs2", "ls2", "df2", "mq2", "rs3", "ls3", "df3", "mq3"}, kNum)
                     .range("md", 1, 3, kBool).range("dd", 1, 3, kBool)
                     .add({"rs1", "ls1", "db1", "mq1", "rs11", "ls11", "db11", "mq11"}, kBool)
                     .add({"start_y", "clientflag"}, kText).cols,
                 {}});

    t.push_back({"maxvalue",
                 Cols().add("tablename", "TEXT NOT NULL").add("id", "INTEGER NOT NULL").cols,
                 "UNIQUE (tablename, id)"});

    t.push_back({"client_into",
                 Cols()
                     .add("id", kKey).add("istrue", kTrue)
                     .add("fw_id", kInt).add({"fw_code", "fwcode", "glc"}, kText)
                     .add("kh_id", kInt).add({"zkhname", "lxdh", "sfzh"}, kText)
                     .add({"startdate", "enddate"}, kDate).add("jfdate", kInt)
                     .add({"jzlx", "jzlx_old"}, kText).add("jzlx_id", kInt)
                     .add({"fwzj", "yjfy"}, kNum).add("rzfzts", kInt)
                     .add("sbyj", kNum).range("yj", 1, 4, kNum).add({"rzds", "rzqt"}, kNum)
                     .range("field", 1, 6, kNum).add({"hj", "ysje", "yskye"}, kNum)
                     .add({"rzzf", "dxze"}, kText).add("czje", kNum).add({"zpq", "yjfz", "jznum"}, kInt)
                     .add({"zjyxq", "zjyxq_zx", "zjdzrq", "kdrq"}, kDate).add({"kdr", "oprname"}, kText)
                     .add("cs_cb_date", kDate).add({"rs", "ls", "df", "mq"}, kNum)
                     .add({"isdsf", "isswf", "isls", "isrs", "isdf", "ismq"}, kBool)
                     .add({"tfdate", "jsrq"}, kDate).add("memo", kText)
                     .lock().cols,
                 {}});

    t.push_back({"cb",
                 Cols()
                     .add("id", kKey).add("fw_id", kInt).add({"fw_code", "fwcode", "glc", "zsb", "zdb"}, kText)
                     .add("kh_id", kInt).add({"lxr", "lxdh", "sfzh"}, kText).add("mans", kInt)
                     .add({"cb_year", "cb_month"}, kText).add({"thismonth", "upthismonth"}, kInt)
                     .add({"cbdatetime", "up_cbdatetime"}, kDate).add({"jfdate", "jfdate1"}, kInt)
                     .add({"cb_update", "cb_thisdate", "zfdate", "enddate"}, kDate)
                     .add("jzlx", kText).add({"fwzj", "fwzj_new"}, kNum).add("zjyxq", kDate)
                     .add({"ls", "rs", "df", "mq", "upls", "uprs", "upydl", "upmqyl"}, kNum)
                     .add({"isls", "isrs", "isdb", "ismq"}, kBool)
                     .add({"lsyl", "rsyl", "ydl", "mqyl", "up_ls1", "up_rs1", "up_db1", "up_mq1"}, kNum)
                     .add({"sfprice", "rsprice", "dfprice", "mqprice", "lsfy", "rsfy", "ydfy", "mqfy"}, kNum)
                     .add({"dsf", "swf", "dsf1", "swf1"}, kNum).range("field", 1, 6, kNum).add("otherfy", kNum)
                     .add({"up_yskye", "zj", "ysje", "ssje", "yskye", "znj"}, kNum).add("qfday", kInt)
                     .add("dxze", kText).add({"iscb", "istrue", "isover", "isqdtf"}, kBool)
                     .add("otherfy_dq", kInt).add({"oprman_cb", "oprman_sf"}, kText).add("cldate", kDate)
                     .lock().cols,
                 {}});

    t.push_back({"tf",
                 Cols()
                     .add("id", kKey).add("fw_id", kInt).add({"fw_code", "glc", "lxr", "lxdh", "jzlx"}, kText)
                     .add("fwzj", kNum).add({"tfdate", "cldate"}, kDate).add("kdr", kText)
                     .add("yj", kNum).range("yj", 1, 4, kNum).add({"thfz", "wyj", "tfje", "dsf", "swf"}, kNum)
                     .range("field", 1, 6, kNum)
                     .add({"lsfy", "rsfy", "ydfy", "mqfy", "lsyl1", "rsyl1", "ydl1", "mqyl1"}, kNum)
                     .add({"upls", "uprs", "upydl", "upmqyl", "lskd", "rskd", "dbkd", "mqkd", "yskye"}, kNum)
                     .add({"dxze", "memo"}, kText)
                     .lock().cols,
                 {}});

    t.push_back({"bfy",
                 Cols()
                     .add("id", "INTEGER PRIMARY KEY AUTOINCREMENT").add("fw_id", kInt)
                     .add({"code", "khname", "glc"}, kText).add("expand9", kDate).add("expand20", kText)
                     .add({"yj", "fwzj", "dsf", "swf"}, kNum).range("field", 1, 6, kNum)
                     .add({"lsfy", "rsfy", "ydfy", "mqfy", "znj", "up_yskye", "hj", "yskye"}, kNum)
                     .add("dxze", kText)
                     .lock().cols,
                 {}});

    // Work tables of the reports: refilled on demand; numbers default to 0.
    t.push_back({"dzday",
                 Cols()
                     .add("thismonth", kInt).add({"fw_code", "czy", "glc", "khname"}, kText)
                     .add({"ssje", "ysje", "wsfy", "gz", "zj", "cqgf", "yj", "dj", "wyj", "pcf", "wh",
                           "rsf", "lsf", "df", "mqf", "dsf", "qtf"}, kNum)
                     .range("field", 1, 6, kNum).add({"znj", "czf"}, kNum)
                     .add("js_man", kText).add({"js_date", "zjyxq", "enddate"}, kDate)
                     .add("jzlx", kText).add("fwzj_new", kNum).cols,
                 {}});

    t.push_back({"start_month",
                 Cols().add({"glc", "fw_code"}, kText).range("month", 1, 12, kNum).cols, {}});

    t.push_back({"wcb",
                 Cols()
                     .add({"fw_id", "kh_id"}, kInt).add({"glc", "fw_code", "zkhname"}, kText)
                     .add("fwzj", kNum).add("jfdate", kInt).add("startdate", kDate).add("jzlx", kText)
                     .add({"kdrq", "enddate", "zjyxq"}, kDate).add("ts", kInt)
                     .add({"rs", "ls", "df", "mq", "rsyl", "lsyl", "ydl", "mqyl"}, kNum).cols,
                 {}});

    t.push_back({"wcb1",
                 Cols()
                     .add({"glc", "fw_code", "zkhname"}, kText).add("fwzj", kNum).add("jfdate", kInt)
                     .add("startdate", kDate).add("jzlx", kText).add({"kdrq", "enddate", "zjyxq"}, kDate).cols,
                 {}});

    t.push_back({"plcb",
                 Cols()
                     .add({"ts", "fw_id"}, kInt).add({"fw_code", "zkhname", "glc"}, kText).add("jfdate", kInt)
                     .add("startdate", kDate).add("jzlx", kText)
                     .add({"rs", "ls", "df", "mq", "rsyl", "lsyl", "ydl", "mqyl"}, kNum).cols,
                 {}});

    t.push_back({"tmp_xzt",
                 Cols()
                     .add("fw_id", kInt).add({"glc", "fw_code"}, kText).add("thismonth", kInt)
                     .add({"zts", "mj", "fwzj"}, kNum).range("day", 1, 31, kNum).add("hjts", kNum).cols,
                 {}});

    t.push_back({"stat_fy", Cols().add("id", kKey).add("memo", kText).cols, {}});

    t.push_back({"dx",
                 Cols()
                     .add("id", kKey).add("thismonth", kInt).add({"glc", "fw_code", "lxr", "lxdh"}, kText)
                     .add("ysje", kNum).add("fbr", kText).add("fbrq", kDate).cols,
                 {}});

    t.push_back({"log",
                 Cols().add("id", kKey).add("oprman", kText).add("oprdate", kDate).add("memo", kText).cols, {}});

    // Tables kept for data clearing only.
    for (const char *name : {"cb1", "tf1", "dz", "gz", "sfyk", "fwcz_wt", "mon"})
        t.push_back({name, Cols().add("id", kKey).add("memo", kText).cols, {}});

    return t;
}

// The tables as version 1 created them.
const std::vector<Table> &firstTables()
{
    static const std::vector<Table> t = buildTables();
    return t;
}

// Columns later versions add to a table, in the order they were added.
struct AddedColumn {
    int version; // the version whose migration adds it
    const char *table;
    const char *name;
    const char *type;
};
const AddedColumn kAddedColumns[] = {
    // Version 4: the landlord's payment code printed on bills (a payment link
    // or the file name of an image in the data folder) and how many automatic
    // backups are kept (daily and weekly copies; no value means the defaults).
    {4, "cs", "skm_link", kText},
    {4, "cs", "skm_image", kText},
    {4, "cs", "bak_days", "INTEGER"},
    {4, "cs", "bak_weeks", "INTEGER"},
    // Version 5: the file name of a reading's meter photo (in meter_photos of
    // the data folder); whether the single settlement shows its reading group.
    {5, "cb", "photo", kText},
    {5, "cs", "xskd", kBool},
    // Version 8: the rent a charge bills, from the paid-up date before it
    // (rent_from) for rent_months months; the newer charge a charge was
    // carried into when that one was collected; the room and the amount of
    // a logged change of a room's balance.
    {8, "cb", "rent_from", kDate},
    {8, "cb", "rent_months", "INTEGER DEFAULT 0"},
    {8, "cb", "carried_to", "INTEGER"},
    {8, "log", "fw_id", "INTEGER"},
    {8, "log", "amount", "REAL"},
    // Version 9: the roles an operator may log in as (员工, 管理员, 领导) and
    // the rights of the commands that had none: check-in, check-out, the
    // settings and their type lists, the office records, backup, restore,
    // clearing and the record of operations.
    {9, "baseinfo", "role_staff", kBool},
    {9, "baseinfo", "role_admin", kBool},
    {9, "baseinfo", "role_leader", kBool},
    {9, "baseinfo", "qx_rz", kBool},
    {9, "baseinfo", "qx_tf", kBool},
    {9, "baseinfo", "qx_set", kBool},
    {9, "baseinfo", "qx_bgs", kBool},
    {9, "baseinfo", "qx_bak", kBool},
    {9, "baseinfo", "qx_hf", kBool},
    {9, "baseinfo", "qx_ql", kBool},
    {9, "baseinfo", "qx_log", kBool},
    // Version 11: how a collection was paid (现金, 微信, 支付宝, 银行转账, 其他)
    // and the payment's reference, beside the amount received: of a collected
    // charge and of the first charge collected at check-in; the ledger's
    // lines carry the method so that its totals are split by it.
    {11, "cb", "pay_method", kText},
    {11, "cb", "pay_ref", kText},
    {11, "client_into", "pay_method", kText},
    {11, "client_into", "pay_ref", kText},
    {11, "dzday", "pay_method", kText},
};

// Tables later versions add, with the version whose migration creates them.
struct AddedTable {
    int version;
    Table table;
};
const std::vector<AddedTable> &addedTables()
{
    static const std::vector<AddedTable> t = {
        // Version 10: the record of operations. Each record carries the hash
        // of the record before it and its own (hex), so that a record changed,
        // removed or moved breaks the chain; seq numbers the records from 1
        // without gaps. oplog_head is one row (slot 1): the chain's seed (the
        // previous hash of record 1, random per database), the number of
        // records and the newest hash. Every append updates it first, which
        // makes appends from several workstations wait for one another.
        {10,
         {"oplog",
          Cols()
              .add("seq", kKey).add("oprtime", kDate).add({"oprcode", "oprman", "station", "operation", "target", "changes"}, kText)
              .add({"prev_hash", "hash"}, "TEXT NOT NULL").cols,
          {}}},
        {10,
         {"oplog_head",
          Cols().add("slot", kKey).add("seed", "TEXT NOT NULL").add("records", "INTEGER NOT NULL")
              .add("hash", "TEXT NOT NULL").cols,
          {}}},
        // Version 12: readings taken on phones at the door. A phone is paired
        // once and then known by a token, of which only a hash is kept; it
        // expires and can be revoked. A reading is kept once per room, month
        // and meter (sending it again replaces it) until the desk settles.
        {12,
         {"phone_devices",
          Cols().add("id", kKey).add({"name", "token_hash", "oprman"}, kText).add({"created", "expires", "last_seen"}, kDate)
              .add("revoked", kBool).cols,
          {}}},
        {12,
         {"phone_readings",
          Cols().add("id", kKey).add("fw_id", kInt).add("thismonth", kInt).add("meter", kInt).add("reading", kNum)
              .add("photo", kText).add("device_id", kInt).add("device_name", kText).add("received", kDate).cols,
          {}}},
    };
    return t;
}

// The tables of the current version: version 1's with the added columns,
// then the added tables.
const std::vector<Table> &tables()
{
    static const std::vector<Table> t = [] {
        std::vector<Table> all = firstTables();
        for (const AddedColumn &c : kAddedColumns)
            for (Table &table : all)
                if (table.name == QLatin1String(c.table))
                    table.columns.push_back({QString::fromLatin1(c.name), QString::fromLatin1(c.type)});
        for (const AddedTable &a : addedTables())
            all.push_back(a.table);
        return all;
    }();
    return t;
}

const char *kIndexes[] = {
    "CREATE INDEX ix_baseinfo_flag_code ON baseinfo(flag, code)",
    "CREATE INDEX ix_baseinfo_flag_expand4 ON baseinfo(flag, expand4)",
    "CREATE INDEX ix_baseinfo_flag_expand8 ON baseinfo(flag, expand8)",
    "CREATE INDEX ix_baseinfo1_flag ON baseinfo1(flag)",
    "CREATE INDEX ix_client_into_room ON client_into(fw_id, istrue)",
    "CREATE INDEX ix_client_into_client ON client_into(kh_id)",
    "CREATE INDEX ix_cb_room_month ON cb(fw_id, thismonth)",
    "CREATE INDEX ix_cb_open ON cb(isover, fw_id)",
    "CREATE INDEX ix_tf_room ON tf(fw_id)",
    "CREATE INDEX ix_bfy_room ON bfy(fw_id)",
};

// While an existing database is upgraded: the tables its statements change,
// for the planner's statistics afterwards.
thread_local QSet<QString> *t_changedTables = nullptr;

void noteChangedTable(const QString &sql)
{
    if (!t_changedTables)
        return;
    static const QRegularExpression changes(
        QStringLiteral("^\\s*(?:CREATE\\s+(?:UNIQUE\\s+)?INDEX\\s+\\w+\\s+ON|CREATE\\s+TABLE|ALTER\\s+TABLE|UPDATE|"
                       "INSERT\\s+INTO|DELETE\\s+FROM)\\s+(\\w+)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = changes.match(sql);
    if (m.hasMatch())
        t_changedTables->insert(m.captured(1).toLower());
}

// Statements are written once for both engines and run as they are written.
void run(QSqlDatabase &db, const QString &sql, const QVariantList &params = {})
{
    noteChangedTable(sql);
    QSqlQuery q(db);
    // Without values: run as it stands (PostgreSQL prepares no BEGIN).
    if (params.isEmpty()) {
        if (!q.exec(sql))
            throw DbError(sql, q.lastError().text());
        return;
    }
    if (!q.prepare(sql))
        throw DbError(sql, q.lastError().text());
    for (const QVariant &v : params)
        q.addBindValue(v);
    if (!q.exec())
        throw DbError(sql, q.lastError().text());
}

// A table definition, written with SQLite's column types, in the engine's.
void define(QSqlDatabase &db, const QString &definition)
{
    run(db, sql::adaptDefinition(definition, sql::engineOf(db)));
}

QString columnList(const Table &t)
{
    QStringList parts;
    for (const Column &c : t.columns)
        parts << c.name + QLatin1Char(' ') + c.type;
    if (!t.constraints.isEmpty())
        parts << t.constraints;
    return parts.join(QStringLiteral(", "));
}

QString createStatement(const Table &t)
{
    return QStringLiteral("CREATE TABLE %1 (%2) STRICT").arg(t.name, columnList(t));
}

// Rows the database is delivered with: ids 1 to 15 of baseinfo.
void insertDeliveredRows(QSqlDatabase &db)
{
    // Operator "system" without password and with every right.
    run(db,
        "INSERT INTO baseinfo (id, flag, code, name, expand10, expand11, expand17, expand21, expand22, "
        "expand25, is_field1, is_field2, is_field3, is_field4, isby1, isby2, isby4, isby5, isby7, isby8, "
        "isby9, isby21, isby22, isby23, isby24, isby25, isby26, clientflag) "
        "VALUES (1, 9, 'system', '系统管理员', 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, "
        "'6666666666')");
    struct Row {
        int id;
        int flag;
        const char *code;
    };
    const Row rows[] = {
        {2, 13, "单间"},     {3, 13, "一室一厅"}, {4, 13, "两室一厅"}, {5, 13, "商铺"},
        {6, 115, "个人"},    {7, 115, "单位"},
        {8, 22, "水电费"},   {9, 22, "维修费"},   {10, 22, "办公费"},
        {11, 114, "押金没收"}, {12, 114, "停车费"}, {13, 114, "其他"},
        {14, 21, "水电维修"}, {15, 21, "家具维修"},
    };
    for (const Row &r : rows)
        run(db, "INSERT INTO baseinfo (id, flag, code, clientflag) VALUES (?, ?, ?, '6666666666')",
            {r.id, r.flag, QString::fromUtf8(r.code)});
    run(db, "INSERT INTO maxvalue (tablename, id) VALUES ('baseinfo', 15)");
    run(db, "INSERT INTO cs (id, comp, lxdh, znl, fday, khbh, start_n, mrjz, ismoney, iscb, clientflag) "
            "VALUES (1, '', '', 0, 0, 0, 0, 0, 0, 0, '6666666666')");
}

void createVersion1(QSqlDatabase &db)
{
    for (const Table &t : firstTables())
        define(db, createStatement(t));
    for (const char *ix : kIndexes)
        run(db, QString::fromLatin1(ix));
    insertDeliveredRows(db);
}

// Version 2: the id counter is read by table name (compared without regard
// to case) on every new record; without an index that read scans one row
// per id ever handed out.
void indexIdCounter(QSqlDatabase &db)
{
    run(db, "CREATE INDEX ix_maxvalue_table ON maxvalue(lower(tablename), id)");
}

// Version 3: the browse lists read the charges (all, or the paid ones) of a
// range of billing months, and the check-outs and check-ins of a range of days.
void indexBrowsePeriods(QSqlDatabase &db)
{
    run(db, "CREATE INDEX ix_cb_month ON cb(thismonth)");
    run(db, "CREATE INDEX ix_cb_paid_month ON cb(isover, thismonth)");
    run(db, "CREATE INDEX ix_tf_day ON tf(tfdate)");
    run(db, "CREATE INDEX ix_client_into_charged ON client_into(kdrq)");
}

// The columns of kAddedColumns that `version` adds.
void addColumnsOf(QSqlDatabase &db, int version)
{
    for (const AddedColumn &c : kAddedColumns)
        if (c.version == version)
            define(db,
                   QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                       .arg(QString::fromLatin1(c.table), QString::fromLatin1(c.name), QString::fromLatin1(c.type)));
}

// Version 6: the database itself holds the rule of one valid charge record
// per room and month, so that two workstations saving at the same moment
// cannot both pass the program's check. Rows that already break it are named
// before anything is written, so the operator can mend them.
void uniqueRules(QSqlDatabase &db)
{
    const QString valid = QStringLiteral("istrue = 1 and fw_id > 0 and thismonth > 0");
    QSqlQuery q(db);
    const QString duplicates =
        QStringLiteral("select fw_id, thismonth, count(*) from cb where %1 group by fw_id, thismonth having count(*) > 1")
            .arg(valid);
    if (!q.exec(duplicates))
        throw DbError(duplicates, q.lastError().text());
    QStringList found;
    while (q.next() && found.size() < 10)
        found << QStringLiteral("%1/%2（%3条）").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
    if (!found.isEmpty())
        throw DbError(QStringLiteral("ux_cb_room_month"),
                      QStringLiteral("同一房号同一月份有多条有效收费记录：") + found.join(QStringLiteral("、")),
                      DbError::Kind::Refused);
    run(db, QStringLiteral("CREATE UNIQUE INDEX ux_cb_room_month ON cb(fw_id, thismonth) WHERE ") + valid);
}

// The keys of the base information the program keeps unique (room numbers,
// client codes, operators, building numbers and the rooms' internal codes),
// held by the database as well, so that two workstations saving the
// same new key at the same moment cannot both succeed. Existing duplicates
// are named, and the upgrade refused, before anything changes.
void uniqueKeys(QSqlDatabase &db)
{
    struct Rule {
        const char *index;
        const char *columns;
        const char *key; // the column named in a message
        const char *where;
        const char *what;
    };
    const Rule rules[] = {
        {"ux_baseinfo_code", "flag, code", "code", "flag in (2, 4, 9) and code is not null", "编码"},
        {"ux_baseinfo_building", "expand4", "expand4", "flag = 16 and expand4 is not null", "楼栋号"},
        {"ux_baseinfo_internal_code", "dxze", "dxze", "flag = 4 and dxze is not null and dxze <> ''", "内部编码"},
    };
    QSqlQuery q(db);
    QStringList found;
    for (const Rule &r : rules) {
        const QString duplicates = QStringLiteral("select %1, count(*) from baseinfo where %2 group by %3 having count(*) > 1")
                                       .arg(QString::fromLatin1(r.key), QString::fromLatin1(r.where),
                                            QString::fromLatin1(r.columns));
        if (!q.exec(duplicates))
            throw DbError(duplicates, q.lastError().text());
        while (q.next() && found.size() < 10)
            found << QStringLiteral("%1 %2（%3条）").arg(QString::fromUtf8(r.what), q.value(0).toString(), q.value(1).toString());
    }
    if (!found.isEmpty())
        throw DbError(QStringLiteral("ux_baseinfo"),
                      QStringLiteral("基本资料中有重复的编号：") + found.join(QStringLiteral("、")),
                      DbError::Kind::Refused);
    for (const Rule &r : rules)
        run(db, QStringLiteral("CREATE UNIQUE INDEX %1 ON baseinfo(%2) WHERE %3")
                    .arg(QString::fromLatin1(r.index), QString::fromLatin1(r.columns), QString::fromLatin1(r.where)));
}

// Version 8: the columns of the room account. A room's newest valid charges
// and its open charges are found by the indexes it has (ix_cb_room_month,
// ix_cb_open): every further index would be written at each room's commit
// of a batch.
void roomAccounts(QSqlDatabase &db) { addColumnsOf(db, 8); }

// Version 9: roles and the new rights of the operators. Nothing changes for
// the operators that exist: they keep every role and may still do what they
// could; only erasing and replacing the data (clearing, restore) stays with
// those who manage the operators, who could give it to themselves anyway.
void operatorRoles(QSqlDatabase &db)
{
    addColumnsOf(db, 9);
    run(db, "UPDATE baseinfo SET role_staff = 1, role_admin = 1, role_leader = 1, qx_rz = 1, qx_tf = 1, "
            "qx_set = 1, qx_bgs = 1, qx_bak = 1, qx_log = coalesce(is_field3, 0), qx_hf = coalesce(is_field3, 0), qx_ql = coalesce(is_field3, 0) "
            "WHERE flag = 9");
    run(db, "UPDATE baseinfo SET qx_log = 1, qx_hf = 1, qx_ql = 1 WHERE flag = 9 AND code = 'system'");
}

// Version 10: the record of operations (see addedTables). The list of
// records is read by day and searched within a range of days.
void operationLog(QSqlDatabase &db)
{
    for (const AddedTable &a : addedTables())
        if (a.version == 10)
            define(db, createStatement(a.table));
    run(db, "CREATE INDEX ix_oplog_time ON oplog(oprtime)");
    QByteArray seed(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(seed.data()), seed.size() / 4);
    const QString hex = QString::fromLatin1(seed.toHex());
    run(db, "INSERT INTO oplog_head (slot, seed, records, hash) VALUES (1, ?, 0, ?)", {hex, hex});
}

// Version 11: the payment methods (kAddedColumns). The reading group of the
// single settlement becomes a choice of three (cs.xskd: empty shows it for
// rooms with a unit price, 1 always, 0 never); the unticked box of before was
// what every office got without choosing, so it becomes the first.
void paymentMethods(QSqlDatabase &db)
{
    addColumnsOf(db, 11);
    run(db, "UPDATE cs SET xskd = NULL WHERE xskd = 0");
}

// Version 12: the phones and their readings (see addedTables).
void phoneReadings(QSqlDatabase &db)
{
    for (const AddedTable &a : addedTables())
        if (a.version == 12)
            define(db, createStatement(a.table));
    run(db, "CREATE UNIQUE INDEX ux_phone_readings ON phone_readings(fw_id, thismonth, meter)");
    run(db, "CREATE INDEX ix_phone_devices_token ON phone_devices(token_hash)");
}

// Version 13: one counter row per table, moved on in place by each id it
// hands out (TDM::NextId), instead of a row per id: taking an id no longer
// reads past every id taken before. Each table keeps the largest id it was
// given, under its name in lower case (older rows were compared without
// regard to case).
void oneCounterPerTable(QSqlDatabase &db)
{
    QSqlQuery q(db);
    const QString largest = QStringLiteral("SELECT lower(tablename), max(id) FROM maxvalue GROUP BY lower(tablename)");
    if (!q.exec(largest))
        throw DbError(largest, q.lastError().text());
    QList<std::pair<QString, qint64>> counters;
    while (q.next())
        counters.append({q.value(0).toString(), q.value(1).toLongLong()});
    q.finish();
    run(db, "DROP INDEX IF EXISTS ix_maxvalue_table");
    run(db, "DELETE FROM maxvalue");
    for (const auto &[table, id] : std::as_const(counters))
        run(db, "INSERT INTO maxvalue (tablename, id) VALUES (?, ?)", {table, id});
    run(db, "CREATE UNIQUE INDEX ux_maxvalue_table ON maxvalue(tablename)");
}

// Migration steps; step i brings the database from version i to i + 1.
// Append new steps at the end, never change an old one.
const std::vector<std::function<void(QSqlDatabase &)>> &migrations()
{
    static const std::vector<std::function<void(QSqlDatabase &)>> steps = {
        createVersion1,
        indexIdCounter,
        indexBrowsePeriods,
        [](QSqlDatabase &db) { addColumnsOf(db, 4); },
        [](QSqlDatabase &db) { addColumnsOf(db, 5); },
        uniqueRules,
        uniqueKeys,
        roomAccounts,
        operatorRoles,
        operationLog,
        paymentMethods,
        phoneReadings,
        oneCounterPerTable,
    };
    return steps;
}

// The advisory lock that serialises schema creation and upgrades on PostgreSQL.
constexpr qint64 kSchemaLock = 0x54656e7769636b; // "Tenwick"

bool hasTable(QSqlDatabase &db, const QString &name)
{
    QSqlQuery q(db);
    q.prepare(sql::engineOf(db) == sql::Engine::PostgreSQL
                  ? QStringLiteral("SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema() "
                                   "AND table_name = ?")
                  : QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
    q.addBindValue(name);
    return q.exec() && q.next();
}

} // namespace

int currentVersion() { return int(migrations().size()); }

int storedVersion(QSqlDatabase &db)
{
    if (!hasTable(db, QStringLiteral("schema_info")))
        return 0;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT version FROM schema_info WHERE app = 'Tenwick'")) || !q.next())
        return 0;
    return q.value(0).toInt();
}

void configure(QSqlDatabase &db)
{
    if (sql::engineOf(db) == sql::Engine::PostgreSQL) {
        // Notices ("table exists, skipping") are no news to the program.
        run(db, QStringLiteral("SELECT set_config('client_min_messages', 'warning', false)"));
        return;
    }
    // Write-ahead log: readers never block the writer; full sync: a committed
    // payment survives a power cut. The connection's own work tables (the
    // reports') are kept in memory.
    // Switching a new file to the log needs it to itself for a moment; a
    // program starting at the same moment may hold it, and SQLite then says
    // "locked" at once instead of waiting: try again for a while.
    for (int attempt = 0;; ++attempt) {
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
            break;
        const QString why = q.lastError().text();
        if (attempt >= 100 || !why.contains(QLatin1String("locked")))
            throw DbError(QStringLiteral("PRAGMA journal_mode=WAL"), why);
        QThread::msleep(50);
    }
    for (const char *pragma : {"PRAGMA synchronous=FULL", "PRAGMA foreign_keys=ON", "PRAGMA temp_store=MEMORY"})
        run(db, QString::fromLatin1(pragma));
}

void upgrade(QSqlDatabase &db)
{
    const bool pg = sql::engineOf(db) == sql::Engine::PostgreSQL;
    // PostgreSQL: two programs starting together wait for each other on a
    // lock of the program's own (SQLite: the write lock of BEGIN IMMEDIATE).
    if (pg)
        run(db, QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kSchemaLock));
    int version = storedVersion(db);
    if (version == 0) {
        if (hasTable(db, QStringLiteral("baseinfo")))
            throw DbError(QStringLiteral("schema_info"), QStringLiteral("这个数据库不是本系统建立的，不能打开!"),
                          DbError::Kind::Refused);
        define(db, QStringLiteral("CREATE TABLE schema_info (app TEXT NOT NULL, version INTEGER NOT NULL) STRICT"));
        run(db, "INSERT INTO schema_info (app, version) VALUES ('Tenwick', 0)");
    }
    if (version > currentVersion())
        throw DbError(QStringLiteral("schema_info"),
                      QStringLiteral("这个数据库是本系统的新版本建立的，请先升级本系统再打开!"), DbError::Kind::Refused);
    // PostgreSQL plans its statements from statistics of the tables, which
    // a table changed by an upgrade no longer fits (an index new to the
    // planner, rows replaced): the tables changed are analyzed at once
    // instead of whenever the server gets to them. A new database is empty.
    QSet<QString> changed;
    const bool analyzeAfter = pg && version > 0 && version < currentVersion();
    struct Tracking {
        explicit Tracking(QSet<QString> *set) { t_changedTables = set; }
        ~Tracking() { t_changedTables = nullptr; }
    } tracking(analyzeAfter ? &changed : nullptr);
    for (; version < currentVersion(); ++version) {
        migrations()[version](db);
        run(db, "UPDATE schema_info SET version = ?", {version + 1});
    }
    if (!analyzeAfter)
        return;
    const QStringList stored = storedTables(db);
    QStringList names(changed.cbegin(), changed.cend());
    names.sort();
    for (const QString &table : std::as_const(names))
        if (stored.contains(table) && table != QLatin1String("schema_info"))
            run(db, sql::analyze(table, {}, sql::engineOf(db)));
}

void ensure(QSqlDatabase &db)
{
    // The write lock is taken at once (and waited for under the busy
    // timeout), so that two programs starting together on a new database do
    // not both find it empty: the second one waits and then sees the schema.
    const bool pg = sql::engineOf(db) == sql::Engine::PostgreSQL;
    run(db, pg ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
    try {
        upgrade(db);
    } catch (...) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
    run(db, QStringLiteral("COMMIT"));
}

QStringList storedTables(QSqlDatabase &db)
{
    QSqlQuery q(db);
    const QString sql = (sql::engineOf(db) == sql::Engine::PostgreSQL
                             ? QStringLiteral("SELECT table_name FROM information_schema.tables "
                                              "WHERE table_schema = current_schema() ")
                             : QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                              "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "))
                        + sql::orderBy({"1"});
    if (!q.exec(sql))
        throw DbError(sql, q.lastError().text());
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    return names;
}

QStringList numberColumns(const QString &table)
{
    QStringList names;
    for (const Table &t : tables())
        if (t.name == table)
            for (const Column &c : t.columns)
                if (c.type.startsWith(QLatin1String("REAL")))
                    names << c.name;
    return names;
}

QStringList tableNames()
{
    QStringList names;
    for (const Table &t : tables())
        names << t.name;
    return names;
}

QStringList columnNames(const QString &table)
{
    for (const Table &t : tables())
        if (t.name == table) {
            QStringList names;
            for (const Column &c : t.columns)
                names << c.name;
            return names;
        }
    return {};
}

QString temporaryTableStatement(const QString &like, const QString &name, sql::Engine e)
{
    for (const Table &t : tables())
        if (t.name == like)
            return sql::adaptDefinition(
                QStringLiteral("CREATE TEMPORARY TABLE IF NOT EXISTS %1 (%2)").arg(name, columnList(t)), e);
    return {};
}

// --- layout -------------------------------------------------------------------

namespace {

QString quotedName(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

RowReader readerOn(QSqlDatabase &db)
{
    return [&db](const QString &sql, QList<QStringList> *rows) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(sql))
            return false;
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i).toString();
            rows->append(row);
        }
        return true;
    };
}

Layout buildLayout(int version)
{
    const QString connection = QStringLiteral("tw-layout-") + QUuid::createUuid().toString(QUuid::Id128);
    Layout layout;
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (!db.open()) {
            failure = db.lastError().text();
        } else {
            try {
                // The version table as ensure() creates it on a new database.
                define(db,
                       QStringLiteral("CREATE TABLE schema_info (app TEXT NOT NULL, version INTEGER NOT NULL) STRICT"));
                run(db, "INSERT INTO schema_info (app, version) VALUES ('Tenwick', 0)");
                for (int v = 0; v < version; ++v) {
                    migrations()[v](db);
                    run(db, "UPDATE schema_info SET version = ?", {v + 1});
                }
                if (!readLayout(readerOn(db), &layout))
                    failure = QStringLiteral("The catalogue of the new database cannot be read.");
            } catch (const DbError &e) {
                failure = e.message();
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    if (!failure.isEmpty())
        throw DbError(QStringLiteral("layout of version %1").arg(version), failure);
    return layout;
}

// "a、b、c" with at most a few names, then the count of the rest.
QString nameList(const QStringList &names)
{
    constexpr int kShown = 6;
    QString text = names.mid(0, kShown).join(QStringLiteral("、"));
    if (names.size() > kShown)
        text += QStringLiteral(" 等 %1 个").arg(names.size());
    return text;
}

void compareObjects(const QString &kind, const QMap<QString, QString> &expected,
                    const QMap<QString, QString> &actual, QStringList *lines)
{
    QStringList missing, foreign, changed;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        if (!actual.contains(it.key()))
            missing << it.key();
        else if (actual.value(it.key()).simplified() != it.value().simplified())
            changed << it.key();
    }
    for (auto it = actual.cbegin(); it != actual.cend(); ++it)
        if (!expected.contains(it.key()))
            foreign << it.key();
    if (!missing.isEmpty())
        *lines << QStringLiteral("缺少%1：").arg(kind) + nameList(missing);
    if (!foreign.isEmpty())
        *lines << QStringLiteral("含有本系统没有建立的%1：").arg(kind) + nameList(foreign);
    if (!changed.isEmpty())
        *lines << QStringLiteral("%1的定义与本系统不同：").arg(kind) + nameList(changed);
}

QStringList columnNamesOf(const QStringList &columns)
{
    QStringList names;
    for (const QString &c : columns)
        names << c.section(QLatin1Char(' '), 0, 0);
    return names;
}

// --- table definitions ---

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c.unicode() > 0x7f;
}

QString upperAscii(const QString &word)
{
    QString out = word;
    for (QChar &c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

// The tokens of a statement as the engine reads it: keywords and plain names
// in capitals (the engine does not tell their case apart), quoted names in
// double quotes, strings in single quotes, numbers and punctuation as
// written; spacing and comments dropped. Two texts with the same tokens
// define the same thing; a quoted name stays apart from the plain one.
QStringList tokensOf(const QString &sql)
{
    QStringList tokens;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            while (i < n && sql[i] != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            QString body;
            qsizetype j = i + 1;
            for (; j < n; ++j) {
                if (sql[j] != close) {
                    body += sql[j];
                } else if (close != QLatin1Char(']') && j + 1 < n && sql[j + 1] == close) {
                    body += close; // doubled: the quote itself
                    ++j;
                } else {
                    break;
                }
            }
            i = j + 1;
            const QChar quote = c == QLatin1Char('\'') ? c : QLatin1Char('"');
            body.replace(quote, QString(2, quote));
            tokens << quote + body + quote;
        } else if (isNameChar(c)) {
            // Names, keywords and numbers (with the sign of an exponent).
            qsizetype j = i + 1;
            while (j < n
                   && (isNameChar(sql[j]) || sql[j] == QLatin1Char('.')
                       || ((sql[j] == QLatin1Char('+') || sql[j] == QLatin1Char('-')) && c.isDigit()
                           && (sql[j - 1] == QLatin1Char('e') || sql[j - 1] == QLatin1Char('E'))))) {
                if (sql[j] == QLatin1Char('.') && !c.isDigit())
                    break;
                ++j;
            }
            tokens << upperAscii(sql.mid(i, j - i));
            i = j;
        } else {
            tokens << QString(c);
            ++i;
        }
    }
    return tokens;
}

bool isTableRule(const QString &firstToken)
{
    static const QSet<QString> rules = {QStringLiteral("CONSTRAINT"), QStringLiteral("PRIMARY"),
                                        QStringLiteral("UNIQUE"), QStringLiteral("CHECK"),
                                        QStringLiteral("FOREIGN")};
    return rules.contains(firstToken);
}

// Index past the parenthesis that closes the one at open.
qsizetype pastGroup(const QStringList &tokens, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < tokens.size(); ++i) {
        if (tokens[i] == QLatin1String("("))
            ++depth;
        else if (tokens[i] == QLatin1String(")") && --depth == 0)
            return i + 1;
    }
    return tokens.size();
}

// Fills definition, checks and collations of t from its CREATE TABLE text.
void readDefinition(const QString &sql, Layout::Table *t)
{
    const QStringList tokens = tokensOf(sql);
    const qsizetype open = tokens.indexOf(QStringLiteral("("));
    if (open < 0) {
        t->definition << tokens.join(QLatin1Char(' '));
        return;
    }
    const qsizetype close = pastGroup(tokens, open) - 1;
    t->definition << tokens.mid(0, open + 1).join(QLatin1Char(' '));
    // The elements of the list: column definitions and table rules.
    QList<QStringList> elements(1);
    int depth = 0;
    for (qsizetype i = open + 1; i < close; ++i) {
        const QString &token = tokens[i];
        if (token == QLatin1String("(")) {
            ++depth;
        } else if (token == QLatin1String(")")) {
            --depth;
        } else if (token == QLatin1String(",") && depth == 0) {
            elements.append(QStringList());
            continue;
        }
        elements.last() << token;
    }
    for (const QStringList &e : std::as_const(elements)) {
        t->definition << e.join(QLatin1Char(' '));
        const QString owner = e.isEmpty() || isTableRule(e.first()) ? QString() : e.first() + QLatin1Char(' ');
        for (qsizetype i = 0; i < e.size(); ++i) {
            if (e[i] == QLatin1String("CHECK") && i + 1 < e.size() && e[i + 1] == QLatin1String("(")) {
                const qsizetype end = pastGroup(e, i + 1);
                t->checks << owner + e.mid(i, end - i).join(QLatin1Char(' '));
                i = end - 1;
            } else if (e[i] == QLatin1String("COLLATE") && i + 1 < e.size()) {
                t->collations << owner + QStringLiteral("COLLATE ") + e[i + 1];
            }
        }
    }
    t->definition << tokens.mid(close).join(QLatin1Char(' '));
}

// Reads what the engine makes of a table's definition: its columns, foreign
// keys and the indexes of its UNIQUE and PRIMARY KEY rules. A part that
// cannot be read stays empty.
void readTable(const RowReader &reader, Layout::Table *t)
{
    const QString table = quotedName(t->name);
    QList<QStringList> columns;
    // With the hidden (generated) columns; older engines know only the others.
    if (!reader(QStringLiteral("PRAGMA table_xinfo(%1)").arg(table), &columns) || columns.isEmpty()) {
        columns.clear();
        reader(QStringLiteral("PRAGMA table_info(%1)").arg(table), &columns);
    }
    for (const QStringList &c : std::as_const(columns)) {
        // cid, name, type, notnull, dflt_value, pk[, hidden]
        QString column = c.value(1) + QLatin1Char(' ') + c.value(2).toUpper();
        if (c.value(3) == QLatin1String("1"))
            column += QStringLiteral(" NOT NULL");
        if (!c.value(4).isEmpty())
            column += QStringLiteral(" DEFAULT ") + c.value(4);
        if (c.value(5) != QLatin1String("0"))
            column += QStringLiteral(" PRIMARY KEY");
        if (!c.value(6).isEmpty() && c.value(6) != QLatin1String("0"))
            column += QStringLiteral(" HIDDEN ") + c.value(6);
        t->columns << column;
    }

    // id, seq, table, from, to, on_update, on_delete, match; one key per id.
    QList<QStringList> references;
    reader(QStringLiteral("PRAGMA foreign_key_list(%1)").arg(table), &references);
    QMap<QString, QList<QStringList>> byKey;
    for (const QStringList &r : std::as_const(references))
        byKey[r.value(0)] << r;
    for (const QList<QStringList> &key : std::as_const(byKey)) {
        QStringList from, to;
        for (const QStringList &r : key) {
            from << r.value(3);
            to << r.value(4);
        }
        const QStringList &r = key.first();
        t->foreignKeys << QStringLiteral("(%1) REFERENCES %2 (%3) ON UPDATE %4 ON DELETE %5 MATCH %6")
                              .arg(from.join(QStringLiteral(", ")), r.value(2), to.join(QStringLiteral(", ")),
                                   r.value(5), r.value(6), r.value(7));
    }
    t->foreignKeys.sort();

    // seq, name, unique, origin, partial: the engine's own indexes are those
    // not made by CREATE INDEX (origin "c", compared with the indexes).
    QList<QStringList> indexes;
    reader(QStringLiteral("PRAGMA index_list(%1)").arg(table), &indexes);
    for (const QStringList &ix : std::as_const(indexes)) {
        if (ix.value(3) == QLatin1String("c"))
            continue;
        QList<QStringList> parts;
        reader(QStringLiteral("PRAGMA index_xinfo(%1)").arg(quotedName(ix.value(1))), &parts);
        QStringList keyColumns;
        // seqno, cid, name, desc, coll, key
        for (const QStringList &p : std::as_const(parts))
            if (p.value(5) == QLatin1String("1"))
                keyColumns << p.value(2) + (p.value(3) == QLatin1String("1") ? QStringLiteral(" DESC") : QString())
                                  + QStringLiteral(" COLLATE ") + p.value(4);
        t->keys << (ix.value(3) == QLatin1String("pk") ? QStringLiteral("PRIMARY KEY") : QStringLiteral("UNIQUE"))
                       + QStringLiteral(" (") + keyColumns.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    t->keys.sort();
}

// The canonical definition of a column of t (by its name as the engine
// reports it); empty when the text has none.
QString columnDefinition(const Layout::Table &t, const QString &column)
{
    const QString name = upperAscii(column) + QLatin1Char(' ');
    const QString bare = upperAscii(column);
    for (const QString &e : t.definition)
        if (e.startsWith(name) || e == bare)
            return e;
    return {};
}

// What differs between two definitions of one table, as the operator reads it.
QStringList tableDifferences(const Layout::Table &want, const Layout::Table &have)
{
    const QStringList wanted = columnNamesOf(want.columns);
    const QStringList found = columnNamesOf(have.columns);
    QStringList absent, extra, changed;
    for (const QString &c : wanted)
        if (!found.contains(c))
            absent << c;
    for (const QString &c : found)
        if (!wanted.contains(c))
            extra << c;
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        const qsizetype j = found.indexOf(wanted[i]);
        if (j >= 0
            && (have.columns[j] != want.columns[i]
                || columnDefinition(have, wanted[i]) != columnDefinition(want, wanted[i])))
            changed << wanted[i];
    }
    QStringList detail;
    if (!absent.isEmpty())
        detail << QStringLiteral("缺少列 ") + nameList(absent);
    if (!extra.isEmpty())
        detail << QStringLiteral("多出列 ") + nameList(extra);
    if (absent.isEmpty() && extra.isEmpty() && wanted != found)
        detail << QStringLiteral("列的顺序不同");
    if (!changed.isEmpty())
        detail << QStringLiteral("列 %1 的定义不同").arg(nameList(changed));
    if (have.foreignKeys != want.foreignKeys)
        detail << QStringLiteral("外键不同");
    if (have.checks != want.checks)
        detail << QStringLiteral("检查约束不同");
    if (have.collations != want.collations)
        detail << QStringLiteral("排序规则不同");
    if (have.keys != want.keys)
        detail << QStringLiteral("唯一约束或主键不同");
    if (have.strict != want.strict || have.withoutRowid != want.withoutRowid
        || have.definition.value(have.definition.size() - 1) != want.definition.value(want.definition.size() - 1))
        detail << QStringLiteral("表的存储方式不同");
    if (detail.isEmpty())
        detail << QStringLiteral("表的定义不同");
    return detail;
}

} // namespace

bool readLayout(const RowReader &reader, Layout *layout)
{
    *layout = Layout();
    QList<QStringList> objects;
    if (!reader(QStringLiteral("SELECT type, name, tbl_name, ifnull(sql, '') FROM sqlite_master "
                               "WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ")
                    + sql::orderBy({"type", "name"}),
                &objects))
        return false;
    QSet<QString> strictTables, withoutRowid;
    QList<QStringList> list;
    // schema, name, type, ncol, wr, strict. Older engines lack the table
    // list; then no table counts as strict or without rowid, on either side
    // of a comparison (the definition still shows both).
    if (reader(QStringLiteral("PRAGMA table_list"), &list))
        for (const QStringList &row : std::as_const(list)) {
            if (row.value(0) != QLatin1String("main"))
                continue;
            if (row.value(4) == QLatin1String("1"))
                withoutRowid.insert(row.value(1));
            if (row.value(5) == QLatin1String("1"))
                strictTables.insert(row.value(1));
        }
    for (const QStringList &o : std::as_const(objects)) {
        const QString &type = o.value(0);
        const QString &name = o.value(1);
        if (type == QLatin1String("table")) {
            Layout::Table t;
            t.name = name;
            t.strict = strictTables.contains(name);
            t.withoutRowid = withoutRowid.contains(name);
            readDefinition(o.value(3), &t);
            readTable(reader, &t);
            layout->tables.push_back(t);
        } else if (type == QLatin1String("index")) {
            layout->indexes.insert(name, o.value(2) + QStringLiteral(": ") + o.value(3));
        } else if (type == QLatin1String("trigger")) {
            layout->triggers.insert(name, o.value(2) + QStringLiteral(": ") + o.value(3));
        } else if (type == QLatin1String("view")) {
            layout->views.insert(name, o.value(3));
        }
    }
    return true;
}

Layout layoutOfVersion(int version)
{
    if (version < 1 || version > currentVersion())
        throw DbError(QStringLiteral("layout of version %1").arg(version),
                      QStringLiteral("No such version of the schema."));
    static QMutex mutex;
    static std::map<int, Layout> built;
    QMutexLocker locked(&mutex);
    auto it = built.find(version);
    if (it == built.end())
        it = built.emplace(version, buildLayout(version)).first;
    return it->second;
}

QStringList layoutDifferences(const Layout &expected, const Layout &actual)
{
    QStringList lines;
    QMap<QString, const Layout::Table *> mine, theirs;
    for (const Layout::Table &t : expected.tables)
        mine.insert(t.name, &t);
    for (const Layout::Table &t : actual.tables)
        theirs.insert(t.name, &t);

    QStringList missing, foreign;
    for (auto it = mine.cbegin(); it != mine.cend(); ++it)
        if (!theirs.contains(it.key()))
            missing << it.key();
    for (auto it = theirs.cbegin(); it != theirs.cend(); ++it)
        if (!mine.contains(it.key()))
            foreign << it.key();
    if (!missing.isEmpty())
        lines << QStringLiteral("缺少数据表：") + nameList(missing);
    if (!foreign.isEmpty())
        lines << QStringLiteral("含有本系统没有建立的数据表：") + nameList(foreign);

    for (auto it = mine.cbegin(); it != mine.cend(); ++it) {
        const Layout::Table *other = theirs.value(it.key());
        if (!other)
            continue;
        const Layout::Table &t = *it.value();
        if (*other == t)
            continue;
        lines << QStringLiteral("数据表 %1 与本系统不符（%2）")
                     .arg(t.name, tableDifferences(t, *other).join(QStringLiteral("；")));
    }

    compareObjects(QStringLiteral("索引"), expected.indexes, actual.indexes, &lines);
    compareObjects(QStringLiteral("触发器"), expected.triggers, actual.triggers, &lines);
    compareObjects(QStringLiteral("视图"), expected.views, actual.views, &lines);
    return lines;
}

} // namespace tw::schema
