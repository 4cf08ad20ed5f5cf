/*
 * Tests TfrmBaseinfo, one form serving many kinds of baseinfo records, each chosen by a form code.
 * The tests cover each kind's panel, list captions, buttons and menu, and the path Enter takes
 * through the entries. They follow the switch between browsing and editing, saved and refused
 * records, checks on amounts and typed dates, operator passwords, spreadsheet export, delete
 * questions, locks and deposit offsets. The fixture opens one form at a time as operator 张三, with
 * 68 as the previous form code. The fixture's messages object records every message and question
 * and supplies the answer. parseTypedDate is also tested on its own.
 */
#include "base/AppState.h"
#include "base/Clock.h"
#include "core/GridExportWorkbook.h"
#include "data/DataModule.h"
#include "data/Passwords.h"
#include "gui/OperatorInput.h"
#include "registry/forms/BaseinfoForm.h"
#include "shell/forms/FormRegistry.h"
#include "support/DbFixture.h"
#include "support/Desktop.h"
#include "widgets/DateEntry.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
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

// The fixture keeps at most one open form and tears it down before the database.
class BaseinfoWindow : public test::DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        appState().currentOperator = QStringLiteral("张三");
    }
    // The form is destroyed before DbFixture::TearDown, while its data module still exists.
    void TearDown() override
    {
        form.reset();
        DbFixture::TearDown();
    }

    // Replaces any open form with a new one for this code. previousFormCode 68 is set first,
    // because closing the form hands it back (checked at the end of the first test). The form is
    // shown, activated and events are processed so focus and layout settle before tests read them.
    TfrmBaseinfo &open(int code)
    {
        form.reset();
        appState().previousFormCode = 68;
        appState().currentFormCode = code;
        form = std::make_unique<TfrmBaseinfo>(nullptr, dm.get());
        form->show();
        form->activateWindow();
        QApplication::processEvents();
        return *form;
    }
    QPushButton *button(const char *name) const { return form->findChild<QPushButton *>(QString::fromLatin1(name)); }
    // Panel entries are looked up by column name through form->field, and the cast yields null if
    // the entry is of another widget type.
    QLineEdit *edit(const char *column) const { return qobject_cast<QLineEdit *>(form->field(QString::fromLatin1(column))); }
    QComboBox *combo(const char *column) const { return qobject_cast<QComboBox *>(form->field(QString::fromLatin1(column))); }
    // A cell of the list as the operator sees it.
    QString cell(int row, int column) const
    {
        const QModelIndex at = form->listView()->model()->index(row, column);
        auto *delegate = qobject_cast<QStyledItemDelegate *>(form->listView()->itemDelegate());
        return delegate->displayText(at.data(), QLocale());
    }
    // All the list's column captions joined by spaces, for prefix checks.
    QString captions() const
    {
        QStringList out;
        const QAbstractItemModel *m = form->listView()->model();
        for (int c = 0; c < m->columnCount(); ++c)
            out << m->headerData(c, Qt::Horizontal).toString();
        return out.join(QLatin1Char(' '));
    }
    // The popup menu as one string: a separator becomes "|" and each action shows its text with
    // any shortcut.
    QString menuTexts() const
    {
        QStringList out;
        for (QAction *a : form->popupMenu()->actions())
            out << (a->isSeparator() ? QStringLiteral("|")
                                     : a->text() + (a->shortcut().isEmpty() ? QString() : QLatin1Char(' ') + a->shortcut().toString()));
        return out.join(QLatin1Char(','));
    }
    QVariant stored(const QString &sql) { return dm->Scalar(Statement(sql)); }
    // A failed statement fails the test at once.
    void exec(const char *sql) { ASSERT_TRUE(dm->ExecSql(Statement(QString::fromUtf8(sql)))); }

    std::unique_ptr<TfrmBaseinfo> form;
};

TEST_F(BaseinfoWindow, EveryKindOpensWithItsPanelListAndCommands)
{
    // Each kind's form code, its panel title, the leading captions of its list, and its extra
    // buttons in order. An empty string means no extras.
    const struct {
        int code;
        const char *panel;
        const char *columns; // the list's captions (the operators' start)
        const char *extras;  // buttons besides the editing ones
    } kinds[] = {
        {4, "订金输入框", "管理处 订房人 联系电话 预订房号 金额 登记日期", "打印定金单 订金对冲"},
        {11, "租户类型输入框", "类型名称", ""},
        {17, "其它收入输入框", "房号 客户名称 收入类型 金额 收费日期 详细说明 加锁人 加锁/解锁时间",
         "打印其他收入 数据加锁 数据解锁"},
        {18, "客户事件输入框", "事件标题 登记日期 详细说明", ""},
        {35, "操作员输入框", "操作员 密码 员工界面 管理员界面 领导界面 控制台 数据浏览 今天情况", ""},
        {66, "房屋类型输入框", "类型名称", ""},
        {81, "房屋楼栋输入框", "楼栋号 出租类型 房屋类型 房屋地址", ""},
        {83, "支出类型输入框", "类型名称", ""},
        {84, "其他支出输入框", "支出标题 支出类型 金额 支出日期 详细说明 加锁人 加锁/解锁时间",
         "打印其他支出 数据加锁 数据解锁"},
        {200, "设备信息输入框", "设备名称 单价", ""},
        {203, "其他收入类型输入框", "类型名称", ""},
    };
    // The dispatcher's windows work on the program's data module.
    struct ProgramDm {
        // Points TDM::instance at the fixture's module for this scope and restores the saved one
        // after, so forms made by createForm use the test database.
        explicit ProgramDm(TDM *dm) : saved(TDM::instance()) { TDM::setInstance(dm); }
        ~ProgramDm() { TDM::setInstance(saved); }
        TDM *saved;
    } programDm(dm.get());
    registerBaseinfoForms();
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.code);
        ASSERT_TRUE(hasForm(k.code));
        appState().currentFormCode = k.code;
        // createForm builds the dialog for the current form code, and unique_ptr deletes it once
        // its kind is checked. The code is then unregistered before the form is opened directly
        // with open.
        std::unique_ptr<QDialog> created(createForm(k.code, nullptr));
        auto *made = qobject_cast<TfrmBaseinfo *>(created.get());
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->kind().formCode, k.code);
        created.reset();
        unregisterForm(k.code);

        open(k.code);
        EXPECT_EQ(str(form->panel()->title()), k.panel);
        EXPECT_TRUE(captions().startsWith(QString::fromUtf8(k.columns))) << str(captions());
        QStringList shown, extras;
        // Lists the visible buttons outside the panel in findChildren order. The first five must
        // be the editing commands, and any after them are the kind's extras.
        for (QPushButton *b : form->findChildren<QPushButton *>())
            if (!b->isHidden() && !form->panel()->isAncestorOf(b))
                shown << b->text();
        for (int i = 5; i < shown.size(); ++i)
            extras << shown[i];
        EXPECT_EQ(str(shown.mid(0, 5).join(' ')), "新增 编辑 删除 保存 取消");
        EXPECT_EQ(str(extras.join(' ')), k.extras);
        // The refresh button stays hidden for every kind.
        EXPECT_TRUE(button("refreshButton")->isHidden());
        EXPECT_EQ(str(menuTexts()), "新增 Ctrl+A,编辑 Ctrl+E,删除 Ctrl+D,|,用Excel导出数据");
    }
    form.reset();
    // With the last form gone, the current form code is back to the 68 that open set as the
    // previous one.
    EXPECT_EQ(appState().currentFormCode, 68);
}

TEST_F(BaseinfoWindow, PanelEntriesFollowTheirKinds)
{
    open(4);
    // The amount is right-aligned, the date is a DateEntry, and a note label explains how deposits
    // are handled.
    EXPECT_EQ(edit("expand12")->alignment() & Qt::AlignRight, Qt::AlignRight);
    ASSERT_NE(qobject_cast<DateEntry *>(form->field("expand9")), nullptr);
    EXPECT_NE(form->findChild<QLabel *>("note"), nullptr);
    EXPECT_TRUE(str(form->findChild<QLabel *>("note")->text()).starts_with("说明：如缴纳订金后来入住了"));

    open(81);
    // The rent type cannot be typed, and the house types come in a fixed order.
    EXPECT_FALSE(combo("expand18")->isEditable());
    QStringList choices;
    for (int i = 0; i < combo("tp1")->count(); ++i)
        choices << combo("tp1")->itemText(i);
    EXPECT_EQ(str(choices.join(' ')), "住宅 商住楼 商铺 民房 写字楼 厂房 宿舍");

    // The income types listed, in order, and the client name entry, which is read-only.
    open(17);
    QStringList types;
    for (int i = 0; i < combo("main_tree")->count(); ++i)
        types << combo("main_tree")->itemText(i);
    EXPECT_EQ(str(types.join(' ')), "押金没收 停车费 其他");
    EXPECT_TRUE(edit("expand3")->isReadOnly());
    bool suffixShown = false;
    for (QLabel *l : form->panel()->findChildren<QLabel *>())
        suffixShown |= l->text() == QStringLiteral("（元）");
    EXPECT_TRUE(suffixShown);
}

TEST_F(BaseinfoWindow, EnterWalksThroughTheEntriesUpToTheMemo)
{
    open(4);
    form->addRecord();
    QStringList visited;
    // Presses Enter up to six times, recording the focused entry before each press, and stops
    // early if nothing has focus.
    for (int i = 0; i < 6 && QApplication::focusWidget(); ++i) {
        QWidget *w = QApplication::focusWidget();
        visited << w->objectName();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(w, &enter);
        QApplication::processEvents();
    }
    EXPECT_EQ(str(visited.join(' ')), "name code expand1 expand12 expand9 expand20");
    // The memo is multi-line, so Enter stays in it and does not move on.
    EXPECT_EQ(QApplication::focusWidget(), form->field("expand20")) << "the memo keeps its Enter";
    EXPECT_TRUE(form->isEditing());
}

TEST_F(BaseinfoWindow, BrowsingAndEditingSwitchTheCommandsPanelAndMenu)
{
    // One stored other-income record, amount 10, so the list is not empty.
    exec("insert into baseinfo(id, flag, code, main_tree, expand2, expand12, expand9) "
         "values(100, 8, '101', 11, '押金没收', 10, '2024-03-01')");
    open(17);
    // In browse mode, the record commands, the list and the menu are enabled while save, cancel
    // and the panel are not. Editing reverses every one of these.
    auto browse = [&](bool on) {
        for (const char *b : {"addButton", "editButton", "deleteButton", "printButton", "lockButton", "unlockButton"})
            EXPECT_EQ(button(b)->isEnabled(), on) << b;
        for (const char *b : {"saveButton", "cancelButton"})
            EXPECT_EQ(button(b)->isEnabled(), !on) << b;
        EXPECT_EQ(form->listView()->isEnabled(), on);
        EXPECT_EQ(form->panel()->isEnabled(), !on);
        for (QAction *a : form->popupMenu()->actions())
            EXPECT_EQ(a->isEnabled(), on) << str(a->text());
    };
    browse(true);
    EXPECT_EQ(str(edit("expand12")->text()), "10.00");

    button("editButton")->click();
    EXPECT_TRUE(form->isEditing());
    browse(false);
    // Editing and adding both start with the cursor in the amount.
    EXPECT_EQ(form->focusWidget(), form->field("expand12"));
    button("cancelButton")->click();
    browse(true);

    form->popupMenu()->actions().first()->trigger(); // 新增
    ASSERT_TRUE(form->isEditing());
    browse(false);
    // A new record shows in the list at once as a second row, with its amount at 0.00.
    EXPECT_EQ(form->listView()->model()->rowCount(), 2);
    EXPECT_EQ(form->focusWidget(), form->field("expand12"));
    EXPECT_EQ(str(edit("expand12")->text()), "0.00");

    // Esc drops the new record and closes the window.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &esc);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->isEditing());
    EXPECT_EQ(dm->cdsSbpc->recordCount(), 1);
    EXPECT_FALSE(dm->cdsSbpc->hasPendingChanges());
}

TEST_F(BaseinfoWindow, SavedEntriesLandInTheRecordAndTheListShowsThem)
{
    // Fixes today as 2024-05-06, so a new record's date starts there.
    ScopedClock clock(QDate(2024, 5, 6));
    exec("insert into baseinfo(id, flag, code, main_tree, expand2, expand12, expand9) "
         "values(100, 8, '101', 11, '押金没收', 10, '2024-03-01')");
    open(17);
    // The footer labels count the records and sum their amounts.
    EXPECT_EQ(str(form->findChild<QLabel *>("recordCount")->text()), "记录数：1");
    EXPECT_EQ(str(form->findChild<QLabel *>("amountSum")->text()), "金额：10.00");

    form->addRecord();
    EXPECT_EQ(qobject_cast<DateEntry *>(form->field("expand9"))->date(), QDate(2024, 5, 6));
    edit("code")->setText("102");
    combo("main_tree")->setCurrentIndex(combo("main_tree")->findText("停车费"));
    edit("expand12")->setText("2.5");
    qobject_cast<DateEntry *>(form->field("expand9"))->setDate(QDate(2024, 4, 30));
    ASSERT_TRUE(form->saveRecord());
    EXPECT_FALSE(form->isEditing());
    EXPECT_EQ(str(stored("select expand9 from baseinfo where flag = 8 and code = '102'").toString()), "2024-04-30");
    // The type is stored as the choice's number: 停车费 is 12, while the seeded 押金没收 row holds 11.
    EXPECT_EQ(stored("select main_tree from baseinfo where flag = 8 and code = '102'").toInt(), 12);
    EXPECT_EQ(stored("select expand12 from baseinfo where flag = 8 and code = '102'").toDouble(), 2.5);

    const int row = form->listView()->currentIndex().row();
    EXPECT_EQ(str(cell(row, 0)), "102");
    EXPECT_EQ(str(cell(row, 2)), "停车费");
    EXPECT_EQ(str(cell(row, 3)), "2.50");
    // The amount cell stays a double in the model, so an export writes it as a number.
    EXPECT_EQ(form->listView()->model()->index(row, 3).data().typeId(), QMetaType::Double)
        << "amounts go to the spreadsheet as numbers";
    EXPECT_EQ(str(form->findChild<QLabel *>("recordCount")->text()), "记录数：2");
    // Two records now, summing 10 + 2.5 = 12.50.
    EXPECT_EQ(str(form->findChild<QLabel *>("amountSum")->text()), "金额：12.50");

    // What the panel shows of a record comes back unchanged when saved.
    form->listView()->setCurrentIndex(form->listView()->model()->index(0, 0));
    EXPECT_EQ(str(edit("code")->text()), "101");
    form->editRecord();
    form->field("expand20")->setProperty("plainText", QStringLiteral("押金\n不退"));
    ASSERT_TRUE(form->saveRecord());
    EXPECT_EQ(str(stored("select expand20 from baseinfo where id = 100").toString()), "押金\n不退");
    EXPECT_EQ(str(stored("select expand9 from baseinfo where id = 100").toString()), "2024-03-01");
    EXPECT_EQ(stored("select main_tree from baseinfo where id = 100").toInt(), 11);
}

TEST_F(BaseinfoWindow, RefusedSaveStaysInEditingWithTheCursorOnTheField)
{
    open(81);
    form->addRecord();
    edit("expand4")->setText("1栋");
    combo("tp1")->setCurrentIndex(0);
    edit("code")->setText("东路1号");
    // The first building, 1栋, is saved so a second one can collide with it.
    ASSERT_TRUE(form->saveRecord());

    // Each case gives the building key and address typed, the single message expected, and the
    // entry that must regain focus. " 1栋 " still collides, so the key is compared without its
    // surrounding spaces.
    const struct {
        const char *key, *address;
        const char *message;
        const char *focus;
    } cases[] = {
        {" 1栋 ", "东路2号", "楼栋号已经存在,请输入其他楼栋号", "expand4"},
        {"2栋", "", "房屋地址不能为空!", "code"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        messages.messages.clear();
        form->addRecord();
        edit("expand4")->setText(QString::fromUtf8(c.key));
        combo("tp1")->setCurrentIndex(1);
        edit("code")->setText(QString::fromUtf8(c.address));
        // Focus is moved away first, so a refused save has to move it back to the faulty entry.
        combo("expand18")->setFocus();
        EXPECT_FALSE(form->saveRecord());
        EXPECT_EQ(messages.messages, QStringList{QString::fromUtf8(c.message)});
        EXPECT_TRUE(form->isEditing());
        EXPECT_TRUE(button("saveButton")->isEnabled());
        EXPECT_EQ(form->focusWidget(), form->field(c.focus));
        form->cancelEdit();
    }
    // Only the first building was kept (flag 16).
    EXPECT_EQ(stored("select count(*) from baseinfo where flag = 16").toInt(), 1);

    // A type chosen from the list is required by its shown name.
    open(84);
    messages.messages.clear();
    form->addRecord();
    edit("name")->setText("换锁");
    EXPECT_FALSE(form->saveRecord());
    EXPECT_EQ(messages.messages, QStringList{"支出类型不能为空!"});
    EXPECT_EQ(form->focusWidget(), form->field("main_tree"));
}

TEST_F(BaseinfoWindow, AmountThatIsNotANumberIsToldWhenTheCursorLeaves)
{
    open(17);
    form->addRecord();
    QLineEdit *amount = edit("expand12");
    amount->clear();
    // Typed key by key, so the check runs when focus leaves the entry.
    typeInto(amount, "12元");
    edit("code")->setFocus();
    QApplication::processEvents();
    // The message is given as the cursor leaves, and the entry keeps the wrong text for the
    // operator to mend.
    EXPECT_EQ(messages.messages, QStringList{QString(kNotNumericMessage)});
    EXPECT_EQ(str(amount->text()), "12元");

    // Saving right after does not tell it twice, and goes back to the amount.
    combo("main_tree")->setCurrentIndex(0);
    // The save is refused without a second message and puts the cursor back on the amount.
    EXPECT_FALSE(form->saveRecord());
    EXPECT_EQ(messages.messages.size(), 1);
    EXPECT_EQ(form->focusWidget(), amount);

    messages.messages.clear();
    amount->clear();
    // An entry emptied after typing raises no message.
    typeInto(amount, " ");
    amount->clear();
    edit("code")->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(messages.messages.isEmpty()) << "an empty amount is no mistake";
}

TEST_F(BaseinfoWindow, OperatorPasswordIsNeverShownAndChangedOnlyWhenAsked)
{
    open(35);
    QLineEdit *password = edit("expand1");
    ASSERT_NE(password, nullptr);
    // The password is masked and is never filled from the record, and the placeholder tells the
    // operator to leave it empty to keep it.
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(str(password->placeholderText()), "不修改请留空");
    EXPECT_EQ(str(form->newPasswordBox()->text()), "设置新密码");

    form->addRecord();
    edit("code")->setText("lisi");
    // A new operator takes the typed password without ticking the box. It is stored hashed, so it
    // is checked with passwords::verify, and the entry is emptied after saving.
    password->setText("abc"); // a new operator takes the typed password without the tick
    qobject_cast<QCheckBox *>(form->field("is_field3"))->setChecked(true);
    ASSERT_TRUE(form->saveRecord());
    auto storedPassword = [&] { return stored("select expand1 from baseinfo where flag = 9 and code = 'lisi'").toString(); };
    ASSERT_TRUE(passwords::verify(storedPassword(), "abc"));
    EXPECT_EQ(stored("select is_field3 from baseinfo where flag = 9 and code = 'lisi'").toInt(), 1);
    EXPECT_TRUE(password->text().isEmpty());

    const int row = form->listView()->currentIndex().row();
    // The password column shows only whether one is set. The seeded operator in row 0 has none.
    EXPECT_EQ(str(cell(row, 1)), "已设置");
    EXPECT_EQ(str(cell(0, 1)), "未设置");
    const QAbstractItemModel *list = form->listView()->model();
    // No role of any cell may reveal the stored hash.
    for (int c = 0; c < list->columnCount(); ++c)
        for (int role : {int(Qt::DisplayRole), int(Qt::EditRole), int(Qt::ToolTipRole)})
            EXPECT_FALSE(list->index(row, c).data(role).toString().contains(storedPassword())) << c;

    // Edits of the same operator in turn. Leaving the entry empty keeps "abc", typing "xyz" ticks
    // the box itself and sets it, and ticking with nothing typed clears the password.
    const struct {
        const char *typed;  // typed key by key; nullptr: nothing
        bool tick;          // "设置新密码" ticked by hand
        const char *result; // password that then opens
    } cases[] = {
        {nullptr, false, "abc"}, // left empty: kept
        {"xyz", false, "xyz"},   // typing ticks the box
        {nullptr, true, ""},     // ticked and empty: no password
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.result);
        form->editRecord();
        ASSERT_TRUE(form->isEditing());
        // Each edit starts unticked, so a password is only replaced when asked for.
        EXPECT_FALSE(form->newPasswordBox()->isChecked());
        if (c.typed)
            typeInto(password, QString::fromUtf8(c.typed));
        if (c.tick)
            form->newPasswordBox()->setChecked(true);
        ASSERT_TRUE(form->saveRecord());
        EXPECT_TRUE(passwords::verify(storedPassword(), QString::fromUtf8(c.result)));
    }
    // The last case cleared the password, so the list shows it unset again.
    EXPECT_EQ(str(cell(row, 1)), "未设置");
}

TEST_F(BaseinfoWindow, ExportWritesTheListAsShown)
{
    // Gives the seeded system operator a stored password, to prove the export never writes it.
    exec("update baseinfo set expand1 = 'hash-of-a-password' where flag = 9 and code = 'system'");
    exec("insert into baseinfo(id, flag, code, main_tree, expand2, expand12, expand9) "
         "values(100, 8, '101', 11, '押金没收', 10.5, '2024-03-01')");
    QStringList opened;
    test::CapturedFiles files;
    auto exportList = [&] {
        opened.clear();
        // Captures the file the export would open instead of opening it, and reads back the first
        // one captured. If nothing was opened, the sheet is empty and ok fails.
        files.opened = [&](const QString &path) {
            opened << path;
            return true;
        };
        form->popupMenu()->actions().last()->trigger(); // 用Excel导出数据
        return opened.isEmpty() ? test::XlsxSheet() : test::XlsxSheet::read(opened[0]);
    };

    open(35);
    test::XlsxSheet sheet = exportList();
    ASSERT_TRUE(sheet.ok);
    EXPECT_EQ(str(sheet.at("A1").text + ' ' + sheet.at("B1").text + ' ' + sheet.at("C1").text), "操作员 密码 员工界面");
    EXPECT_EQ(str(sheet.at("B2").text), "已设置");
    // Ticked flags export as √.
    EXPECT_EQ(str(sheet.at("C2").text), "√");
    for (const test::XlsxCell &c : sheet.cells)
        EXPECT_FALSE(c.text.contains("hash")) << str(c.text);

    open(17);
    sheet = exportList();
    ASSERT_TRUE(sheet.ok);
    EXPECT_EQ(str(sheet.at("D1").text), "金额");
    // An empty cell type means a numeric cell, written with the two-decimal format.
    EXPECT_EQ(sheet.at("D2").type, "") << "a number, not a text";
    EXPECT_EQ(sheet.at("D2").value.toDouble(), 10.5);
    EXPECT_EQ(sheet.at("D2").format, "0.00");
    EXPECT_TRUE(messages.messages.isEmpty());
}

TEST_F(BaseinfoWindow, DeleteAsksTheKindsQuestionUnlessTheRecordIsRefused)
{
    exec("insert into baseinfo(id, flag, code, expand9) values(100, 10, '停水通知', '2024-03-01')");
    open(18);
    // Refusing the question leaves the record stored. Accepting it deletes the record and empties
    // both the list and the panel.
    messages.answer = false;
    button("deleteButton")->click();
    EXPECT_EQ(messages.questions, QStringList{"是否要删除该客户事件“停水通知”"});
    EXPECT_EQ(stored("select count(*) from baseinfo where id = 100").toInt(), 1);
    messages.answer = true;
    button("deleteButton")->click();
    EXPECT_EQ(stored("select count(*) from baseinfo where id = 100").toInt(), 0);
    EXPECT_EQ(form->listView()->model()->rowCount(), 0);
    EXPECT_TRUE(edit("code")->text().isEmpty());

    // Nothing to delete: nothing asked.
    messages.questions.clear();
    button("deleteButton")->click();
    EXPECT_TRUE(messages.questions.isEmpty());

    // A refused record is not asked about.
    open(35);
    button("deleteButton")->click();
    EXPECT_TRUE(messages.questions.isEmpty());
    EXPECT_EQ(messages.messages, QStringList{"system操作员不能删除,只能修改密码!"});
}

TEST_F(BaseinfoWindow, LocksAreToldAndKeepOthersFromEditing)
{
    // Record 100 is locked by 王五 and record 101 has no lock.
    exec("insert into baseinfo(id, flag, code, main_tree, expand12, js_man) values(100, 8, '101', 11, 10, '王五')");
    exec("insert into baseinfo(id, flag, code, main_tree, expand12) values(101, 8, '102', 11, 5)");
    open(17);
    ASSERT_EQ(str(edit("code")->text()), "101");
    EXPECT_EQ(str(edit("js_man")->text()), "王五");
    button("editButton")->click();
    // A record locked by someone else cannot be edited, and the operator is told why.
    EXPECT_FALSE(form->isEditing());
    EXPECT_EQ(messages.messages, QStringList{"该数据已经加锁，你没有权力操作数据!"});

    messages.messages.clear();
    form->listView()->setCurrentIndex(form->listView()->model()->index(1, 0));
    // Locking shows the current operator as the locker. A second lock is refused, and unlocking
    // clears the locker again.
    button("lockButton")->click();
    EXPECT_EQ(str(edit("js_man")->text()), "张三");
    button("lockButton")->click();
    button("unlockButton")->click();
    EXPECT_EQ(messages.messages, (QStringList{"加锁成功！", "该数据已经锁定，不可重复加锁!", "解锁成功！"}));
    EXPECT_TRUE(edit("js_man")->text().isEmpty());
}

TEST_F(BaseinfoWindow, DepositOffsetIsAskedFirst)
{
    exec("insert into baseinfo(id, flag, code, name, expand12) values(100, 29, '101', '李四', 500)");
    open(4);
    messages.answer = false;
    // Refusing the offset question changes nothing.
    button("offsetButton")->click();
    EXPECT_EQ(messages.questions, QStringList{"是否要对冲该定金金额"});
    EXPECT_EQ(form->listView()->model()->rowCount(), 1);
    messages.answer = true;
    // Accepting adds an offset row, and the deposits of kind 29 then sum to 500 - 500 = 0.
    button("offsetButton")->click();
    EXPECT_EQ(form->listView()->model()->rowCount(), 2);
    EXPECT_EQ(stored("select sum(expand12) from baseinfo where flag = 29").toDouble(), 0.0);
}

// Accepted forms are dashes, slashes, dots, eight digits, full-width digits and 年月日, with
// surrounding spaces allowed. Impossible days, month 13, 1900-01-01, two-digit years, trailing
// text and an empty string all give an invalid date.
TEST(DateEntryText, ReadsTheWaysADateIsTyped)
{
    const struct {
        const char *typed;
        QDate date;
    } cases[] = {
        {"2024-04-30", {2024, 4, 30}}, {"20240430", {2024, 4, 30}},   {" 2024-4-3 ", {2024, 4, 3}},
        {"2024/04/03", {2024, 4, 3}},  {"2024.4.3", {2024, 4, 3}},    {"２０２４０４３０", {2024, 4, 30}},
        {"2024年4月3日", {2024, 4, 3}}, {"2024-02-30", {}},            {"20241301", {}},
        {"1900-01-01", {}},            {"24-4-3", {}},                {"2024-04-30x", {}},
        {"", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseTypedDate(QString::fromUtf8(c.typed)), c.date) << c.typed;
}

TEST_F(BaseinfoWindow, DateEntriesTakeWhatIsTypedAndKeepWhatIsNoDate)
{
    ScopedClock clock(QDate(2024, 5, 6));
    // Records what the date entry reports in said, not in the fixture's messages.
    RecordingNotifier said;
    ScopedNotifier n(&said);
    open(17);
    form->addRecord();
    auto *date = qobject_cast<DateEntry *>(form->field("expand9"));
    ASSERT_NE(date, nullptr);
    edit("code")->setText("102");
    combo("main_tree")->setCurrentIndex(combo("main_tree")->findText("停车费"));
    edit("expand12")->setText("2.5");

    // Typed as digits only, the entry shows the date as it reads.
    date->clear();
    date->setFocus();
    typeInto(date, "20240430");
    edit("code")->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(str(date->text()), "2024-04-30");

    // No such day: said once as the cursor leaves, kept for mending, not saved.
    date->setFocus();
    date->clear();
    typeInto(date, "2024-02-30");
    edit("code")->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(said.messages, QStringList{kBadDateMessage});
    EXPECT_EQ(str(date->text()), "2024-02-30");
    EXPECT_FALSE(form->saveRecord());
    EXPECT_TRUE(form->isEditing());
    EXPECT_EQ(stored("select count(*) from baseinfo where flag = 8 and code = '102'").toInt(), 0);

    // Emptied, the calendar opens at today; 清除 empties, a day picked fills.
    date->clear();
    date->showCalendar();
    auto *popup = date->findChild<QWidget *>("calendarPopup");
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->findChild<QCalendarWidget *>()->selectedDate(), QDate(2024, 5, 6));
    popup->findChild<QCalendarWidget *>()->clicked(QDate(2024, 5, 1));
    EXPECT_EQ(str(date->text()), "2024-05-01");
    date->showCalendar();
    // A second showCalendar may add another popup, so the last one found is used, and its clear
    // button empties the entry.
    date->findChildren<QWidget *>("calendarPopup").last()->findChild<QPushButton *>("clearButton")->click();
    EXPECT_TRUE(date->text().isEmpty());
    // A valid date set after clearing is saved as written.
    date->setDate(QDate(2024, 5, 2));
    ASSERT_TRUE(form->saveRecord());
    EXPECT_EQ(str(stored("select expand9 from baseinfo where flag = 8 and code = '102'").toString()), "2024-05-02");
}
