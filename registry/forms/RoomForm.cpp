/*
 * Implements the room list model and the room window TfrmFw, and registers the home pages and the
 * rooms form. The window serves both as the rooms form and, in its StaffBoard shape, as the
 * employees' home page. RoomListModel adds two things to the plain record model: row colours by
 * room state, and tenancy columns. Both come from per-room maps keyed by room id, which the window
 * reloads after each model reset. TfrmFw keeps the rooms in the controller's list and refills it
 * through reload() on each search or filter; editing goes through an EditingCycle. Commands on the
 * current room open other room windows and reload when those report a change, and most commands do
 * nothing while a room is being edited.
 */
#include "registry/forms/RoomForm.h"

#include "registry/RoomAccount.h"
#include "base/AppState.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Notifier.h"
#include "domain/Database.h"
#include "print/forms/GridExportView.h"
#include "print/forms/PrintDocument.h"
#include "shell/forms/Dispatcher.h"
#include "widgets/FormHelpers.h"

#include <QSplitter>
#include "shell/forms/FormRegistry.h"
#include "shell/forms/HomePages.h"
#include "registry/forms/LeaderBoard.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tw {

namespace {

// Shown both as the list's tooltip and as a label beside the colour note.
const QString kHint = QStringLiteral("点鼠标右键更多功能！");
// Explains the four row colours that styleOf turns into cell styles.
const QString kColourNote =
    QStringLiteral("白色是空房，绿色是已有人入住，红色为欠费房号(房间账上欠钱)，橙色为租金已到期待结算(租金有效期小于等于今天，还没有欠款)。");

// The columns that always stand out: the balance and the rent's validity.
bool isHighlighted(const QString &column)
{
    return column == QLatin1String("yskye") || column == QLatin1String("zjyxq");
}

// Maps a room colour to its style in the application state; Red takes the pink style, and None
// gives null, which data() turns into no colouring.
const CellStyle *styleOf(RoomColour colour)
{
    const AppState &s = appState();
    switch (colour) {
    case RoomColour::Green:
        return &s.styleGreen;
    case RoomColour::Red:
        return &s.stylePink;
    case RoomColour::Orange:
        return &s.styleOrange;
    case RoomColour::White:
        return &s.styleWhite;
    case RoomColour::None:
        break;
    }
    return nullptr;
}

QString twoDecimals(double v) { return QString::number(v, 'f', 2); }

} // namespace

// --- list ------------------------------------------------------------------

RoomListModel::RoomListModel(Records &list, QObject *parent) : RecordListModel(list, roomKind(), parent) {}

// With stateColours false only the zjyxq column is coloured, in yellow; with it true the two
// highlighted columns are yellow and every other cell takes its room's state colour.
RoomListModel::RoomListModel(Records &list, const BaseinfoKind &kind, bool stateColours, QObject *parent)
    : RecordListModel(list, kind, parent), stateColours_(stateColours)
{
}

// Replacing a map repaints every cell, since any row's colour or tenancy text may change; an empty
// model emits nothing, as index(0, 0) would be invalid.
void RoomListModel::setOwed(const QHash<qint64, Money> &owed)
{
    owed_ = owed;
    if (rowCount() > 0 && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void RoomListModel::setTenancies(const QHash<qint64, CurrentTenancy> &tenancies)
{
    tenancies_ = tenancies;
    if (rowCount() > 0 && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

QVariant RoomListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const ListColumn &c = kind().columns[index.column()];
    if (role == Qt::BackgroundRole || role == Qt::ForegroundRole) {
        const CellStyle *style = &appState().styleYellow;
        if (!stateColours_) {
            if (c.column != QLatin1String("zjyxq"))
                return {};
        } else if (!isHighlighted(c.column)) {
            const Records &q = list();
            const int r = index.row();
            // The owed amount from the map wins over the row's own yskye value; a room missing
            // from the map falls back to that column.
            const auto owed = owed_.constFind(q.value(r, QStringLiteral("id")).toLongLong());
            style = styleOf(roomColour(q.value(r, QStringLiteral("expand10")).toInt() != 0,
                                       q.value(r, QStringLiteral("zjyxq")),
                                       owed != owed_.cend() ? owed->yuan() : q.value(r, QStringLiteral("yskye")).toDouble(),
                                       today()));
        }
        // A null style, as for RoomColour::None, leaves the cell without colour.
        if (!style)
            return {};
        return role == Qt::BackgroundRole ? style->background : style->text;
    }
    // Columns not marked as tenancy columns come from the record itself; tenancy columns come from
    // tenancies_, and only for the display and edit roles.
    if (c.show != ColumnShow::Tenancy)
        return RecordListModel::data(index, role);
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    // A room with no entry in the map gets a default-constructed CurrentTenancy.
    const CurrentTenancy t = tenancies_.value(list().value(index.row(), QStringLiteral("id")).toLongLong());
    if (c.column == QLatin1String("zkhname"))
        return t.client;
    if (c.column == QLatin1String("jzlx"))
        return t.cycle;
    if (c.column == QLatin1String("startdate"))
        return t.startDate;
    if (c.column == QLatin1String("enddate"))
        return t.endDate;
    if (c.column == QLatin1String("lxdh"))
        return t.phone;
    // Any other tenancy column is taken as the pay day.
    return t.payDay;
}

// --- window ------------------------------------------------------------------

TfrmFw::TfrmFw(QWidget *parent, TDM *dm, RoomWindowLayout shape)
    : TwDialog(parent), dm_(databaseOrNull(dm)), board_(shape == RoomWindowLayout::StaffBoard)
{
    // Without a database the window cannot work, so construction stops with the no-function error.
    if (!dm_)
        throw UserError(kNoFunctionMessage);
    const BaseinfoKind &kind = roomKind();
    controller_ = std::make_unique<Tclass_ctr_Baseinfo>(*dm_, kind, appState().currentOperator);

    // board_ picks the object name, title, column set, buttons and menu, so one class serves both
    // the rooms form and the staff home page.
    setObjectName(board_ ? QStringLiteral("TfrmFw1") : QStringLiteral("TfrmFw"));
    setWindowTitle(board_ ? QStringLiteral("员工主页") : kind.caption);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);

    // A failed refresh is only shown; the window is still built on the list as it stands.
    try {
        controller_->Refresh();
    } catch (const Error &e) {
        showError(e.message());
    }
    // The board shows roomBoardKind's columns, while the controller, view and entries still work
    // with roomKind.
    model_ = new RoomListModel(list(), board_ ? roomBoardKind() : roomKind(), true, this);
    view_ = new RecordListView(list(), model_, kind.formCode, this);
    view_->setToolTip(kHint);
    connect(view_, &RecordListView::currentRecordChanged, this, [this] { showCurrent(); });
    // Each reset of the model reloads the tenancy and owed maps, so colours and tenancy columns
    // follow the new rows.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { reloadTenancies(); });

    entries_ = new PanelEntries(kind, this);
    connect(entries_, &PanelEntries::left, this, &TfrmFw::entryLeft);

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *note = new QLabel(kColourNote, this);
    note->setObjectName(QStringLiteral("colourNote"));
    note->setStyleSheet(QStringLiteral("color: red;"));
    auto *hint = new QLabel(kHint, this);
    hint->setObjectName(QStringLiteral("listHint"));
    top->addWidget(note, 1);
    top->addWidget(hint);
    layout->addLayout(top);
    auto *listPart = new QWidget(this);
    auto *middle = new QHBoxLayout(listPart);
    middle->setContentsMargins(0, 0, 0, 0);
    middle->addWidget(view_, 1);
    middle->addWidget(buildEquipment());
    QWidget *search = buildSearchBox();
    // The equipment and panel boxes both lay out fields of entries_, so they have to be built
    // after it.
    layout->addWidget(listOverEntries(listPart, {search, buildPanel()}, this), 1);
    layout->addWidget(buildButtons());
    // buildMenu and buildButtons must both run before the context-menu connection and the cycle,
    // which use menu_ and add_.
    buildMenu();
    connect(view_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { menu_->popup(view_->viewport()->mapToGlobal(at)); });

    cycle_ = std::make_unique<EditingCycle>(*controller_, *entries_, *view_, this, menu_, add_);
    // The staff board is this window as a home page, opened without the
    // dispatcher: its changes ask for the right of 房屋信息 themselves.
    cycle_->guard = [] { return passGate(Command::RoomChange); };
    cycle_->prepare = [this] { fillChoices(); };
    cycle_->show = [this] { showCurrent(); };
    // The choices are filled once here as well, before the first room is shown in the entries.
    fillChoices();
    reloadTenancies();
    view_->selectCurrentRow();
    showCurrent();
    view_->fitColumns();
    view_->setFocus();
}

TfrmFw::~TfrmFw() = default; // the base puts the previous form code back

QSize TfrmFw::sizeHint() const
{
    // A fixed hint, whatever the columns' width.
    return QSize(1180, 760);
}

QWidget *TfrmFw::buildSearchBox()
{
    auto *box = new QuickSearchBox(formcode::Rooms, this);
    searchBox_ = box;
    searchRoom_ = box->addEntry(QStringLiteral("房号："), QStringLiteral("searchRoom"));
    searchCode_ = box->addEntry(QStringLiteral("内部编码："), QStringLiteral("searchCode"));
    searchClient_ = box->addEntry(QStringLiteral("客户名称："), QStringLiteral("searchClient"));
    box->addButton(QStringLiteral("查询显示"), QStringLiteral("searchButton"), [this] { search(); });
    box->addButton(QStringLiteral("全部数据"), QStringLiteral("allButton"), [this] { showRooms(RoomFilter::All); });
    box->addButton(QStringLiteral("闲置房"), QStringLiteral("vacantButton"), [this] { showRooms(RoomFilter::Vacant); });
    box->addButton(QStringLiteral("已住房"), QStringLiteral("occupiedButton"),
                   [this] { showRooms(RoomFilter::Occupied); });
    box->finish();
    // The list follows the search texts while they are typed.
    for (QLineEdit *e : {searchRoom_, searchCode_, searchClient_})
        connect(e, &QLineEdit::textEdited, this, [this] {
            // While a room is edited the list must not move, so typing in the search fields is
            // ignored then.
            if (!isEditing())
                search();
        });
    return searchBox_;
}

QWidget *TfrmFw::buildPanel()
{
    panel_ = new QGroupBox(roomKind().panelCaption, this);
    panel_->setObjectName(QStringLiteral("panel"));
    setTag(panel_, formcode::Rooms);
    auto *g = new QGridLayout(panel_);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(4);
    address_ = new QLineEdit(panel_);
    address_->setObjectName(QStringLiteral("address"));
    address_->setReadOnly(true);
    address_->setFocusPolicy(Qt::NoFocus);
    QPalette shown = address_->palette(); // does not look like an entry
    shown.setColor(QPalette::Base, shown.color(QPalette::Window));
    address_->setPalette(shown);

    // The panel takes every field except the check boxes, which go to the equipment box; the
    // read-only address line is handed over as an extra under the key expand7 with the caption
    // 房屋地址.
    PanelEntries::Layout layout;
    layout.pairs = 4;
    layout.take = [](const PanelField &f) { return f.kind != FieldKind::Check; };
    layout.extras.insert(QStringLiteral("expand7"), {QStringLiteral("房屋地址"), address_});
    entries_->layOut(g, panel_, layout);

    // The expand7 entry is used as a combo box whose items carry the building address as data;
    // choosing one shows that address.
    auto *building = qobject_cast<QComboBox *>(entries_->entry(QStringLiteral("expand7")));
    connect(building, &QComboBox::currentIndexChanged, this,
            [this, building] { address_->setText(building->currentData().toString()); });
    // The panel and the equipment box both start disabled.
    panel_->setEnabled(false);
    return panel_;
}

QWidget *TfrmFw::buildEquipment()
{
    equipment_ = new QGroupBox(QStringLiteral("设备信息"), this);
    equipment_->setObjectName(QStringLiteral("equipment"));
    setTag(equipment_, formcode::Rooms);
    auto *g = new QGridLayout(equipment_);
    PanelEntries::Layout layout;
    layout.pairs = 1;
    layout.checksPerRow = 2;
    layout.take = [](const PanelField &f) { return f.kind == FieldKind::Check; };
    entries_->layOut(g, equipment_, layout);
    // A stretch row below the last check box keeps the boxes at the top.
    g->setRowStretch(g->rowCount(), 1);
    equipment_->setEnabled(false);
    // Without equipment the list takes the room.
    equipment_->setVisible(appState().login.showEquipment());
    return equipment_;
}

QWidget *TfrmFw::buildButtons()
{
    auto *row = new CommandRow(formcode::Rooms, this);
    // row->add returns the created button, which lets add_ be kept and save and cancel be
    // disabled.
    auto button = [row](const QString &text, const QString &name, const std::function<void()> &run) {
        return row->add(text, name, run);
    };
    add_ = button(QStringLiteral("新增房间"), QStringLiteral("addButton"), [this] { addRoom(); });
    button(QStringLiteral("编辑"), QStringLiteral("editButton"), [this] { editRoom(); });
    button(QStringLiteral("删除"), QStringLiteral("deleteButton"), [this] { deleteRoom(); });
    // Save and cancel start disabled because no edit is open when the window appears.
    button(QStringLiteral("保存"), QStringLiteral("saveButton"), [this] { saveRoom(); })->setEnabled(false);
    button(QStringLiteral("取消"), QStringLiteral("cancelButton"), [this] { cancelEdit(); })->setEnabled(false);
    row->addSpacing(12);
    if (board_) {
        button(QStringLiteral("打印合同"), QStringLiteral("contractButton"), [this] { printContract(); });
        button(QStringLiteral("入住收据"), QStringLiteral("receiptButton"), [this] { printReceipt(); });
    } else {
        button(QStringLiteral("退房处理"), QStringLiteral("checkOutButton"), [this] { checkOut(); });
        button(QStringLiteral("入住登记"), QStringLiteral("checkInButton"), [this] { checkIn(); });
        button(QStringLiteral("批量新增房间"), QStringLiteral("batchButton"), [this] { batchRooms(); });
        button(QStringLiteral("打印合同"), QStringLiteral("contractButton"), [this] { printContract(); });
        button(QStringLiteral("押金单"), QStringLiteral("depositButton"), [this] { printDepositSlip(); });
    }
    row->addSpacing(12);
    // The settings and the buildings are windows of the main window.
    button(QStringLiteral("基本设置"), QStringLiteral("settingsButton"),
           [] { Tclass_ctr_form::instance().Execute(QStringLiteral("act_start_system")); });
    // After Execute returns, the choices are refilled and the current room redisplayed, so a
    // changed building list shows at once.
    button(QStringLiteral("房屋楼栋"), QStringLiteral("buildingsButton"), [this] {
        Tclass_ctr_form::instance().Execute(QStringLiteral("act_base_add"));
        fillChoices();
        showCurrent();
    });
    if (board_) {
        button(QStringLiteral("客户资料"), QStringLiteral("clientsButton"),
               [] { Tclass_ctr_form::instance().Execute(QStringLiteral("act_client_lr")); });
        button(QStringLiteral("今天情况"), QStringLiteral("todayButton"),
               [] { Tclass_ctr_form::instance().Execute(QStringLiteral("act_stat_mx")); });
    }
    row->finish();
    return row;
}

void TfrmFw::buildMenu()
{
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("popupMenu"));
    // Each layout's items in their order; an empty text is a separator.
    struct Item {
        const char *text;
        void (TfrmFw::*run)();
    };
    static const Item window[] = {
        {"结算租金水电及收费", &TfrmFw::settle},  {"中途补交费用", &TfrmFw::supplementary},
        {"", nullptr},
        {"查看入住合同并纠正", &TfrmFw::correctCheckIn}, {"房屋信息强行变更", &TfrmFw::forcedChange},
        {"查看该房号详细情况", &TfrmFw::ledgerDetail},
        {"", nullptr},
        {"订房登记", &TfrmFw::booking},           {"订房订金对冲", &TfrmFw::offsetBookingDeposit},
        {"", nullptr},
        {"退房标识开关", &TfrmFw::toggleCheckOutMark},
        {"", nullptr},
        {"数据加锁,只许本人操作", &TfrmFw::lockRoom}, {"数据解锁,大家可修改数据", &TfrmFw::unlockRoom},
        {"房屋数据全部加锁", &TfrmFw::lockAllRooms},
        {"", nullptr},
        {"用Excel导出数据", &TfrmFw::exportList},
    };
    static const Item board[] = {
        {"结算租金水电及收费", &TfrmFw::settle},  {"中途补交费用", &TfrmFw::supplementary},
        {"", nullptr},
        {"查看入住合同并纠正", &TfrmFw::correctCheckIn}, {"房屋信息强行变更", &TfrmFw::forcedChange},
        {"查看该房号详细情况", &TfrmFw::ledgerDetail},
        {"", nullptr},
        {"订房登记", &TfrmFw::booking},           {"退房标识开关", &TfrmFw::toggleCheckOutMark},
        {"订房订金对冲", &TfrmFw::offsetBookingDeposit},
        {"", nullptr},
        {"客户入住登记", &TfrmFw::checkIn},       {"客户退房处理", &TfrmFw::checkOut},
    };
    // A generic lambda takes either array by reference, so the range loop knows its size.
    const auto add = [this](const auto &items) {
        for (const Item &item : items) {
            if (!item.run) {
                menu_->addSeparator();
                continue;
            }
            const auto run = item.run;
            addMenuCommand(menu_, this, QString::fromUtf8(item.text), QKeySequence(), [this, run] { (this->*run)(); });
        }
    };
    if (board_)
        add(board);
    else
        add(window);
}

// --- showing -------------------------------------------------------------------

void TfrmFw::showCurrent()
{
    // The current-record signal is connected before entries_ is created, so the panel is only
    // shown once it exists.
    if (entries_)
        entries_->show(list());
}

void TfrmFw::fillChoices()
{
    entries_->fillTypeChoices(*controller_);
    auto *building = qobject_cast<QComboBox *>(entries_->entry(QStringLiteral("expand7")));
    // Signals are blocked while the building combo is rebuilt, so neither the clearing nor the
    // final index of -1 rewrites the address line.
    const QSignalBlocker quiet(building);
    building->clear();
    try {
        // Each building number becomes an item with its address as data, which the address line
        // shows when it is chosen.
        for (const auto &[number, address] : buildingNumbers(*dm_))
            building->addItem(number, address);
    } catch (const Error &e) {
        showError(e.message());
    }
    building->setCurrentIndex(-1);
}

void TfrmFw::reloadTenancies()
{
    // Tenancies are set before the owed map, so a failed owed fetch still leaves the new tenancies
    // in place.
    try {
        model_->setTenancies(currentTenancies(*dm_));
        model_->setOwed(RoomsOwed(*dm_));
    } catch (const Error &e) {
        showError(e.message());
    }
}

void TfrmFw::reload(const std::function<void(Records &)> &read)
{
    // With no callback the list is refreshed as it stands; either way the maps are reloaded, the
    // row reselected and the panel redrawn, even after a failed read.
    try {
        if (read)
            read(list());
        else
            list().refresh();
    } catch (const Error &e) {
        showError(e.message());
    }
    reloadTenancies();
    view_->selectCurrentRow();
    showCurrent();
}

void TfrmFw::showError(const QString &message) { notifier().inform(message); }

// Runs when an entry is left, only while a current room is being edited, and fills in values
// derived from the entry just left.
void TfrmFw::entryLeft(const QString &column)
{
    Records &q = list();
    if (!isEditing() || q.atEnd())
        return;
    // Read first because both the building and the code branches use it.
    const QString building = entries_->text(QStringLiteral("expand7"));
    if (column == QLatin1String("expand7")) {
        try {
            // Leaving the building writes that building's rental kind and house type into expand18
            // and tp1 of the record.
            const BuildingInfo info = buildingInfo(*dm_, building);
            q.setValue(QStringLiteral("expand18"), info.rentalKind);
            q.setValue(QStringLiteral("tp1"), info.houseType);
        } catch (const Error &e) {
            showError(e.message());
        }
    } else if (column == QLatin1String("code")) {
        // A room code typed while dxze is still empty fills dxze with the building number followed
        // by roomNumberPart of the code; a dxze already typed is kept.
        const QString typed = entries_->text(QStringLiteral("code")).trimmed();
        if (!typed.isEmpty() && entries_->text(QStringLiteral("dxze")).trimmed().isEmpty())
            entries_->setText(QStringLiteral("dxze"), building + roomNumberPart(typed));
    } else if (column == QLatin1String("expand1") || column == QLatin1String("expand2")
               || column == QLatin1String("ckzj")) {
        // Leaving expand1, expand2 or ckzj recomputes both products, expand1 × expand2 into
        // expand5 and expand1 × ckzj into expand13, with two decimals, e.g. 12.5 and 40 give
        // 500.00; a product productOf cannot form leaves its target as it was.
        const QString area = entries_->text(QStringLiteral("expand1"));
        if (const auto rent = productOf(area, entries_->text(QStringLiteral("expand2"))))
            entries_->setText(QStringLiteral("expand5"), twoDecimals(*rent));
        if (const auto fee = productOf(area, entries_->text(QStringLiteral("ckzj"))))
            entries_->setText(QStringLiteral("expand13"), twoDecimals(*fee));
    } else if (column.startsWith(QLatin1String("yj"))) {
        // Leaving any of yj1 to yj4 sums all four, e.g. 100, 200, 300 and 400 give 1000.00 in
        // expand4.
        QStringList deposits;
        for (int i = 1; i <= 4; ++i)
            deposits << entries_->text(QStringLiteral("yj%1").arg(i));
        if (const auto total = sumOf(deposits)) {
            // Shown, not typed: the record takes it here.
            entries_->setText(QStringLiteral("expand4"), twoDecimals(*total));
            q.setValue(QStringLiteral("expand4"), twoDecimals(*total));
        }
    }
}

// --- editing cycle ---------------------------------------------------------------

void TfrmFw::addRoom() { cycle_->add(); }
void TfrmFw::editRoom() { cycle_->edit(); }
// Passes on whether the cycle saved the room.
bool TfrmFw::saveRoom() { return cycle_->save(); }
void TfrmFw::cancelEdit() { cycle_->cancel(); }
void TfrmFw::deleteRoom() { cycle_->remove(); }

// --- lists -------------------------------------------------------------------

void TfrmFw::search()
{
    // The list must not be refilled under an open edit.
    if (isEditing())
        return;
    const QString room = searchRoom_->text().trimmed();
    const QString code = searchCode_->text().trimmed();
    const QString client = searchClient_->text().trimmed();
    // The reference capture works because reload runs the callback before search returns.
    reload([&](Records &rooms) { OpenRoomSearch(rooms, room, code, client); });
}

void TfrmFw::showRooms(RoomFilter filter)
{
    if (isEditing())
        return;
    reload([filter](Records &rooms) { OpenRoomList(rooms, filter); });
}

// --- commands on the current room --------------------------------------------------

void TfrmFw::openForRoom(RoomWindow window, std::optional<RoomCommand> check)
{
    if (isEditing())
        return;
    const Records &q = list();
    // Some windows need the room checked first; a failed check shows its message and opens
    // nothing.
    if (check) {
        try {
            checkRoomCommand(*check, q);
        } catch (const Error &e) {
            showError(e.message());
            return;
        }
    }
    RoomWindowRequest request;
    request.room = selectedRoomOf(q);
    // The client name is taken from the model's tenancy for that room id.
    request.client = model_->tenancy(request.room.id).client;
    request.parent = this;
    // Only when openRoomWindow reports a change is the list read again.
    if (openRoomWindow(window, request))
        reload(); // the window may have let, freed or charged the room
}

void TfrmFw::checkIn() { openForRoom(RoomWindow::CheckIn, RoomCommand::CheckIn); }
void TfrmFw::checkOut() { openForRoom(RoomWindow::CheckOut, RoomCommand::CheckOut); }
void TfrmFw::settle() { openForRoom(RoomWindow::SettleAndCollect, RoomCommand::Settle); }
void TfrmFw::supplementary() { openForRoom(RoomWindow::Supplementary, RoomCommand::Supplementary); }
void TfrmFw::correctCheckIn() { openForRoom(RoomWindow::CheckInCorrection, std::nullopt); }
void TfrmFw::forcedChange() { openForRoom(RoomWindow::ForcedChange, std::nullopt); }
void TfrmFw::ledgerDetail() { openForRoom(RoomWindow::LedgerDetail, std::nullopt); }
void TfrmFw::booking() { openForRoom(RoomWindow::Booking, std::nullopt); }
void TfrmFw::batchRooms()
{
    openForRoom(RoomWindow::BatchRooms, std::nullopt);
    showRooms(RoomFilter::All); // the new rooms among all others
}

void TfrmFw::offsetBookingDeposit()
{
    if (isEditing() || !passGateOfForm(formcode::BookingDeposits))
        return;
    // The booking deposits' window picks its page by the current form code;
    // closing, it puts this window's code back.
    AppState &s = appState();
    const int previous = s.previousFormCode;
    s.previousFormCode = formcode::Rooms;
    s.currentFormCode = formcode::BookingDeposits;
    try {
        // The dialog is owned here and deleted as soon as exec returns.
        std::unique_ptr<QDialog> deposits(createForm(formcode::BookingDeposits, this));
        if (deposits)
            deposits->exec();
        else
            showError(kNoFunctionMessage);
    } catch (const Error &e) {
        showError(e.message());
    }
    // Reached on every path through the try, since its errors are caught above, so both codes are
    // always put back.
    s.currentFormCode = formcode::Rooms;
    s.previousFormCode = previous;
}

void TfrmFw::toggleCheckOutMark()
{
    if (isEditing() || !passGate(Command::RoomChange))
        return;
    try {
        ToggleCheckOutMark(list());
    } catch (const Error &e) {
        showError(e.message());
    }
    // Shown again even after a failure, so the panel follows the list.
    showCurrent();
}

void TfrmFw::lockRoom() { cycle_->lock(); }
void TfrmFw::unlockRoom() { cycle_->unlock(); }

void TfrmFw::lockAllRooms()
{
    // Needs no edit in progress, the room-change right and a yes to the question.
    if (isEditing() || !passGate(Command::RoomChange) || !notifier().ask(QStringLiteral("是否要对所有房号进行加锁")))
        return;
    try {
        LockAllRooms(*dm_, appState().currentOperator);
    } catch (const Error &e) {
        showError(e.message());
        return;
    }
    notifier().inform(QStringLiteral("全部加锁成功！"));
    // The list is searched again with the current texts so it shows the new locks.
    search();
}

void TfrmFw::printForRoom(RoomCommand check, const QString &templateName)
{
    if (isEditing())
        return;
    const Records &rooms = list();
    // A fresh list named after the template, filled below by the contract or deposit query for the
    // current room id.
    const std::unique_ptr<Records> rows = newList(*dm_, templateName);
    QMap<QString, QString> texts;
    // The room check and every read share one try, so any failure shows its message and prints
    // nothing.
    try {
        checkRoomCommand(check, rooms);
        const qint64 room = rooms.integer(QStringLiteral("id"));
        const QString company = settingsOf(*dm_).comp;
        // The contract is chosen by the check, the receipt by the template name: printReceipt and
        // printDepositSlip share PrintDeposit and differ only in their template, which picks the
        // texts.
        if (check == RoomCommand::PrintContract) {
            OpenContract(*dm_, *rows, room);
            texts = contractTexts(*rows, rooms.text(QStringLiteral("code")), company, appState().fields);
        } else if (templateName == QLatin1String("receipt")) {
            OpenDepositSlip(*dm_, *rows, room);
            texts = checkInReceiptTexts(*rows, appState().fields, company, appState().currentOperator);
        } else {
            OpenDepositSlip(*dm_, *rows, room);
            texts = depositSlipTexts(*rows, company, appState().currentOperator);
        }
    } catch (const Error &e) {
        showError(e.message());
        return;
    }
    // A contract of a room without a tenancy prints nothing, silently.
    PrintDocument(templateName, texts, {{documentLink(templateName), rows.get()}},
                  check == RoomCommand::PrintContract ? EmptyRows::Silent : EmptyRows::Message);
}

void TfrmFw::printContract() { printForRoom(RoomCommand::PrintContract, QStringLiteral("contract")); }
void TfrmFw::printDepositSlip() { printForRoom(RoomCommand::PrintDeposit, QStringLiteral("yajin")); }
void TfrmFw::printReceipt() { printForRoom(RoomCommand::PrintDeposit, QStringLiteral("receipt")); }

void TfrmFw::exportList()
{
    // Nothing is exported while a room is being edited.
    if (!isEditing())
        ExportGrid(view_);
}

void TfrmFw::keyPressEvent(QKeyEvent *event)
{
    // Escape drops an open edit instead of closing the window.
    if (event->key() == Qt::Key_Escape && isEditing()) {
        cancelEdit();
        return;
    }
    TwDialog::keyPressEvent(event);
}

void TfrmFw::reject()
{
    // Any open edit is dropped first, also on the board, which then stays open.
    cancelEdit();
    // The board is a home page: it stays for the whole login.
    if (!board_)
        TwDialog::reject();
}

// --- registration ----------------------------------------------------------------

void registerRoomForms()
{
    // Employees get this window in its board shape as their home page, leaders get TfrmFw2, and
    // the rooms form code opens the plain window.
    registerHomePage(Role::Employee, [](QWidget *parent) -> QWidget * {
        return new TfrmFw(parent, nullptr, RoomWindowLayout::StaffBoard);
    });
    registerHomePage(Role::Leader, [](QWidget *parent) -> QWidget * { return new TfrmFw2(parent); });
    registerForm(formcode::Rooms, [](QWidget *parent) -> QDialog * { return new TfrmFw(parent); });
}

} // namespace tw
