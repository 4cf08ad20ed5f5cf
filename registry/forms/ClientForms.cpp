/*
 * Builds the client window, its room-aware list model and two pickers over client and room lists.
 * TfrmClient keeps the client list in a Tclass_ctr_Baseinfo controller and shows it through
 * RoomNamingListModel, which turns a room id in the expand8 column into the room's number using
 * summaries reloaded with every list load. Add, edit, save, cancel and delete go through an
 * EditingCycle, while searches, export, tenant types, card reading and import are refused during
 * an edit. RecordPicker lays out a search box, a list and 选择/返回. Its subclasses fill the list,
 * clear the chosen id on each showing, and write the chosen record into appState on 选择.
 */
#include "registry/forms/ClientForms.h"

#include "base/AppState.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Notifier.h"
#include "domain/Database.h"
#include "registry/Clients.h"
#include "registry/forms/CardForm.h"
#include "registry/forms/ClientImportForm.h"
#include "registry/forms/RoomForm.h"
#include "print/forms/GridExportView.h"
#include "shell/forms/Dispatcher.h"
#include "widgets/FormHelpers.h"

#include <QSplitter>
#include "shell/forms/FormRegistry.h"
#include "widgets/Services.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace tw {

namespace {

QString u(const char *text) { return QString::fromUtf8(text); }

// A list of some columns of a kind: its entries tell how the values show.
BaseinfoKind columnsOf(const BaseinfoKind &kind, const QList<std::pair<const char *, const char *>> &columns,
                       const QStringList &tenancyColumns = {})
{
    // Only the fields of the source kind are copied; its other members are not. The columns are
    // exactly the given pairs, in order.
    BaseinfoKind k;
    k.fields = kind.fields;
    for (const auto &[column, caption] : columns) {
        const QString name = QString::fromLatin1(column);
        // A column listed in tenancyColumns is marked ColumnShow::Tenancy and every other column
        // ColumnShow::Value. For the room picker, this marks zkhname, startdate and jzlx.
        k.columns << ListColumn{name, u(caption),
                                tenancyColumns.contains(name) ? ColumnShow::Tenancy : ColumnShow::Value, {}};
    }
    return k;
}

const BaseinfoKind &clientPickerKind()
{
    // Built once, on first use, from clientKind() and kept as a static, so the reference handed to
    // a model stays valid.
    static const BaseinfoKind k = columnsOf(
        clientKind(), {{"expand8", "房号"}, {"name", "客户名称"}, {"expand1", "性别"}, {"expand2", "身份证号"}});
    return k;
}

const BaseinfoKind &roomPickerKind()
{
    static const BaseinfoKind k = columnsOf(roomKind(),
                                            {{"expand30", "管理处"},
                                             {"expand7", "楼栋号"},
                                             {"code", "房号"},
                                             {"dxze", "内部编码"},
                                             {"zkhname", "客户名称"},
                                             {"startdate", "合同开始日期"},
                                             {"jzlx", "收费类型"},
                                             {"zjyxq", "租金有效期"},
                                             {"fwlx", "房屋类型"},
                                             {"yskye", "结余"}},
                                            {QStringLiteral("zkhname"), QStringLiteral("startdate"),
                                             QStringLiteral("jzlx")});
    return k;
}

// The row of the list holding the record with the id (-1 when none does).
int rowOfId(const Records &q, qint64 id)
{
    // A linear scan that returns the first match. Ids are read through toLongLong, so a row whose
    // id does not convert compares as 0.
    for (int r = 0; r < q.recordCount(); ++r)
        if (q.value(r, QStringLiteral("id")).toLongLong() == id)
            return r;
    return -1;
}

} // namespace

// --- lists naming a room -----------------------------------------------------

RoomNamingListModel::RoomNamingListModel(Records &list, const BaseinfoKind &kind, QString roomColumn, QObject *parent)
    : RecordListModel(list, kind, parent), roomColumn_(std::move(roomColumn))
{
}

void RoomNamingListModel::setRooms(const QHash<qint64, RoomSummary> &rooms)
{
    // A model reset makes the views redraw every room number and balance from the new summaries.
    beginResetModel();
    rooms_ = rooms;
    endResetModel();
}

const RoomSummary RoomNamingListModel::room(int row) const
{
    // An id not in rooms_ gives a default-constructed RoomSummary; a cell that does not convert
    // counts as id 0.
    return rooms_.value(list().value(row, roomColumn_).toLongLong());
}

QVariant RoomNamingListModel::data(const QModelIndex &index, int role) const
{
    // Columns past the kind's list give no data for any role.
    if (!index.isValid() || index.column() >= columnCount())
        return {};
    const ListColumn &c = kind().columns[index.column()];
    const bool shown = role == Qt::DisplayRole || role == Qt::EditRole;
    if (c.column == roomColumn_ && role == Qt::TextAlignmentRole)
        return {}; // a room number, not an amount
    // The cell is treated as a room id only when it converts to an integer. For example, 17 with
    // rooms_ holding 17 shows that room's code, and 17 without it shows an empty text. A cell that
    // does not convert falls through to the base model.
    if (shown && c.column == roomColumn_) {
        bool isId = false;
        const qint64 id = list().value(index.row(), roomColumn_).toLongLong(&isId);
        // 0 and 1 mean "no room yet": only a room's number is shown.
        if (isId)
            return rooms_.contains(id) ? rooms_.value(id).code : QString();
    }
    // For a Tenancy column, only the display, edit and alignment roles give data. Other roles
    // return empty instead of reaching the base model.
    if (c.show == ColumnShow::Tenancy) { // the room's balance
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return shown ? QVariant(room(index.row()).balance) : QVariant();
    }
    return RecordListModel::data(index, role);
}

// --- client window ---------------------------------------------------------------

TfrmClient::TfrmClient(QWidget *parent, TDM *dm) : TwDialog(parent), dm_(databaseOrNull(dm))
{
    // Without a database the window cannot be built, so anyone constructing it must expect a
    // UserError.
    if (!dm_)
        throw UserError(kNoFunctionMessage);
    const BaseinfoKind &kind = clientKind();
    controller_ = std::make_unique<Tclass_ctr_Baseinfo>(*dm_, kind, appState().currentOperator);

    setObjectName(QStringLiteral("TfrmClient"));
    setWindowTitle(kind.caption);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);

    try {
        // A failed refresh is only reported; the window is still built over whatever the list
        // holds.
        controller_->Refresh();
    } catch (const Error &e) {
        notifier().inform(e.message());
    }
    // The model and the view are both built over the controller's list, so list() must keep
    // referring to the controller's records for the window's lifetime.
    model_ = new RoomNamingListModel(list(), kind, QStringLiteral("expand8"), this);
    view_ = new RecordListView(list(), model_, kind.formCode, this);
    // The view can signal before entries_ exists, which is why showCurrent checks entries_.
    connect(view_, &RecordListView::currentRecordChanged, this, [this] { showCurrent(); });
    entries_ = new PanelEntries(kind, this);
    connect(entries_, &PanelEntries::left, this, &TfrmClient::entryLeft);

    auto *layout = new QVBoxLayout(this);
    QWidget *search = buildSearchBox();
    layout->addWidget(listOverEntries(view_, {search, buildPanel()}, this), 1);
    // buildButtons must run before the cycle is made, because it sets add_, which EditingCycle
    // receives.
    layout->addWidget(buildButtons());
    menu_ = editingMenu(view_, this,
                        {[this] { addClient(); }, [this] { editClient(); }, [this] { deleteClient(); },
                         [this] { exportList(); }});

    cycle_ = std::make_unique<EditingCycle>(*controller_, *entries_, *view_, this, menu_, add_);
    // The prepare hook refills the panel's type choices and show redisplays the current record.
    // The choices are also filled once now, for the first display.
    cycle_->prepare = [this] { entries_->fillTypeChoices(*controller_); };
    cycle_->show = [this] { showCurrent(); };
    entries_->fillTypeChoices(*controller_);
    try {
        // Room summaries are loaded after the list so its expand8 ids can be shown as room
        // numbers. A failure leaves them empty and only informs.
        model_->setRooms(roomSummaries(*dm_));
    } catch (const Error &e) {
        notifier().inform(e.message());
    }
    view_->selectCurrentRow();
    showCurrent();
    view_->fitColumns();
    view_->setFocus();
}

TfrmClient::~TfrmClient() = default; // the base puts the previous form code back

// The hint never drops below 1040 by 680, and a larger base hint is kept.
QSize TfrmClient::sizeHint() const { return TwDialog::sizeHint().expandedTo(QSize(1040, 680)); }

std::function<void(QWidget *)> &TfrmClient::importHook()
{
    // The hook is static and returned by reference, so it can be reassigned or emptied;
    // importClients checks it before every call.
    static std::function<void(QWidget *)> hook = [](QWidget *parent) { openClientImport(parent); };
    return hook;
}

QWidget *TfrmClient::buildSearchBox()
{
    auto *box = new QuickSearchBox(formcode::Clients, this);
    searchBox_ = box;
    searchName_ = box->addEntry(QStringLiteral("客户名称："), QStringLiteral("searchName"));
    searchIdNumber_ = box->addEntry(QStringLiteral("身份证号："), QStringLiteral("searchIdNumber"));
    box->addButton(QStringLiteral("查询显示"), QStringLiteral("searchButton"), [this] { search(); });
    box->addButton(QStringLiteral("全部数据"), QStringLiteral("allButton"), [this] { showAll(); });
    box->finish();
    return box;
}

QWidget *TfrmClient::buildPanel()
{
    panel_ = new QGroupBox(clientKind().panelCaption, this);
    panel_->setObjectName(QStringLiteral("panel"));
    setTag(panel_, formcode::Clients);
    auto *g = new QGridLayout(panel_);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(4);
    PanelEntries::Layout layout;
    layout.pairs = 3;
    // The grid holds three label and entry pairs per row, and the panel starts disabled.
    entries_->layOut(g, panel_, layout);
    panel_->setEnabled(false);
    return panel_;
}

QWidget *TfrmClient::buildButtons()
{
    auto *row = new CommandRow(formcode::Clients, this);
    add_ = row->add(QStringLiteral("新增"), QStringLiteral("addButton"), [this] { addClient(); });
    row->add(QStringLiteral("编辑"), QStringLiteral("editButton"), [this] { editClient(); });
    row->add(QStringLiteral("删除"), QStringLiteral("deleteButton"), [this] { deleteClient(); });
    row->add(QStringLiteral("导出"), QStringLiteral("exportButton"), [this] { exportList(); });
    // Save and cancel start disabled. add_ is kept so it can be handed to the editing cycle.
    row->add(QStringLiteral("保存"), QStringLiteral("saveButton"), [this] { saveClient(); })->setEnabled(false);
    row->add(QStringLiteral("取消"), QStringLiteral("cancelButton"), [this] { cancelEdit(); })->setEnabled(false);
    row->addSpacing(12);
    row->add(QStringLiteral("租户类型"), QStringLiteral("typesButton"), [this] { tenantTypes(); });
    row->add(QStringLiteral("读身份证扫描卡"), QStringLiteral("cardButton"), [this] { readCard(); });
    row->add(QStringLiteral("客户资料批量导入"), QStringLiteral("importButton"), [this] { importClients(); });
    row->finish();
    return row;
}

void TfrmClient::showCurrent()
{
    if (entries_)
        entries_->show(list());
}

void TfrmClient::reload(const std::function<void(Records &)> &read)
{
    try {
        // With no read function, the list is refreshed as it is. Room summaries are reloaded in
        // both cases so room numbers match the new rows, and errors are reported without leaving
        // the window.
        if (read)
            read(list());
        else
            list().refresh();
        model_->setRooms(roomSummaries(*dm_));
    } catch (const Error &e) {
        notifier().inform(e.message());
    }
    // The current row is reselected and the panel redrawn even after a failure.
    view_->selectCurrentRow();
    showCurrent();
}

void TfrmClient::entryLeft(const QString &column)
{
    // Only leaving the ID number entry, expand2, derives anything.
    if (column != QLatin1String("expand2"))
        return;
    const auto fields = idNumberFields(entries_->text(column), today());
    if (!fields)
        return; // an invalid number changes nothing
    // The birth date is written as yyyy-MM-dd, such as 1990-05-01, and the sex is always written.
    // The native place is written only when one was derived, so an empty result keeps what the
    // operator typed.
    entries_->setText(QStringLiteral("expand9"), fields->birthDate.toString(Qt::ISODate));
    entries_->setText(QStringLiteral("expand1"), fields->sex);
    if (!fields->nativePlace.isEmpty())
        entries_->setText(QStringLiteral("expand5"), fields->nativePlace);
}

// These delegate to the editing cycle, which carries out the add, edit, save, cancel and remove
// steps.
void TfrmClient::addClient() { cycle_->add(); }
void TfrmClient::editClient() { cycle_->edit(); }
bool TfrmClient::saveClient() { return cycle_->save(); }
void TfrmClient::cancelEdit() { cycle_->cancel(); }
void TfrmClient::deleteClient() { cycle_->remove(); }

void TfrmClient::search()
{
    // Searches are refused during an edit so the list under the open record is not replaced.
    if (isEditing())
        return;
    const QString name = searchName_->text().trimmed();
    const QString idNumber = searchIdNumber_->text().trimmed();
    // The lambda captures the texts by reference. reload calls it before returning, so they are
    // still alive.
    reload([&](Records &clients) { OpenClientSearch(clients, name, idNumber); });
}

void TfrmClient::showAll()
{
    if (isEditing())
        return;
    reload(OpenClientList);
}

void TfrmClient::exportList()
{
    if (!isEditing())
        ExportGrid(view_);
}

void TfrmClient::tenantTypes()
{
    if (!isEditing())
        Tclass_ctr_form::instance().Execute(QStringLiteral("act_zhlx"));
}

void TfrmClient::readCard()
{
    // Nothing happens while editing or when the card window saved no client.
    if (isEditing() || !readIdentityCard(*dm_, this))
        return;
    // The list is searched again with the current search texts, and the saved client's row is then
    // made current. If those texts filter the client out, rowOfId gives -1 and the current row
    // stays.
    search();
    const int row = rowOfId(list(), appState().selectedClient.id);
    if (row >= 0)
        list().setCurrentRow(row);
}

void TfrmClient::importClients()
{
    if (isEditing())
        return;
    if (!importHook()) {
        notifier().inform(kNoFunctionMessage);
        return;
    }
    // After the import hook returns, the list and rooms are reloaded so imported clients show.
    importHook()(this);
    reload();
}

void TfrmClient::reject()
{
    // cancelEdit runs on every close, editing or not, before the dialog is rejected.
    cancelEdit();
    TwDialog::reject();
}

// --- pickers ---------------------------------------------------------------------

RecordPicker::RecordPicker(TDM *dm, const QString &name, const QString &title, QWidget *parent)
    : TwDialog(parent), dm_(databaseOrNull(dm)), list_(newList(dm_, name))
{
    if (!dm_)
        throw UserError(kNoFunctionMessage);
    setObjectName(name);
    setWindowTitle(title);
    // The search box gets form code 0. Subclasses add their entries to it before calling build,
    // which adds the buttons and finishes it.
    search_ = new QuickSearchBox(0, this);
}

void RecordPicker::build(RecordListModel *model)
{
    search_->addButton(QStringLiteral("查询显示"), QStringLiteral("searchButton"), [this] { search(); });
    search_->addButton(QStringLiteral("全部数据"), QStringLiteral("allButton"), [this] { showAll(); });
    search_->finish();
    view_ = new RecordListView(*list_, model, 0, this);
    // A double click does the same as 选择.
    connect(view_, &QAbstractItemView::doubleClicked, this, [this] { pick(); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *choose = new QPushButton(QStringLiteral("选择"), this);
    choose->setObjectName(QStringLiteral("chooseButton"));
    choose->setAutoDefault(false);
    auto *back = new QPushButton(QStringLiteral("返回"), this);
    back->setObjectName(QStringLiteral("backButton"));
    back->setAutoDefault(false);
    connect(choose, &QPushButton::clicked, this, &RecordPicker::pick);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(choose);
    buttons->addWidget(back);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(search_);
    layout->addWidget(view_, 1);
    layout->addLayout(buttons);
    resize(900, 560);
}

void RecordPicker::load(const std::function<void(Records &)> &read)
{
    try {
        // loaded runs only when read succeeded, so derived data is fetched after the rows. On a
        // failure the error is reported, and the list is still moved to its first row and shown.
        read(*list_);
        loaded();
    } catch (const Error &e) {
        notifier().inform(e.message());
    }
    list_->first();
    view_->selectCurrentRow();
    view_->fitColumns();
}

void RecordPicker::pick()
{
    // An empty list, or one past its last record, picks nothing and leaves the window open.
    if (list_->atEnd())
        return;
    // take writes the current record into appState before accept, so a caller that reads appState
    // after the dialog returns sees it.
    take();
    accept();
}

TfrmSel_client::TfrmSel_client(QWidget *parent, TDM *dm)
    : RecordPicker(dm, QStringLiteral("TfrmSel_client"), QStringLiteral("客户选择窗体"), parent)
{
    name_ = search_->addEntry(QStringLiteral("客户名称："), QStringLiteral("searchName"));
    model_ = new RoomNamingListModel(*list_, clientPickerKind(), QStringLiteral("expand8"), this);
    build(model_);
    // The picker opens with the full list already loaded.
    showAll();
}

void TfrmSel_client::search()
{
    const QString name = name_->text().trimmed();
    load([&](Records &clients) { OpenClientSearch(clients, name, {}); });
}

void TfrmSel_client::showAll() { load(OpenClientList); }

void TfrmSel_client::showEvent(QShowEvent *event)
{
    // The id is cleared on each showing, so chooseClient returns false unless 选择 sets a client
    // during this showing.
    appState().selectedClient.id = 0;
    RecordPicker::showEvent(event);
}

void TfrmSel_client::take() { appState().selectedClient = selectedClientOf(*list_); }

void TfrmSel_client::loaded() { model_->setRooms(roomSummaries(*dm_)); }

TfrmSel_fw::TfrmSel_fw(QWidget *parent, TDM *dm)
    : RecordPicker(dm, QStringLiteral("TfrmSel_fw"), QStringLiteral("房屋选择窗体"), parent)
{
    room_ = search_->addEntry(QStringLiteral("房号："), QStringLiteral("searchRoom"));
    code_ = search_->addEntry(QStringLiteral("内部编码："), QStringLiteral("searchCode"));
    client_ = search_->addEntry(QStringLiteral("客户名称："), QStringLiteral("searchClient"));
    model_ = new RoomListModel(*list_, roomPickerKind(), false, this);
    build(model_);
    // Resized after build, replacing build's 900 by 560 to fit the wider room columns.
    resize(1100, 600);
    showAll();
}

void TfrmSel_fw::search()
{
    const QString room = room_->text().trimmed();
    const QString code = code_->text().trimmed();
    const QString client = client_->text().trimmed();
    load([&](Records &rooms) { OpenRoomSearch(rooms, room, code, client); });
}

void TfrmSel_fw::showAll()
{
    load([](Records &rooms) { OpenRoomList(rooms, RoomFilter::All); });
}

void TfrmSel_fw::showEvent(QShowEvent *event)
{
    // As with clients, the room id is cleared so that only a pick made during this showing counts.
    appState().selectedRoom.id = 0;
    RecordPicker::showEvent(event);
}

void TfrmSel_fw::take() { appState().selectedRoom = selectedRoomOf(*list_); }

void TfrmSel_fw::loaded() { model_->setTenancies(currentTenancies(*dm_)); }

bool chooseClient(TDM &dm, QWidget *parent)
{
    TfrmSel_client picker(parent, &dm);
    // Both an accepted dialog and a non-zero id are needed, so a picked record whose id is 0
    // counts as no choice.
    return dialogs().run(picker) == QDialog::Accepted && appState().selectedClient.id != 0;
}

bool chooseRoom(TDM &dm, QWidget *parent)
{
    TfrmSel_fw picker(parent, &dm);
    return dialogs().run(picker) == QDialog::Accepted && appState().selectedRoom.id != 0;
}

// --- registration ----------------------------------------------------------------

void registerClientForms()
{
    // The factory uses the default dm, so TfrmClient's constructor may throw UserError when
    // databaseOrNull finds no database.
    registerForm(formcode::Clients, [](QWidget *parent) -> QDialog * { return new TfrmClient(parent); });
}

} // namespace tw
