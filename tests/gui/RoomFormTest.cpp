// The room window: captions and colours of the list, the panel's arithmetic
// and equipment, and the commands that open the windows of the current room.
#include "base/AppState.h"
#include "base/Clock.h"
#include "data/DataModule.h"
#include "registry/forms/RoomForm.h"
#include "shell/forms/Dispatcher.h"
#include "shell/forms/FormRegistry.h"
#include "gui/OperatorInput.h"
#include "support/DbFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>

#include <memory>

using namespace tw;

using test::str;
using test::typeInto;

// Fixture for the room window on a test database. Buildings A1 and B2 are flag-16 rows, rooms are
// flag-4 rows, and client_into holds tenancies. The clock is fixed at 2026-05-10, so the colour of
// each room depends only on the dates seeded here.
class RoomWindowTest : public test::DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // Captions of the list columns and panel labels, and the names of the equipment boxes, are
        // read from this file by loadConfiguration on the next line.
        test::writeFile(dir.file("fields.ini"), "[Ffield]\nfield0=物业费\nfield01=卫生费\nsb1=空调\nsb2=热水器\n");
        appState().loadConfiguration();
        // is_sb "1" makes the equipment box show; WithoutEquipmentTheBoxIsHidden tests both
        // values.
        appState().login.is_sb = QStringLiteral("1");
        exec("insert into baseinfo(id, flag, expand4, code, expand18, tp1) "
             "values(20, 16, 'A1', '人民路8号', '商铺出租', '商铺'), (21, 16, 'B2', '幸福路1号', '房屋出租', '住宅')");
        // Let and paid ahead; vacant without a date; let and paid only up to
        // today; vacant with an old date.
        exec("insert into baseinfo(id, bm_id, flag, code, dxze, expand7, expand10, zjyxq, yskye, expand1) values"
             "(201, 1, 4, 'A1#101', 'A1101', 'A1', 1, '2026-05-20', 0, 20),"
             "(202, 2, 4, 'A1#102', 'A1102', 'A1', 0, null, 0, 20),"
             "(203, 3, 4, 'A1#103', 'A1103', 'A1', 1, '2026-05-10', 0, 20),"
             "(204, 4, 4, 'A1#104', 'A1104', 'A1', 0, '2026-01-01', 0, 20)");
        // Room 203 has an ended tenancy (istrue 0) and a current one. Only the current one, 王五,
        // should appear in the list.
        exec("insert into client_into(id, istrue, fw_id, fw_code, zkhname, jzlx, jfdate) values"
             "(1, 1, 201, 'A1#101', '李四', '月付', 5), (2, 0, 203, 'A1#103', '旧客户', '月付', 1),"
             "(3, 1, 203, 'A1#103', '王五', '季付', 10)");
    }
    void TearDown() override
    {
        form.reset();
        DbFixture::TearDown();
    }

    TfrmFw &open()
    {
        // Drops any earlier window first, so a test can call open() twice and get a freshly built
        // form.
        form.reset();
        appState().previousFormCode = 68;
        appState().currentFormCode = formcode::Rooms;
        form = std::make_unique<TfrmFw>(nullptr, dm.get());
        form->show();
        form->activateWindow();
        // Lets the show and activation events run before the test reads the list and panel.
        QApplication::processEvents();
        return *form;
    }
    void exec(const char *sql) { ASSERT_TRUE(dm->ExecSql(Statement(QString::fromUtf8(sql)))); }
    QVariant stored(const QString &sql) { return dm->Scalar(Statement(sql)); }
    QLineEdit *edit(const char *column) const { return qobject_cast<QLineEdit *>(form->field(column)); }
    QComboBox *combo(const char *column) const { return qobject_cast<QComboBox *>(form->field(column)); }
    QCheckBox *check(const char *column) const { return qobject_cast<QCheckBox *>(form->field(column)); }
    QPushButton *button(const char *name) const { return form->findChild<QPushButton *>(name); }
    // Answers -1 when no column has this caption. cell() then asks for an invalid index, which
    // gives an empty QVariant.
    int columnOf(const QString &caption) const
    {
        const QAbstractItemModel *m = form->listView()->model();
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->headerData(c, Qt::Horizontal).toString() == caption)
                return c;
        return -1;
    }
    QVariant cell(int row, const QString &caption, int role = Qt::DisplayRole) const
    {
        return form->listView()->model()->index(row, columnOf(caption)).data(role);
    }
    int rowOf(const QString &code) const
    {
        // Rows are found through the controller's query, not the view. This keeps rowOf valid for
        // any sort or filter the view shows.
        const Query &q = form->controller().list();
        for (int r = 0; r < q.recordCount(); ++r)
            if (q.value(r, "code").toString() == code)
                return r;
        return -1;
    }
    void selectRoom(const QString &code) { form->controller().list().setCurrentRow(rowOf(code)); }
    // Leaves an entry as the operator does: types into it, then moves on.
    void typeAndLeave(const char *column, const QString &text)
    {
        QLineEdit *e = edit(column);
        e->clear();
        typeInto(e, text);
        // Moving focus to another entry ends the edit, which is when the panel checks the entry
        // and recomputes dependent amounts.
        edit("expand30")->setFocus();
        QApplication::processEvents();
    }

    // Fixed date: 203 is paid up to exactly today (orange), 201 is paid ahead (green), and 204's
    // old date on a vacant room gives no colour.
    ScopedClock clock{QDate(2026, 5, 10)};
    std::unique_ptr<TfrmFw> form;
};

TEST_F(RoomWindowTest, OpensFromItsCodeWithConfiguredCaptionsTenanciesAndColours)
{
    // Points the program-wide TDM instance at the test database while createForm builds the
    // window, and restores the previous one on scope exit.
    struct ProgramDm {
        explicit ProgramDm(TDM *dm) : saved(TDM::instance()) { TDM::setInstance(dm); }
        ~ProgramDm() { TDM::setInstance(saved); }
        TDM *saved;
    } programDm(dm.get());
    registerRoomForms();
    std::unique_ptr<QDialog> created(createForm(formcode::Rooms, nullptr));
    // Unregistered at once, so later tests in the run do not find this window under its code.
    unregisterForm(formcode::Rooms);
    ASSERT_NE(qobject_cast<TfrmFw *>(created.get()), nullptr);
    EXPECT_EQ(str(created->windowTitle()), "房屋信息");
    created.reset();

    open();
    EXPECT_GE(columnOf("物业费"), 0);
    EXPECT_GE(columnOf("卫生费"), 0);
    QStringList labels;
    for (QLabel *l : form->panel()->findChildren<QLabel *>())
        labels << l->text();
    EXPECT_TRUE(labels.contains("物业费：") && labels.contains("楼栋号：") && labels.contains("房屋地址："))
        << str(labels.join(' '));
    EXPECT_FALSE(labels.contains("出租类型：")) << "hidden fields are not shown";
    EXPECT_EQ(str(check("is_field1")->text()), "空调");
    EXPECT_EQ(str(form->panel()->title()), "房屋信息输入框");
    EXPECT_EQ(str(form->listView()->toolTip()), "点鼠标右键更多功能！");
    EXPECT_TRUE(str(form->findChild<QLabel *>("colourNote")->text()).starts_with("白色是空房，绿色是已有人入住"));

    // The current tenancy by room; a past one does not count.
    EXPECT_EQ(str(cell(rowOf("A1#101"), "客户名称").toString()), "李四");
    // The ended tenancy of 203 is ignored: the client, payment type and day all come from tenancy
    // 3.
    EXPECT_EQ(str(cell(rowOf("A1#103"), "客户名称").toString()), "王五");
    EXPECT_EQ(str(cell(rowOf("A1#103"), "收费类型").toString()), "季付");
    EXPECT_EQ(cell(rowOf("A1#103"), "结算时间").toInt(), 10);
    EXPECT_EQ(str(cell(rowOf("A1#102"), "客户名称").toString()), "");
    EXPECT_EQ(str(cell(rowOf("A1#101"), "已入住").toString()), "√");
    EXPECT_EQ(str(cell(rowOf("A1#102"), "已入住").toString()), "");

    const AppState &s = appState();
    const struct {
        const char *room;
        QVariant background; // of the other columns; the balance and the validity are always yellow
    } rows[] = {
        {"A1#101", s.styleGreen.background},
        {"A1#102", s.styleWhite.background},
        {"A1#103", s.styleOrange.background}, // rent run out, nothing owed yet: to be settled
        {"A1#104", QVariant()},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.room);
        const int row = rowOf(r.room);
        EXPECT_EQ(cell(row, "房号", Qt::BackgroundRole), r.background);
        EXPECT_EQ(cell(row, "结余", Qt::BackgroundRole), QVariant(s.styleYellow.background));
        EXPECT_EQ(cell(row, "租金有效期", Qt::BackgroundRole), QVariant(s.styleYellow.background));
    }
    // A vacant room's text colour is also taken from the white style, not only its background.
    EXPECT_EQ(cell(rowOf("A1#102"), "房号", Qt::ForegroundRole), QVariant(s.styleWhite.text));
    // An open bill makes a room owe: red, though its balance is nothing.
    dm->Exec("insert into cb(id, fw_id, thismonth, ysje, up_yskye, isover, istrue) values(90, 201, 202605, 300, 0, 0, 1)");
    // The list is read again, so the new open bill (isover 0) counts even though yskye stays 0.
    form->showRooms(RoomFilter::All);
    EXPECT_EQ(cell(rowOf("A1#101"), "房号", Qt::BackgroundRole), QVariant(s.stylePink.background));
}

TEST_F(RoomWindowTest, PanelComposesTheRoomAndComputesItsAmounts)
{
    open();
    // Adding a room locks out everything except the panel and equipment box, including every
    // popup-menu action, until the entry is saved or dropped.
    form->addRoom();
    ASSERT_TRUE(form->isEditing());
    EXPECT_TRUE(form->panel()->isEnabled());
    EXPECT_TRUE(form->equipmentBox()->isEnabled());
    EXPECT_FALSE(form->searchBox()->isEnabled());
    EXPECT_FALSE(form->listView()->isEnabled());
    EXPECT_FALSE(button("checkInButton")->isEnabled());
    EXPECT_TRUE(button("saveButton")->isEnabled());
    for (QAction *a : form->popupMenu()->actions())
        EXPECT_FALSE(a->isEnabled()) << str(a->text());

    QComboBox *building = combo("expand7");
    // Both flag-16 rows are offered as buildings, A1 first.
    ASSERT_EQ(building->count(), 2);
    EXPECT_EQ(str(building->itemText(1)), "B2");
    building->setCurrentIndex(building->findText("A1"));
    // Choosing a building fills the address from that building's row.
    EXPECT_EQ(str(form->addressEntry()->text()), "人民路8号");
    typeAndLeave("code", "105");
    // The internal code joins the building and the number: A1 and 105 give A1105, while code is
    // stored as A1#105 on save.
    EXPECT_EQ(str(edit("dxze")->text()), "A1105");

    typeAndLeave("expand1", "20");
    typeAndLeave("expand2", "30");
    // expand5 is expand1 times expand2: 20 × 30 = 600.00.
    EXPECT_EQ(str(edit("expand5")->text()), "600.00");
    typeAndLeave("ckzj", "2.5");
    // expand13 is expand1 times ckzj: 20 × 2.5 = 50.00.
    EXPECT_EQ(str(edit("expand13")->text()), "50.00");
    typeAndLeave("yj1", "500");
    typeAndLeave("yj3", "100");
    // The total is yj1 plus yj3: 500 + 100 = 600.00.
    EXPECT_EQ(str(edit("expand4")->text()), "600.00");
    typeAndLeave("expand2", "3元");
    EXPECT_EQ(messages.messages, QStringList{QString(kNotNumericMessage)});
    EXPECT_EQ(str(edit("expand5")->text()), "600.00") << "no product of a text";
    // Restores a valid value so the save below is not refused.
    typeAndLeave("expand2", "30");

    // Ticking a box means one item; unticking, none.
    check("is_field1")->setChecked(true);
    EXPECT_EQ(form->quantity("is_field1")->value(), 1);
    check("isby1")->setChecked(true);
    form->quantity("isby1")->setValue(3);
    check("is_field2")->setChecked(true);
    check("is_field2")->setChecked(false);
    EXPECT_EQ(form->quantity("is_field2")->value(), 0);

    combo("expand8")->setCurrentIndex(0);
    // On failure the recorded messages are printed to show why.
    ASSERT_TRUE(form->saveRoom()) << str(messages.messages.join('|'));
    EXPECT_FALSE(form->isEditing());
    EXPECT_TRUE(form->searchBox()->isEnabled());
    // The building's expand18 and tp1 are copied into the room. The quantity of isby1 is stored in
    // sbsl7 and that of is_field1 in sbsl1.
    EXPECT_EQ(stored("select count(*) from baseinfo where flag = 4 and code = 'A1#105' and dxze = 'A1105' "
                     "and expand18 = '商铺出租' and tp1 = '商铺' and expand5 + 0 = 600 and expand13 = 50 and expand4 + 0 = 600 "
                     "and is_field1 = 1 and sbsl1 = 1 and isby1 = 1 and sbsl7 = 3 and is_field2 = 0 and sbsl2 = 0")
                  .toInt(),
              1);
    // Shown again as saved, the equipment with it.
    EXPECT_EQ(str(edit("code")->text()), "A1#105");
    EXPECT_EQ(form->quantity("isby1")->value(), 3);
    EXPECT_TRUE(check("is_field1")->isChecked());
}

TEST_F(RoomWindowTest, EscapeDropsTheEntryAndEditingAnEmptyListIsRefused)
{
    open();
    form->addRoom();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Esc is sent to the whole window, not to an entry. The test expects only the entry to be
    // dropped and the window to stay open.
    QApplication::sendEvent(form.get(), &esc);
    EXPECT_FALSE(form->isEditing());
    EXPECT_TRUE(form->isVisible()) << "Esc in an entry only drops the entry";
    // Still the four seeded rooms: the dropped entry left nothing behind.
    EXPECT_EQ(form->controller().list().recordCount(), 4);

    exec("delete from baseinfo where flag = 4");
    form->showRooms(RoomFilter::All);
    // With the list empty, editing is refused with a message instead of opening an empty panel.
    form->editRoom();
    EXPECT_FALSE(form->isEditing());
    EXPECT_EQ(messages.messages, QStringList{"没有需要编辑的房屋信息!"});
}

TEST_F(RoomWindowTest, WithoutEquipmentTheBoxIsHidden)
{
    appState().login.is_sb = QStringLiteral("0");
    open();
    EXPECT_TRUE(form->equipmentBox()->isHidden());
    appState().login.is_sb = QStringLiteral("1");
    open();
    EXPECT_FALSE(form->equipmentBox()->isHidden());
}

TEST_F(RoomWindowTest, QuickSearchAndTheLists)
{
    open();
    auto shown = [&] {
        QStringList codes;
        const Query &q = form->controller().list();
        for (int r = 0; r < q.recordCount(); ++r)
            codes << q.value(r, "code").toString();
        return str(codes.join(' '));
    };
    // Vacant lists only rooms whose expand10 is 0: 202 and 204.
    form->showRooms(RoomFilter::Vacant);
    EXPECT_EQ(shown(), "A1#102 A1#104");
    form->findChild<QLineEdit *>("searchClient")->setText("王");
    button("searchButton")->click();
    // The client search returns 203 even though the list shown before it was the vacant rooms.
    EXPECT_EQ(shown(), "A1#103");
    EXPECT_EQ(str(cell(0, "客户名称").toString()), "王五");
    button("allButton")->click();
    EXPECT_EQ(shown(), "A1#101 A1#102 A1#103 A1#104");
}

TEST_F(RoomWindowTest, CommandsOpenTheWindowsOfTheCurrentRoom)
{
    open();
    // A vacant room cannot be checked out; the window is not asked for.
    bool opened = false;
    // A probe that only records being called. It stays false when the room is refused before any
    // window is asked for.
    registerRoomWindow(RoomWindow::CheckOut, [&](const RoomWindowRequest &) { opened = true; });
    selectRoom("A1#102");
    button("checkOutButton")->click();
    EXPECT_FALSE(opened);
    EXPECT_EQ(messages.messages, QStringList{"A1#102房号还没出租，请核对!"});

    // A let room: the window gets the room and its tenant; the list shows
    // what the window changed and stays on the room.
    messages.messages.clear();
    RoomWindowRequest got;
    // Registering again replaces the probe. This one records the request and changes the database
    // the way a checkout would: it frees 203, sets its balance to 12 and ends its tenancy.
    registerRoomWindow(RoomWindow::CheckOut, [&](const RoomWindowRequest &r) {
        got = r;
        exec("update baseinfo set expand10 = 0, yskye = 12 where id = 203");
        exec("update client_into set istrue = 0 where fw_id = 203");
    });
    selectRoom("A1#103");
    button("checkOutButton")->click();
    unregisterRoomWindow(RoomWindow::CheckOut);
    EXPECT_TRUE(messages.messages.isEmpty()) << str(messages.messages.join('|'));
    EXPECT_EQ(got.room.id, 203);
    EXPECT_EQ(str(got.room.code), "A1#103");
    EXPECT_EQ(str(got.client), "王五");
    EXPECT_EQ(got.parent, form.get());
    // The room chosen for the command is also kept as the program's selected room.
    EXPECT_EQ(appState().selectedRoom.id, 203);
    const Query &list = form->controller().list();
    EXPECT_EQ(str(list.text("code")), "A1#103");
    // The list is read again after the window returns and stays on 203, so the balance of 12 and
    // the empty client show the window's changes.
    EXPECT_EQ(list.number("yskye"), 12);
    EXPECT_EQ(str(cell(list.currentRow(), "客户名称").toString()), "");

    // Until the window is part of the program, the operator is told.
    const struct {
        const char *item;
        RoomWindow window;
    } unregistered[] = {{"订房登记", RoomWindow::Booking}, {"查看该房号详细情况", RoomWindow::LedgerDetail}};
    // Each menu item whose window is not registered must answer with kNoFunctionMessage rather
    // than doing nothing.
    for (const auto &u : unregistered) {
        unregisterRoomWindow(u.window); // another test of this run may have registered it
        ASSERT_FALSE(hasRoomWindow(u.window));
        messages.messages.clear();
        for (QAction *a : form->popupMenu()->actions())
            if (a->text() == QString::fromUtf8(u.item))
                a->trigger();
        EXPECT_EQ(messages.messages, QStringList{kNoFunctionMessage}) << u.item;
    }
}

TEST_F(RoomWindowTest, PopupMenuOrder)
{
    open();
    QStringList items;
    for (QAction *a : form->popupMenu()->actions())
        items << (a->isSeparator() ? QStringLiteral("|") : a->text());
    EXPECT_EQ(str(items.join(',')),
              "结算租金水电及收费,中途补交费用,|,查看入住合同并纠正,房屋信息强行变更,查看该房号详细情况,|,"
              "订房登记,订房订金对冲,|,退房标识开关,|,数据加锁,只许本人操作,数据解锁,大家可修改数据,房屋数据全部加锁,|,"
              "用Excel导出数据");
}

TEST_F(RoomWindowTest, LockingAllRoomsIsAskedAndShown)
{
    open();
    // A "no" to the question must leave every room unlocked.
    messages.answer = false;
    form->lockAllRooms();
    EXPECT_EQ(messages.questions, QStringList{"是否要对所有房号进行加锁"});
    EXPECT_EQ(stored("select count(*) from baseinfo where flag = 4 and js_man = '张三'").toInt(), 0);
    messages.answer = true;
    form->lockAllRooms();
    EXPECT_EQ(messages.messages, QStringList{"全部加锁成功！"});
    // Row 0 shows the operator in its lock column only if the list was read again after locking.
    EXPECT_EQ(str(cell(0, "加锁人").toString()), "张三") << "the list is read again";
}
