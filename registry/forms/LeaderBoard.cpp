/*
 * Builds the leaders' home page as a plain widget: a room list coloured by state, a quick search
 * box with filter buttons, a row of report buttons and a right-click menu. Every way of filling
 * the list goes through open(). open() lets a reader callback fill the one Records list, warns
 * about any Error, then moves to the first record and selects its row. Whenever the model resets,
 * the tenancy and owed maps are fetched again, so the tenancy columns and colours follow the new
 * rows. Every window the page starts runs inside a ReadOnlyScope.
 */
#include "registry/forms/LeaderBoard.h"

#include "registry/RoomAccount.h"
#include "base/AppState.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Notifier.h"
#include "domain/Database.h"
#include "widgets/RecordWidgets.h"
#include "registry/forms/RoomForm.h"
#include "shell/forms/Dispatcher.h"
#include "shell/forms/RoomWindows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace tw {

TfrmFw2::TfrmFw2(QWidget *parent, TDM *dm)
    : QWidget(parent), dm_(databaseOrNull(dm))
{
    // Without a database the page cannot work, so construction stops with the user-facing
    // no-function error instead of leaving dm_ null for later calls.
    if (!dm_)
        throw UserError(kNoFunctionMessage);
    // The model and the view below both work on this one list, so it has to exist before either is
    // built.
    list_ = newList(*dm_, QStringLiteral("leaderRooms"));
    setObjectName(QStringLiteral("TfrmFw2"));
    setWindowTitle(QStringLiteral("领导主页"));
    auto *layout = new QVBoxLayout(this);
    auto *caption = new QLabel(QStringLiteral("点鼠标右键，操作更加方便"), this);
    caption->setStyleSheet(QStringLiteral("color: #800000; font-weight: bold;"));
    layout->addWidget(caption);

    // The true argument turns on the state colours, so rows take their room's colour and not just
    // the validity column.
    model_ = new RoomListModel(*list_, leaderBoardKind(), true, this);
    view_ = new RecordListView(*list_, model_, 0, this);
    view_->setItemDelegate(new AmountDelegate(view_));
    // A reset means new rows, so the per-room maps keyed by room id are fetched again; a failure
    // is only warned about, and a map whose fetch failed keeps its earlier content.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        try {
            model_->setTenancies(currentTenancies(*dm_));
            model_->setOwed(RoomsOwed(*dm_));
        } catch (const Error &e) {
            notifier().warn(e.message());
        }
    });
    layout->addWidget(view_, 1);

    auto *box = new QuickSearchBox(0, this);
    searchRoom_ = box->addEntry(QStringLiteral("房号："), QStringLiteral("searchRoom"));
    searchCode_ = box->addEntry(QStringLiteral("内部编码："), QStringLiteral("searchCode"));
    searchClient_ = box->addEntry(QStringLiteral("客户名称："), QStringLiteral("searchClient"));
    box->addButton(QStringLiteral("查询显示"), QStringLiteral("searchButton"), [this] { search(); });
    box->addButton(QStringLiteral("全部数据"), QStringLiteral("allButton"), [this] { showRooms(RoomFilter::All); });
    box->addButton(QStringLiteral("闲置房"), QStringLiteral("vacantButton"), [this] { showRooms(RoomFilter::Vacant); });
    box->addButton(QStringLiteral("已住房"), QStringLiteral("occupiedButton"),
                   [this] { showRooms(RoomFilter::Occupied); });
    box->addButton(QStringLiteral("欠费房"), QStringLiteral("arrearsButton"), [this] { showArrears(); });
    box->finish();
    // The board never edits, so unlike the room window no editing state is checked before
    // searching.
    for (QLineEdit *e : {searchRoom_, searchCode_, searchClient_}) {
        // Answers while typing: the list is narrowed at every change.
        connect(e, &QLineEdit::textEdited, this, &TfrmFw2::search);
    }
    layout->addWidget(box);

    auto *row = new QHBoxLayout;
    // Each report button pairs its caption, its object name and the dispatcher action it runs.
    const struct {
        const char *text, *name, *action;
    } buttons[] = {{"客户资料", "clientsButton", "act_client_lr"}, {"收支明细帐", "ledgerButton", "act_stat_mx"},
                   {"月收费报表", "monthlyButton", "act_yb"},      {"日收费报表", "dailyButton", "act_qry_day"},
                   {"盈利分析图解", "chartsButton", "act_ylfx"},   {"房屋设备查看", "equipmentButton", "act_fwsb"},
                   {"欠费明细", "arrearsDetailButton", "act_qf"},  {"对账单", "statementButton", "act_dzd"}};
    for (const auto &b : buttons) {
        auto *button = new QPushButton(QString::fromUtf8(b.text), this);
        button->setObjectName(QString::fromLatin1(b.name));
        // The action is copied into the lambda because the table lives on the constructor's stack
        // and is gone by the time a button is clicked.
        const QString action = QString::fromLatin1(b.action);
        connect(button, &QPushButton::clicked, this, [action] {
            // The board is read-only, and so is every window it opens.
            ReadOnlyScope readOnly;
            Tclass_ctr_form::instance().Execute(action);
        });
        row->addWidget(button);
    }
    row->addStretch();
    layout->addLayout(row);

    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("popupMenu"));
    addMenuCommand(menu_, this, QStringLiteral("查看入住合同"), QKeySequence(), [this] { showContract(); });
    addMenuCommand(menu_, this, QStringLiteral("查看该房号详细情况"), QKeySequence(), [this] { showLedger(); });
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The click point comes in viewport coordinates and is mapped to the screen for the popup.
    connect(view_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { menu_->popup(view_->viewport()->mapToGlobal(at)); });
    // The page opens on all rooms, and the columns are fitted after this first fill so they size
    // to real data.
    showRooms(RoomFilter::All);
    view_->fitColumns();
}

TfrmFw2::~TfrmFw2() = default;

void TfrmFw2::open(const std::function<void(Records &)> &read)
{
    try {
        read(*list_);
    } catch (const Error &e) {
        notifier().warn(e.message());
    }
    // Done even after a failed read, so the selection always matches whatever the list then holds.
    list_->first();
    view_->selectCurrentRow();
}

void TfrmFw2::search()
{
    const QString room = searchRoom_->text().trimmed();
    const QString code = searchCode_->text().trimmed();
    const QString client = searchClient_->text().trimmed();
    // Capturing the trimmed texts by reference works because open runs the callback before search
    // returns.
    open([&](Records &rooms) { OpenRoomSearch(rooms, room, code, client); });
}

void TfrmFw2::showRooms(RoomFilter filter)
{
    open([filter](Records &rooms) { OpenRoomList(rooms, filter); });
}

void TfrmFw2::showArrears()
{
    open([](Records &rooms) { OpenArrearsRooms(rooms); });
}

void TfrmFw2::showContract()
{
    // When the list is at its end there is no current room to show, so nothing opens.
    if (list_->atEnd())
        return;
    // The check-in correction window opens on the room's number.
    appState().selectedRoom = selectedRoomOf(*list_);
    // The scope has to cover the Execute call so the window it opens is read-only.
    ReadOnlyScope readOnly;
    Tclass_ctr_form::instance().Execute(QStringLiteral("act_client_into"));
}

void TfrmFw2::showLedger()
{
    if (list_->atEnd())
        return;
    // The ledger window is opened directly, parented to this page, and not through the dispatcher.
    RoomWindowRequest request;
    request.room = selectedRoomOf(*list_);
    request.parent = this;
    ReadOnlyScope readOnly;
    openRoomWindow(RoomWindow::LedgerDetail, request);
}

} // namespace tw
