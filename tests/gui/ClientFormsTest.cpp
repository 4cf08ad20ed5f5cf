// The client window, the client and room pickers, the room choice of the
// deposit page and the information window.
#include "widgets/DateEntry.h"
#include "base/AppState.h"
#include "base/Clock.h"
#include "data/DataModule.h"
#include "registry/Clients.h"
#include "registry/IdNumber.h"
#include "registry/forms/BaseinfoForm.h"
#include "registry/forms/ClientForms.h"
#include "registry/forms/ClientInfoForm.h"
#include "shell/forms/FormRegistry.h"
#include "gui/OperatorInput.h"
#include "support/Desktop.h"
#include "support/DbFixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>

#include <memory>

using namespace tw;

using test::str;
using test::typeInto;

namespace {

// The texts a list shows in a column, row by row.
QStringList columnTexts(const QTableView *view, const QString &caption)
{
    // Collects the cells of every column whose header equals the caption. The view's delegate
    // formats them, so the texts match what is shown, such as 1,500.00 or a check mark. No match
    // gives an empty list, and the static_cast requires a QStyledItemDelegate.
    const QAbstractItemModel *m = view->model();
    QStringList out;
    for (int c = 0; c < m->columnCount(); ++c)
        if (m->headerData(c, Qt::Horizontal).toString() == caption)
            for (int r = 0; r < m->rowCount(); ++r)
                out << static_cast<const QStyledItemDelegate *>(view->itemDelegate())->displayText(m->index(r, c).data(), QLocale());
    return out;
}

// Returns every horizontal header caption, from left to right.
QStringList captionsOf(const QTableView *view)
{
    QStringList out;
    for (int c = 0; c < view->model()->columnCount(); ++c)
        out << view->model()->headerData(c, Qt::Horizontal).toString();
    return out;
}

// Returns the label texts first and then the button texts, over all descendants.
QStringList textsOf(const QWidget *w)
{
    QStringList out;
    for (const QLabel *l : w->findChildren<QLabel *>())
        out << l->text();
    for (const QPushButton *b : w->findChildren<QPushButton *>())
        out << b->text();
    return out;
}

// The button is found by its object name; if it is missing, only this helper returns.
// processEvents lets the click's queued reactions run before the checks.
void click(QWidget *window, const char *name)
{
    auto *b = window->findChild<QPushButton *>(QString::fromLatin1(name));
    ASSERT_NE(b, nullptr) << name;
    b->click();
    QApplication::processEvents();
}

} // namespace

// Room 201 is let to 李四 (301) through tenancy 1 with a balance of 35.5, and room 202 is vacant. 王五
// (302) rents nothing. Today is 10 May 2026.
class ClientForms : public test::DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // This is written before loadConfiguration. Besides the fee captions it names the four
        // meters, and the charge list builds its captions from them (热水 gives 热水费用).
        test::writeFile(dir.file("fields.ini"), "[Ffield]\nfield0=物业费\nfield01=卫生费\nrs=热水\nls=冷水\ndb=电\nmq=煤气\n");
        appState().loadConfiguration();
        // Room 201 is marked let and room 202 vacant through expand10, and each has its own office
        // in expand30.
        exec("insert into baseinfo(id, flag, code, dxze, expand7, expand30, zjyxq, fwlx, yskye, expand10) values"
             "(201, 4, 'A1#101', 'A1101', 'A1', '东区', '2026-06-01', '住宅', 35.5, 1),"
             "(202, 4, 'A1#102', 'A1102', 'A1', '西区', null, '商铺', 0, 0)");
        exec("insert into baseinfo(id, flag, name, code, expand8, expand1, expand2, expand4, istrue) values"
             "(301, 2, '李四', 'C301', 201, '男', '11010519491231002X', '13800000001', 1),"
             "(302, 2, '王五', 'C302', null, '女', '', '13800000002', 1)");
        exec("insert into client_into(id, istrue, fw_id, fw_code, fwcode, glc, kh_id, zkhname, lxdh, jzlx, startdate,"
             " fwzj, sbyj, zjyxq, jfdate, memo, yjfy, rzds, yj1, yj2, ysje, rs, df, zjdzrq) values"
             "(1, 1, 201, 'A1#101', 'A1101', '东区', 301, '李四', '13800000001', '月付', '2026-01-15', 1500, 3000,"
             " '2026-06-01', 15, '两人入住', 1500, 80, 2500, 500, 4580, 12.5, 3021, '2027-01-15')");
        // Two charge months belong to 李四: 202602, settled and paid, and 202603, open and unpaid.
        // The third row is under another name.
        exec("insert into cb(id, istrue, fw_id, lxr, thismonth, jzlx, ysje, ssje, rsfy, dsf, isover) values"
             "(1, 1, 201, '李四', 202602, '月付', 1600, 1600, 12, 50, 1),"
             "(2, 1, 201, '李四', 202603, '月付', 1650, 0, 20, 50, 0),"
             "(3, 1, 201, '旧客户', 202501, '月付', 900, 900, 0, 0, 1)");
    }
    void TearDown() override
    {
        // The window may hold the data module, so it goes before the base tear-down.
        window.reset();
        DbFixture::TearDown();
    }

    // The ASSERT ends only this helper, not the calling test, and the message carries the database
    // error.
    void exec(const char *sql) { ASSERT_TRUE(dm->ExecSql(Statement(QString::fromUtf8(sql)))) << str(dm->lastError()); }
    QVariant stored(const char *sql) { return dm->Scalar(Statement(QString::fromUtf8(sql))); }
    // Takes ownership, which destroys any window open before, and returns a reference of the
    // concrete window type.
    template <class W> W &open(std::unique_ptr<W> made)
    {
        W &w = *made;
        window = std::move(made);
        window->show();
        window->activateWindow();
        QApplication::processEvents();
        return w;
    }
    // Sets the current and previous form codes before the window is constructed.
    TfrmClient &openClients()
    {
        appState().previousFormCode = 68;
        appState().currentFormCode = formcode::Clients;
        return open(std::make_unique<TfrmClient>(nullptr, dm.get()));
    }
    // Selects the last row whose column equals the value. With no match, the current row is left
    // as it was.
    void selectRow(Records &q, const char *column, const QString &value)
    {
        for (int r = 0; r < q.recordCount(); ++r)
            if (q.value(r, QString::fromLatin1(column)).toString() == value)
                q.setCurrentRow(r);
        QApplication::processEvents();
    }

    ScopedClock clock{QDate(2026, 5, 10)};
    std::unique_ptr<QDialog> window;
};

TEST_F(ClientForms, ClientWindowOpensFromItsCodeWithItsListPanelAndCommands)
{
    // The factory registered for formcode::Clients must produce a TfrmClient. It is unregistered
    // at once, and the window it made is destroyed before the directly built one opens.
    test::ProgramDm programDm(dm.get());
    registerClientForms();
    std::unique_ptr<QDialog> created(createForm(formcode::Clients, nullptr));
    unregisterForm(formcode::Clients);
    ASSERT_NE(qobject_cast<TfrmClient *>(created.get()), nullptr);
    EXPECT_EQ(str(created->windowTitle()), "客户资料");
    created.reset();

    TfrmClient &w = openClients();
    EXPECT_EQ(str(w.panel()->title()), "客户资料输入框");
    EXPECT_EQ(str(captionsOf(w.listView()).mid(0, 3).join(' ')), "客户名称 房号 联系人");
    selectRow(w.controller().list(), "name", "李四");
    // The list shows A1#101, the code of room 201 held in expand8.
    EXPECT_TRUE(columnTexts(w.listView(), "房号").contains("A1#101")) << "the room's number, not its id";
    const QStringList search = textsOf(w.searchBox());
    for (const char *t : {"客户名称：", "身份证号：", "查询显示", "全部数据"})
        EXPECT_TRUE(search.contains(QString::fromUtf8(t))) << t;
    const QStringList all = textsOf(&w);
    for (const char *t : {"新增", "编辑", "删除", "导出", "保存", "取消", "租户类型", "读身份证扫描卡", "客户资料批量导入"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(t))) << t;
    QStringList menu;
    // A separator shows as |, and an action without a shortcut ends with a space.
    for (QAction *a : w.popupMenu()->actions())
        menu << (a->isSeparator() ? QStringLiteral("|") : a->text() + QLatin1Char(' ') + a->shortcut().toString());
    EXPECT_EQ(str(menu.join(',')), "新增 Ctrl+A,编辑 Ctrl+E,删除 Ctrl+D,|,用Excel导出数据 ");

    // The tenant types are offered by name, read again when an entry starts.
    exec("insert into baseinfo(id, flag, code) values(52, 115, '学生')");
    // A type added after the window opened must appear once an entry starts, as the last item, and
    // the item count must equal the number of flag 115 rows.
    w.addClient();
    auto *type = qobject_cast<QComboBox *>(w.field("dxze"));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->count(), stored("select count(*) from baseinfo where flag=115").toInt());
    EXPECT_EQ(str(type->itemText(type->count() - 1)), "学生");
    w.cancelEdit();

    // The search narrows the list; the import button opens the import, or
    // says the program has none.
    typeInto(w.searchBox()->findChild<QLineEdit *>("searchName"), QStringLiteral("王"));
    // Searching for 王 leaves only 王五.
    click(&w, "searchButton");
    EXPECT_EQ(w.controller().list().recordCount(), 1);
    // The installed hook is kept and put back at the end for later tests. With an empty hook, the
    // button only shows a message.
    const auto installed = TfrmClient::importHook();
    EXPECT_TRUE(bool(installed));
    int opened = 0;
    TfrmClient::importHook() = [&](QWidget *) { ++opened; };
    click(&w, "importButton");
    EXPECT_EQ(opened, 1);
    TfrmClient::importHook() = {};
    click(&w, "importButton");
    EXPECT_EQ(str(messages.messages.value(0)), "没有该功能,请于供应商联系!");
    TfrmClient::importHook() = installed;
}

TEST_F(ClientForms, LeavingTheIdentityNumberFillsBirthDateAndSex)
{
    // The shared region table is loaded for this test and emptied at its end, so it does not carry
    // into others.
    RegionTable::shared().load(test::sourceDir() + "/resources/regioncode.dat");
    TfrmClient &w = openClients();
    auto *number = qobject_cast<QLineEdit *>(w.field("expand2"));
    auto *sex = qobject_cast<QLineEdit *>(w.field("expand1"));
    auto *place = qobject_cast<QLineEdit *>(w.field("expand5"));
    auto *birth = qobject_cast<DateEntry *>(w.field("expand9"));
    auto leave = [&](const QString &text) {
        number->clear();
        typeInto(number, text);
        w.field("name")->setFocus();
        QApplication::processEvents();
    };
    w.addClient();
    typeInto(place, QStringLiteral("上海"));
    // An unknown region still gives a birth date and sex from the number, and the place typed
    // earlier stays.
    leave(QStringLiteral("990101199003071237")); // a region nobody knows
    EXPECT_EQ(birth->date(), QDate(1990, 3, 7));
    // The 17th digit, 3, is odd, so the sex is male. In 11010519491231002X it is 2, even, so
    // female, following the identity-number standard.
    EXPECT_EQ(str(sex->text()), "男");
    EXPECT_EQ(str(place->text()), "上海");

    // Nothing changes for this number: the birth date and sex keep their previous values.
    leave(QStringLiteral("110105194912310021")); // wrong check character
    EXPECT_EQ(birth->date(), QDate(1990, 3, 7));
    EXPECT_EQ(str(sex->text()), "男");

    leave(QStringLiteral("11010519491231002X"));
    EXPECT_EQ(birth->date(), QDate(1949, 12, 31));
    EXPECT_EQ(str(sex->text()), "女");
    // For a known region, the place is filled in from the table and replaces 上海.
    EXPECT_EQ(str(place->text()), "北京市朝阳区");
    RegionTable::shared().loadText(QString());
}

TEST_F(ClientForms, ARentingClientIsNotDeleted)
{
    TfrmClient &w = openClients();
    selectRow(w.controller().list(), "name", "李四");
    // 李四 rents room 201, so delete refuses with a message and asks nothing.
    w.deleteClient();
    EXPECT_EQ(str(messages.messages.join('|')), "该客户正在租房，不能删除，请先办理退房!");
    EXPECT_TRUE(messages.questions.isEmpty());
    EXPECT_EQ(stored("select count(*) from baseinfo where id=301").toInt(), 1);

    selectRow(w.controller().list(), "name", "王五");
    w.deleteClient();
    // 王五 rents nothing, so the delete asks once and the row is gone.
    EXPECT_EQ(str(messages.questions.join('|')), "是否要删除该客户资料“C302”!");
    EXPECT_EQ(stored("select count(*) from baseinfo where id=302").toInt(), 0);
}

TEST_F(ClientForms, ClientPickerSetsTheChosenClient)
{
    // A stale id shows that the picker clears the choice as soon as it is shown.
    appState().selectedClient.id = 99;
    TfrmSel_client &back = open(std::make_unique<TfrmSel_client>(nullptr, dm.get()));
    EXPECT_EQ(str(back.windowTitle()), "客户选择窗体");
    EXPECT_EQ(str(captionsOf(back.listView()).join(' ')), "房号 客户名称 性别 身份证号");
    EXPECT_EQ(appState().selectedClient.id, 0) << "cleared on showing";
    // Going back rejects the picker and leaves nothing chosen.
    click(&back, "backButton");
    EXPECT_EQ(back.result(), QDialog::Rejected);
    EXPECT_EQ(appState().selectedClient.id, 0);

    TfrmSel_client &picker = open(std::make_unique<TfrmSel_client>(nullptr, dm.get()));
    typeInto(picker.searchBox()->findChild<QLineEdit *>("searchName"), QStringLiteral("李"));
    click(&picker, "searchButton");
    ASSERT_EQ(picker.list().recordCount(), 1);
    EXPECT_EQ(str(columnTexts(picker.listView(), "房号").join(' ')), "A1#101");
    // Choosing accepts the one matching row and fills id, name, identity number and phone from it.
    click(&picker, "chooseButton");
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    const SelectedClient &c = appState().selectedClient;
    EXPECT_EQ(c.id, 301);
    EXPECT_EQ(str(c.name), "李四");
    EXPECT_EQ(str(c.idNumber), "11010519491231002X");
    EXPECT_EQ(str(c.phone), "13800000001");
}

TEST_F(ClientForms, RoomPickerSetsTheChosenRoom)
{
    appState().selectedRoom.id = 99;
    TfrmSel_fw &picker = open(std::make_unique<TfrmSel_fw>(nullptr, dm.get()));
    EXPECT_EQ(str(picker.windowTitle()), "房屋选择窗体");
    EXPECT_EQ(appState().selectedRoom.id, 0) << "cleared on showing";
    EXPECT_EQ(str(captionsOf(picker.listView()).join(' ')),
              "管理处 楼栋号 房号 内部编码 客户名称 合同开始日期 收费类型 租金有效期 房屋类型 结余");
    // 李四 appears for let room 201, and vacant room 202 has an empty name.
    EXPECT_EQ(str(columnTexts(picker.listView(), "客户名称").join(',')), "李四,");
    EXPECT_EQ(str(columnTexts(picker.listView(), "合同开始日期").value(0).left(10)), "2026-01-15");
    // Balances are shown with two decimal places.
    EXPECT_EQ(str(columnTexts(picker.listView(), "结余").join(',')), "35.50,0.00");
    const QAbstractItemModel *m = picker.listView()->model();
    // Column 7, which is 租金有效期 in the caption list, gets the yellow style's background for room
    // 201. Other columns such as 房号 get no background.
    EXPECT_EQ(m->index(0, 7).data(Qt::BackgroundRole).value<QColor>(), appState().styleYellow.background);
    EXPECT_FALSE(m->index(0, 2).data(Qt::BackgroundRole).isValid());

    auto *client = picker.searchBox()->findChild<QLineEdit *>("searchClient");
    typeInto(client, QStringLiteral("没有这个人"));
    click(&picker, "searchButton");
    // A search with no match empties the list, and choose then does nothing.
    EXPECT_EQ(picker.listView()->model()->rowCount(), 0);
    click(&picker, "chooseButton");
    EXPECT_TRUE(picker.isVisible()) << "nothing to choose";

    click(&picker, "allButton");
    selectRow(picker.list(), "code", "A1#102");
    const QModelIndex row = picker.listView()->model()->index(picker.list().currentRow(), 0);
    // A double-click chooses just as the button does: room 202, with its code and its office 西区.
    Q_EMIT picker.listView()->doubleClicked(row);
    QApplication::processEvents();
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(appState().selectedRoom.id, 202);
    EXPECT_EQ(str(appState().selectedRoom.code), "A1#102");
    EXPECT_EQ(str(appState().selectedRoom.office), "西区");
}

TEST_F(ClientForms, DepositPageTakesTheChosenRoom)
{
    appState().previousFormCode = 68;
    // This form code puts TfrmBaseinfo on its booking-deposit page.
    appState().currentFormCode = formcode::BookingDeposits;
    TfrmBaseinfo &w = open(std::make_unique<TfrmBaseinfo>(nullptr, dm.get()));
    int asked = 0;
    test::CapturedDialogs dialogs;
    // The room picker is answered with room 201, and the count shows how often it was asked.
    dialogs.handle<TfrmSel_fw>([&](TfrmSel_fw &) {
        ++asked;
        appState().selectedRoom = {201, QStringLiteral("A1#101"), {}, QStringLiteral("东区"), {}, {}, 0};
        return int(QDialog::Accepted);
    });
    auto *choose = w.panel()->findChild<QPushButton *>("chooseRoom");
    ASSERT_NE(choose, nullptr);
    choose->click();
    // Outside an entry, the choose button does not open the picker.
    EXPECT_EQ(asked, 0) << "only while entering";

    w.addRecord();
    typeInto(w.field("name"), QStringLiteral("赵六"));
    qobject_cast<QLineEdit *>(w.field("expand12"))->clear();
    typeInto(w.field("expand12"), QStringLiteral("500"));
    // During an entry, the chosen room's code fills the code field.
    choose->click();
    EXPECT_EQ(str(qobject_cast<QLineEdit *>(w.field("code"))->text()), "A1#101");
    ASSERT_TRUE(w.saveRecord()) << str(messages.messages.join('|'));
    // Saving stores the room's id in bm_id and its office in expand30 of the flag 29 row.
    EXPECT_EQ(stored("select bm_id from baseinfo where flag=29 and name='赵六'").toLongLong(), 201)
        << "the save takes the room's id";
    EXPECT_EQ(str(stored("select expand30 from baseinfo where flag=29 and name='赵六'").toString()), "东区");
}

TEST_F(ClientForms, InformationWindowShowsTheTenancyWithItsRoomClientAndCharges)
{
    TfrmClient1 &w = open(std::make_unique<TfrmClient1>(nullptr, dm.get()));
    EXPECT_EQ(str(w.windowTitle()), "信息综合查询");
    EXPECT_EQ(str(columnTexts(w.tenancyView(), "结余").join(',')), "35.50");
    // The rent is shown with a thousands separator.
    EXPECT_EQ(str(columnTexts(w.tenancyView(), "每月租金").join(',')), "1,500.00");
    EXPECT_EQ(str(w.detail("room", "fwlx")), "住宅");
    EXPECT_EQ(str(w.detail("tenancy", "memo")), "两人入住");
    EXPECT_EQ(str(w.detail("tenancy", "zjdzrq")), "2027-01-15");
    // What was paid at check-in, the deposits and the readings it started from.
    for (const auto &[column, shown] : {std::pair{"yjfy", "1500.00"}, std::pair{"rzds", "80.00"},
                                         std::pair{"yj1", "2500.00"}, std::pair{"yj2", "500.00"},
                                         std::pair{"sbyj", "3000.00"}, std::pair{"ysje", "4580.00"},
                                         std::pair{"rs", "12.5"}, std::pair{"df", "3021"}})
        EXPECT_EQ(str(w.detail("checkIn", QString::fromLatin1(column))), shown) << column;
    EXPECT_EQ(str(w.detail("client", "expand2")), "11010519491231002X");
    const QStringList labels = textsOf(&w);
    EXPECT_TRUE(labels.contains("物业费：") && labels.contains("客户名称：")) << str(labels.join(' '));

    // The tenant's settled charges only, with the configured captions.
    const QStringList captions = captionsOf(w.chargeView());
    // The captions come from the configured names: 热水 gives 热水费用, and so on.
    for (const char *c : {"热水费用", "冷水费用", "电费用", "煤气费用", "物业费", "卫生费", "已收费"})
        EXPECT_TRUE(captions.contains(QString::fromUtf8(c))) << c;
    // Only 李四's two months are listed; the 202501 row under another name is left out.
    EXPECT_EQ(str(columnTexts(w.chargeView(), "结算月份").join(',')), "202602,202603");
    EXPECT_EQ(str(columnTexts(w.chargeView(), "热水费用").join(',')), "12.00,20.00");
    // The settled month (isover 1, with 1600 received) shows a check mark, and the open month is
    // blank.
    EXPECT_EQ(str(columnTexts(w.chargeView(), "已收费").join(',')), "√,");

    // A search without a match leaves the details empty.
    typeInto(w.findChild<QLineEdit *>("searchRoom"), QStringLiteral("B9"));
    // No room matches B9, so every detail and the charge list are empty.
    click(&w, "searchButton");
    EXPECT_EQ(w.tenancies().recordCount(), 0);
    EXPECT_EQ(str(w.detail("room", "fwlx")), "");
    EXPECT_EQ(str(w.detail("client", "expand2")), "");
    EXPECT_EQ(w.chargeView()->model()->rowCount(), 0);
    // All data brings back 李四's tenancy and its details.
    click(&w, "allButton");
    EXPECT_EQ(str(w.detail("tenancy", "zkhname")), "李四");
}
