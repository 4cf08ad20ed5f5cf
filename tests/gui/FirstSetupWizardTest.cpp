// The set-up assistant: walked page by page as a landlord on an empty data
// folder would, and how it is offered after a login and from 基本设置.
#include "tenancy/forms/FirstSetupWizard.h"
#include "base/Clock.h"
#include "base/IniFile.h"
#include "domain/ActionRegistry.h"
#include "domain/OperatorRights.h"
#include "registry/PropertySetup.h"
#include "shell/forms/FormRegistry.h"
#include "shell/forms/SystemSettingsForm.h"
#include "support/DbFixture.h"
#include "support/Desktop.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

using namespace tw;

namespace {

// Converts to std::string so EXPECT_EQ compares with UTF-8 literals and prints readable failures.
std::string str(const QString &s) { return s.toStdString(); }

} // namespace

class FirstSetupWizard : public test::DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // Installs the delivered configuration into the temp data folder and loads it, so the
        // wizard starts with the four delivered room types and the common fee names checked on
        // pages 3 and 4.
        installDefaultConfiguration(dir.path());
        appState().loadConfiguration();
    }
    void TearDown() override
    {
        form.reset();
        // Re-registers the first-setup forms, undoing the registerForm replacement that the offer
        // test installs, before the base teardown runs.
        registerFirstSetupForms();
        DbFixture::TearDown();
    }
    // Looks the button up by object name; the result is null when the form has no child of that
    // name.
    QPushButton *button(const char *name) const { return form->findChild<QPushButton *>(QString::fromLatin1(name)); }
    void type(const char *entry, const QString &text) const
    {
        QLineEdit *e = form->entry(QString::fromLatin1(entry));
        // Records a failure naming the entry and returns from this helper when the form has no
        // entry of that name.
        ASSERT_NE(e, nullptr) << entry;
        e->setText(text);
    }
    // Runs a scalar query and returns it as an int, used here for counts.
    int stored(const char *sql) { return dm->Scalar(Statement(QString::fromUtf8(sql))).toInt(); }
    // The next message told, and nothing before it.
    QString told()
    {
        // All messages since the last call are joined with newlines, so two messages come back as
        // one string, as with the batch result on page 5.
        const QString m = messages.messages.join('\n');
        messages.messages.clear();
        return m;
    }

    std::unique_ptr<TfrmFirstSetup> form;
    test::CapturedFiles files;
};

TEST_F(FirstSetupWizard, ALandlordWalksEveryPageAndEndsWithALetProperty)
{
    // Pins today's date for the whole walk-through.
    ScopedClock clock(QDate(2024, 6, 15));
    form = std::make_unique<TfrmFirstSetup>(nullptr, dm.get());
    form->show();
    QApplication::processEvents();
    EXPECT_EQ(str(form->windowTitle()), "设置向导");
    EXPECT_LE(form->frameGeometry().height(), 760) << "fits a 1280×800 screen";
    EXPECT_LE(form->frameGeometry().width(), 1280);
    // Back is disabled on the first page.
    EXPECT_FALSE(button("backButton")->isEnabled());

    // 1 公司信息: a company needs its phone.
    ASSERT_EQ(form->page(), TfrmFirstSetup::Company);
    type("comp", "安居公寓");
    button("nextButton")->click();
    EXPECT_EQ(str(told()), "联系电话不能为空!");
    // A company name without its phone keeps the wizard on the Company page.
    EXPECT_EQ(form->page(), TfrmFirstSetup::Company);
    type("lxdh", "0755-1234567");
    type("office", "东区管理处");
    button("nextButton")->click();
    EXPECT_EQ(form->page(), TfrmFirstSetup::Buildings);
    // Leaving the Company page stores the name in cs row 1.
    EXPECT_EQ(str(dm->Scalar("select comp from cs where id = 1").toString()), "安居公寓");

    // 2 房屋楼栋: at least one; an address left empty is the number.
    button("nextButton")->click();
    EXPECT_EQ(str(told()), "请至少增加一个楼栋（填好楼栋号和房屋地址，点“增加楼栋”）!");
    EXPECT_EQ(form->page(), TfrmFirstSetup::Buildings);
    type("expand4", "A");
    button("addBuildingButton")->click();
    type("expand4", "A");
    button("addBuildingButton")->click();
    // Adding A a second time is refused, so the list still holds only the first A.
    EXPECT_EQ(str(told()), "楼栋号已经存在,请输入其他楼栋号");
    type("expand4", "B");
    type("address", "解放路1号");
    form->choice("expand18")->setCurrentText("商铺出租");
    button("addBuildingButton")->click();
    ASSERT_EQ(form->buildingList()->rowCount(), 2);
    EXPECT_EQ(str(form->buildingList()->item(0, 1)->text()), "A");
    // Row 1 is B, and its column 2 holds the use chosen in expand18.
    EXPECT_EQ(str(form->buildingList()->item(1, 2)->text()), "商铺出租");
    button("nextButton")->click();

    // 3 房屋类型: the delivered ones are shown; one more.
    ASSERT_EQ(form->page(), TfrmFirstSetup::RoomTypes);
    EXPECT_EQ(form->typeList()->count(), 4);
    type("typeName", "单间");
    button("addTypeButton")->click();
    // 单间 is among the delivered types, so adding it is refused; 套间 is new and brings the count
    // from 4 to 5.
    EXPECT_EQ(str(told()), "房屋类型已经存在,请输入其他房屋类型");
    type("typeName", "套间");
    button("addTypeButton")->click();
    EXPECT_EQ(form->typeList()->count(), 5);
    button("nextButton")->click();

    // 4 费用和设备名称: the common names fill what is not named yet.
    ASSERT_EQ(form->page(), TfrmFirstSetup::Captions);
    // A new folder's names are the common ones already; the button keeps them.
    EXPECT_EQ(str(form->feeCaption(2)->currentText()), "网费");
    button("commonCaptionsButton")->click();
    EXPECT_EQ(str(form->feeCaption(0)->currentText()), "管理费");
    EXPECT_EQ(str(form->feeCaption(2)->currentText()), "网费");
    EXPECT_EQ(str(form->equipmentCaption(1)->currentText()), "热水器");
    // Setting caption 7 to a name that is already used blocks Next on this page.
    form->feeCaption(7)->setCurrentText("卫生费");
    button("nextButton")->click();
    EXPECT_EQ(str(told()), "名称“卫生费”重复了，请改用其他名称!");
    EXPECT_EQ(form->page(), TfrmFirstSetup::Captions);
    form->feeCaption(7)->setCurrentText("车位费");
    button("nextButton")->click();
    // Caption box 7 is stored under key field6 of the Ffield section.
    EXPECT_EQ(str(readIni(appState().fieldsIniPath(), "Ffield", "field6")), "车位费");

    // 5 批量增加房间: the fees under their new names, rooms with prices.
    ASSERT_EQ(form->page(), TfrmFirstSetup::Rooms);
    QStringList labels;
    for (const QLabel *l : form->findChildren<QLabel *>())
        labels << l->text();
    for (const char *text : {"卫生费：", "车位费：", "冷水单价：", "电表单价："})
        EXPECT_TRUE(labels.contains(QString::fromUtf8(text))) << text;
    form->choice("building")->setCurrentText("A");
    form->choice("type")->setCurrentText("套间");
    type("numbers", "101,102");
    type("area", "20");
    type("rent", "1000");
    type("price0", "4.5");
    // An invalid price stops the batch before any room is added.
    type("price2", "1.2x");
    button("addRoomsButton")->click();
    EXPECT_EQ(str(told()), "请输入正确的单价（0至99999.9999，最多四位小数）!");
    type("price2", "1.2");
    button("addRoomsButton")->click();
    EXPECT_EQ(str(told()), "批量增加完毕!\n共增加2间房屋。");
    // Both rooms carry price0 as z2 and price2 as z3, plus the office typed on page 1.
    EXPECT_EQ(stored("select count(*) from baseinfo where flag = 4 and z2 = 4.5 and z3 = 1.2 "
                     "and expand30 = '东区管理处'"),
              2);
    button("nextButton")->click();

    // 6 导入表格: a wrong row is listed and nothing imported; then the good file.
    ASSERT_EQ(form->page(), TfrmFirstSetup::Import);
    const QString path = dir.file("租户.csv");
    // The dialog is answered with the same path whatever folder it offers.
    files.choose = [&](const QString &) { return path; };
    // Row 3 repeats room 101 of building A from page 5, so the report names it, and the whole file
    // is refused: the room count stays at 2.
    test::writeFile(path, "楼栋号,房号,房屋类型,面积,租户姓名,入住日期,期初结余\n"
                          "A,103,套间,20,王五,2024-05-01,300\n"
                          "A,101,套间,20,,,\n");
    button("importButton")->click();
    EXPECT_TRUE(form->importReport()->toPlainText().contains("第3行：房号“A#101”已经存在"))
        << str(form->importReport()->toPlainText());
    EXPECT_EQ(stored("select count(*) from baseinfo where flag = 4"), 2);
    // Discards whatever message the refused import showed.
    told();
    test::writeFile(path, "楼栋号,房号,房屋类型,面积,租户姓名,入住日期,期初结余\n"
                          "A,103,套间,20,王五,2024-05-01,300\n");
    button("importButton")->click();
    EXPECT_EQ(str(told()), "已导入1间房屋，其中1间已出租（租户、入住登记和起始读数已建立），期初结余合计300.00元。");
    EXPECT_EQ(stored("select count(*) from client_into where zkhname = '王五'"), 1);
    const QString templatePath = dir.file("模板.xlsx");
    files.choose = [&](const QString &) { return templatePath; };
    button("templateButton")->click();
    EXPECT_TRUE(QFileInfo::exists(templatePath));
    button("nextButton")->click();

    // 7 完成: what the property holds and where to go next.
    ASSERT_EQ(form->page(), TfrmFirstSetup::Summary);
    const QString summary = form->summary()->text();
    // 3 rooms are 101 and 102 from page 5 plus 103 imported with its tenant, the one let room.
    for (const char *text : {"2个楼栋，5种房屋类型，3间房屋，其中1间已出租", "本次向导增加或导入了3间房屋（1位租户）",
                             "房屋信息", "租户交钱"})
        EXPECT_TRUE(summary.contains(QString::fromUtf8(text))) << text << "\n" << str(summary);
    EXPECT_EQ(str(button("nextButton")->text()), "完成");
    button("backButton")->click();
    EXPECT_EQ(form->page(), TfrmFirstSetup::Import);
    button("nextButton")->click();
    // The first Next returns to Summary; the second, on 完成, accepts the dialog.
    button("nextButton")->click();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(setupAssistantState(), SetupAssistantState::Done);
}

TEST_F(FirstSetupWizard, LaterOnlyClosesSkipIsRemembered)
{
    // Later closes the wizard but leaves the state NotYet; Skip also rejects and records Skipped.
    form = std::make_unique<TfrmFirstSetup>(nullptr, dm.get());
    button("laterButton")->click();
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_EQ(setupAssistantState(), SetupAssistantState::NotYet);
    form = std::make_unique<TfrmFirstSetup>(nullptr, dm.get());
    button("skipButton")->click();
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_EQ(setupAssistantState(), SetupAssistantState::Skipped);
}

TEST_F(FirstSetupWizard, OfferedAfterLoginOnlyToWhoMaySetUpAnEmptyPropertyAndReachableFromTheSettings)
{
    int opened = 0;
    // Replaces the first-setup window with a counted dialog that rejects itself from the event
    // loop, so opening it returns at once.
    registerForm(formcode::FirstSetup, [&](QWidget *) {
        ++opened;
        auto *d = new QDialog;
        QTimer::singleShot(0, d, &QDialog::reject);
        return d;
    });
    QHash<QString, bool> rights;
    for (const OperatorRight &r : operatorRights())
        rights.insert(r.column, r.column != QLatin1String("qx_set"));
    grantRights(rights);
    EXPECT_FALSE(offerFirstSetup(nullptr, *dm));
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(messages.messages.isEmpty()) << "no refusal is shown after a login";

    rights.insert("qx_set", true);
    grantRights(rights);
    EXPECT_TRUE(offerFirstSetup(nullptr, *dm));
    EXPECT_EQ(opened, 1);
    rememberSetupAssistant(SetupAssistantState::Skipped);
    // Once Skipped is remembered, a login no longer offers the assistant, and the open count stays
    // 1.
    EXPECT_FALSE(offerFirstSetup(nullptr, *dm));
    EXPECT_EQ(opened, 1);

    // From 基本设置 it opens whatever was remembered.
    TfrmSystem2 settings(nullptr, dm.get());
    settings.edit("znl")->setText("0.05");
    // The settings button opens the assistant even though Skipped was remembered.
    settings.findChild<QPushButton *>("assistantButton")->click();
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(str(settings.edit("znl")->text()), "0.05") << "what was typed stays";
}
