#include "charging/forms/OperationForm.h"

#include "base/AppState.h"
#include "base/Errors.h"
#include "base/Notifier.h"
#include "data/DataModule.h"
#include "data/Query.h"
#include "registry/forms/BaseinfoWidgets.h"
#include "registry/forms/ClientForms.h"
#include "shell/forms/FormRegistry.h"
#include "shell/forms/Dispatcher.h"
#include "shell/forms/RoomWindows.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tw {

namespace {

constexpr int kFormCode = 27;
const QString kCaption = QStringLiteral("单个结算");
const char *const kReadingColumns[4] = {"ls", "rs", "df", "mq"};
// The utilities the window reads.
const Utility kRead[] = {ColdWater, Power};

// The open charges as the list shows them.
class ChargeListModel : public QAbstractTableModel {
public:
    ChargeListModel(Query &list, QObject *parent) : QAbstractTableModel(parent), list_(list) {}
    int rowCount(const QModelIndex & = {}) const override { return list_.recordCount(); }
    int columnCount(const QModelIndex & = {}) const override { return int(columns().size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        const QString field = columns()[size_t(index.column())].first;
        QVariant v = list_.value(index.row(), field);
        if (field == QLatin1String("fwzj"))
            return v.toDouble();
        if (field == QLatin1String("zfdate"))
            return v.toString().left(10);
        return v;
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o == Qt::Horizontal && role == Qt::DisplayRole)
            return columns()[size_t(section)].second;
        return QAbstractTableModel::headerData(section, o, role);
    }
    void refresh()
    {
        beginResetModel();
        endResetModel();
    }

private:
    static const std::vector<std::pair<QString, QString>> &columns()
    {
        static const std::vector<std::pair<QString, QString>> c{
            {QStringLiteral("thismonth"), QStringLiteral("结算月份")}, {QStringLiteral("glc"), QStringLiteral("管理处")},
            {QStringLiteral("fw_code"), QStringLiteral("房号")},      {QStringLiteral("fwcode"), QStringLiteral("内部编码")},
            {QStringLiteral("zfdate"), QStringLiteral("合同开始日期")}, {QStringLiteral("jzlx"), QStringLiteral("收费类型")},
            {QStringLiteral("jfdate1"), QStringLiteral("结算时间")},   {QStringLiteral("fwzj"), QStringLiteral("房屋租金")}};
        return c;
    }
    Query &list_;
};

} // namespace

TfrmOperation::TfrmOperation(QWidget *parent, TDM *dm)
    : TwDialog(parent), dm_(dm ? dm : TDM::instance()), list_(std::make_unique<Query>(dm_, QStringLiteral("charges")))
{
    if (!dm_)
        throw UserError(kNoFunctionMessage); // no database to settle in
    setObjectName(QStringLiteral("TfrmOperation"));
    setWindowTitle(kCaption);
    build();
    try {
        fillRooms();
    } catch (const Error &e) {
        notifier().warn(e.message());
    }
    reload();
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
    grid->addWidget(new QLabel(QStringLiteral("房号："), input_), 0, 0);
    grid->addWidget(room_, 0, 1);
    grid->addWidget(pick, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("收费类型："), input_), 0, 3);
    grid->addWidget(cycle_, 0, 4);
    grid->addWidget(new QLabel(QStringLiteral("合同开始日期："), input_), 0, 5);
    grid->addWidget(start_, 0, 6);
    grid->addWidget(new QLabel(QStringLiteral("结算月份："), input_), 1, 0);
    grid->addWidget(year_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("年"), input_), 1, 2);
    grid->addWidget(month_, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("月"), input_), 1, 4);
    grid->addWidget(refetch, 1, 5);
    const auto captions = CurrentSettlementPolicy(*dm_).captions;
    int row = 2;
    for (Utility u : kRead) {
        readings_[u] = new QLineEdit(input_);
        readings_[u]->setObjectName(QString::fromLatin1(kReadingColumns[u]));
        previous_[u] = new QLabel(input_);
        connect(readings_[u], &QLineEdit::editingFinished, this, [this, u] { readingLeft(u); });
        grid->addWidget(new QLabel(captions[u] + QStringLiteral("现刻度："), input_), row, 0);
        grid->addWidget(readings_[u], row, 1);
        grid->addWidget(new QLabel(captions[u] + QStringLiteral("前刻度："), input_), row, 3);
        grid->addWidget(previous_[u], row, 4);
        ++row;
    }
    total_ = new QLabel(input_);
    total_->setObjectName(QStringLiteral("zj"));
    grid->addWidget(new QLabel(QStringLiteral("合计："), input_), row, 0);
    grid->addWidget(total_, row, 1);
    layout->addWidget(input_);

    auto changed = [this] {
        if (!filling_)
            prepare();
    };
    connect(room_, &QComboBox::currentIndexChanged, this, changed);
    connect(year_, &QSpinBox::valueChanged, this, changed);
    connect(month_, &QSpinBox::valueChanged, this, changed);

    auto *commands = new CommandRow(kFormCode, this);
    commands_ << commands->add(QStringLiteral("单个结算"), QStringLiteral("add"), [this] { startNew(); })
              << commands->add(QStringLiteral("编辑"), QStringLiteral("edit"), [this] { editSelected(); })
              << commands->add(QStringLiteral("删除"), QStringLiteral("remove"), [this] { removeSelected(); })
              << commands->add(QStringLiteral("全部数据"), QStringLiteral("all"), [this] { reload(); });
    saveButton_ = commands->add(QStringLiteral("保存"), QStringLiteral("save"), [this] { save(); });
    cancelButton_ = commands->add(QStringLiteral("取消"), QStringLiteral("cancel"), [this] { cancel(); });
    commands->finish();
    layout->addWidget(commands);

    view_ = new RecordListView(*list_, new ChargeListModel(*list_, this), kFormCode, this);
    view_->setItemDelegate(new AmountDelegate(view_));
    layout->addWidget(view_, 1);
    resize(900, 600);
}

QLineEdit *TfrmOperation::readingEntry(Utility u) const { return readings_[u]; }

void TfrmOperation::setEditing(bool on)
{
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
    filling_ = true;
    room_->clear();
    room_->addItem(QString(), qint64(0));
    for (const LetRoom &r : LetRooms(*dm_))
        room_->addItem(r.code, r.id);
    filling_ = false;
}

QString TfrmOperation::month() const
{
    return QStringLiteral("%1%2").arg(year_->value(), 4, 10, QLatin1Char('0')).arg(month_->value(), 2, 10, QLatin1Char('0'));
}

void TfrmOperation::reload()
{
    try {
        OpenChargeList(*dm_, *list_);
    } catch (const Error &e) {
        notifier().warn(e.message());
    }
    static_cast<ChargeListModel *>(view_->model())->refresh();
    view_->selectCurrentRow();
}

void TfrmOperation::startNew(qint64 roomId)
{
    storedId_ = 0;
    start_data_.reset();
    computed_.reset();
    filling_ = true;
    try {
        fillRooms();
    } catch (const Error &e) {
        notifier().warn(e.message());
    }
    filling_ = true;
    const QDate today = QDate::currentDate();
    year_->setValue(today.year());
    month_->setValue(today.month());
    room_->setCurrentIndex(std::max(0, room_->findData(roomId)));
    filling_ = false;
    setEditing(true);
    prepare();
}

void TfrmOperation::editSelected()
{
    if (list_->atEnd())
        return;
    try {
        SettlementStart s = ReopenCharge(*dm_, list_->integer(QStringLiteral("id")));
        fillRooms();
        filling_ = true;
        if (room_->findData(s.charge.roomId) < 0)
            room_->addItem(s.charge.roomCode, s.charge.roomId);
        room_->setCurrentIndex(room_->findData(s.charge.roomId));
        year_->setValue(s.charge.year());
        month_->setValue(s.charge.monthOfYear());
        filling_ = false;
        storedId_ = s.charge.id;
        start_data_ = std::move(s);
        setEditing(true);
        recompute();
    } catch (const Error &e) {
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
    room_->setCurrentIndex(room_->findData(id)); // prepares
}

void TfrmOperation::prepare()
{
    if (!editing_)
        return;
    start_data_.reset();
    computed_.reset();
    const qint64 roomId = room_->currentData().toLongLong();
    if (roomId != 0) {
        try {
            SettlementStart s = BeginSettlement(*dm_, roomId, month());
            if (s.tenancy.cycle.trimmed().isEmpty()) {
                notifier().warn(QStringLiteral("客户入住的地方存在没有设置[收费类型]的记录,请先在客户入住功能里进行纠正,再进行处理!"));
                filling_ = true;
                room_->setCurrentIndex(0);
                filling_ = false;
            } else {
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

void TfrmOperation::recompute()
{
    if (start_data_) {
        try {
            computed_ = Tclass_ctr_CB::instance().Settle(start_data_->charge, start_data_->tenancy, start_data_->room,
                                                        CurrentSettlementPolicy(*dm_));
        } catch (const Error &e) {
            computed_.reset();
            notifier().warn(e.message());
        }
    }
    showCharge();
}

void TfrmOperation::showCharge()
{
    const ChargeRecord *c = start_data_ ? &start_data_->charge : nullptr;
    cycle_->setText(c ? c->cycle : QString());
    start_->setText(c ? c->contractStart.toString(QStringLiteral("yyyy-MM-dd")) : QString());
    for (Utility u : kRead) {
        readings_[u]->setText(c ? QString::number(c->readings[u]) : QString());
        previous_[u]->setText(c ? QString::number(c->previousReadings[u]) : QString());
    }
    total_->setText(computed_ ? QString::number(computed_->total, 'f', 2) : QString());
}

void TfrmOperation::readingLeft(Utility u)
{
    if (!editing_ || !start_data_)
        return;
    bool ok = false;
    const double value = readings_[u]->text().trimmed().toDouble(&ok);
    if (!ok) {
        notifier().warn(QStringLiteral("请输入数字!"));
        return;
    }
    if (value == start_data_->charge.readings[u] && computed_)
        return;
    start_data_->charge.readings[u] = value;
    recompute();
}

bool TfrmOperation::save()
{
    if (!editing_)
        return false;
    try {
        if (!start_data_) {
            if (room_->currentData().toLongLong() == 0)
                throw UserError(QStringLiteral("请选择房号!"));
            throw UserError(QStringLiteral("请输入处理日期!"));
        }
        for (Utility u : kRead)
            start_data_->charge.readings[u] = readings_[u]->text().trimmed().toDouble();
        computed_ = SaveSingleSettlement(*dm_, *start_data_, storedId_, CurrentSettlementPolicy(*dm_),
                                         appState().currentOperator);
    } catch (const Error &e) {
        notifier().warn(e.message());
        return false;
    }
    setEditing(false);
    const qint64 id = computed_->id;
    reload();
    for (int row = 0; row < list_->recordCount(); ++row)
        if (list_->value(row, QStringLiteral("id")).toLongLong() == id)
            list_->setCurrentRow(row);
    view_->selectCurrentRow();
    return true;
}

void TfrmOperation::cancel()
{
    start_data_.reset();
    computed_.reset();
    storedId_ = 0;
    showCharge();
    setEditing(false);
}

void TfrmOperation::removeSelected()
{
    if (list_->atEnd() || !notifier().ask(QStringLiteral("是否要删除该结算信息")))
        return;
    try {
        DeleteCharge(*dm_, list_->integer(QStringLiteral("id")));
    } catch (const Error &e) {
        notifier().warn(e.message());
    }
    reload();
}

void registerOperationForms()
{
    registerForm(kFormCode, [](QWidget *parent) -> QDialog * { return new TfrmOperation(parent); });
    registerRoomWindow(RoomWindow::SettleAndCollect, [](const RoomWindowRequest &request) {
        auto *window = new TfrmOperation(request.parent);
        window->startNew(request.room.id);
        TclassFormBase::ShowForm(window, kCaption);
    });
}

} // namespace tw
