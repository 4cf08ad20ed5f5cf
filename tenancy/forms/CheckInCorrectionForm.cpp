#include "tenancy/forms/CheckInCorrectionForm.h"

#include "base/AppState.h"
#include "base/Errors.h"
#include "base/Money.h"
#include "base/Notifier.h"
#include "data/DataModule.h"
#include "data/Query.h"
#include "print/forms/GridExportView.h"
#include "registry/forms/BaseinfoWidgets.h"
#include "registry/forms/ClientForms.h"
#include "shell/forms/Dispatcher.h"
#include "shell/forms/FormHelpers.h"
#include "shell/forms/FormRegistry.h"
#include "shell/forms/RoomWindows.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace tw {

namespace {

const QString kCaption = QStringLiteral("客户入住纠正");

bool isDeposit(const QString &column)
{
    return column == QLatin1String("yj1") || column == QLatin1String("yj2") || column == QLatin1String("yj3")
           || column == QLatin1String("yj4");
}

} // namespace

TfrmRz1::TfrmRz1(const QString &roomCode, QWidget *parent, TDM *dm)
    : TwDialog(parent), dm_(dm ? dm : TDM::instance()),
      list_(std::make_unique<Query>(dm_, QStringLiteral("checkIns"))),
      entries_(std::make_unique<PanelEntries>(checkInCorrectionKind(), this))
{
    if (!dm_)
        throw UserError(kNoFunctionMessage);
    clientPicker = &tw::chooseClient;
    const int code = kCheckInCorrectionForm;
    setObjectName(QStringLiteral("TfrmRz1"));
    setWindowTitle(kCaption);
    auto *layout = new QVBoxLayout(this);

    auto *searchBox = new QuickSearchBox(code, this);
    searchRoom_ = searchBox->addEntry(QStringLiteral("房号："), QStringLiteral("searchRoom"));
    searchCode_ = searchBox->addEntry(QStringLiteral("内部编码："), QStringLiteral("searchCode"));
    searchClient_ = searchBox->addEntry(QStringLiteral("客户名称："), QStringLiteral("searchClient"));
    searchBox->addButton(QStringLiteral("查询显示"), QStringLiteral("search"), [this] { search(); });
    searchBox->addButton(QStringLiteral("查询历史"), QStringLiteral("history"), [this] { searchHistory(); });
    searchBox->addButton(QStringLiteral("全部数据"), QStringLiteral("all"), [this] { showAll(); });
    searchBox->finish();
    for (QLineEdit *e : {searchRoom_, searchCode_, searchClient_})
        connect(e, &QLineEdit::returnPressed, this, &TfrmRz1::search);
    commands_ << searchBox;
    layout->addWidget(searchBox);

    view_ = new RecordListView(*list_, new BaseinfoListModel(*list_, checkInCorrectionKind(), this), code, this);
    view_->setItemDelegate(new AmountDelegate(view_));
    view_->setToolTip(QStringLiteral("点鼠标右键更多功能！"));
    connect(view_, &RecordListView::currentRecordChanged, this, &TfrmRz1::showCurrent);
    layout->addWidget(view_, 1);

    auto *box = new QGroupBox(checkInCorrectionKind().panelCaption, this);
    auto *grid = new QGridLayout(box);
    PanelEntries::Layout how;
    how.pairs = 4;
    how.suffix = [this](const PanelField &f, QWidget *) -> QWidget * {
        if (f.column != QLatin1String("zkhname"))
            return nullptr;
        auto *choose = new QPushButton(QStringLiteral("选"), this);
        choose->setObjectName(QStringLiteral("chooseClientButton"));
        choose->setAutoDefault(false);
        choose->setMaximumWidth(40);
        connect(choose, &QPushButton::clicked, this, &TfrmRz1::chooseClient);
        return choose;
    };
    entries_->layOut(grid, box, how);
    panel_ = box;
    layout->addWidget(box);
    connect(entries_.get(), &PanelEntries::left, this, &TfrmRz1::left);

    auto *row = new CommandRow(code, this);
    commands_ << row->add(QStringLiteral("编辑"), QStringLiteral("edit"), [this] { edit(); });
    editCommands_ << row->add(QStringLiteral("保存"), QStringLiteral("save"), [this] { save(); })
                  << row->add(QStringLiteral("取消"), QStringLiteral("cancel"), [this] { cancel(); });
    commands_ << row->add(QStringLiteral("删除"), QStringLiteral("remove"), [this] { removeSelected(); })
              << row->add(QStringLiteral("导出"), QStringLiteral("export"), [this] { exportList(); });
    row->finish();
    layout->addWidget(row);

    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("popupMenu"));
    addMenuCommand(menu_, this, QStringLiteral("入住编辑"), QKeySequence(), [this] { edit(); });
    addMenuCommand(menu_, this, QStringLiteral("删除入住"), QKeySequence(), [this] { removeSelected(); });
    menu_->addSeparator();
    addMenuCommand(menu_, this, QStringLiteral("数据加锁,只许本人操作"), QKeySequence(), [this] { lock(); });
    addMenuCommand(menu_, this, QStringLiteral("数据解锁,大家可修改数据"), QKeySequence(), [this] { unlock(); });
    menu_->addSeparator();
    addMenuCommand(menu_, this, QStringLiteral("入住数据导出"), QKeySequence(), [this] { exportList(); });
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view_, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        if (!editing_)
            menu_->popup(view_->viewport()->mapToGlobal(at));
    });
    resize(1100, 720);
    setEditing(false);
    searchRoom_->setText(roomCode);
    search();
}

TfrmRz1::~TfrmRz1() = default;

void TfrmRz1::setEditing(bool on)
{
    editing_ = on;
    entries_->setEditing(on);
    panel_->setEnabled(on);
    view_->setEnabled(!on);
    for (QWidget *w : commands_)
        w->setEnabled(!on);
    for (QWidget *w : editCommands_)
        w->setEnabled(on);
}

void TfrmRz1::reload(const TenancySearch &search, bool ended)
{
    try {
        OpenTenancies(*dm_, *list_, search, ended);
    } catch (const Error &e) {
        notifier().warn(e.message());
    }
    view_->selectCurrentRow();
    showCurrent();
}

void TfrmRz1::search()
{
    reload({searchRoom_->text().trimmed(), searchCode_->text().trimmed(), searchClient_->text().trimmed()}, false);
}

void TfrmRz1::searchHistory()
{
    reload({searchRoom_->text().trimmed(), searchCode_->text().trimmed(), searchClient_->text().trimmed()}, true);
}

void TfrmRz1::showAll() { reload({}, false); }

void TfrmRz1::showCurrent()
{
    if (!editing_)
        entries_->show(*list_);
}

void TfrmRz1::left(const QString &column)
{
    if (!editing_ || !isDeposit(column))
        return;
    double total = 0;
    for (const char *c : {"yj1", "yj2", "yj3", "yj4"}) {
        const QString text = entries_->text(QString::fromLatin1(c)).trimmed();
        if (!TDM::CheckNumeric(text))
            return;
        total += text.toDouble();
    }
    entries_->setText(QStringLiteral("sbyj"), QString::number(RoundCents(total), 'f', 2));
}

void TfrmRz1::edit()
{
    if (editing_)
        return;
    if (list_->atEnd()) {
        notifier().inform(QStringLiteral("没有可编辑的数据!"));
        return;
    }
    try {
        TDM::CheckLock(*list_, appState().currentOperator);
    } catch (const Error &e) {
        notifier().warn(e.message());
        return;
    }
    setEditing(true);
    entries_->focus(QStringLiteral("startdate"));
}

void TfrmRz1::chooseClient()
{
    if (!editing_ || !clientPicker || !clientPicker(*dm_, this))
        return;
    const SelectedClient &c = appState().selectedClient;
    if (c.id == 0)
        return;
    list_->setValue(QStringLiteral("kh_id"), c.id);
    list_->setValue(QStringLiteral("zkhname"), c.name);
    list_->setValue(QStringLiteral("lxdh"), c.phone);
    list_->setValue(QStringLiteral("sfzh"), c.idNumber);
    entries_->setText(QStringLiteral("zkhname"), c.name);
}

bool TfrmRz1::save()
{
    if (!editing_)
        return false;
    const QString wrong = entries_->firstNonNumeric();
    if (!wrong.isEmpty()) {
        notifier().warn(kNotNumericMessage);
        entries_->focus(wrong);
        return false;
    }
    try {
        entries_->collect(*list_);
        SaveCheckInCorrection(*dm_, *list_, appState().currentOperator);
    } catch (const Error &e) {
        notifier().warn(e.message());
        return false;
    }
    setEditing(false);
    try {
        list_->refresh();
    } catch (const Error &e) {
        notifier().warn(e.message());
    }
    view_->selectCurrentRow();
    showCurrent();
    return true;
}

void TfrmRz1::cancel()
{
    list_->cancel();
    setEditing(false);
    showCurrent();
}

void TfrmRz1::removeSelected()
{
    if (editing_)
        return;
    const QString op = appState().currentOperator;
    try {
        CheckCheckInDeletable(*dm_, *list_, op);
        if (!AskDelete(checkInCorrectionKind().deleteName))
            return;
        DeleteCheckIn(*dm_, *list_, op);
    } catch (const Error &e) {
        notifier().warn(e.message());
    }
    view_->selectCurrentRow();
    showCurrent();
}

void TfrmRz1::exportList() { ExportGrid(view_, openExport); }

void TfrmRz1::lock()
{
    ChangeRowLock(*dm_, *list_, true);
    showCurrent();
}

void TfrmRz1::unlock()
{
    ChangeRowLock(*dm_, *list_, false);
    showCurrent();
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
