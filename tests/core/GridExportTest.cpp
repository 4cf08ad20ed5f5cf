/*
 * Tests TclassForm::ExportGrid, which writes a model to an xlsx sheet and then hands the path to
 * an opener callback. Only the given columns are written, in the given order, under their
 * captions. Cells are typed by value: numbers, dates and date-times become numbers with a format,
 * and other values become strings. When the opener returns false, NoSpreadsheetApplication is
 * thrown and the file is kept. A write failure is reported before anything opens. Rows still to be
 * fetched and the children of tree rows are exported too. XlsxSheet reads the result back for
 * checking.
 */
#include "core/GridExportWorkbook.h"
#include "support/AppStateGuard.h"
#include "support/TestSupport.h"

#include "base/AppState.h"
#include "print/GridExport.h"

#include <gtest/gtest.h>

#include <QAbstractTableModel>
#include <QDir>
#include <QFileInfo>
#include <QStandardItemModel>

using namespace tw;
using tw::test::refusal;
using tw::test::XlsxSheet;

namespace {

QStandardItem *item(const QVariant &v)
{
    // Stores the value under DisplayRole only, keeping its QVariant type, so integers, doubles,
    // strings and null reach the export as given.
    auto *it = new QStandardItem;
    it->setData(v, Qt::DisplayRole);
    return it;
}

// A list like the charge browse: id (hidden in the export), room, code kept
// as text, rent, count, charge date, entry time, memo.
void fillCharges(QStandardItemModel &m)
{
    m.setHorizontalHeaderLabels({QStringLiteral("id"), QStringLiteral("房号"), QStringLiteral("编号"),
                                 QStringLiteral("租金"), QStringLiteral("人数"), QStringLiteral("收费日期"),
                                 QStringLiteral("录入时间"), QStringLiteral("详细说明")});
    m.appendRow({item(qint64(17)), item(QStringLiteral("A101")), item(QStringLiteral("0123")), item(1200.5),
                 item(qint64(3)), item(QStringLiteral("2024-03-05")), item(QStringLiteral("2024-03-05 14:30:00")),
                 item(QStringLiteral("押金已退"))});
    // The edge cases: a date-like string that is not a real date, a negative rent, a zero count, a
    // null date, an ISO time with a "T" and no seconds, and an empty memo.
    m.appendRow({item(qint64(18)), item(QStringLiteral("B202")), item(QStringLiteral("2024-13-45")), item(-80.0),
                 item(qint64(0)), item(QVariant()), item(QStringLiteral("2024-03-06T08:05")),
                 item(QStringLiteral(""))});
}


// Each GridColumn pairs a model column index with the caption written in the header.
QList<GridColumn> shownColumns()
{
    // Shown order differs from the model's; "id" is not shown.
    return {{1, QStringLiteral("房号")}, {3, QStringLiteral("租金")},   {2, QStringLiteral("编号")},
            {4, QStringLiteral("人数")}, {5, QStringLiteral("收费日期")}, {6, QStringLiteral("录入时间")},
            {7, QStringLiteral("详细说明")}};
}

} // namespace

TEST(GridExportTest, WritesShownColumnsWithTypedCells)
{
    tw::test::TempDir dir;
    QStandardItemModel m;
    fillCharges(m);
    QStringList opened;
    const QString path = dir.file(QStringLiteral("book1.xlsx"));

    // The opener records the path it is given and returns true, meaning the file was opened.
    ASSERT_NO_THROW(TclassForm::ExportGrid(m, shownColumns(), [&](const QString &p) { opened << p; return true; }, path));
    EXPECT_EQ(opened, QStringList{path});

    const XlsxSheet s = XlsxSheet::read(path);
    ASSERT_TRUE(s.ok);
    // One header row plus the two data rows.
    EXPECT_EQ(s.maxRow, 3);

    const QStringList captions{QStringLiteral("房号"), QStringLiteral("租金"), QStringLiteral("编号"),
                               QStringLiteral("人数"), QStringLiteral("收费日期"), QStringLiteral("录入时间"),
                               QStringLiteral("详细说明")};
    for (int i = 0; i < captions.size(); ++i) {
        // Column letters come from 'A' plus the index, which is enough for the seven columns here.
        const auto c = s.at(QString(QChar('A' + i)) + '1');
        EXPECT_EQ(c.type, "s");
        EXPECT_EQ(c.text, captions[i]);
    }
    // The seven shown columns fill A to G, so H would exist only if the hidden id had been
    // written.
    EXPECT_FALSE(s.has("H1")) << "hidden column exported";

    struct Expect {
        const char *ref;
        const char *type;
        const char *text;
        const char *format;
    };
    // Type "s" marks a string cell and an empty type a number. Dates are day serials counted from
    // 1899-12-30, so 2024-03-05 is 45356 and 14:30 adds 870/1440 = 0.604166…. 2024-03-06 08:05 is
    // 45357 + 485/1440.
    const Expect rows[] = {
        {"A2", "s", "A101", "General"},
        {"B2", "", "1200.5", "0.00"},
        {"C2", "s", "0123", "General"},            // digits stay text
        {"D2", "", "3", "General"},                // integer as plain number
        {"E2", "", "45356", "yyyy-mm-dd"},         // 2024-03-05 as a date serial
        {"F2", "", "45356.604166666664", "yyyy-mm-dd hh:mm:ss"},
        {"G2", "s", "押金已退", "General"},
        {"B3", "", "-80", "0.00"},
        {"C3", "s", "2024-13-45", "General"},      // not a real date: text
        {"D3", "", "0", "General"},
        {"F3", "", "45357.336805555555", "yyyy-mm-dd hh:mm:ss"},
    };
    for (const Expect &e : rows) {
        SCOPED_TRACE(e.ref);
        ASSERT_TRUE(s.has(e.ref));
        const auto c = s.at(e.ref);
        EXPECT_EQ(c.type, e.type);
        EXPECT_EQ(c.format, e.format);
        // Numbers are compared with a tolerance because their written text may differ in the last
        // digits.
        if (c.type.isEmpty())
            EXPECT_NEAR(c.text.toDouble(), QString(e.text).toDouble(), 1e-6);
        else
            EXPECT_EQ(c.text, QString::fromUtf8(e.text));
    }
    EXPECT_FALSE(s.has("E3")) << "null value written";
    EXPECT_FALSE(s.has("G3")) << "empty text written";
}

TEST(GridExportTest, SecondExportReplacesTheFile)
{
    tw::test::TempDir dir;
    const QString path = dir.file(QStringLiteral("book1.xlsx"));
    const auto open = [](const QString &) { return true; };
    QStandardItemModel m;
    fillCharges(m);
    ASSERT_NO_THROW(TclassForm::ExportGrid(m, shownColumns(), open, path));

    // After dropping a row and renaming a room, a file with two rows shows the old file was
    // replaced, not added to.
    m.removeRow(1);
    m.item(0, 1)->setData(QStringLiteral("C303"), Qt::DisplayRole);
    ASSERT_NO_THROW(TclassForm::ExportGrid(m, shownColumns(), open, path));
    const XlsxSheet s = XlsxSheet::read(path);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.maxRow, 2);
    EXPECT_EQ(s.at("A2").text, "C303");
}

TEST(GridExportTest, DefaultFileIsBook1InTheDataFolder)
{
    tw::test::TempDir dir;
    // Points the program folder at the temporary folder, which is where the default book1.xlsx
    // must land.
    tw::test::AppStateGuard guard(appState().programDir, dir.path());
    QStandardItemModel m;
    fillCharges(m);
    QString opened;
    ASSERT_NO_THROW(
        TclassForm::ExportGrid(m, TclassForm::ModelColumns(m), [&](const QString &p) { opened = p; return true; }));
    EXPECT_EQ(QFileInfo(opened).absoluteFilePath(), QFileInfo(dir.file("book1.xlsx")).absoluteFilePath());
    const XlsxSheet s = XlsxSheet::read(opened);
    EXPECT_EQ(s.at("A1").text, "id");
    EXPECT_EQ(s.at("H1").text, QStringLiteral("详细说明"));
}

TEST(GridExportTest, MissingSpreadsheetApplicationKeepsTheFile)
{
    tw::test::TempDir dir;
    const QString path = dir.file(QStringLiteral("book1.xlsx"));
    QStandardItemModel m;
    fillCharges(m);
    // The opener reports that no spreadsheet application could open the file.
    const auto exportUnopened = [&] { TclassForm::ExportGrid(m, shownColumns(), [](const QString &) { return false; }, path); };

    EXPECT_EQ(refusal(exportUnopened), QStringLiteral("未发现安装了 Excel !"));
    EXPECT_THROW(exportUnopened(), NoSpreadsheetApplication);
    // The written file stays readable even though nothing opened it.
    EXPECT_TRUE(XlsxSheet::read(path).ok);
}

TEST(GridExportTest, UnwritableFileIsReportedAndNothingOpens)
{
    tw::test::TempDir dir;
    // A folder named taken.xlsx makes writing the file fail, just as the missing folder does.
    QDir(dir.path()).mkdir(QStringLiteral("taken.xlsx"));
    QStandardItemModel m;
    fillCharges(m);
    for (const QString &path : {dir.file(QStringLiteral("missing/book1.xlsx")), dir.file(QStringLiteral("taken.xlsx"))}) {
        SCOPED_TRACE(path.toStdString());
        bool opened = false;
        const QString message =
            refusal([&] { TclassForm::ExportGrid(m, shownColumns(), [&](const QString &) { return opened = true; }, path); });
        EXPECT_FALSE(opened);
        // The message starts with the path in native separators, followed by the reason.
        EXPECT_TRUE(message.startsWith(QStringLiteral("导出文件“%1”写入失败：").arg(QDir::toNativeSeparators(path))))
            << message.toStdString();
    }
}

namespace {

// A query that hands out its rows in pages, like a lazily fetched result.
class PagedModel : public QAbstractTableModel {
public:
    // total is the number of rows the source holds, and loaded is how many rowCount currently
    // reports.
    int total = 600;
    int loaded = 100;
    int rowCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : loaded; }
    int columnCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex &i, int role) const override
    {
        // Each row shows its own 1-based number, so the last exported cell must read 600.
        return role == Qt::DisplayRole ? QVariant(qint64(i.row() + 1)) : QVariant();
    }
    QVariant headerData(int, Qt::Orientation, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("序号")) : QVariant();
    }
    bool canFetchMore(const QModelIndex &p) const override { return !p.isValid() && loaded < total; }
    void fetchMore(const QModelIndex &) override
    {
        // Pages of at most 100 rows, announced with beginInsertRows/endInsertRows as the Qt model
        // rules require.
        const int n = std::min(100, total - loaded);
        beginInsertRows({}, loaded, loaded + n - 1);
        loaded += n;
        endInsertRows();
    }
};

} // namespace

TEST(GridExportTest, ExportsAllRowsIncludingUnfetchedAndGrouped)
{
    tw::test::TempDir dir;
    const auto open = [](const QString &) { return true; };

    PagedModel paged;
    const QString pagedPath = dir.file(QStringLiteral("paged.xlsx"));
    ASSERT_NO_THROW(TclassForm::ExportGrid(paged, TclassForm::ModelColumns(paged), open, pagedPath));
    const XlsxSheet p = XlsxSheet::read(pagedPath);
    // 601 is the header plus all 600 rows, so every page was fetched, not just the first 100.
    EXPECT_EQ(p.maxRow, 601);
    EXPECT_EQ(p.at("A601").text, "600");

    // Groups come out expanded: each group row followed by its members.
    QStandardItemModel tree;
    tree.setHorizontalHeaderLabels({QStringLiteral("管理处")});
    auto *east = new QStandardItem(QStringLiteral("东区"));
    east->appendRow(new QStandardItem(QStringLiteral("A101")));
    east->appendRow(new QStandardItem(QStringLiteral("A102")));
    tree.appendRow(east);
    tree.appendRow(new QStandardItem(QStringLiteral("西区")));
    const QString treePath = dir.file(QStringLiteral("tree.xlsx"));
    ASSERT_NO_THROW(TclassForm::ExportGrid(tree, TclassForm::ModelColumns(tree), open, treePath));
    const XlsxSheet t = XlsxSheet::read(treePath);
    QStringList column;
    // Data starts at row 2, below the header.
    for (int r = 2; r <= t.maxRow; ++r)
        column << t.at(QStringLiteral("A%1").arg(r)).text;
    EXPECT_EQ(column, (QStringList{QStringLiteral("东区"), "A101", "A102", QStringLiteral("西区")}));
}
