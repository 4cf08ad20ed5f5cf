// The client import window driven as the operator does, with the file dialog
// answered by the test.
#include "base/AppState.h"
#include "registry/forms/ClientImportForm.h"
#include "support/Desktop.h"
#include "support/DbFixture.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>

#include <memory>

using namespace tw;

namespace {

// Converts to std::string so EXPECT_EQ can compare against UTF-8 literals and print readable text
// when a check fails.
std::string str(const QString &s) { return s.toStdString(); }

} // namespace

class ClientImportWindow : public test::DbFixture {
protected:
    // The form is reset before the base teardown runs because it was built on dm.get() and must go
    // while the fixture's data module is still there.
    void TearDown() override
    {
        form.reset();
        DbFixture::TearDown();
    }
    // Counts baseinfo rows with flag 2; the test expects this count to follow the clients saved, 5
    // after the first save and 9 after the second.
    int clientCount() { return dm->Scalar(Statement("select count(*) from baseinfo where flag = 2")).toInt(); }
    QString cell(int row, int column) const
    {
        // Reads the display text through the view's model, so it reports what the grid shows
        // rather than what is staged.
        return form->listView()->model()->index(row, column).data().toString();
    }

    std::unique_ptr<TfrmClient_dr> form;
    // Its choose callback answers the form's file dialog for the whole test.
    test::CapturedFiles files;
};

TEST_F(ClientImportWindow, ImportThenSaveShowsTheResult)
{
    form = std::make_unique<TfrmClient_dr>(nullptr, dm.get());
    QString askedIn;
    // A path in the temp folder that is never written, so the first import finds no workbook.
    QString answer = dir.file(QStringLiteral("none.xlsx"));
    // Captures askedIn and answer by reference, so reassigning answer later sends each following
    // import to another file without setting the callback again.
    files.choose = [&](const QString &folder) {
        askedIn = folder;
        return answer;
    };
    form->show();
    // Lets the show take effect before the title and headers are checked.
    QApplication::processEvents();

    EXPECT_EQ(str(form->windowTitle()), "客户资料批量导入");
    QStringList captions;
    for (int c = 0; c < form->listView()->model()->columnCount(); ++c)
        captions << form->listView()->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(captions, QStringList({"客户名称", "联系人", "联系电话"}));
    EXPECT_FALSE(form->saveButton()->isEnabled());

    // A file that is no workbook: told, nothing staged.
    form->importButton()->click();
    // The dialog is opened in the configured data folder.
    EXPECT_EQ(str(askedIn), str(appState().dataDir));
    EXPECT_EQ(messages.messages, QStringList({"请选择EXCEL数据表格！"}));
    EXPECT_FALSE(form->saveButton()->isEnabled());

    // Cleared so the next check sees only the message of this import.
    messages.messages.clear();
    answer = QStringLiteral(TENWICK_FIXTURES_DIR "/clients.xlsx");
    form->importButton()->click();
    EXPECT_EQ(messages.messages, QStringList({"数据导入完毕！"}));
    EXPECT_EQ(form->listView()->model()->rowCount(), 5);
    EXPECT_EQ(str(cell(0, 2)), "13800000000");
    // After a full import the progress bar sits at its maximum.
    EXPECT_EQ(form->progressBar()->value(), form->progressBar()->maximum());
    ASSERT_TRUE(form->saveButton()->isEnabled());

    // The operator fills in the missing phone before saving.
    form->listView()->model()->setData(form->listView()->model()->index(1, 2), QStringLiteral(" 010-1234 "));
    EXPECT_EQ(str(cell(1, 2)), "010-1234") << "the cell shows what is staged";
    EXPECT_EQ(str(form->staging().rows()[1].phone), "010-1234");
    // The vertical header numbers rows from 1, so model row 1 shows 2.
    EXPECT_EQ(form->listView()->model()->headerData(1, Qt::Vertical).toInt(), 2) << "rows numbered from 1";
    messages.messages.clear();
    form->saveButton()->click();
    EXPECT_EQ(str(form->resultBox()->toPlainText()), "处理完毕！");
    EXPECT_EQ(messages.messages, QStringList({"处理完毕！共保存5条客户资料，0条数据未保存。"}));
    EXPECT_EQ(clientCount(), 5);
    EXPECT_EQ(dm->Scalar(Statement("select expand4 from baseinfo where name = '北京宏达物业'")).toString(),
              QStringLiteral("010-1234"));
    // A successful save empties the grid and disables Save until the next import.
    EXPECT_EQ(form->listView()->model()->rowCount(), 0);
    EXPECT_FALSE(form->saveButton()->isEnabled());

    // A file with a row lacking its phone: the result box names the row.
    answer = QStringLiteral(TENWICK_FIXTURES_DIR "/clients.csv");
    form->importButton()->click();
    // Cleared after the import, so only the save's summary is checked.
    messages.messages.clear();
    form->saveButton()->click();
    EXPECT_EQ(str(form->resultBox()->toPlainText()), "第2条数据，联系电话不能为空！\n处理完毕！");
    EXPECT_EQ(messages.messages, QStringList({"处理完毕！共保存4条客户资料，1条数据未保存。"}));
    // Four of the five CSV rows are saved: 5 earlier clients plus 4 gives 9.
    EXPECT_EQ(clientCount(), 9);
}
