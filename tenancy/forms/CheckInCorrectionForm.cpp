/*
 * Builds the check-in correction window on the shared correction window. It adds the search
 * entries, chooses between current and ended tenancies, and keeps the deposit total and the client
 * columns consistent while a tenancy is edited. Storing, deletion and listing go through the
 * tenancy functions. The search fields feed takeFilter, which fills filter_; openList then loads
 * the list from filter_ and ended_, so a filter is taken before every reload. The window is
 * reachable both as form 26 and from the room board.
 */
#include "tenancy/forms/CheckInCorrectionForm.h"
#include "base/Numbers.h"

#include "base/AppState.h"
#include "base/Errors.h"
#include "base/Money.h"
#include "base/Notifier.h"
#include "domain/Database.h"
#include "registry/forms/ClientForms.h"
#include "widgets/FormHelpers.h"
#include "shell/forms/FormRegistry.h"
#include "shell/forms/RoomWindows.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace tw {

namespace {

const QString kCaption = QStringLiteral("客户入住纠正");

// These are the four deposit columns whose sum is shown in sbyj; leaving any other column does not
// recompute it.
bool isDeposit(const QString &column)
{
    return column == QLatin1String("yj1") || column == QLatin1String("yj2") || column == QLatin1String("yj3")
           || column == QLatin1String("yj4");
}

} // namespace

TfrmRz1::TfrmRz1(const QString &roomCode, QWidget *parent, TDM *dm)
    : CorrectionWindow(checkInCorrectionKind(), QStringLiteral("TfrmRz1"), parent, dm)
{
    Layout how{QStringLiteral("入住编辑"), QStringLiteral("删除入住"), {}, QStringLiteral("入住数据导出")};
    how.searches << Layout::Button{QStringLiteral("查询历史"), QStringLiteral("history"), [this] { searchHistory(); }};
    how.panel.suffix = [this](const PanelField &f, QWidget *) -> QWidget * {
        if (f.column != QLatin1String("zkhname"))
            return nullptr;
        auto *choose = new QPushButton(QStringLiteral("选"), this);
        choose->setObjectName(QStringLiteral("chooseClientButton"));
        choose->setAutoDefault(false);
        choose->setMaximumWidth(40);
        connect(choose, &QPushButton::clicked, this, &TfrmRz1::chooseClient);
        return choose;
    };
    how.size = {1100, 720};
    build(how);
    connect(entries_.get(), &PanelEntries::left, this, &TfrmRz1::left);
    // The room code goes into the search entry before the first search, so the window opens
    // filtered on that room.
    searchRoom_->setText(roomCode);
    search();
}

TfrmRz1::~TfrmRz1() = default;

void TfrmRz1::addSearchEntries(QuickSearchBox &box)
{
    searchRoom_ = box.addEntry(QStringLiteral("房号："), QStringLiteral("searchRoom"));
    searchCode_ = box.addEntry(QStringLiteral("内部编码："), QStringLiteral("searchCode"));
    searchClient_ = box.addEntry(QStringLiteral("客户名称："), QStringLiteral("searchClient"));
}

void TfrmRz1::takeFilter(bool all)
{
    filter_ = all ? TenancySearch{}
                  : TenancySearch{searchRoom_->text().trimmed(), searchCode_->text().trimmed(),
                                  searchClient_->text().trimmed()};
    // Every ordinary search goes back to current tenancies; only searchHistory sets ended_
    // afterwards.
    ended_ = false;
}

void TfrmRz1::searchHistory()
{
    takeFilter(false);
    // This is set after takeFilter, which clears it, so the reload lists ended tenancies.
    ended_ = true;
    reload();
}

void TfrmRz1::openList() { OpenTenancies(*dm_, *list_, filter_, ended_); }

void TfrmRz1::shown()
{
    // A cycle that is not offered (a daily tenancy) is still shown, so that
    // saving other corrections keeps it.
    auto *cycle = qobject_cast<QComboBox *>(entries_->entry(QStringLiteral("jzlx_old")));
    // At the end of the list there is no current row, so no cycle is added.
    const QString stored = list_->atEnd() ? QString() : list_->text(QStringLiteral("jzlx_old"));
    if (cycle && !stored.isEmpty() && cycle->findText(stored) < 0) {
        cycle->addItem(stored);
        cycle->setCurrentIndex(cycle->findText(stored));
    }
}

void TfrmRz1::left(const QString &column)
{
    if (!editing_ || !isDeposit(column))
        return;
    // The sum is rewritten only when all four deposits pass IsNumberText; one bad entry leaves
    // sbyj as it was. Example: 500, 200, 0 and 50.5 show as 750.50.
    double total = 0;
    for (const char *c : {"yj1", "yj2", "yj3", "yj4"}) {
        const QString text = entries_->text(QString::fromLatin1(c)).trimmed();
        if (!IsNumberText(text))
            return;
        total += text.toDouble();
    }
    entries_->setText(QStringLiteral("sbyj"), QString::number(RoundCents(total).yuan(), 'f', 2));
}

void TfrmRz1::chooseClient()
{
    // Nothing happens outside editing, or when the client list is left without a choice.
    if (!editing_ || !tw::chooseClient(*dm_, this))
        return;
    const SelectedClient &c = appState().selectedClient;
    // A selected id of 0 means no client, so the tenancy keeps its client.
    if (c.id == 0)
        return;
    // The id, name, phone and identity number go into the current row directly, but only the name
    // has an entry to refresh.
    list_->setValue(QStringLiteral("kh_id"), c.id);
    list_->setValue(QStringLiteral("zkhname"), c.name);
    list_->setValue(QStringLiteral("lxdh"), c.phone);
    list_->setValue(QStringLiteral("sfzh"), c.idNumber);
    entries_->setText(QStringLiteral("zkhname"), c.name);
}

void TfrmRz1::store() { SaveCheckInCorrection(*dm_, *list_, appState().currentOperator); }

bool TfrmRz1::removeCurrent()
{
    const QString op = appState().currentOperator;
    try {
        // The deletion check runs before the question, so a tenancy that may not be deleted is
        // refused without asking. Any Error from the check or the delete is told and the row
        // stays.
        CheckCheckInDeletable(*dm_, *list_, op);
        if (!AskDelete(checkInCorrectionKind().deleteName, recordSummary(*list_)))
            return false;
        DeleteCheckIn(*dm_, *list_, op);
    } catch (const Error &e) {
        notifier().warn(e.message());
        return false;
    }
    return true;
}

void registerCheckInCorrectionForms()
{
    registerForm(kCheckInCorrectionForm, [](QWidget *parent) -> QDialog * {
        // The boards set the room whose contract is to be seen.
        return new TfrmRz1(appState().selectedRoom.code, parent);
    });
    registerRoomWindow(RoomWindow::CheckInCorrection, [](const RoomWindowRequest &request) {
        TclassFormBase::ShowForm(new TfrmRz1(request.room.code, request.parent), kCaption);
    });
}

} // namespace tw
