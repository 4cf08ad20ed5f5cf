/*
 * Implements the second base-information window and the decision windows, and registers all of
 * them with the form registry. TfrmBaseinfo1 is the generic base-information window with its
 * office kind chosen by the current form code. TfrmTscl builds a decision controller for its form
 * code and shows the controller's list with entries for the current record and its decision.
 * Decide and Withdraw both go through one record() step that checks the dates, collects the
 * entries, runs the controller and redisplays. The two subclasses only fix the form code and the
 * object name.
 */
#include "registry/forms/OfficeForms.h"

#include "base/AppState.h"
#include "base/Errors.h"
#include "base/Notifier.h"
#include "domain/Database.h"
#include "print/forms/GridExportView.h"
#include "registry/OfficeKinds.h"
#include "widgets/RecordWidgets.h"
#include "shell/forms/Dispatcher.h"
#include "shell/forms/FormRegistry.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QVBoxLayout>

namespace tw {

// The kind is looked up from appState().currentFormCode at construction, so whichever code is
// current when the window is built decides what it shows.
TfrmBaseinfo1::TfrmBaseinfo1(QWidget *parent, TDM *dm)
    : TfrmBaseinfo(parent, dm, officeKind(appState().currentFormCode), true)
{
    setObjectName(QStringLiteral("TfrmBaseinfo1"));
}

// --- decision windows --------------------------------------------------------------

TfrmTscl::TfrmTscl(QWidget *parent, TDM *dm, int formCode) : TwDialog(parent)
{
    // dm is replaced by databaseOrNull's result; a null database or a form code with no decision
    // kind stops construction with the no-function error.
    dm = databaseOrNull(dm);
    const DecisionKind *kind = decisionKind(formCode);
    if (!kind || !dm)
        throw UserError(kNoFunctionMessage);
    controller_ = std::make_unique<Tclass_ctr_Decision>(*dm, *kind, appState().currentOperator);
    setWindowTitle(kind->kind.caption);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);

    Records &list = controller_->list();
    // A failed first refresh is only reported; the window still opens on whatever the list then
    // holds.
    try {
        controller_->Refresh();
    } catch (const Error &e) {
        notifier().inform(e.message());
    }
    auto *model = new RecordListModel(list, kind->kind, this);
    view_ = new RecordListView(list, model, formCode, this);
    connect(view_, &RecordListView::currentRecordChanged, this, [this] { showCurrent(); });

    entries_ = new PanelEntries(kind->kind, this);
    recordBox_ = new QGroupBox(kind->kind.panelCaption, this);
    recordBox_->setObjectName(QStringLiteral("panel"));
    entries_->layOut(new QGridLayout(recordBox_), recordBox_, {});
    // The boxes laid out here hold the decision; the first is kept as decisionBox_, and value(0)
    // gives null when there is none.
    const QList<QGroupBox *> boxes = entries_->layOutBoxes(this, {});
    decisionBox_ = boxes.value(0);

    auto *commands = new CommandRow(formCode, this);
    commands->add(kind->decideCaption, QStringLiteral("decideButton"), [this] { decide(); });
    commands->add(kind->withdrawCaption, QStringLiteral("withdrawButton"), [this] { withdraw(); });
    commands->add(QStringLiteral("导出"), QStringLiteral("exportButton"), [this] { exportList(); });
    commands->finish();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(recordBox_);
    layout->addWidget(view_, 1);
    for (QGroupBox *box : boxes)
        layout->addWidget(box);
    layout->addWidget(commands);

    // The decision is typed at any time and saved by the commands.
    entries_->setEditing(true);
    view_->selectCurrentRow();
    showCurrent();
    view_->fitColumns();
    view_->setFocus();
}

QTableView *TfrmTscl::listView() const { return view_; }
QWidget *TfrmTscl::field(const QString &column) const { return entries_->entry(column); }

QSize TfrmTscl::sizeHint() const
{
    // The width follows the columns but is kept between 560 and 860, e.g. columns of 1000 give 860
    // and of 400 give 560; the height is at least 640, and the base hint wins wherever it is
    // larger.
    return TwDialog::sizeHint().expandedTo(QSize(qBound(560, view_->columnsWidth(), 860), 640));
}

void TfrmTscl::showCurrent() { entries_->show(controller_->list()); }

// A bad date stops the step before anything is touched; otherwise the entries are written into the
// list's current record before the controller step runs on it.
void TfrmTscl::record(void (Tclass_ctr_Decision::*step)(), const QString &done)
{
    if (entries_->refuseBadDate())
        return;
    entries_->collect(controller_->list());
    try {
        ((*controller_).*step)();
    } catch (const Error &e) {
        // After a failure the row and the panel are redisplayed from the list, so they match what
        // the controller left, and the done message is skipped.
        notifier().inform(e.message());
        view_->selectCurrentRow();
        showCurrent();
        return;
    }
    view_->selectCurrentRow();
    showCurrent();
    notifier().inform(done);
}

// The done texts come from the decision kind, so each window announces its own result.
void TfrmTscl::decide() { record(&Tclass_ctr_Decision::Decide, controller_->kind().decided); }
void TfrmTscl::withdraw() { record(&Tclass_ctr_Decision::Withdraw, controller_->kind().withdrawn); }
void TfrmTscl::exportList() { ExportGrid(view_); }

TfrmTscl1::TfrmTscl1(QWidget *parent, TDM *dm) : TfrmTscl(parent, dm, formcode::WorkApproval)
{
    setObjectName(QStringLiteral("TfrmTscl1"));
}

TfrmTscl2::TfrmTscl2(QWidget *parent, TDM *dm) : TfrmTscl(parent, dm, formcode::TaskExecution)
{
    setObjectName(QStringLiteral("TfrmTscl2"));
}

// --- registration ----------------------------------------------------------------

void registerOfficeForms()
{
    // Every office kind gets the same factory; the kind the window shows is picked from the
    // current form code when it is built.
    for (const BaseinfoKind &k : officeKinds())
        registerForm(k.formCode, [](QWidget *parent) -> QDialog * { return new TfrmBaseinfo1(parent); });
    registerForm(formcode::WorkApproval, [](QWidget *parent) -> QDialog * { return new TfrmTscl1(parent); });
    registerForm(formcode::TaskExecution, [](QWidget *parent) -> QDialog * { return new TfrmTscl2(parent); });
}

} // namespace tw
