// Importing a property from a workbook: rooms, tenants, tenancies, start
// readings and opening balances, all or nothing.
#include "tenancy/PropertyImport.h"
#include "base/Clock.h"
#include "charging/Settlement.h"
#include "data/Query.h"
#include "print/GridExport.h"
#include "registry/PropertySetup.h"
#include "registry/RoomAccount.h"
#include "registry/Workbook.h"
#include "support/DbFixture.h"

#include <QRandomGenerator>
#include <QStandardItemModel>

using namespace tw;
using tw::test::refusal;

namespace {

std::string str(const QString &s) { return s.toStdString(); }

using Cells = QList<QVariant>;

// The column order of the rows below. The wrong-row table changes cells by these indexes: 0
// building, 1 room number, 2 type, 3 area, 4 rent, 9 tenant name, 11 ID number, 12 move-in date,
// 13 rent day, 14 rent paid to, 16 power start reading, 17 opening balance.
const QStringList kHeaders{"楼栋号",   "房号",     "房屋类型", "面积",         "月租金",       "房屋押金",
                           "管理费",   "冷水单价", "电表单价", "租户姓名",     "联系电话",     "身份证号",
                           "入住日期", "交租日",   "租金交至", "冷水起始读数", "电表起始读数", "期初结余"};

// Three rooms: 101 let from March with a balance owed, 102 vacant, B#1 let
// with its rent paid to June 10 and money paid ahead.
const QList<Cells> kGoodRows{
    {"A", "101", "套间", 20, 1200, 1200, 50, 5, 1.2, "张三", "13800000000", "110101199003071233", "2024-03-01", 1, "",
     100, 2000, 350.5},
    {"A", "102", "套间", 18, 1000, 1000, 50, 5, 1.2, "", "", "", "", "", "", "", "", ""},
    {"B", "1", "单间", 30, 3000, 0, 0, 0, 1.5, "某某商行", "", "", "2024-01-10", 10, "2024-06-10", 0, 500, -200},
};

// Quotes a field that contains a comma or a quote and doubles the quotes inside it, so "1,200"
// stays one field instead of splitting into two.
QString csvField(const QVariant &v)
{
    QString t = v.toString();
    if (t.contains(',') || t.contains('"'))
        t = '"' + t.replace("\"", "\"\"") + '"';
    return t;
}

} // namespace

class PropertyImport : public test::DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // These captions name the fee and meter columns; the template test expects its headers to
        // follow them.
        configureCaptions("field0=管理费\nfield01=卫生费\nfield1=网费\nfield2=停车费\nfield3=电梯费\nfield4=垃圾费\n"
                          "field5=车位费\nfield6=杂费\nls=冷水\nrs=热水\ndb=电表\nmq=煤气\n");
        // Building B gets its own rental kind, and its rooms are expected to carry it in expand18.
        AddBuildings(*dm, {{"A", "人民路8号"}, {"B", "解放路1号", "商铺出租", "商铺"}});
        AddRoomTypes(*dm, {"套间"});
        appState().currentOperator = "张三";
        options.office = "东区管理处";
        options.op = "张三";
        options.captions = appState().fields;
        // Move-in dates after this day are refused, and the tenancy's cs_cb_date takes it.
        options.today = QDate(2024, 6, 15);
    }

    // A workbook of the rows under the headers, as .csv or (through the
    // program's spreadsheet writer, dates as date cells) .xlsx.
    QString workbook(const QString &name, const QList<Cells> &rows, const QStringList &headers = kHeaders)
    {
        // A .csv file gets a header line, then one line per row joined with CRLF, written as
        // UTF-8. Any other name goes through a QStandardItemModel into WriteWorkbook, where cells
        // beyond the headers are dropped.
        const QString path = dir.file(name);
        if (name.endsWith(".csv")) {
            QStringList lines{headers.join(',')};
            for (const Cells &r : rows) {
                QStringList cells;
                for (const QVariant &v : r)
                    cells << csvField(v);
                lines << cells.join(',');
            }
            test::writeFile(path, lines.join("\r\n").toUtf8());
            return path;
        }
        QStandardItemModel model(int(rows.size()), int(headers.size()));
        for (int c = 0; c < headers.size(); ++c)
            model.setHeaderData(c, Qt::Horizontal, headers[c]);
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size() && c < headers.size(); ++c)
                model.setData(model.index(r, c), rows[r][c]);
        TclassForm::WriteWorkbook(model, TclassForm::ModelColumns(model), path);
        return path;
    }
    int rows(const QString &sql) { return dm->Scalar(Statement(sql)).toInt(); }
    QVariant value(const QString &sql) { return dm->Scalar(Statement(sql)); }
    // What the import writes, for comparing "nothing written".
    QString written()
    {
        // Counts only: equal strings before and after a refusal mean no row was added to any of
        // these tables.
        return QStringLiteral("%1|%2|%3|%4|%5")
            .arg(rows("select count(*) from baseinfo where flag = 4"))
            .arg(rows("select count(*) from baseinfo where flag = 2"))
            .arg(rows("select count(*) from client_into"))
            .arg(rows("select count(*) from log"))
            .arg(rows("select count(*) from oplog"));
    }
    // The problems of a refused import as "row: reasons" lines.
    QStringList problemsOf(const QString &path)
    {
        // Runs the import expecting a refusal, and fails the test if it returns. The problem texts
        // are collected and checked to appear, joined by newlines, in the exception's message.
        // Without a refusal the list is empty.
        QStringList out;
        try {
            ImportPropertyWorkbook(*dm, path, options);
            ADD_FAILURE() << "not refused";
        } catch (const PropertyImportRefused &e) {
            for (const ImportProblem &p : e.problems())
                out << p.text();
            EXPECT_TRUE(e.message().contains(out.join('\n'))) << str(e.message());
        }
        return out;
    }

    PropertyImportOptions options;
};

TEST_F(PropertyImport, AGoodWorkbookOfEachFormatMakesRoomsTenanciesAndBalancesThatAddUp)
{
    // Each format gets the same checks, so the tables are emptied first; otherwise the second
    // import would find the room codes already there.
    for (const QString &name : {QStringLiteral("房屋.xlsx"), QStringLiteral("房屋.csv")}) {
        SCOPED_TRACE(str(name));
        dm->Exec("delete from client_into");
        dm->Exec("delete from log");
        dm->Exec("delete from baseinfo where flag in (2, 4)");
        ScopedClock clock(QDateTime(options.today, QTime(9, 30)));
        const QString path = workbook(name, kGoodRows);
        // The check writes nothing; an empty list means the import below should pass.
        EXPECT_TRUE(CheckPropertyWorkbook(*dm, path, options).isEmpty());
        const PropertyImportResult result = ImportPropertyWorkbook(*dm, path, options);
        EXPECT_EQ(result.rooms, QStringList({"A#101", "A#102", "B#1"}));
        EXPECT_EQ(result.tenants, 2);
        // 350.50 + (-200) = 150.50, or 15050 cents. The vacant row contributes nothing.
        EXPECT_EQ(result.openingBalances, Money::fromCents(15050));
        EXPECT_EQ(str(result.summary()),
                  "已导入3间房屋，其中2间已出租（租户、入住登记和起始读数已建立），期初结余合计150.50元。");

        // The rooms: the row's figures, the building's rental kind, the office.
        Query room(dm.get(), "room");
        dm->OpenQuery(Statement("select * from baseinfo where flag = 4 order by id"), room);
        ASSERT_EQ(room.recordCount(), 3);
        // dxze is the code without "#". The rent reads back as 1200.00 and the balance as the
        // row's 350.5.
        for (const QString pair : {"code=A#101", "dxze=A101", "fwlx=套间", "expand18=房屋出租", "expand1=20",
                                   "expand5=1200.00", "yj1=1200", "expand4=1200", "expand13=50", "z2=5", "z3=1.2",
                                   "z1=0", "expand30=东区管理处", "expand10=1", "yskye=350.5", "zjyxq=2024-07-01"})
            EXPECT_EQ(str(room.text(pair.section('=', 0, 0))), str(pair.section('=', 1))) << str(pair);
        room.setCurrentRow(1);
        // The vacant room has expand10 0 and no balance.
        EXPECT_EQ(str(room.text("code") + "|" + room.text("expand10") + "|" + room.text("yskye")), "A#102|0|0");
        room.setCurrentRow(2);
        // B#1 takes B's rental kind and keeps its own paid-to date and negative balance.
        EXPECT_EQ(str(room.text("expand18") + "|" + room.text("zjyxq") + "|" + room.text("yskye")),
                  "商铺出租|2024-06-10|-200");

        // The tenants and their tenancies: no first charge, the start readings
        // as read for the import.
        Query t(dm.get(), "tenancy");
        dm->OpenQuery(Statement("select a.*, c.name, c.expand2 as idno, c.expand1 as sex, c.expand8 as room "
                                "from client_into a join baseinfo c on c.id = a.kh_id order by a.id"),
                      t);
        ASSERT_EQ(t.recordCount(), 2);
        // The row has no sex column, so 男 can only come from the ID number. The end date is one
        // year after 2024-03-01, less a day. ls and df are the start readings, and cs_cb_date is
        // options.today.
        for (const QString pair :
             {"fw_code=A#101", "zkhname=张三", "lxdh=13800000000", "idno=110101199003071233", "sex=男",
              "startdate=2024-03-01", "enddate=2025-02-28", "jfdate=1", "jzlx=月交租", "ysje=0", "yjfy=0", "sbyj=1200",
              "ls=100", "df=2000", "rs=0", "cs_cb_date=2024-06-15", "istrue=1", "memo=期初导入"})
            EXPECT_EQ(str(t.text(pair.section('=', 0, 0))), str(pair.section('=', 1))) << str(pair);
        // The client row's expand8 holds the id of its room.
        EXPECT_EQ(t.value("room").toLongLong(), value("select id from baseinfo where code = 'A#101'").toLongLong())
            << "the client is bound to its room";

        // The money adds up: every balance is its history.
        EXPECT_TRUE(RoomBalanceDifferences(*dm).empty());
        // Two log rows tied to a room: the two nonzero opening balances.
        EXPECT_EQ(rows("select count(*) from log where fw_id is not null"), 2);
        for (const char *operation : {"导入房屋", "导入客户", "入住登记", "期初结余", "导入房屋资料"})
            EXPECT_GT(rows(QStringLiteral("select count(*) from oplog where operation = '%1'").arg(operation)), 0)
                << operation;
    }
}

TEST_F(PropertyImport, TheFirstSettlementBillsFromTheStartReadingsWithTheRoomsPricesAndCarriesTheOpeningBalance)
{
    ScopedClock clock(options.today);
    ImportPropertyWorkbook(*dm, workbook("房屋.xlsx", kGoodRows), options);
    const qint64 room = value("select id from baseinfo where code = 'A#101'").toLongLong();
    SettlementStart s = BeginSettlement(*dm, room, "202407");
    // This month's readings, in the same meter order as previousReadings below.
    s.charge.readings = {112, 0, 2150, 0};
    ChargeRecord c = Tclass_ctr_CB::Settle(s.charge, s.tenancy, s.room, SettlementPolicy{});
    EXPECT_EQ(c.previousReadings, (PerUtility{100, 0, 2000, 0}));
    // Cold water (112 - 100) × 5 = 60, power (2150 - 2000) × 1.2 = 180, rent 1200, and the fee of
    // 50 from the row.
    EXPECT_DOUBLE_EQ(c.amounts[ColdWater], 60);
    EXPECT_DOUBLE_EQ(c.amounts[Power], 180);
    EXPECT_DOUBLE_EQ(c.rent, 1200);
    EXPECT_DOUBLE_EQ(c.firstFee, 50);
    EXPECT_DOUBLE_EQ(c.previousBalance, 350.5) << "what the tenant owed at the start";
    SaveSettledCharge(*dm, c, false);
    // 350.5 + 60 + 180 + 1200 + 50 = 1840.5: the opening balance is carried into the amount due.
    EXPECT_DOUBLE_EQ(value(QStringLiteral("select ysje from cb where id = %1").arg(c.id)).toDouble(),
                     350.5 + 60 + 180 + 1200 + 50);
}

TEST_F(PropertyImport, EveryWrongRowIsNamedAndNothingIsWritten)
{
    ScopedClock clock(options.today);
    // An existing A#900, so a row with room number 900 is reported as already there.
    dm->Exec("insert into baseinfo(id, flag, code, dxze, expand7) values(500, 4, 'A#900', 'A900', 'A')");
    const QString before = written();
    // Each wrong row copies the vacant row with its own number from 150 up, so the wrong rows
    // never clash with each other. Only the row that sets "101" duplicates on purpose.
    int number = 150;
    const auto row = [&number](std::initializer_list<std::pair<int, QVariant>> changes) {
        Cells r = kGoodRows[1];
        r[1] = QString::number(number++);
        for (const auto &[column, v] : changes)
            r[column] = v;
        return r;
    };
    const struct {
        Cells cells;
        const char *reason;
    } wrong[] = {
        {row({{0, ""}}), "楼栋号不能为空"},
        {row({{0, "C"}}), "楼栋号“C”不存在，请先增加这个楼栋"},
        {row({{1, ""}}), "房号不能为空"},
        {row({{1, "A#7"}}), "房号“A#7”不能含有“#”或逗号（楼栋号写在楼栋号一列）"},
        {row({{1, "900"}}), "房号“A#900”已经存在（已经导入或增加过的房屋不能再导入）"},
        {row({{1, "101"}}), "房号“A#101”与第2行重复"},
        {row({{2, "别墅"}}), "房屋类型“别墅”不存在，请先增加这个房屋类型"},
        {row({{3, 0}}), "请填写房屋面积"},
        {row({{4, "1,200"}}), "月租金“1,200”：请输入正确的金额（0至9999999999.99，不能为负数，最多两位小数）!"},
        {row({{6, -5}}), "管理费“-5”：请输入正确的金额（0至9999999999.99，不能为负数，最多两位小数）!"},
        {row({{7, "0.12345"}}), "冷水单价“0.12345”：请输入正确的单价（0至99999.9999，最多四位小数）!"},
        {row({{12, "2024-03-01"}}), "没有填写租户姓名，不能填写入住日期（空房请不要填写租户的资料）"},
        {row({{9, "王五"}}), "入住日期不能为空"},
        {row({{9, "王五"}, {12, "2024-02-30"}}), "入住日期“2024-02-30”不是日期（例如 2024-05-01）"},
        {row({{9, "王五"}, {12, "2024-06-16"}}), "入住日期不能晚于今天（以后入住的租户请用入住登记办理）"},
        {row({{9, "王五"}, {12, "2024-01-01"}, {11, "110101199003071234"}}),
         "身份证号“110101199003071234”不正确（表格中身份证号一列请设为文本格式）"},
        {row({{9, "王五"}, {12, "2024-01-01"}, {13, 32}}), "交租日“32”：交租日必须是0至31之间的整数（0表示月底）!"},
        {row({{9, "王五"}, {12, "2024-01-01"}, {14, "2023-12-31"}}), "租金交至不能早于入住日期"},
        {row({{9, "王五"}, {12, "2024-01-01"}, {16, -1}}),
         "电表起始读数“-1”：请输入正确的表读数（0至999999999.99，最多两位小数）!"},
        {row({{9, "王五"}, {12, "2024-01-01"}, {17, "1e3"}}),
         "期初结余“1e3”：请输入正确的金额（-9999999999.99至9999999999.99，最多两位小数）!"},
    };
    // Each wrong row alone among good ones, then all of them in one workbook.
    QList<Cells> all = kGoodRows;
    QStringList expected;
    int n = 0;
    for (const auto &w : wrong) {
        SCOPED_TRACE(w.reason);
        EXPECT_EQ(problemsOf(workbook(QStringLiteral("wrong%1.csv").arg(n++), kGoodRows + QList<Cells>{w.cells})),
                  QStringList{QStringLiteral("第5行：") + QString::fromUtf8(w.reason)});
        all << w.cells;
        // In the combined workbook a row's line is its position in all plus one for the header.
        expected << QStringLiteral("第%1行：").arg(all.size() + 1) + QString::fromUtf8(w.reason);
        EXPECT_EQ(written(), before);
    }
    // Several reasons of one row are named together; blank rows are not rows.
    all << Cells{"", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""};
    // Both problems of this row come in one entry, joined by "；".
    all << row({{0, "C"}, {3, "二十"}});
    expected << QStringLiteral("第%1行：楼栋号“C”不存在，请先增加这个楼栋；面积“二十”：请输入正确的面积（0至9999999."
                               "99，最多两位小数）!")
                    .arg(all.size() + 1);
    EXPECT_EQ(problemsOf(workbook("all.xlsx", all)), expected);
    EXPECT_EQ(written(), before);
}

TEST_F(PropertyImport, AWorkbookThatIsNoPropertyListIsRefusedAsAWhole)
{
    const QString noHeaders = workbook("客户.csv", {{"张三", "13800000000"}}, {"客户名称", "电话"});
    EXPECT_EQ(problemsOf(noHeaders),
              QStringList{"第1行：缺少这些列：楼栋号、房号、房屋类型、面积（请用“保存导入模板”得到的表格填写）"});
    EXPECT_EQ(problemsOf(workbook("twice.csv", {}, {"楼栋号", "房号", "房屋类型", "面积", "租金", "月租金"})),
              QStringList{"第1行：“租金”和“月租金”是同一列，只能有一个"});
    EXPECT_EQ(problemsOf(workbook("empty.csv", {}, {"楼栋号", "房号", "房屋类型", "面积"})),
              QStringList{"表格中没有房屋资料（第1行是列名，从第2行起每行一间房屋）"});
    // An .xlsx file that is not a zip archive gives the general refusal instead of row problems.
    test::writeFile(dir.file("broken.xlsx"), "not a zip");
    EXPECT_EQ(refusal([&] { ImportPropertyWorkbook(*dm, dir.file("broken.xlsx"), options); }), "请选择EXCEL数据表格！");
}

TEST_F(PropertyImport, ImportingTheSameRoomsAgainIsRefusedAndChangesNothing)
{
    ScopedClock clock(options.today);
    const QString path = workbook("房屋.csv", kGoodRows);
    ImportPropertyWorkbook(*dm, path, options);
    const QString after = written();
    // Every row is reported as existing, and nothing changes.
    EXPECT_EQ(problemsOf(path), QStringList({"第2行：房号“A#101”已经存在（已经导入或增加过的房屋不能再导入）",
                                             "第3行：房号“A#102”已经存在（已经导入或增加过的房屋不能再导入）",
                                             "第4行：房号“B#1”已经存在（已经导入或增加过的房屋不能再导入）"}));
    EXPECT_EQ(written(), after);
}

TEST_F(PropertyImport, TheTemplateNamesTheColumnsByTheCaptionsAndItsExampleImports)
{
    ScopedClock clock(options.today);
    const QString path = dir.file("模板.xlsx");
    WritePropertyTemplate(*dm, path, options.captions, options.today);
    SheetReadOptions read;
    // Reads up to 40 columns; the empty header cells at the end are trimmed below.
    read.columns = 40;
    const std::vector<QStringList> sheet = readFirstSheet(path, read);
    ASSERT_EQ(sheet.size(), 2u);
    QStringList headers = sheet[0];
    while (!headers.isEmpty() && headers.last().isEmpty())
        headers.removeLast();
    EXPECT_EQ(str(headers.join(',')),
              "楼栋号,房号,房屋类型,面积,月租金,房屋押金,水电押金,管理费,卫生费,网费,停车费,电梯费,垃圾费,车位费,杂费,"
              "冷水单价,热水单价,电表单价,煤气单价,租户姓名,联系电话,身份证号,入住日期,合同到期日,交租日,收费类型,"
              "租金交至,冷水起始读数,热水起始读数,电表起始读数,煤气起始读数,期初结余");
    EXPECT_EQ(str(sheet[1][0] + "|" + sheet[1][1] + "|" + sheet[1][2]), "A|101|单间") << "the first building and type";

    const PropertyImportResult result = ImportPropertyWorkbook(*dm, path, options);
    EXPECT_EQ(result.rooms, QStringList{"A#101"});
    EXPECT_EQ(str(value("select startdate from client_into").toString()), "2024-06-01") << "a date cell";
    EXPECT_EQ(value("select z2 from baseinfo where flag = 4").toDouble(), 5);

    // Captions that repeat each other still give columns of their own.
    FieldCaptions same = options.captions;
    same.field[0] = same.field0;
    same.field[1] = QString();
    const QList<PropertyColumn> columns = propertyImportColumns(same);
    QStringList fees;
    for (const PropertyColumn &c : columns)
        if (c.key.startsWith("fee"))
            fees << c.header;
    EXPECT_EQ(str(fees.join(',')), "管理费,卫生费,管理费（费用3）,费用4,电梯费,垃圾费,车位费,杂费");
}

TEST_F(PropertyImport, DatesAreReadAsPeopleAndSpreadsheetsWriteThem)
{
    // 45413 is a spreadsheet serial for 1 May 2024, and the fraction of a day is dropped. 61 is 1
    // March 1900, while 60, the serial of the non-existent 29 February 1900, gives no date.
    // Month-first text is not accepted either.
    const struct {
        const char *text;
        QDate date;
    } cases[] = {
        {"2024-05-01", {2024, 5, 1}},
        {"2024/5/1", {2024, 5, 1}},
        {"2024.05.01", {2024, 5, 1}},
        {"2024年5月1日", {2024, 5, 1}},
        {"20240501", {2024, 5, 1}},
        {" 2024-05-01 08:30:00", {2024, 5, 1}},
        {"45413", {2024, 5, 1}},
        {"45413.75", {2024, 5, 1}},
        {"61", {1900, 3, 1}},
        {"2024-02-30", {}},
        {"5/1/2024", {}},
        {"", {}},
        {"60", {}},
        {"abc", {}},
        {"2958466", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(importedDate(QString::fromUtf8(c.text)), c.date);
    }
}

// Whatever the rows, the opening balances all land in the rooms' balances,
// each balance is its history, and one wrong row leaves everything as it was.
TEST_F(PropertyImport, OpeningBalancesAddUpAndOneWrongRowWritesNothing)
{
    ScopedClock clock(options.today);
    // A fixed seed makes every round the same on each run.
    QRandomGenerator random(20240615);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        QList<Cells> good;
        Money total;
        int let = 0;
        // 5 to 24 rows per round, about two in three of them let.
        const int count = 5 + int(random.bounded(20));
        for (int i = 0; i < count; ++i) {
            const bool tenant = random.bounded(3) != 0;
            // From -10000.00 to 9999.99.
            const Money opening = Money::fromCents(qint64(random.bounded(2000000)) - 1000000);
            Cells r{random.bounded(2) ? "A" : "B",
                    QStringLiteral("%1-%2").arg(round).arg(i),
                    "套间",
                    10 + random.bounded(50),
                    random.bounded(5000),
                    0,
                    0,
                    4.5,
                    1.1};
            // Tenant cells in header order: name, empty phone and ID, move-in 1 January plus
            // 0..165 days (14 June at the latest, before today), rent day 0..31, empty paid-to
            // date, then cold and power start readings and the balance.
            if (tenant) {
                r << QStringLiteral("租户%1").arg(i) << ""
                  << "" << QDate(2024, 1, 1).addDays(random.bounded(166)).toString(Qt::ISODate) << random.bounded(32)
                  << "" << random.bounded(1000) << random.bounded(100000) << opening.text();
                total += opening;
                ++let;
            }
            good << r;
        }
        QList<Cells> spoiled = good;
        // A copy of a good row with "x" added to its room number, so it is no duplicate, and rent
        // -1, inserted anywhere. Exactly one problem is expected.
        Cells bad = good[int(random.bounded(count))];
        bad[1] = bad[1].toString() + "x";
        bad[4] = -1;
        spoiled.insert(int(random.bounded(count + 1)), bad);
        const QString before = written();
        EXPECT_EQ(problemsOf(workbook(QStringLiteral("bad%1.csv").arg(round), spoiled)).size(), 1);
        EXPECT_EQ(written(), before);

        // Rooms from earlier rounds remain, so the change is measured against the balance before.
        const Money balancesBefore = moneyOf(value("select coalesce(sum(yskye), 0) from baseinfo where flag = 4"));
        const PropertyImportResult result =
            ImportPropertyWorkbook(*dm, workbook(QStringLiteral("good%1.xlsx").arg(round), good), options);
        EXPECT_EQ(result.rooms.size(), count);
        EXPECT_EQ(result.tenants, let);
        EXPECT_EQ(result.openingBalances, total);
        EXPECT_EQ(moneyOf(value("select coalesce(sum(yskye), 0) from baseinfo where flag = 4")) - balancesBefore,
                  total);
        EXPECT_TRUE(RoomBalanceDifferences(*dm).empty());
    }
}
