#include "core/GridExportWorkbook.h"
#include "support/AppStateGuard.h"
#include "support/Desktop.h"
#include "support/TestSupport.h"

#include "base/AppState.h"
#include "base/Clock.h"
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

TEST(GridExportViewTest, ExportsVisibleColumnsInShownOrderWhereTheOperatorChose)
{
    tw::test::TempDir dir;
    tw::test::AppStateGuard guard(appState().programDir, dir.path());
    ScopedClock clock(QDate(2026, 12, 14));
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
    view.setWindowTitle(QStringLiteral("客户/资料"));
    view.setModel(&m);
    view.setColumnHidden(0, true);
    view.horizontalHeader()->moveSection(3, 1); // rent shown right after the hidden id
    view.selectRow(1);                          // a selection does not limit the export

    KindNotifier rec;
    ScopedNotifier n(&rec);
    test::CapturedFiles files;
    QStringList suggestions;
    files.exportTo = [&](const QString &suggested) {
        suggestions << suggested;
        return suggested;
    };

    // The suggestion: the caption (made a file name) and the day, under exports/.
    ASSERT_TRUE(ExportGrid(&view));
    ASSERT_EQ(suggestions.size(), 1);
    EXPECT_EQ(QFileInfo(suggestions[0]).absoluteFilePath(),
              QFileInfo(dir.file(QStringLiteral("exports/客户_资料-20261214.xlsx"))).absoluteFilePath());
    EXPECT_EQ(files.exported, suggestions); // and the operator is told where it went
    const XlsxSheet s = XlsxSheet::read(suggestions[0]);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(headerRow(s), (QStringList{QStringLiteral("租金"), QStringLiteral("房号"), QStringLiteral("客户名称")}));
    EXPECT_EQ(s.maxRow, 4);
    EXPECT_EQ(s.at("A4").text, "1002");
    EXPECT_EQ(s.at("B4").text, "A102");
    EXPECT_TRUE(rec.messages.isEmpty());

    // A name typed without its ending gets it; a cancelled dialog writes nothing.
    files.exportTo = [&](const QString &) { return dir.file(QStringLiteral("月底")); };
    ASSERT_TRUE(ExportGrid(&view, QStringLiteral("ignored")));
    EXPECT_TRUE(XlsxSheet::read(dir.file(QStringLiteral("月底.xlsx"))).ok);
    files.exportTo = [](const QString &) { return QString(); };
    files.exported.clear();
    EXPECT_FALSE(ExportGrid(&view));
    EXPECT_TRUE(files.exported.isEmpty());

    // A file that cannot be written: the warning, false, nothing said as written.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.xlsx")));
    files.exportTo = [&](const QString &) { return dir.file(QStringLiteral("folder.xlsx")); };
    EXPECT_FALSE(ExportGrid(&view));
    EXPECT_TRUE(files.exported.isEmpty());
    ASSERT_EQ(rec.warnings.size(), 1);
    EXPECT_TRUE(rec.warnings[0].contains(QStringLiteral("同名文件夹已存在"))) << rec.warnings[0].toStdString();
}
