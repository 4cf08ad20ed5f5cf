// The batch window 批量增加房屋信息.
#include "base/Errors.h"
#include "base/Notifier.h"
#include "base/Numbers.h"
#include "domain/Database.h"
#include "registry/Baseinfo.h"
#include "registry/Rooms.h"
#include "widgets/RecordWidgets.h"
#include "registry/forms/RoomMaintenanceForms.h"
#include "shell/forms/Dispatcher.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tw {

namespace {

const QString kNote = QStringLiteral("说明：房号用逗号分开，比如增加101、102、103，则在房号的地方输入101,102,103,");
// Put in front of the message of any Error that is neither a FieldError nor a UserError.
const QString kFailed = QStringLiteral("批量增加失败，没有增加任何房屋：");
// Caption keys of the eight fee entries, matched by index to batchFeeColumns().
const std::array<const char *, 8> kFeeKeys{"field0", "field01", "field1", "field2",
                                           "field3", "field4",  "field5", "field6"};

// What the entries held when the window was last closed.
BatchRoomsInput &remembered()
{
    // A function-local static keeps the entries for the rest of the process. The destructor writes
    // it and the constructor shows it again.
    static BatchRoomsInput entries;
    return entries;
}

QLabel *labelFor(const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setBuddy(buddy);
    return l;
}

} // namespace

// Throws before any widget is made when there is no database.
TfrmPlfh::TfrmPlfh(QWidget *parent, TDM *dm) : TwDialog(parent), dm_(databaseOrNull(dm))
{
    if (!dm_)
        throw UserError(kNoFunctionMessage);
    setObjectName(QStringLiteral("TfrmPlfh"));
    setWindowTitle(QStringLiteral("批量增加房屋信息"));

    // Eight grid columns, which hold four label-and-entry pairs per row.
    auto *main = new QGridLayout;
    building_ = new QComboBox(this);
    building_->setObjectName(QStringLiteral("expand7"));
    type_ = new QComboBox(this);
    type_->setObjectName(QStringLiteral("expand8"));
    building_->setMinimumWidth(140);
    type_->setMinimumWidth(140);
    main->addWidget(labelFor(QStringLiteral("楼栋号："), building_, this), 0, 0);
    main->addWidget(building_, 0, 1);
    main->addWidget(labelFor(QStringLiteral("房屋类型："), type_, this), 0, 2);
    main->addWidget(type_, 0, 3);
    const struct {
        const char *column;
        const char *label;
    } entries[] = {{"expand30", "管理处："}, {"expand1", "面积："},    {"expand5", "房屋租金："},
                   {"yj1", "房屋押金："},    {"yj2", "水电押金："}, {"yj3", "设备押金："},
                   {"yj4", "其他押金："},    {"expand4", "押金合计："}};
    // Four entries to a row, after the two drop-downs.
    int at = 2;
    for (const auto &e : entries) {
        QLineEdit *edit = addEntry(QString::fromLatin1(e.column), QString());
        main->addWidget(labelFor(QString::fromUtf8(e.label), edit, this), at / 4, at % 4 * 2);
        main->addWidget(edit, at / 4, at % 4 * 2 + 1);
        ++at;
    }
    // The total is only ever computed from the four deposits; it can't be typed or tabbed into.
    entry(QStringLiteral("expand4"))->setReadOnly(true);
    entry(QStringLiteral("expand4"))->setFocusPolicy(Qt::NoFocus);
    // Finishing an edit in any deposit recomputes the total.
    for (int i = 1; i <= 4; ++i)
        connect(entry(QStringLiteral("yj%1").arg(i)), &QLineEdit::editingFinished, this, [this] { depositLeft(); });

    numbers_ = new QPlainTextEdit(this);
    numbers_->setObjectName(QStringLiteral("code"));
    numbers_->setTabChangesFocus(true);
    numbers_->setMaximumHeight(80);
    // The row after the last one the entries used: the loop ends with at = 10, so (10 + 3) / 4 =
    // 3. The number box spans the remaining seven columns.
    const int numbersRow = (at + 3) / 4;
    main->addWidget(labelFor(QStringLiteral("房号："), numbers_, this), numbersRow, 0, Qt::AlignRight | Qt::AlignTop);
    main->addWidget(numbers_, numbersRow, 1, 1, 7);

    QLabel *note = redNote(kNote, this);

    auto *buttons = new CommandRow(formcode::BatchRooms, this);
    buttons->add(QStringLiteral("确定"), QStringLiteral("okButton"), [this] { confirm(); });
    buttons->add(QStringLiteral("取消"), QStringLiteral("closeButton"), [this] { reject(); });
    buttons->finish();

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(main);
    layout->addWidget(buildFees());
    layout->addWidget(buildPrices());
    layout->addWidget(buildEquipment());
    layout->addWidget(note);
    layout->addWidget(buttons);

    // Choices are filled before the remembered entries are shown. showEntries never sets the
    // building or the type, so both start unselected.
    fillChoices();
    showEntries(remembered());
}

// The entries are remembered however the window closes, whether by confirming or cancelling.
TfrmPlfh::~TfrmPlfh() { remembered() = input(); }

QLineEdit *TfrmPlfh::addEntry(const QString &column, const QString &text)
{
    auto *e = new QLineEdit(text, this);
    e->setObjectName(column);
    e->setMinimumWidth(90);
    // Every entry except the office is right-aligned.
    if (column != QLatin1String("expand30"))
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // focusField looks entries up in entries_ by their column name.
    entries_.insert(column, e);
    return e;
}

QWidget *TfrmPlfh::buildFees()
{
    auto *box = new QGroupBox(QStringLiteral("房屋费用"), this);
    box->setObjectName(QStringLiteral("fees"));
    auto *g = new QGridLayout(box);
    // Row i/4, column i%4*2; for example, i = 5 gives row 1, column 2.
    for (size_t i = 0; i < kFeeKeys.size(); ++i) {
        QLineEdit *e = addEntry(batchFeeColumns()[i], QString());
        const int row = int(i) / 4, col = int(i) % 4 * 2;
        g->addWidget(labelFor(configuredCaption(QString::fromLatin1(kFeeKeys[i])) + QStringLiteral("："), e, box), row, col);
        g->addWidget(e, row, col + 1);
    }
    return box;
}

QWidget *TfrmPlfh::buildPrices()
{
    auto *box = new QGroupBox(QStringLiteral("水电燃气单价"), this);
    box->setObjectName(QStringLiteral("prices"));
    auto *g = new QGridLayout(box);
    for (size_t i = 0; i < batchPriceColumns().size(); ++i) {
        QLineEdit *e = addEntry(batchPriceColumns()[i], QString());
        // All the unit prices sit on a single row.
        g->addWidget(labelFor(configuredCaption(batchPriceCaptionKeys()[i]) + QStringLiteral("："), e, box), 0,
                     int(i) * 2);
        g->addWidget(e, 0, int(i) * 2 + 1);
    }
    return box;
}

QWidget *TfrmPlfh::buildEquipment()
{
    auto *box = new QGroupBox(QStringLiteral("设备信息"), this);
    box->setObjectName(QStringLiteral("equipment"));
    auto *g = new QGridLayout(box);
    // Twenty quantity boxes, four to a row. Each takes three grid columns: caption, count and
    // unit; for example, n = 6 gives row 1, column 3.
    for (int n = 1; n <= 20; ++n) {
        auto *count = new QSpinBox(box);
        count->setObjectName(QStringLiteral("sbsl%1").arg(n));
        count->setRange(0, 9999);
        // Index n - 1, so sbsl1 is quantities_[0].
        quantities_[size_t(n - 1)] = count;
        const int row = (n - 1) / 4, col = (n - 1) % 4 * 3;
        g->addWidget(labelFor(configuredCaption(QStringLiteral("sb%1").arg(n)) + QStringLiteral("："), count, box), row,
                     col);
        g->addWidget(count, row, col + 1);
        g->addWidget(new QLabel(QStringLiteral("(个)"), box), row, col + 2);
    }
    return box;
}

void TfrmPlfh::fillChoices()
{
    building_->clear();
    type_->clear();
    try {
        // A building item's data is its address; a type item's data is its id, which input() reads
        // back.
        for (const auto &[number, address] : buildingNumbers(*dm_))
            building_->addItem(number, address);
        // A temporary controller on the room kind, made only to read the type choices.
        const Tclass_ctr_Baseinfo rooms(*dm_, roomKind(), QString());
        for (const auto &[id, name] : rooms.typeChoices(13))
            type_->addItem(name, id);
    } catch (const Error &e) {
        notifier().inform(e.message());
    }
    // Nothing is preselected, so until the operator chooses, input() yields an empty building and
    // type 0.
    building_->setCurrentIndex(-1);
    type_->setCurrentIndex(-1);
}

void TfrmPlfh::showEntries(const BatchRoomsInput &in)
{
    numbers_->setPlainText(in.numbers);
    entry(QStringLiteral("expand30"))->setText(in.office);
    entry(QStringLiteral("expand1"))->setText(in.area);
    entry(QStringLiteral("expand5"))->setText(in.rent);
    // Every loop here runs by the sizes of the arrays in BatchRoomsInput.
    for (size_t i = 0; i < in.deposits.size(); ++i)
        entry(QStringLiteral("yj%1").arg(i + 1))->setText(in.deposits[i]);
    // The total is recomputed from the remembered deposits and shows "0" when depositTotalText
    // gives no value.
    entry(QStringLiteral("expand4"))->setText(depositTotalText(in.deposits).value_or(QStringLiteral("0")));
    for (size_t i = 0; i < in.fees.size(); ++i)
        entry(batchFeeColumns()[i])->setText(in.fees[i]);
    for (size_t i = 0; i < in.prices.size(); ++i)
        entry(batchPriceColumns()[i])->setText(in.prices[i]);
    for (size_t i = 0; i < in.quantities.size(); ++i)
        quantities_[i]->setValue(in.quantities[i]);
}

BatchRoomsInput TfrmPlfh::input() const
{
    BatchRoomsInput in;
    // An unselected drop-down gives empty text for the building and 0 for the type.
    in.building = building_->currentIndex() < 0 ? QString() : building_->currentText();
    in.roomType = type_->currentIndex() < 0 ? 0 : type_->currentData().toLongLong();
    in.numbers = numbers_->toPlainText();
    in.office = entry(QStringLiteral("expand30"))->text();
    in.area = entry(QStringLiteral("expand1"))->text();
    in.rent = entry(QStringLiteral("expand5"))->text();
    for (size_t i = 0; i < in.deposits.size(); ++i)
        in.deposits[i] = entry(QStringLiteral("yj%1").arg(i + 1))->text();
    for (size_t i = 0; i < in.fees.size(); ++i)
        in.fees[i] = entry(batchFeeColumns()[i])->text();
    for (size_t i = 0; i < in.prices.size(); ++i)
        in.prices[i] = entry(batchPriceColumns()[i])->text();
    for (size_t i = 0; i < in.quantities.size(); ++i)
        in.quantities[i] = quantities_[i]->value();
    return in;
}

void TfrmPlfh::depositLeft()
{
    std::array<QString, 4> deposits;
    for (size_t i = 0; i < deposits.size(); ++i)
        deposits[i] = entry(QStringLiteral("yj%1").arg(i + 1))->text();
    // A deposit that is no number leaves the total as it was.
    if (const auto total = depositTotalText(deposits))
        entry(QStringLiteral("expand4"))->setText(*total);
    else
        notifier().inform(kNotNumericMessage);
}

void TfrmPlfh::focusField(const QString &column)
{
    // Entries are looked up in entries_ first, then among all children by object name. That covers
    // the drop-downs, the number box and the quantity boxes.
    QWidget *w = entries_.value(column);
    if (!w)
        w = findChild<QWidget *>(column);
    if (w)
        w->setFocus();
}

bool TfrmPlfh::confirm()
{
    // FieldError and UserError come before Error, so their messages go out without the kFailed
    // prefix; a FieldError also moves focus to its field.
    BatchRoomsResult result;
    try {
        result = CreateBatchRooms(*dm_, input());
    } catch (const FieldError &e) {
        notifier().inform(e.message());
        focusField(e.field());
        return false;
    } catch (const UserError &e) {
        notifier().inform(e.message());
        return false;
    } catch (const Error &e) {
        notifier().inform(kFailed + e.message());
        return false;
    }
    // The report is shown even when no room was created; in that case the window stays open and
    // confirm returns false.
    notifier().inform(batchRoomsReport(result));
    if (result.created.isEmpty())
        return false;
    accept();
    return true;
}

} // namespace tw
