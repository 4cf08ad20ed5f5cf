// The reading sheet, the reading entry grid and the meter photo of the
// single settlement.
#include "base/Clock.h"
#include "charging/MeterPhotos.h"
#include "charging/forms/MeterPhotoView.h"
#include "charging/forms/OperationForm.h"
#include "charging/forms/ReadingForms.h"
#include "data/Query.h"
#include "gui/OperatorInput.h"
#include "print/ReportEngine.h"
#include "support/Desktop.h"
#include "support/DbFixture.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QTableView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QKeyEvent>
#include <gtest/gtest.h>
#include <memory>

using namespace tw;

namespace {

// Both events are delivered synchronously with no modifier, so key handlers have run by the time
// this returns.
void press(QWidget *w, int key)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &up);
}

} // namespace

class ReadingForms : public test::DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        appState().programDir = test::sourceDir(); // the delivered template
        // Gives captions to four meter kinds; the rooms below use only cold water and electricity.
        configureCaptions("ls=冷水表\nrs=热水表\ndb=电表\nmq=燃气表\n");
        dm->Exec("insert into baseinfo(id, flag, code, expand4) values(900, 16, '东区一栋', 'A')");
        // Rooms 1 to 3 of building A, listed 3, 1, 2; electricity and cold water only.
        const int order[] = {0, 2, 3, 1};
        for (int i = 1; i <= 3; ++i) {
            // expand10 is 1 here; the sheet test later sets it to 0 to leave no room due.
            dm->Exec(Statement("insert into baseinfo(id, flag, code, expand7, bm_id, expand5, z2, z3, zjyxq, yskye, "
                               "expand10) values(?, 4, ?, 'A', ?, '900', 3, 0.5, '2024-05-10', 0, 1)",
                               {1000 + i, QStringLiteral("A-%1").arg(i), order[i]}));
            // Previous readings are ls = 10·i and df = 100·i, so room 3 starts at 30 cold water
            // and 300 electricity.
            dm->Exec(Statement("insert into client_into(id, istrue, fw_id, zkhname, jzlx, jfdate, jznum, startdate, "
                               "enddate, ls, df, cs_cb_date) values(?, 1, ?, ?, '月交租', 10, 1, '2024-01-01', "
                               "'2025-12-31', ?, ?, '2024-01-01')",
                               {1100 + i, 1000 + i, QStringLiteral("客户%1").arg(i), 10 * i, 100 * i}));
        }
    }
    ScopedClock clock{QDate(2024, 5, 20)};
};

TEST_F(ReadingForms, TheSheetPrintsTheDueRoomsAsAForm)
{
    TfrmReadingSheet w(nullptr, dm.get());
    QString html;
    test::CapturedPreviews previews([&](const Report &r) { html = r.html(); });
    w.choice()->buildingBox()->setCurrentIndex(w.choice()->buildingBox()->findData("A"));
    w.printSheet();
    // Any messages are shown if no preview was produced.
    ASSERT_FALSE(html.isEmpty()) << test::str(messages.messages.join('|'));
    for (const char *text : {"抄 表 单", "东区一栋", "2024年05月", "冷水表", "电表", "抄表人", "客户3"})
        EXPECT_TRUE(html.contains(QString::fromUtf8(text))) << text;
    EXPECT_FALSE(html.contains("燃气表")); // no room is read for gas
    EXPECT_LT(html.indexOf("A-3"), html.indexOf("A-1"));
    EXPECT_LT(html.indexOf("A-1"), html.indexOf("A-2"));

    // A month without due rooms prints nothing.
    dm->Exec("update baseinfo set expand10 = 0 where flag = 4");
    html.clear();
    w.printSheet();
    EXPECT_TRUE(html.isEmpty());
    EXPECT_EQ(messages.messages.last(), kNoDataToPrint);
}

TEST_F(ReadingForms, TheGridIsCheckedConfirmedAndSettled)
{
    TfrmReadingEntry w(nullptr, dm.get());
    w.show();
    w.choice()->buildingBox()->setCurrentIndex(w.choice()->buildingBox()->findData("A"));
    w.load();
    QAbstractItemModel *m = w.view()->model();
    ASSERT_EQ(m->rowCount(), 3);
    EXPECT_EQ(m->index(0, 0).data().toString(), "A-3");
    // 房号, 客户, then cold water and electricity: previous, current, replaced, usage.
    ASSERT_EQ(m->headerData(3, Qt::Horizontal).toString(), "冷水表现刻度");
    ASSERT_EQ(m->headerData(7, Qt::Horizontal).toString(), "电表现刻度");
    EXPECT_EQ(m->index(0, 2).data().toString(), "30");

    // Typing: Enter moves to the room below.
    w.view()->setCurrentIndex(m->index(0, 3));
    w.view()->edit(m->index(0, 3));
    // Lets the opened editor take focus before it is looked up.
    QApplication::processEvents();
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_TRUE(editor);
    editor->setText("35");
    press(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(m->index(0, 3).data().toString(), "35");
    // Return commits the value and moves to the row below in the same column.
    EXPECT_EQ(w.view()->currentIndex(), m->index(1, 3));
    if (QWidget *next = QApplication::focusWidget(); qobject_cast<QLineEdit *>(next))
        press(next, Qt::Key_Escape); // the editor opened below closes untouched
    QApplication::processEvents();

    // For A-3, 35 − 30 gives 5 cold water and 300 − 300 gives 0 electricity.
    m->setData(m->index(0, 7), "300");  // 5 and 0 used
    m->setData(m->index(1, 3), "9");    // cold water below 10
    m->setData(m->index(1, 7), "150");
    // A-2 is left blank.

    messages.answer = true;
    // One bad row refuses the whole settlement, so nothing is written to cb.
    EXPECT_FALSE(w.settle()); // A-1 is refused
    EXPECT_TRUE(messages.messages.last().contains("A-1：冷水表现刻度小于前刻度"));
    EXPECT_EQ(count(Statement("select * from cb")), 0);

    // Marking A-1's meter as replaced with a typed usage of 4 lets the lower reading pass.
    m->setData(m->index(1, 4), Qt::Checked, Qt::CheckStateRole); // a new meter
    m->setData(m->index(1, 5), "4");
    messages.answer = false;
    // Declining the zero-use question also writes nothing.
    EXPECT_FALSE(w.settle()); // the zero use is shown and not confirmed
    ASSERT_FALSE(messages.questions.isEmpty());
    EXPECT_TRUE(messages.questions.last().contains("A-3：电表用量为零"));
    EXPECT_FALSE(messages.questions.last().contains("A-1")); // a replaced meter's typed use is fine
    EXPECT_EQ(count(Statement("select * from cb")), 0);

    messages.answer = true;
    EXPECT_TRUE(w.settle());
    EXPECT_EQ(count(Statement("select * from cb where thismonth = 202405 and fw_id = 1003 and ls = 35 and lsyl = 5 "
                              "and ydl = 0")),
              1);
    // For the replaced meter, the typed usage of 4 is stored as given.
    EXPECT_EQ(count(Statement("select * from cb where fw_id = 1001 and isls = 1 and lsyl = 4 and ls = 9")), 1);
    // The blank room is reported by its row number and left unsettled.
    EXPECT_EQ(w.memo()->toPlainText(), "第3条数据：A-2未录入刻度，未结算");
    EXPECT_EQ(LoadBatchErrors(), QStringList{"第3条数据：A-2未录入刻度，未结算"});
    EXPECT_EQ(m->rowCount(), 1); // the settled rooms leave the grid
}

TEST_F(ReadingForms, APhotoIsKeptWithTheSingleSettlementAndShown)
{
    const QString picture = dir.file("meter.png");
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    ASSERT_TRUE(image.save(picture));
    // The setting is written and then the query is reopened and parameters reloaded, in that
    // order, so the form sees it.
    dm->Exec("update cs set xskd = 1");
    dm->ReopenQuery(*dm->cdsCs);
    dm->LoadSystemParameters();

    TfrmOperation w(nullptr, dm.get());
    test::CapturedFiles files;
    files.choose = [&](const QString &) { return picture; };
    w.startNew(1001);
    w.findChild<QPushButton *>("choosePhoto")->click();
    EXPECT_EQ(w.findChild<QLabel *>("photoName")->text(), "meter.png");
    ASSERT_TRUE(w.save()) << test::str(messages.messages.join('|'));
    // The saved charge keeps the photo under a generated name, read back from the list.
    const QString name = w.list().text("photo");
    ASSERT_FALSE(name.isEmpty());
    // The list shows the photo beside the charge.
    const QAbstractItemModel *grid = w.findChild<QTableView *>()->model();
    QStringList shownPhotos;
    // The photo column is found by its header, so the check does not depend on column position.
    for (int c = 0; c < grid->columnCount(); ++c)
        if (grid->headerData(c, Qt::Horizontal).toString() == "抄表照片")
            for (int r = 0; r < grid->rowCount(); ++r)
                shownPhotos << grid->index(r, c).data().toString();
    EXPECT_TRUE(shownPhotos.contains(name)) << test::str(shownPhotos.join('|'));

    // The dialog has no parent, so unique_ptr owns and deletes it.
    std::unique_ptr<QDialog> shown(MeterPhotoDialog(MeterPhotoPath(name), "A-1", nullptr));
    EXPECT_FALSE(shown->findChild<QLabel *>("picture")->pixmap().isNull());
    std::unique_ptr<QDialog> missing(MeterPhotoDialog(dir.file("gone.png"), "A-1", nullptr));
    // A missing file yields a text instead of a pixmap.
    EXPECT_TRUE(missing->findChild<QLabel *>("picture")->text().startsWith("无法显示照片"));
}
