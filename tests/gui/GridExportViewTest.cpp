#include "core/GridExportWorkbook.h"
#include "support/AppStateGuard.h"
#include "support/Desktop.h"
#include "support/TestSupport.h"

#include "base/AppState.h"
#include "base/Notifier.h"
#include "print/forms/GridExportView.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

using namespace tw;
using tw::test::XlsxSheet;

namespace {

QStringList headerRow(const XlsxSheet &s)
{
    QStringList out;
    for (char c = 'A'; s.has(QString(QLatin1Char(c)) + '1'); ++c)
        out << s.at(QString(QLatin1Char(c)) + '1').text;
    return out;
}

// Keeps warnings apart from informations, as the message boxes show them.
class KindNotifier : public RecordingNotifier {
public:
    void warn(const QString &text, const QString & = kMessageTitle) override { warnings << text; }
    QStringList warnings;
};

} // namespace

TEST(GridExportViewTest, ExportsVisibleColumnsInShownOrder)
{
    tw::test::TempDir dir;
    tw::test::AppStateGuard guard(appState().programDir, dir.path());
    QStandardItemModel m(0, 4);
    m.setHorizontalHeaderLabels({QStringLiteral("id"), QStringLiteral("房号"), QStringLiteral("客户名称"),
                                 QStringLiteral("租金")});
    for (int r = 0; r < 3; ++r) {
        auto *rent = new QStandardItem;
        rent->setData(1000.0 + r, Qt::DisplayRole);
        m.appendRow({new QStandardItem(QString::number(r)), new QStandardItem(QStringLiteral("A10%1").arg(r)),
                     new QStandardItem(QStringLiteral("租户%1").arg(r)), rent});
    }
    QTableView view;
    view.setModel(&m);
    view.setColumnHidden(0, true);
    view.horizontalHeader()->moveSection(3, 1); // rent shown right after the hidden id
    view.selectRow(1);                          // a selection does not limit the export

    QStringList opened;
    KindNotifier rec;
    ScopedNotifier n(&rec);
    test::CapturedFiles files;
    const auto record = [&](const QString &p) {
        opened << p;
        return true;
    };
    files.opened = record;
    ASSERT_TRUE(ExportGrid(&view));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(QFileInfo(opened[0]).absoluteFilePath(), QFileInfo(dir.file(QStringLiteral("book1.xlsx"))).absoluteFilePath());

    const XlsxSheet s = XlsxSheet::read(opened[0]);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(headerRow(s), (QStringList{QStringLiteral("租金"), QStringLiteral("房号"), QStringLiteral("客户名称")}));
    EXPECT_EQ(s.maxRow, 4);
    EXPECT_EQ(s.at("A4").text, "1002");
    EXPECT_EQ(s.at("A4").format, "0.00");
    EXPECT_EQ(s.at("B4").text, "A102");
    EXPECT_TRUE(rec.messages.isEmpty());

    // No spreadsheet application: the message, false, and the file stays.
    files.opened = [](const QString &) { return false; };
    EXPECT_FALSE(ExportGrid(&view));
    EXPECT_EQ(rec.messages, QStringList{QStringLiteral("未发现安装了 Excel !")});
    EXPECT_TRUE(rec.warnings.isEmpty());
    EXPECT_TRUE(XlsxSheet::read(dir.file(QStringLiteral("book1.xlsx"))).ok);

    // A file that cannot be written: the warning, false, nothing opened.
    QFile::remove(dir.file(QStringLiteral("book1.xlsx")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("book1.xlsx")));
    opened.clear();
    rec.messages.clear();
    files.opened = record;
    EXPECT_FALSE(ExportGrid(&view));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(rec.messages.isEmpty());
    ASSERT_EQ(rec.warnings.size(), 1);
    EXPECT_TRUE(rec.warnings[0].contains(QStringLiteral("同名文件夹已存在"))) << rec.warnings[0].toStdString();
}
