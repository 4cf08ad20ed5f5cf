// The one gate of the commands: every way of starting a window or a
// dangerous operation asks for the logged-in operator's right first.
#include "base/AppState.h"
#include "base/Errors.h"
#include "base/Notifier.h"
#include "domain/ActionRegistry.h"
#include "domain/OperatorRights.h"
#include "shell/forms/Dispatcher.h"
#include "shell/forms/FormRegistry.h"
#include "shell/forms/RoomWindows.h"
#include "support/AppStateGuard.h"

#include <QDialog>
#include <QSet>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tw;

namespace {

constexpr RoomWindow kRoomWindows[] = {
    RoomWindow::CheckIn,           RoomWindow::CheckOut,     RoomWindow::SettleAndCollect,
    RoomWindow::Supplementary,     RoomWindow::Booking,      RoomWindow::CheckInCorrection,
    RoomWindow::ForcedChange,      RoomWindow::BatchRooms,   RoomWindow::LedgerDetail,
    RoomWindow::CollectFirstCharge,
};

// Every window replaced by a probe that notes its code and closes at once;
// the program's own windows come back afterwards.
class RightsGateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerProgramForms();
        codes = registeredFormCodes();
        for (const ActionInfo &a : TclassNameChange::instance().actions())
            if (a.code != formcode::CloseAll && a.code != formcode::HomePage && !codes.contains(a.code))
                codes << a.code;
        for (int code : codes)
            registerForm(code, [this, code](QWidget *) {
                opened << code;
                auto *dialog = new QDialog;
                QTimer::singleShot(0, dialog, &QDialog::accept);
                return dialog;
            });
        for (RoomWindow w : kRoomWindows)
            registerRoomWindow(w, [this, w](const RoomWindowRequest &) { openedRooms << int(w); });
    }
    // Nothing of the probes, nor of the program's windows, stays for the
    // tests after this one: they start from no window, as a fresh run does.
    void TearDown() override
    {
        for (int code : registeredFormCodes())
            unregisterForm(code);
        for (RoomWindow w : kRoomWindows)
            unregisterRoomWindow(w);
    }

    // The rights of an operator who holds exactly these.
    static void holdOnly(const QStringList &rights)
    {
        QHash<QString, bool> granted;
        for (const QString &r : rights)
            granted.insert(r, true);
        grantRights(granted);
    }

    test::AppStateGuard state;
    RecordingNotifier messages;
    ScopedNotifier guard{&messages};
    QList<int> codes;
    QList<int> opened;
    QList<int> openedRooms;
};

TEST_F(RightsGateTest, EveryCommandKnowsItsRightAndOnlyTheHarmlessOnesNeedNone)
{
    // Codes that need no right at all: the test expects an empty right for exactly these and a
    // non-empty one for every other collected code.
    const QSet<int> open{formcode::SupplierInfo, 40, formcode::CloseAll, formcode::HomePage};
    for (int code : codes) {
        const QString right = rightOfForm(code);
        // kUnknownRight is what rightOfForm answers for a code it has no entry for, as the last
        // check in this test shows with 99999.
        EXPECT_NE(right, kUnknownRight) << "code " << code << " has no entry in the rights table";
        // An empty right means the command opens for anyone, so it must match membership in the
        // open set in both directions.
        EXPECT_EQ(right.isEmpty(), open.contains(code)) << "code " << code;
        if (!right.isEmpty() && right != kUnknownRight) {
            bool known = false;
            // A right only counts if some OperatorRight has it as its column; otherwise no
            // operator could ever be granted it.
            for (const OperatorRight &r : operatorRights())
                known = known || r.column == right;
            EXPECT_TRUE(known) << "code " << code << " needs " << right.toStdString() << ", which no editor shows";
        }
    }
    EXPECT_EQ(rightOfForm(99999), kUnknownRight);
}

TEST_F(RightsGateTest, AnOperatorWithoutRightsOpensNothingOnAnyPath)
{
    // An empty map, so the operator holds no right at all.
    holdOnly({});
    for (const ActionInfo &a : TclassNameChange::instance().actions()) {
        if (a.code == formcode::CloseAll || a.code == formcode::HomePage)
            continue;
        messages.messages.clear();
        // Goes through the action path by name, the way a menu or toolbar command would.
        Tclass_ctr_form::instance().Execute(a.name);
        // Commands that need no right still open for this operator; every other command must open
        // nothing.
        const bool open = rightOfForm(a.code).isEmpty();
        EXPECT_EQ(opened.contains(a.code), open) << a.name.toStdString();
        if (!open) {
            // A refused command reports exactly one message, the no-right one, and nothing else.
            EXPECT_EQ(messages.messages, QStringList{kNoRightMessage}) << a.name.toStdString();
        }
        opened.clear();
    }
    for (int code : codes) {
        if (rightOfForm(code).isEmpty())
            continue;
        // The direct path by code is gated as well, so a command whose action is refused cannot be
        // reached this way instead.
        OpenFormOfCode(code, QStringLiteral("x"), nullptr);
        EXPECT_TRUE(opened.isEmpty()) << "code " << code;
    }
    for (RoomWindow w : kRoomWindows) {
        messages.messages.clear();
        // A refused room window returns false and never reaches its probe.
        EXPECT_FALSE(openRoomWindow(w, {}));
        EXPECT_EQ(messages.messages, QStringList{kNoRightMessage});
    }
    EXPECT_TRUE(openedRooms.isEmpty());
    // The dangerous operations refuse in the business code as well.
    for (Command c : {Command::Backup, Command::Restore, Command::Clearing, Command::Settlement})
        EXPECT_THROW(requireRight(rightOfCommand(c)), UserError);
}

// Each distinct right the codes need is granted alone in turn. Every action must then open exactly
// when it needs no right or needs that very right.
TEST_F(RightsGateTest, EachRightOpensExactlyItsOwnCommands)
{
    QSet<QString> rights;
    for (int code : codes)
        rights.insert(rightOfForm(code));
    for (const QString &right : rights) {
        if (right.isEmpty())
            continue;
        holdOnly({right});
        for (const ActionInfo &a : TclassNameChange::instance().actions()) {
            if (a.code == formcode::CloseAll || a.code == formcode::HomePage)
                continue;
            opened.clear();
            Tclass_ctr_form::instance().Execute(a.name);
            const QString needed = rightOfForm(a.code);
            EXPECT_EQ(opened.contains(a.code), needed.isEmpty() || needed == right)
                << a.name.toStdString() << " with only " << right.toStdString();
        }
        for (RoomWindow w : kRoomWindows) {
            openedRooms.clear();
            openRoomWindow(w, {});
            EXPECT_EQ(openedRooms.contains(int(w)), rightOfCommand(commandOf(w)) == right);
        }
    }
}

// With enforcement off, a command opens even though this operator was granted nothing.
TEST_F(RightsGateTest, WithoutAnyOperatorOnTheDatabaseNothingIsGated)
{
    appState().rightsEnforced = false;
    Tclass_ctr_form::instance().Execute(QStringLiteral("act_client_fw"));
    EXPECT_TRUE(opened.contains(14)); // 房屋信息
}

} // namespace
