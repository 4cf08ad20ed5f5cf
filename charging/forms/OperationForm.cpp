/*
 * The single settlement window. The operator picks a let room and a month, and the window fetches
 * the charge to settle (BeginSettlement for a new one, ReopenCharge for a stored one). It shows
 * the previous readings and recomputes the bill as readings and replaced-meter usages are typed,
 * then saves through SaveSingleSettlement. The state is shared across the methods: start_data_
 * holds the record being settled and computed_ the latest settlement. storedId_ is the stored id
 * (0 for a new charge), filling_ keeps programmatic changes from triggering prepare, and editing_
 * switches between the input panel and the list. The order is startNew or editSelected, then
 * setEditing(true), then prepare or recompute, then save or cancel, and finally setEditing(false)
 * with a reload.
 */
#include "charging/forms/OperationForm.h"

#include "base/Numbers.h"

#include "widgets/RecordWidgets.h"
#include "charging/forms/ChargePrints.h"
#include "charging/forms/MeterPhotoView.h"
#include "charging/MeterPhotos.h"

#include "base/AppState.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Notifier.h"
#include "domain/Database.h"
#include "print/forms/GridExportView.h"
#include "widgets/RecordWidgets.h"
#include "registry/forms/ClientForms.h"
#include "shell/forms/FormRegistry.h"
#include "shell/forms/Dispatcher.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>

namespace tw {

namespace {

// Form number of this window, used for registration, the command row and the search box.
constexpr int kFormCode = 27;
const QString kCaption = QStringLiteral("单个结算");
// These three tables are indexed directly by a Utility value, so the enumerators of kRead must lie
// in 0..3. The names become the object names of the reading, usage and replaced-meter widgets.
const char *const kReadingColumns[4] = {"ls", "rs", "df", "mq"};
const char *const kUsageColumns[4] = {"lsyl", "rsyl", "ydl", "mqyl"};
const char *const kReplacedColumns[4] = {"isls", "isrs", "isdb", "ismq"};
// The utilities the window can read; those a room is charged for by reading
// are shown (cold water and electricity always when the office shows the
// readings for every room).
const Utility kRead[] = {ColdWater, HotWater, Power, Gas};

// The open charges as the list shows them.
ListColumns openChargeColumns()
{
    // Each pair is a query field and its caption. The order here is the column order of the list.
    return {{QStringLiteral("thismonth"), QStringLiteral("结算月份")}, {QStringLiteral("glc"), QStringLiteral("管理处")},
            {QStringLiteral("fw_code"), QStringLiteral("房号")},      {QStringLiteral("fwcode"), QStringLiteral("内部编码")},
            {QStringLiteral("zfdate"), QStringLiteral("合同开始日期")}, {QStringLiteral("jzlx"), QStringLiteral("收费类型")},
            {QStringLiteral("jfdate1"), QStringLiteral("结算时间")},   {QStringLiteral("fwzj"), QStringLiteral("房屋租金")},
            // The meter photo of the reading, opened by the command "照片".
            {QStringLiteral("photo"), QStringLiteral("抄表照片")}};
}

} // namespace

TfrmOperation::TfrmOperation(QWidget *parent, TDM *dm)
    : TwDialog(parent), dm_(databaseOrNull(dm)), list_(newList(dm_, QStringLiteral("charges")))
{
    // Without a database the window refuses to open before any widget is built.
    if (!dm_)
        throw UserError(kNoFunctionMessage); // no database to settle in
    setObjectName(QStringLiteral("TfrmOperation"));
    setWindowTitle(kCaption);
    build();
    // A failure to list the rooms is only reported. The window still opens with an empty room
    // list.
    try {
        fillRooms();
    } catch (const Error &e) {
        notifier().warn(e.message());
    }
    reload();
    // The window starts in browsing mode: the input panel is disabled and the list and commands
    // are enabled.
    setEditing(false);
}

TfrmOperation::~TfrmOperation() = default;

void TfrmOperation::build()
{
    auto *layout = new QVBoxLayout(this);
    input_ = new QGroupBox(QStringLiteral("结算输入框"), this);
    auto *grid = new QGridLayout(input_);
    room_ = new QComboBox(input_);
    room_->setObjectName(QStringLiteral("fw_code"));
    auto *pick = new QPushButton(QStringLiteral("选"), input_);
    pick->setObjectName(QStringLiteral("pickRoom"));
    connect(pick, &QPushButton::clicked, this, &TfrmOperation::pickRoom);
    cycle_ = new QLabel(input_);
    start_ = new QLabel(input_);
    year_ = new QSpinBox(input_);
    year_->setObjectName(QStringLiteral("cb_year"));
    year_->setRange(1990, 2100);
    month_ = new QSpinBox(input_);
    month_->setObjectName(QStringLiteral("cb_month"));
    month_->setRange(1, 12);
    auto *refetch = new QPushButton(QStringLiteral("重取前刻度"), input_);
    connect(refetch, &QPushButton::clicked, this, &TfrmOperation::prepare);
    room_->setMinimumWidth(150);
    pick->setFixedWidth(32);
    const QDate today = tw::today();
    year_->setValue(today.year());
    month_->setValue(today.month());
    // Columns: label, entry, label, value, the meter-replaced box, its usage.
    auto *roomRow = new QHBoxLayout;
    roomRow->addWidget(room_, 1);
    roomRow->addWidget(pick);
    auto *monthRow = new QHBoxLayout;
    monthRow->addWidget(year_);
    monthRow->addWidget(new QLabel(QStringLiteral("年"), input_));
    monthRow->addWidget(month_);
    monthRow->addWidget(new QLabel(QStringLiteral("月"), input_));
    monthRow->addStretch();
    grid->addWidget(new QLabel(QStringLiteral("房号："), input_), 0, 0);
    grid->addLayout(roomRow, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("收费类型："), input_), 0, 2);
    grid->addWidget(cycle_, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("合同开始日期："), input_), 0, 4);
    grid->addWidget(start_, 0, 5);
    grid->addWidget(new QLabel(QStringLiteral("结算月份："), input_), 1, 0);
    grid->addLayout(monthRow, 1, 1);
    grid->addWidget(refetch, 1, 2, 1, 2, Qt::AlignLeft);
    grid->setColumnMinimumWidth(3, 90);
    grid->setColumnStretch(6, 1);
    // The policy captions are indexed by utility. They label the reading rows and the usage
    // placeholders.
    const auto captions = CurrentSettlementPolicy(*dm_).captions;
    // The reading group "抄刻度": shown only when the basic settings ask for
    // it; hidden, the current readings stay the previous ones.
    readingGroup_ = new QGroupBox(QStringLiteral("抄刻度"), input_);
    readingGroup_->setObjectName(QStringLiteral("readingGroup"));
    auto *readingGrid = new QGridLayout(readingGroup_);
    grid->addWidget(readingGroup_, 2, 0, 1, 7);
    int row = 0;
    for (Utility u : kRead) {
        readings_[u] = new QLineEdit(input_);
        readings_[u]->setObjectName(QString::fromLatin1(kReadingColumns[u]));
        previous_[u] = new QLabel(input_);
        // Two checks run on the reading entry. editingFinished runs the strict parse in
        // readingLeft, which warns and keeps focus. textEdited runs readingTyped, which reports
        // problems quietly in readingProblem_ as the operator types.
        connect(readings_[u], &QLineEdit::editingFinished, this, [this, u] { readingLeft(u); });
        replaced_[u] = new QCheckBox(QStringLiteral("换表"), input_);
        replaced_[u]->setObjectName(QString::fromLatin1(kReplacedColumns[u]));
        connect(replaced_[u], &QCheckBox::clicked, this, [this, u](bool on) { replacedToggled(u, on); });
        usages_[u] = new QLineEdit(input_);
        usages_[u]->setObjectName(QString::fromLatin1(kUsageColumns[u]));
        usages_[u]->setPlaceholderText(captions[u] + QStringLiteral("用量"));
        usages_[u]->setToolTip(QStringLiteral("换表后本期的用量"));
        // The usage entry is needed only for a replaced meter, so it stays hidden until the box is
        // ticked.
        usages_[u]->hide();
        connect(usages_[u], &QLineEdit::editingFinished, this, [this, u] { usageLeft(u); });
        connect(readings_[u], &QLineEdit::textEdited, this, [this, u] { readingTyped(u); });
        uses_[u] = new QLabel(input_);
        uses_[u]->setObjectName(QStringLiteral("use_") + QString::fromLatin1(kReadingColumns[u]));
        uses_[u]->setMinimumWidth(60);
        amounts_[u] = new QLabel(input_);
        amounts_[u]->setObjectName(QStringLiteral("amount_") + QString::fromLatin1(kReadingColumns[u]));
        amounts_[u]->setMinimumWidth(70);
        auto *caption = new QLabel(captions[u] + QStringLiteral("前刻度："), input_);
        auto *current = new QLabel(QStringLiteral("现刻度："), input_);
        auto *use = new QLabel(QStringLiteral("用量："), input_);
        auto *amount = new QLabel(QStringLiteral("金额："), input_);
        readingGrid->addWidget(caption, row, 0);
        readingGrid->addWidget(previous_[u], row, 1);
        readingGrid->addWidget(current, row, 2);
        readingGrid->addWidget(readings_[u], row, 3);
        readingGrid->addWidget(use, row, 4);
        readingGrid->addWidget(uses_[u], row, 5);
        readingGrid->addWidget(amount, row, 6);
        readingGrid->addWidget(amounts_[u], row, 7);
        readingGrid->addWidget(replaced_[u], row, 8);
        readingGrid->addWidget(usages_[u], row, 9);
        // rowWidgets_ leaves out the usage entry, so showReadingRows can hide a row without
        // showing its usage entry.
        rowWidgets_[u] = {caption, previous_[u], current, readings_[u], use, uses_[u], amount, amounts_[u], replaced_[u]};
        ++row;
    }
    readingProblem_ = new QLabel(input_);
    readingProblem_->setObjectName(QStringLiteral("readingProblem"));
    readingProblem_->setStyleSheet(QStringLiteral("color: #c00000;"));
    readingGrid->addWidget(readingProblem_, row++, 0, 1, 10);
    auto *photo = new QPushButton(QStringLiteral("抄表照片..."), input_);
    photo->setObjectName(QStringLiteral("choosePhoto"));
    photoName_ = new QLabel(input_);
    photoName_->setObjectName(QStringLiteral("photoName"));
    // The chosen file is only remembered here. It is handed to SaveSingleSettlement on save and
    // forgotten on save or cancel.
    connect(photo, &QPushButton::clicked, this, [this] {
        const QString file = ChooseMeterPhoto(this);
        if (!file.isEmpty()) {
            photoSource_ = file;
            photoName_->setText(QFileInfo(file).fileName());
        }
    });
    readingGrid->addWidget(photo, row, 0);
    readingGrid->addWidget(photoName_, row, 1, 1, 8);
    readingGrid->setColumnStretch(10, 1);
    showReadingRows();
    total_ = new QLabel(input_);
    total_->setObjectName(QStringLiteral("zj"));
    grid->addWidget(new QLabel(QStringLiteral("合计："), input_), 3, 0);
    grid->addWidget(total_, 3, 1);
    layout->addWidget(input_);

    // Room and month changes refetch the start data. Changes made by code set filling_ first so
    // they do not trigger it.
    auto changed = [this] {
        if (!filling_)
            prepare();
    };
    connect(room_, &QComboBox::currentIndexChanged, this, changed);
    connect(year_, &QSpinBox::valueChanged, this, changed);
    connect(month_, &QSpinBox::valueChanged, this, changed);

    auto *commands = new CommandRow(kFormCode, this);
    // commands_ collects every widget disabled while editing. Save and cancel are kept apart
    // because they are enabled the other way round.
    commands_ << commands->add(QStringLiteral("单个结算"), QStringLiteral("add"), [this] { startNew(); })
              << commands->add(QStringLiteral("编辑"), QStringLiteral("edit"), [this] { editSelected(); })
              << commands->add(QStringLiteral("删除"), QStringLiteral("remove"), [this] { removeSelected(); });
    saveButton_ = commands->add(QStringLiteral("保存"), QStringLiteral("save"), [this] { save(); });
    cancelButton_ = commands->add(QStringLiteral("取消"), QStringLiteral("cancel"), [this] { cancel(); });
    commands->addSpacing(16);
    commands_ << commands->add(QStringLiteral("打印通知单"), QStringLiteral("printNotices"), [this] { printNotices(); })
              << commands->add(QStringLiteral("单个通知单"), QStringLiteral("printNotice"),
                               [this] { printSelectedNotice(); })
              << commands->add(QStringLiteral("导出抄表单"), QStringLiteral("export"), [this] { exportList(); })
              << commands->add(QStringLiteral("照片"), QStringLiteral("showPhoto"), [this] { showSelectedPhoto(); });
    commands->finish();
    layout->addWidget(commands);

    auto *searchBox = new QuickSearchBox(kFormCode, this);
    searchRoom_ = searchBox->addEntry(QStringLiteral("房号："), QStringLiteral("searchRoom"));
    searchCode_ = searchBox->addEntry(QStringLiteral("内部编码："), QStringLiteral("searchCode"));
    searchBox->addButton(QStringLiteral("查询显示"), QStringLiteral("search"), [this] { search(); });
    searchBox->addButton(QStringLiteral("全部数据"), QStringLiteral("all"), [this] { reload(); });
    searchBox->finish();
    for (QLineEdit *e : {searchRoom_, searchCode_})
        connect(e, &QLineEdit::returnPressed, this, &TfrmOperation::search);
    // The search box is disabled during editing too, so the list cannot be reopened under an open
    // settlement.
    commands_ << searchBox;
    layout->addWidget(searchBox);

    view_ = new RecordListView(*list_, new RecordListModel(*list_, openChargeColumns(), this), kFormCode, this);
    view_->setItemDelegate(new AmountDelegate(view_));
    view_->setToolTip(QStringLiteral("点鼠标右键更多功能！"));
    layout->addWidget(view_, 1);

    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("popupMenu"));
    addMenuCommand(menu_, this, QStringLiteral("单个结算"), QKeySequence(), [this] { startNew(); });
    addMenuCommand(menu_, this, QStringLiteral("数据编辑"), QKeySequence(), [this] { editSelected(); });
    addMenuCommand(menu_, this, QStringLiteral("数据删除"), QKeySequence(), [this] { removeSelected(); });
    menu_->addSeparator();
    addMenuCommand(menu_, this, QStringLiteral("打印通知单"), QKeySequence(), [this] { printNotices(); });
    addMenuCommand(menu_, this, QStringLiteral("单个通知单"), QKeySequence(), [this] { printSelectedNotice(); });
    menu_->addSeparator();
    addMenuCommand(menu_, this, QStringLiteral("导出抄表单"), QKeySequence(), [this] { exportList(); });
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view_, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // The popup menu is offered only while browsing.
        if (!editing_)
            menu_->popup(view_->viewport()->mapToGlobal(at));
    });
    resize(960, 640);
}

QLineEdit *TfrmOperation::readingEntry(Utility u) const { return readings_[u]; }

void TfrmOperation::setEditing(bool on)
{
    // Turns the input panel and the browsing controls on and off as opposites. Save and cancel
    // follow the input panel.
    editing_ = on;
    input_->setEnabled(on);
    view_->setEnabled(!on);
    for (QWidget *w : commands_)
        w->setEnabled(!on);
    saveButton_->setEnabled(on);
    cancelButton_->setEnabled(on);
}

void TfrmOperation::fillRooms()
{
    // filling_ is set while the combo is rebuilt, so the index changes do not call prepare. The
    // first item is blank with id 0 and means no room. filling_ is cleared at the end, which
    // callers that need it kept on must undo.
    filling_ = true;
    room_->clear();
    room_->addItem(QString(), qint64(0));
    for (const LetRoom &r : LetRooms(*dm_))
        room_->addItem(r.code, r.id);
    filling_ = false;
}

QString TfrmOperation::month() const
{
    // The settlement month is formatted as yyyyMM with zero padding, so month 7 becomes the year
    // followed by "07".
    return QStringLiteral("%1%2").arg(year_->value(), 4, 10, QLatin1Char('0')).arg(month_->value(), 2, 10, QLatin1Char('0'));
}

void TfrmOperation::reload()
{
    searchRoom_->clear();
    searchCode_->clear();
    search();
}

void TfrmOperation::search()
{
    try {
        OpenChargeList(*dm_, *list_, searchRoom_->text().trimmed(), searchCode_->text().trimmed());
    } catch (const Error &e) {
        notifier().warn(e.message());
    }
    // The model is refreshed even when opening failed, so the view never shows rows left over from
    // the previous query.
    static_cast<RecordListModel *>(view_->model())->refresh();
    view_->selectCurrentRow();
}

void TfrmOperation::startNew(qint64 roomId)
{
    // Clears every trace of the previous record, so a new charge is never saved under an old id.
    storedId_ = 0;
    start_data_.reset();
    computed_.reset();
    filling_ = true;
    try {
        fillRooms();
    } catch (const Error &e) {
        notifier().warn(e.message());
    }
    // fillRooms has just cleared filling_, so it is set again while the month and room are set by
    // code.
    filling_ = true;
    const QDate today = tw::today();
    year_->setValue(today.year());
    month_->setValue(today.month());
    // findData gives -1 for a room that is not let. std::max then turns that into index 0, the
    // blank item.
    room_->setCurrentIndex(std::max(0, room_->findData(roomId)));
    filling_ = false;
    setEditing(true);
    // prepare runs only while editing, so it is called after setEditing(true).
    prepare();
}

void TfrmOperation::editSelected()
{
    if (list_->atEnd())
        return;
    try {
        // The stored charge brings back its own readings, usages and replaced flags.
        SettlementStart s = ReopenCharge(*dm_, list_->integer(QStringLiteral("id")));
        fillRooms();
        filling_ = true;
        // The record's room may no longer be among the let rooms. It is added so the stored charge
        // can still be shown.
        if (room_->findData(s.charge.roomId) < 0)
            room_->addItem(s.charge.roomCode, s.charge.roomId);
        room_->setCurrentIndex(room_->findData(s.charge.roomId));
        year_->setValue(s.charge.year());
        month_->setValue(s.charge.monthOfYear());
        filling_ = false;
        storedId_ = s.charge.id;
        start_data_ = std::move(s);
        setEditing(true);
        // recompute, not prepare, so the stored readings are kept rather than fetched afresh.
        recompute();
    } catch (const Error &e) {
        // filling_ is cleared here because the throw may have skipped the line that clears it.
        filling_ = false;
        notifier().warn(e.message());
    }
}

void TfrmOperation::pickRoom()
{
    if (!chooseRoom(*dm_, this))
        return;
    const qint64 id = appState().selectedRoom.id;
    if (room_->findData(id) < 0)
        room_->addItem(appState().selectedRoom.code, id);
    // When the room was already current, Qt emits no index change, so nothing is prepared again.
    room_->setCurrentIndex(room_->findData(id)); // prepares
}

void TfrmOperation::prepare()
{
    // Room and month changes outside editing fetch nothing.
    if (!editing_)
        return;
    start_data_.reset();
    computed_.reset();
    const qint64 roomId = room_->currentData().toLongLong();
    // Room id 0 is the blank item. No data is fetched, and recompute then blanks the figures.
    if (roomId != 0) {
        try {
            SettlementStart s = BeginSettlement(*dm_, roomId, month());
            // A tenancy without a charge cycle cannot be settled. The room is reset to blank under
            // filling_, so the reset does not call prepare again.
            if (s.tenancy.cycle.trimmed().isEmpty()) {
                notifier().warn(QStringLiteral("客户入住的地方存在没有设置[收费类型]的记录,请先在客户入住功能里进行纠正,再进行处理!"));
                filling_ = true;
                room_->setCurrentIndex(0);
                filling_ = false;
            } else {
                // When a stored charge is being edited, its id is carried over, so a change of
                // room or month still saves over that record.
                if (storedId_ != 0)
                    s.charge.id = storedId_;
                start_data_ = std::move(s);
            }
        } catch (const Error &e) {
            notifier().warn(e.message());
            filling_ = true;
            room_->setCurrentIndex(0);
            filling_ = false;
        }
    }
    recompute();
}

void TfrmOperation::recompute(bool quiet)
{
    // quiet is used while typing. Errors then go to the label beside the entries, and only the
    // figures are redrawn, so showCharge does not overwrite the entry being typed.
    if (start_data_) {
        try {
            computed_ = Tclass_ctr_CB::Settle(start_data_->charge, start_data_->tenancy, start_data_->room,
                                                        CurrentSettlementPolicy(*dm_));
            readingProblem_->clear();
        } catch (const Error &e) {
            computed_.reset();
            if (quiet)
                readingProblem_->setText(e.message());
            else
                notifier().warn(e.message());
        }
    }
    if (quiet)
        showFigures();
    else
        showCharge();
}

bool TfrmOperation::readingsShown() const
{
    // Before any room is chosen, the readings are shown only when the setting asks for them for
    // every room.
    if (!start_data_)
        return settingsOf(*dm_).xskd == ReadingInputs::Always;
    return ShowsReadingInputs(settingsOf(*dm_).xskd, *start_data_);
}

void TfrmOperation::showReadingRows()
{
    const ReadingInputs setting = settingsOf(*dm_).xskd;
    const bool shown = readingsShown();
    readingGroup_->setVisible(shown);
    std::vector<Utility> metered;
    if (start_data_)
        metered = MeteredUtilities(*start_data_);
    for (Utility u : kRead) {
        // Cold water and electricity as always when every room shows its
        // readings, and every meter the room is charged for by reading.
        const bool row = std::find(metered.begin(), metered.end(), u) != metered.end()
                         || (setting == ReadingInputs::Always && (u == ColdWater || u == Power));
        for (QWidget *w : rowWidgets_[u])
            w->setVisible(row);
        // A hidden row also hides its usage entry, which is not part of rowWidgets_.
        if (!row)
            usages_[u]->hide();
    }
}

void TfrmOperation::readingTyped(Utility u)
{
    if (!editing_ || !start_data_)
        return;
    // Told at once, beside the entries; the entry keeps what was typed.
    const TypedReading typed = CheckTypedReading(readings_[u]->text(), start_data_->charge.previousReadings[u],
                                                 start_data_->charge.meterReplaced[u],
                                                 CurrentSettlementPolicy(*dm_).captions[u]);
    // An unusable entry clears the bill and its figures. The typed text stays in the entry for the
    // operator to correct.
    if (!typed.value) {
        computed_.reset();
        readingProblem_->setText(typed.problem);
        showFigures();
        return;
    }
    start_data_->charge.readings[u] = *typed.value;
    recompute(true);
}

QString TfrmOperation::readingProblemText() const { return readingProblem_->text(); }

void TfrmOperation::showFigures()
{
    for (Utility u : kRead) {
        // With no computed bill, usage, amount and total all show blank rather than stale numbers.
        uses_[u]->setText(computed_ ? readingText(computed_->usages[u]) : QString());
        amounts_[u]->setText(computed_ ? moneyShown(computed_->amounts[u]) : QString());
    }
    total_->setText(computed_ ? moneyShown(computed_->total) : QString());
}

void TfrmOperation::showCharge()
{
    // Every entry is refilled from the start data, overwriting anything typed. Without start data
    // every field is blanked.
    const ChargeRecord *c = start_data_ ? &start_data_->charge : nullptr;
    cycle_->setText(c ? c->cycle : QString());
    start_->setText(c ? c->contractStart.toString(QStringLiteral("yyyy-MM-dd")) : QString());
    for (Utility u : kRead) {
        readings_[u]->setText(c ? readingText(c->readings[u]) : QString());
        previous_[u]->setText(c ? readingText(c->previousReadings[u]) : QString());
        const bool replaced = c && c->meterReplaced[u];
        replaced_[u]->setChecked(replaced);
        usages_[u]->setText(replaced ? readingText(c->usages[u]) : QString());
        usages_[u]->setVisible(replaced);
    }
    showReadingRows();
    // A leftover problem text is cleared only when the last settlement succeeded.
    if (computed_)
        readingProblem_->clear();
    showFigures();
}

void TfrmOperation::readingLeft(Utility u)
{
    if (!editing_ || !start_data_)
        return;
    // This strict parse warns and returns focus with the text selected, so the operator must fix
    // the entry before moving on.
    const std::optional<double> parsed = ParseNumber(readings_[u]->text(), NumberKind::Reading);
    if (!parsed) {
        notifier().warn(NumberMessage(NumberKind::Reading));
        readings_[u]->setFocus();
        readings_[u]->selectAll();
        return;
    }
    const double value = *parsed;
    // An unchanged value with a valid bill skips recomputing, which avoids repeated warnings. If
    // the last settlement failed, it is computed again.
    if (value == start_data_->charge.readings[u] && computed_)
        return;
    start_data_->charge.readings[u] = value;
    recompute();
}

void TfrmOperation::replacedToggled(Utility u, bool on)
{
    usages_[u]->setVisible(on);
    if (!editing_ || !start_data_)
        return;
    ChargeRecord &c = start_data_->charge;
    c.meterReplaced[u] = on;
    if (on) {
        // Start from the usage the readings give, for the operator to correct.
        c.usages[u] = std::max(0.0, c.readings[u] - c.previousReadings[u]);
        usages_[u]->setText(readingText(c.usages[u]));
        usages_[u]->setFocus();
        usages_[u]->selectAll();
    }
    recompute();
}

void TfrmOperation::usageLeft(Utility u)
{
    // A usage typed for a meter that is not marked replaced is ignored.
    if (!editing_ || !start_data_ || !start_data_->charge.meterReplaced[u])
        return;
    const std::optional<double> parsed = ParseNumber(usages_[u]->text(), NumberKind::Reading);
    if (!parsed) {
        notifier().warn(NumberMessage(NumberKind::Reading));
        usages_[u]->setFocus();
        usages_[u]->selectAll();
        return;
    }
    const double value = *parsed;
    if (value == start_data_->charge.usages[u] && computed_)
        return;
    start_data_->charge.usages[u] = value;
    recompute();
}

void TfrmOperation::hideUsages()
{
    for (Utility u : kRead)
        usages_[u]->hide();
}

bool TfrmOperation::save()
{
    if (!editing_)
        return false;
    try {
        // Without start data either no room is chosen, or fetching failed for the room and month.
        if (!start_data_) {
            if (room_->currentData().toLongLong() == 0)
                throw UserError(QStringLiteral("请选择房号!"));
            throw UserError(QStringLiteral("请输入处理日期!"));
        }
        const SettlementPolicy policy = CurrentSettlementPolicy(*dm_);
        const bool asked = readingsShown();
        // When the reading inputs are hidden, nothing is validated, asked or confirmed, and the
        // start data is saved as it stands.
        if (asked) {
            ChargeRecord &c = start_data_->charge;
            for (Utility u : kRead) {
                // Rows hidden for meters the room is not charged by are skipped.
                if (!readings_[u]->isVisibleTo(readingGroup_))
                    continue;
                const TypedReading typed =
                    CheckTypedReading(readings_[u]->text(), c.previousReadings[u], c.meterReplaced[u], policy.captions[u]);
                if (!typed.value) {
                    readingProblem_->setText(typed.problem);
                    readings_[u]->setFocus();
                    // The FieldError names the reading column, and the problem is also shown
                    // beside the entries.
                    throw FieldError(QString::fromLatin1(kReadingColumns[u]), typed.problem);
                }
                c.readings[u] = *typed.value;
                if (c.meterReplaced[u])
                    c.usages[u] = RequireNumber(usages_[u]->text(), NumberKind::Reading, QString::fromLatin1(kUsageColumns[u]),
                                                policy.captions[u] + QStringLiteral("用量："));
            }
            // The bill as it will be saved, confirmed by the operator: a
            // refusal leaves everything as typed and writes nothing.
            const ChargeRecord bill = Tclass_ctr_CB::Settle(c, start_data_->tenancy, start_data_->room, policy);
            computed_ = bill;
            showFigures();
            if (!notifier().confirm(SettlementQuestion(bill)))
                return false;
        }
        // The saved record becomes computed_, and its id is used below to select it in the
        // reloaded list.
        computed_ = SaveSingleSettlement(*dm_, *start_data_, storedId_, policy, appState().currentOperator,
                                         photoSource_);
    } catch (const Error &e) {
        // On failure the window stays in editing mode, so the operator can correct the input and
        // save again.
        hideUsages();
        notifier().warn(e.message());
        return false;
    }
    hideUsages();
    clearPhoto();
    setEditing(false);
    const qint64 id = computed_->id;
    reload();
    // Reload clears the search, and the saved record's row is made current. If the list does not
    // contain it, the current row stays as it was.
    for (int row = 0; row < list_->recordCount(); ++row)
        if (list_->value(row, QStringLiteral("id")).toLongLong() == id)
            list_->setCurrentRow(row);
    view_->selectCurrentRow();
    return true;
}

void TfrmOperation::cancel()
{
    // Drops the unsaved settlement and blanks the panel. Nothing has been written, so nothing is
    // undone.
    start_data_.reset();
    computed_.reset();
    storedId_ = 0;
    showCharge();
    hideUsages();
    clearPhoto();
    setEditing(false);
}

void TfrmOperation::clearPhoto()
{
    photoSource_.clear();
    photoName_->clear();
}

void TfrmOperation::showSelectedPhoto()
{
    if (list_->atEnd())
        return;
    // The photo field holds a file name. MeterPhotoPath turns it into the path that is shown.
    const QString name = list_->text(QStringLiteral("photo"));
    if (name.isEmpty()) {
        notifier().inform(QStringLiteral("该结算记录没有抄表照片"));
        return;
    }
    ShowMeterPhoto(MeterPhotoPath(name),
                   list_->text(QStringLiteral("fw_code")) + QStringLiteral(" ") + list_->text(QStringLiteral("thismonth")),
                   this);
}

void TfrmOperation::removeSelected()
{
    // The list is reloaded whether or not the delete succeeded.
    if (list_->atEnd() || !notifier().ask(QStringLiteral("是否要删除该结算信息")))
        return;
    try {
        DeleteCharge(*dm_, list_->integer(QStringLiteral("id")));
    } catch (const Error &e) {
        notifier().warn(e.message());
    }
    reload();
}

// Exports the list as the view shows it.
void TfrmOperation::exportList() { ExportGrid(view_); }

void TfrmOperation::printNotices() { printNotice(0); }

void TfrmOperation::printSelectedNotice()
{
    // A charge counts as selected when the current record has a room.
    if (list_->atEnd() || list_->integer(QStringLiteral("fw_id")) == 0) {
        notifier().inform(kNoDataToPrint);
        return;
    }
    printNotice(list_->integer(QStringLiteral("id")));
}

void TfrmOperation::printNotice(qint64 chargeId)
{
    // The single notice of a charge that is no longer open prints nothing.
    PrintCharges(
        *dm_, [&](Records &rows) { OpenChargeNotices(*dm_, rows, appState().currentOperator, chargeId); },
        QStringLiteral("bill2"), true, chargeId != 0 ? EmptyRows::Silent : EmptyRows::Message);
}

void registerOperationForms()
{
    // The factory passes no database, so the constructor resolves it through databaseOrNull.
    registerForm(kFormCode, [](QWidget *parent) -> QDialog * { return new TfrmOperation(parent); });
}

} // namespace tw
