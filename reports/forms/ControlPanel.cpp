/*
 * Builds the 控制台 dialog: a grid of command buttons and two progress bars under it. One button runs
 * the data repair in this dialog; each other button passes its action name to the shared
 * dispatcher. repairData asks first, runs RepairData with a callback that moves both bars and
 * keeps the window painting, and only after a successful repair calls checkBalances. checkBalances
 * lists the rooms whose stored balance differs from their charge history and repairs them once the
 * operator agrees. The dialog is registered under form code 109.
 */
#include "reports/forms/ControlPanel.h"

#include "base/Numbers.h"
#include "base/AppState.h"

#include "base/Errors.h"
#include "base/Notifier.h"
#include "domain/Database.h"
#include "registry/RoomAccount.h"
#include "reports/DataRepair.h"
#include "reports/forms/ReminderPages.h"
#include "shell/forms/Dispatcher.h"
#include "shell/forms/FormRegistry.h"

#include <QApplication>
#include <QGridLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tw {

namespace {
constexpr int kControlPanelCode = 109;
}

// dm_ may stay null when no database is open; repairData then returns at once without asking
// anything.
TfrmKzt::TfrmKzt(QWidget *parent, TDM *dm) : QDialog(parent), dm_(databaseOrNull(dm))
{
    setObjectName(QStringLiteral("TfrmKzt"));
    setWindowTitle(QStringLiteral("控制台"));
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    const QList<QPair<QString, QString>> commands{{QStringLiteral("数据整理"), QString()},
                                                  {QStringLiteral("房屋类型"), QStringLiteral("act_base_hx")},
                                                  {QStringLiteral("支出类型"), QStringLiteral("act_other_whtype")},
                                                  {QStringLiteral("收入类型"), QStringLiteral("act_qtsr_type")},
                                                  {QStringLiteral("数据备份"), QStringLiteral("act_databack")},
                                                  {QStringLiteral("数据恢复"), QStringLiteral("act_datarestore")},
                                                  {QStringLiteral("欠费明细"), QStringLiteral("act_qf")},
                                                  {QStringLiteral("对账单"), QStringLiteral("act_dzd")}};
    // Buttons fill rows of three: command i goes to row i / 3, column i % 3, so "数据恢复" (i = 5)
    // lands in row 1, column 2, and the eight commands take three rows.
    for (int i = 0; i < commands.size(); ++i) {
        const auto &[caption, action] = commands[i];
        auto *b = new QPushButton(caption, this);
        b->setObjectName(caption);
        b->setMinimumSize(112, 34);
        // Kept by caption so button() can look a button up by its visible text; the captions in
        // the list are distinct.
        buttons_.insert(caption, b);
        // Only the entry with an empty action name, 数据整理, runs the repair here; the action name is
        // captured by value so each lambda keeps its own copy.
        if (action.isEmpty())
            connect(b, &QPushButton::clicked, this, &TfrmKzt::repairData);
        else
            connect(b, &QPushButton::clicked, this, [action] { Tclass_ctr_form::instance().Execute(action); });
        grid->addWidget(b, i / 3, i % 3);
    }
    layout->addLayout(grid);
    steps_ = new QProgressBar(this);
    steps_->setObjectName(QStringLiteral("steps"));
    // The step bar counts finished repair steps; the record bar starts at 0..1 and is resized by
    // the callback for each step.
    steps_->setRange(0, kDataRepairSteps);
    steps_->setValue(0);
    records_ = new QProgressBar(this);
    records_->setObjectName(QStringLiteral("records"));
    records_->setRange(0, 1);
    records_->setValue(0);
    layout->addWidget(steps_);
    layout->addWidget(records_);
}

void TfrmKzt::repairData()
{
    if (!dm_ || !notifier().ask(kDataRepairQuestion))
        return;
    steps_->setValue(0);
    try {
        RepairData(*dm_, [this](int step, int done, int count) {
            // Shows only finished steps: while step 3 is still running (done < count) the bar
            // reads 2, and it reads 3 once done equals count.
            steps_->setValue(done == count ? step : step - 1);
            // With count 0 the range stays 0..1 instead of 0..0, which QProgressBar would draw as
            // a busy indicator.
            records_->setRange(0, std::max(count, 1));
            records_->setValue(done);
            // Repaints the bars during the long repair while excluding user input, so no button
            // can be pressed mid-repair.
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    } catch (const Error &e) {
        // On failure both bars go back to zero and no balance check follows.
        steps_->setValue(0);
        records_->setValue(0);
        notifier().warn(QStringLiteral("数据整理失败，数据未作改变：") + e.message());
        return;
    }
    notifier().inform(kDataRepairDone);
    checkBalances();
}

void TfrmKzt::checkBalances()
{
    std::vector<BalanceDifference> rooms;
    try {
        rooms = RoomBalanceDifferences(*dm_);
    } catch (const Error &e) {
        notifier().warn(QStringLiteral("核对房间结余失败：") + e.message());
        return;
    }
    if (rooms.empty())
        return;
    // The rooms whose stored balance does not add up from their records,
    // repaired only when the operator says so.
    QStringList lines;
    for (const BalanceDifference &d : rooms) {
        // At most 20 rooms are listed: with 25 differences, 20 lines are followed by "……共25间".
        if (lines.size() == 20) {
            lines << QStringLiteral("……共%1间").arg(rooms.size());
            break;
        }
        lines << QStringLiteral("房号%1：结余%2元，按收费记录应为%3元")
                     .arg(d.roomCode, moneyShown(d.stored), moneyShown(d.fromHistory));
    }
    const QString question = QStringLiteral("以下房间的结余与收费记录不符：\n") + lines.join(QLatin1Char('\n'))
                             + QStringLiteral("\n\n是否按收费记录修正这些房间的结余？");
    if (!notifier().ask(question))
        return;
    // Returns the codes of the rooms that were not repaired, so the repaired count is the total
    // minus these, e.g. 7 differences with 2 left reports 5.
    const QStringList left = RepairRoomBalances(*dm_, rooms, appState().currentOperator);
    if (left.isEmpty())
        notifier().inform(QStringLiteral("已修正%1间房的结余。").arg(rooms.size()));
    else
        notifier().warn(QStringLiteral("已修正%1间房的结余；以下房间刚被改动，未修正，请重新整理：")
                            .arg(rooms.size() - left.size())
                        + left.join(QStringLiteral("、")));
}

void registerControlPanelForms()
{
    registerForm(kControlPanelCode, [](QWidget *parent) -> QDialog * { return new TfrmKzt(parent); });
}

} // namespace tw
