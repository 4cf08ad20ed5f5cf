#include "tenancy/forms/CheckInCorrectionForm.h"

#include "base/AppState.h"
#include "base/Errors.h"
#include "base/Money.h"
#include "base/Notifier.h"
#include "data/DataModule.h"
#include "data/Query.h"
#include "registry/forms/ClientForms.h"
#include "shell/forms/FormHelpers.h"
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

bool isDeposit(const QString &column)
{
    return column == QLatin1String("yj1") || column == QLatin1String("yj2") || column == QLatin1String("yj3")
           || column == QLatin1String("yj4");
}

} // namespace

TfrmRz1::TfrmRz1(const QString &roomCode, QWidget *parent, TDM *dm)
    : CorrectionWindow(checkInCorrectionKind(), QStringLiteral("startdate"), parent, dm)
{
    clientPicker = &tw::chooseClient;
    const int code = kCheckInCorrectionForm;
    setObjectName(QStringLiteral("TfrmRz1"));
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
    addListAndPanel(layout, how);
    connect(entries_.get(), &PanelEntries::left, this, &TfrmRz1::left);

    auto *row = new CommandRow(code, this);
    commands_ << row->add(QStringLiteral("编辑"), QStringLiteral("edit"), [this] { edit(); });
    editCommands_ << row->add(QStringLiteral("保存"), QStringLiteral("save"), [this] { save(); })
                  << row->add(QStringLiteral("取消"), QStringLiteral("cancel"), [this] { cancel(); });
    commands_ << row->add(QStringLiteral("删除"), QStringLiteral("remove"), [this] { removeSelected(); })
              << row->add(QStringLiteral("导出"), QStringLiteral("export"), [this] { exportList(); });
    row->finish();
    layout->addWidget(row);

    addMenuCommand(menu_, this, QStringLiteral("入住编辑"), QKeySequence(), [this] { edit(); });
    addMenuCommand(menu_, this, QStringLiteral("删除入住"), QKeySequence(), [this] { removeSelected(); });
    addLockCommands();
    addMenuCommand(menu_, this, QStringLiteral("入住数据导出"), QKeySequence(), [this] { exportList(); });
    resize(1100, 720);
    setEditing(false);
    searchRoom_->setText(roomCode);
    search();
}

TfrmRz1::~TfrmRz1() = default;

void TfrmRz1::reload(const TenancySearch &search, bool ended)
{
    openList([&] { OpenTenancies(*dm_, *list_, search, ended); });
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

void TfrmRz1::shown()
{
    // A cycle that is not offered (a daily tenancy) is still shown, so that
    // saving other corrections keeps it.
    auto *cycle = qobject_cast<QComboBox *>(entries_->entry(QStringLiteral("jzlx_old")));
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
    double total = 0;
    for (const char *c : {"yj1", "yj2", "yj3", "yj4"}) {
        const QString text = entries_->text(QString::fromLatin1(c)).trimmed();
        if (!TDM::CheckNumeric(text))
            return;
        total += text.toDouble();
    }
    entries_->setText(QStringLiteral("sbyj"), QString::number(RoundCents(total), 'f', 2));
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
    if (!editing_ || !entriesAreNumbers())
        return false;
    try {
        entries_->collect(*list_);
        SaveCheckInCorrection(*dm_, *list_, appState().currentOperator);
    } catch (const Error &e) {
        notifier().warn(e.message());
        return false;
    }
    showSaved();
    return true;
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
