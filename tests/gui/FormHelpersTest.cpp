/*
 * Checks the shared form helpers against plain widgets and a database fixture. ToggleEditMode is
 * driven on controls tagged with the current form code, and the resulting enabled states are read
 * after each call. SetMenuEnabled is checked on every action of a menu. ConfirmDelete is run
 * against a query opened on one baseinfo row, with the recorded notifier answering its question
 * first no, then yes, then again once the list is empty.
 */
#include "base/AppState.h"
#include "widgets/FormHelpers.h"

#include "data/DataModule.h"
#include "support/DbFixture.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace tw;

TEST(FormHelpers, ToggleEditModeSwitchesTaggedControlsBetweenBrowseAndEdit)
{
    test::AppStateGuard state;
    // Matches the tag given to four of the controls below; other carries 35 and does not match.
    appState().currentFormCode = 17;
    QWidget form;
    auto *add = new QPushButton("增加", &form);
    auto *save = new QPushButton("保存", &form);
    auto *grid = new QTableView(&form);
    auto *panel = new QGroupBox(&form);
    auto *edit = new QLineEdit(panel);
    auto *other = new QPushButton("其它", &form);
    for (QWidget *w : {static_cast<QWidget *>(add), static_cast<QWidget *>(save), static_cast<QWidget *>(grid),
                       static_cast<QWidget *>(panel)})
        setTag(w, 17);
    setTag(other, 35);
    save->setEnabled(false);
    // The browse-state start: save and the panel disabled, add and grid enabled.
    panel->setEnabled(false);

    // With true, only the controls tagged with the current code flip; edit follows its panel, and
    // other keeps its state.
    ToggleEditMode(&form, true); // into edit state
    EXPECT_FALSE(add->isEnabled());
    EXPECT_TRUE(save->isEnabled());
    EXPECT_FALSE(grid->isEnabled());
    EXPECT_TRUE(panel->isEnabled());
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_TRUE(other->isEnabled());

    ToggleEditMode(&form, true); // back to browse
    EXPECT_TRUE(add->isEnabled());
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(edit->isEnabled());

    // With false, other is disabled even though its tag differs from the current code.
    ToggleEditMode(&form, false); // every control of those kinds
    EXPECT_FALSE(other->isEnabled());
    EXPECT_TRUE(save->isEnabled());
}

TEST(FormHelpers, SetMenuEnabled)
{
    QMenu menu;
    menu.addAction("导出");
    menu.addAction("打印");
    SetMenuEnabled(&menu, false);
    for (QAction *a : menu.actions())
        EXPECT_FALSE(a->isEnabled());
    SetMenuEnabled(&menu, true);
    for (QAction *a : menu.actions())
        EXPECT_TRUE(a->isEnabled());
}

class ConfirmDeleteTest : public tw::test::DbFixture {};

TEST_F(ConfirmDeleteTest, AsksThenDeletesTheCurrentRecord)
{
    using namespace tw;
    Query &q = *dm->cdsAdd;
    // The question quotes this row's code, x, after 房号.
    dm->Exec(Statement("insert into baseinfo(id, flag, expand4, code) values(20, 16, '1栋', 'x')"));
    dm->OpenQuery("select * from baseinfo where flag=16", q);
    ASSERT_EQ(q.recordCount(), 1);

    // A no answer makes ConfirmDelete return false and leaves the row in place.
    messages.answer = false;
    EXPECT_FALSE(ConfirmDelete(q, "房屋楼栋"));
    EXPECT_EQ(messages.questions.last(), "是否要删除该房屋楼栋？\n房号 x\n删除后不能恢复。");
    EXPECT_EQ(count("select * from baseinfo where flag=16"), 1);
    messages.answer = true;
    EXPECT_TRUE(ConfirmDelete(q, "房屋楼栋"));
    EXPECT_EQ(count("select * from baseinfo where flag=16"), 0);
    // On an empty list the question is asked but nothing is deleted.
    EXPECT_FALSE(ConfirmDelete(q, "房屋楼栋"));
    // One question for each of the three calls, including the one on the empty list.
    EXPECT_EQ(messages.questions.size(), 3);
}
