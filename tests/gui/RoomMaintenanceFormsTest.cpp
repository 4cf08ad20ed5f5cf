// The batch, display-order and forced-change windows, and how the room
// window and the dispatcher reach them.
#include "base/AppState.h"
#include "base/Clock.h"
#include "data/DataModule.h"
#include "registry/forms/RoomForm.h"
#include "registry/forms/RoomMaintenanceForms.h"
#include "domain/ActionRegistry.h"
#include "shell/forms/Dispatcher.h"
#include "shell/forms/FormRegistry.h"
#include "shell/forms/RoomWindows.h"
#include "gui/OperatorInput.h"
#include "support/DbFixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <functional>
#include <memory>

using namespace tw;

using test::str;
using test::typeInto;

// Fixture for the batch, order and forced-change windows on a test database. SetUp configures
// captions for two fees and two equipment slots (1 and 20), one building A1 and one room type 套间
// with id 30.
class RoomMaintenanceForms : public test::DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        configureCaptions("field0=物业费\nfield6=网费\nsb1=空调\nsb20=热水器\n");
        exec("insert into baseinfo(id, flag, expand4, code, expand18) values(20, 16, 'A1', '人民路8号', '商铺出租')");
        exec("insert into baseinfo(id, flag, code) values(30, 13, '套间')");
    }
    void exec(const char *sql) { ASSERT_TRUE(dm->ExecSql(Statement(QString::fromUtf8(sql)))); }
    QVariant stored(const QString &sql) { return dm->Scalar(Statement(sql)); }
    // Codes of all rooms, in the order of the given sort keys, as one string.
    QString codes(const QList<sql::SortKey> &order)
    {
        return listed("select code from baseinfo where flag=4 " + sql::orderBy(order));
    }
    static QStringList labels(const QWidget &w)
    {
        QStringList out;
        for (const QLabel *l : w.findChildren<QLabel *>())
            out << l->text();
        return out;
    }
    static void typeAndLeave(QLineEdit *e, const QString &text)
    {
        e->clear();
        typeInto(e, text);
        // Emits editingFinished directly, so the window reacts as if focus had left the entry
        // without needing a focused, visible window.
        Q_EMIT e->editingFinished();
    }
};

TEST_F(RoomMaintenanceForms, BatchWindowCreatesTheRoomsAndRemembersItsEntries)
{
    auto form = std::make_unique<TfrmPlfh>(nullptr, dm.get());
    EXPECT_EQ(str(form->windowTitle()), "批量增加房屋信息");
    const QStringList shown = labels(*form);
    for (const char *label : {"物业费：", "网费：", "空调：", "热水器：", "(个)", "押金合计：",
                              "说明：房号用逗号分开，比如增加101、102、103，则在房号的地方输入101,102,103,"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(label))) << label;
    const int type = form->typeBox()->findText("套间");
    // The type box shows the name but carries the row id as item data, and the id is what is
    // stored.
    EXPECT_EQ(form->typeBox()->itemData(type).toLongLong(), 30) << "shown by name, chosen by id";
    ASSERT_GE(type, 0);
    // Neither drop-down starts with a choice, so the operator must pick a building and a type.
    EXPECT_EQ(form->buildingBox()->currentIndex(), -1);
    EXPECT_EQ(form->typeBox()->currentIndex(), -1);

    form->buildingBox()->setCurrentIndex(0);
    form->typeBox()->setCurrentIndex(type);
    // Spaces around the numbers are ignored: three rooms 101, 102 and 103, stored as A1#101 and so
    // on.
    form->numbersBox()->setPlainText("101, 102 ,103");
    form->entry("expand1")->setText("20");
    form->quantity(20)->setValue(2);
    const char *deposits[] = {"500", "100", "0", "50"};
    for (int i = 0; i < 4; ++i)
        typeAndLeave(form->entry(QStringLiteral("yj%1").arg(i + 1)), deposits[i]);
    // The deposit total is the sum of yj1 to yj4: 500 + 100 + 0 + 50 = 650.
    EXPECT_EQ(str(form->entry("expand4")->text()), "650");
    // A deposit that is no number is told; the total stays.
    typeAndLeave(form->entry("yj2"), "1OO");
    EXPECT_EQ(messages.messages, QStringList{kNotNumericMessage});
    EXPECT_EQ(str(form->entry("expand4")->text()), "650");
    typeAndLeave(form->entry("yj2"), "100");

    messages.messages.clear();
    EXPECT_TRUE(form->confirm());
    EXPECT_EQ(messages.messages, QStringList{"批量增加完毕!\n共增加3间房屋。"});
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(str(codes({"id"})), "A1#101 A1#102 A1#103");
    // All three rooms get the same entries, the equipment quantity of slot 20, and the building's
    // expand18.
    EXPECT_EQ(stored("select count(*) from baseinfo where flag=4 and expand4='650' and sbsl20=2 and expand18='商铺出租'").toInt(), 3);

    // Opened again: the entries of the last use, the drop-downs empty.
    form.reset();
    form = std::make_unique<TfrmPlfh>(nullptr, dm.get());
    EXPECT_EQ(str(form->numbersBox()->toPlainText()), "101, 102 ,103");
    EXPECT_EQ(str(form->entry("expand1")->text()), "20");
    EXPECT_EQ(str(form->entry("yj1")->text()), "500");
    EXPECT_EQ(str(form->entry("expand4")->text()), "650");
    EXPECT_EQ(form->quantity(20)->value(), 2);
    // Only the free entries are remembered. Building and type are chosen anew each time.
    EXPECT_EQ(form->buildingBox()->currentIndex(), -1);
    EXPECT_EQ(form->typeBox()->currentIndex(), -1);
}

TEST_F(RoomMaintenanceForms, BatchWindowStaysOpenWhenNothingWasCreated)
{
    TfrmPlfh form(nullptr, dm.get());
    form.buildingBox()->setCurrentIndex(0);
    form.typeBox()->setCurrentIndex(form.typeBox()->findText("套间"));
    form.entry("expand1")->setText("0");
    form.numbersBox()->setPlainText("101");
    EXPECT_FALSE(form.confirm());
    EXPECT_EQ(messages.messages, QStringList{"请填写房屋面积！"});

    // The database refuses the third room: none is created, and it is said.
    messages.messages.clear();
    form.entry("expand1")->setText("0.0");
    form.numbersBox()->setPlainText("101,102,103");
    // The trigger fails the insert of the third room only.
    exec("create trigger refuse before insert on baseinfo when new.code = 'A1#103' "
         "begin select raise(abort, 'disk full'); end");
    EXPECT_FALSE(form.confirm());
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_TRUE(str(messages.messages[0]).starts_with("批量增加失败，没有增加任何房屋：")) << str(messages.messages[0]);
    // Zero rooms: the first two inserts were undone as well, so a batch is created whole or not at
    // all.
    EXPECT_EQ(stored("select count(*) from baseinfo where flag=4").toInt(), 0);
    EXPECT_NE(form.result(), QDialog::Accepted);
}

TEST_F(RoomMaintenanceForms, OrderWindowClearsAndStoresTheOrder)
{
    // Four rooms with display orders 1 to 4.
    exec("insert into baseinfo(id, flag, code, expand30, bm_id) values(51, 4, 'R1', '东区', 1), (52, 4, 'R2', '东区', 2),"
         "(53, 4, 'R3', '东区', 3), (54, 4, 'R4', '东区', 4)");
    TfrmFwsx form(nullptr, dm.get());
    form.show();
    EXPECT_EQ(str(form.windowTitle()), "房屋信息显示的顺序调整窗体");
    EXPECT_EQ(str(form.countLabel()->text()), "房间数：4");
    QAbstractItemModel *m = form.listView()->model();
    // Only the order column (column 3) is green and editable; the others are read-only.
    ASSERT_EQ(str(m->headerData(3, Qt::Horizontal).toString()), "顺序序号");
    EXPECT_EQ(m->index(0, 3).data(Qt::BackgroundRole), QVariant(appState().styleGreen.background));
    EXPECT_TRUE(m->flags(m->index(0, 3)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m->flags(m->index(0, 1)) & Qt::ItemIsEditable);

    messages.answer = false;
    form.clearOrder();
    EXPECT_EQ(messages.questions, QStringList{"确定要清除所有的顺序序号吗？"});
    EXPECT_EQ(stored("select count(*) from baseinfo where bm_id=9999").toInt(), 0);
    messages.answer = true;
    form.clearOrder();
    EXPECT_EQ(messages.messages, QStringList{"序号清除成功！"});
    // Clearing sets the order of all four rooms to 9999.
    EXPECT_EQ(stored("select count(*) from baseinfo where bm_id=9999").toInt(), 4);

    // R3 first: stored as soon as the cursor leaves the row.
    auto rowOf = [&](const char *code) {
        for (int r = 0; r < form.list().recordCount(); ++r)
            if (form.list().value(r, "code").toString() == code)
                return r;
        return -1;
    };
    form.listView()->setCurrentIndex(m->index(rowOf("R3"), 3));
    EXPECT_TRUE(m->setData(m->index(rowOf("R3"), 3), 0, Qt::EditRole));
    // Moving the cursor to another row stores R3's new order at once, before any explicit save.
    form.listView()->setCurrentIndex(m->index(rowOf("R1"), 3));
    EXPECT_EQ(stored("select bm_id from baseinfo where id=53").toInt(), 0);
    EXPECT_TRUE(m->setData(m->index(rowOf("R1"), 3), 1, Qt::EditRole));
    messages.messages.clear();
    form.saveOrder();
    EXPECT_EQ(messages.messages, QStringList{"新序号保存成功！"});
    // Sorted by order, then id: R3 (0), R1 (1), then R2 and R4, which still share 9999 and so fall
    // back to id order 52 and 54.
    EXPECT_EQ(str(codes({"bm_id", "id"})), "R3 R1 R2 R4");
    EXPECT_EQ(form.list().value(0, "code").toString(), "R3") << "the list shows the new order";

    // A clearing the database refuses is said so, not reported as done.
    messages.messages.clear();
    exec("create trigger refuse before update on baseinfo begin select raise(abort, 'disk full'); end");
    form.clearOrder();
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_TRUE(str(messages.messages[0]).starts_with("序号清除失败：")) << str(messages.messages[0]);
    // Still 2, the R2 and R4 left at 9999 by the earlier clearing: the refused clearing changed
    // nothing.
    EXPECT_EQ(stored("select count(*) from baseinfo where bm_id=9999").toInt(), 2);
}

TEST_F(RoomMaintenanceForms, ForcedChangeEditsTheCurrentLetRoom)
{
    exec("insert into baseinfo(id, flag, code, dxze, expand10, yskye, zjyxq, expand5, bm_id) values"
         "(61, 4, 'A1#101', 'A1101', 1, 10, '2026-03-31', '800', 1), (63, 4, 'A1#103', 'A1103', 0, 0, null, '600', 2)");
    exec("insert into client_into(id, istrue, fw_id, fw_code, zkhname, jzlx, startdate, enddate) values"
         "(1, 1, 61, 'A1#101', '李四', '月交租', '2026-01-01', '2026-12-31')");

    // A vacant room is not listed.
    auto vacant = std::make_unique<TfrmYskbg>(nullptr, dm.get(), "A1#103");
    EXPECT_EQ(vacant->list().recordCount(), 0);
    vacant->edit();
    EXPECT_EQ(messages.messages, QStringList{"没有需要编辑的房屋信息！"});
    EXPECT_FALSE(vacant->isEditing());
    vacant.reset();

    TfrmYskbg form(nullptr, dm.get(), "A1#101");
    EXPECT_EQ(str(form.windowTitle()), "房屋信息强行变更");
    ASSERT_EQ(form.list().recordCount(), 1);
    QAbstractItemModel *m = form.listView()->model();
    QStringList row;
    for (int c = 0; c < m->columnCount(); ++c)
        row << m->headerData(c, Qt::Horizontal).toString() + "=" + m->index(0, c).data().toString();
    EXPECT_EQ(str(row.join(',')), "管理处=,房号=A1#101,内部编码=A1101,客户名称=李四,合同开始日期=2026-01-01,收费类型=月交租,"
                                  "结余=10,租金有效期=2026-03-31,退房日期=,合同结束日期=2026-12-31,房屋租金=800");
    // Column 6 (结余) is yellow and column 7 (租金有效期) green, matching the order of the captions
    // above.
    EXPECT_EQ(m->index(0, 6).data(Qt::BackgroundRole), QVariant(appState().styleYellow.background));
    EXPECT_EQ(m->index(0, 7).data(Qt::BackgroundRole), QVariant(appState().styleGreen.background));
    EXPECT_EQ(str(form.footer()->text()), "记录数：1    结余合计：10.00");
    EXPECT_EQ(str(form.cycleBox()->currentText()), "月交租");
    EXPECT_FALSE(form.editBox()->isEnabled());

    auto entry = [&](const char *column) { return qobject_cast<QLineEdit *>(form.field(column)); };
    form.edit();
    ASSERT_TRUE(form.isEditing());
    EXPECT_TRUE(form.editBox()->isEnabled());
    EXPECT_FALSE(form.listView()->isEnabled());
    entry("yskye")->setText("-5.5");
    // February 30 is not a real date: the save is refused with the date message and editing stays
    // open.
    entry("zjyxq")->setText("2026-02-30");
    messages.messages.clear();
    EXPECT_FALSE(form.save());
    EXPECT_EQ(messages.messages, QStringList{"租金有效期不是正确的日期，请按yyyy-mm-dd输入!"});
    EXPECT_TRUE(form.isEditing());
    form.cycleBox()->setEditText("周交租");
    entry("zjyxq")->setText("2026-06-30");
    // This payment type is refused as well, so the balance stays at the stored 10.
    EXPECT_FALSE(form.save());
    EXPECT_EQ(stored("select yskye from baseinfo where id=61").toDouble(), 10);

    form.cycleBox()->setEditText("季度交租");
    EXPECT_TRUE(form.save());
    EXPECT_FALSE(form.isEditing());
    // A negative balance is accepted. Both the room and the tenancy are updated, and the list
    // shows the new type.
    EXPECT_EQ(stored("select yskye || '|' || zjyxq from baseinfo where id=61").toString(), "-5.5|2026-06-30");
    EXPECT_EQ(stored("select jzlx from client_into where id=1").toString(), "季度交租");
    EXPECT_EQ(str(m->index(0, 5).data().toString()), "季度交租");

    // Cancel shows the stored values again.
    form.edit();
    entry("yskye")->setText("99");
    form.cancel();
    EXPECT_FALSE(form.isEditing());
    // Cancel reloads the stored -5.5, shown with two decimals.
    EXPECT_EQ(str(entry("yskye")->text()), "-5.50");
}

TEST_F(RoomMaintenanceForms, TheWindowsOpenFromTheirActionsAndTheRoomWindow)
{
    // The program-wide data module points at the test database so the registered windows read it.
    test::ProgramDm program(dm.get());
    registerRoomMaintenanceForms();
    exec("insert into baseinfo(id, flag, code, dxze, expand10, bm_id) values(61, 4, 'A1#101', 'A1101', 1, 1)");
    const struct {
        const char *action;
        const char *window;
        const char *caption;
    } actions[] = {{"act_plfh", "TfrmPlfh", "批量增加房屋信息"},
                   {"act_fwsx", "TfrmFwsx", "房屋信息显示的顺序调整窗体"},
                   {"act_yskbg", "TfrmYskbg", "房屋信息强行变更"}};
    for (const auto &a : actions) {
        SCOPED_TRACE(a.action);
        // Runs the action and checks the modal window it opens by object name and caption.
        test::whileModal([&] { Tclass_ctr_form::instance().Execute(QString::fromLatin1(a.action)); },
                   [&](QWidget *w) {
                       EXPECT_EQ(str(w->objectName()), a.window);
                       EXPECT_EQ(str(w->windowTitle()), a.caption);
                   });
    }

    // The room window: the batch button and the forced change on the current room.
    appState().currentFormCode = formcode::Rooms;
    TfrmFw rooms(nullptr, dm.get());
    rooms.show();
    test::whileModal([&] { rooms.findChild<QPushButton *>("batchButton")->click(); },
               [](QWidget *w) { EXPECT_EQ(str(w->objectName()), "TfrmPlfh"); });
    QAction *forced = nullptr;
    for (QAction *a : rooms.popupMenu()->actions())
        if (a->text() == "房屋信息强行变更")
            forced = a;
    ASSERT_NE(forced, nullptr);
    // The forced change opens on the room current in the list, the only one, A1#101, and finds
    // that let room.
    test::whileModal([&] { forced->trigger(); },
               [](QWidget *w) {
                   auto *f = qobject_cast<TfrmYskbg *>(w);
                   ASSERT_NE(f, nullptr);
                   EXPECT_EQ(str(f->searchRoom()->text()), "A1#101");
                   EXPECT_EQ(f->list().recordCount(), 1);
               });
    // Removes the registrations made above so later tests start without these windows.
    for (int code : {formcode::BatchRooms, formcode::RoomOrder, formcode::ForcedChange})
        unregisterForm(code);
    unregisterRoomWindow(RoomWindow::BatchRooms);
    unregisterRoomWindow(RoomWindow::ForcedChange);
}
