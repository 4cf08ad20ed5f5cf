/*
 * Runs a seven-page setup wizard: company details, buildings, room types, fee and equipment
 * captions, batch rooms, an optional workbook import, and a summary. A QStackedWidget holds the
 * pages in the order of the Company..Summary constants, and the step list on the left follows that
 * same order. next calls leave(p), which checks or saves the current page and can refuse; it then
 * calls enter(p + 1), which reloads the next page from the database. back calls only enter.
 * Entries and choices are registered by object name, so entry() and choice() can find them, and
 * FieldError names can be mapped to a widget that gets the focus.
 */
#include "tenancy/forms/FirstSetupWizard.h"

#include "base/AppState.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Log.h"
#include "base/Notifier.h"
#include "domain/ActionRegistry.h"
#include "domain/BaseinfoKinds.h"
#include "domain/Database.h"
#include "domain/OperatorRights.h"
#include "registry/PropertySetup.h"
#include "registry/RoomBatch.h"
#include "shell/FieldCaptionSettings.h"
#include "shell/forms/Dispatcher.h"
#include "shell/forms/FormRegistry.h"
#include "tenancy/PropertyImport.h"
#include "widgets/Services.h"

#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tw {

namespace {

// Both arrays are indexed by the page constants. Their order must match the order in which the
// constructor adds the pages to pages_.
const char *const kStepNames[TfrmFirstSetup::PageCount] = {
    "1 公司信息", "2 房屋楼栋", "3 房屋类型", "4 费用和设备名称", "5 批量增加房间", "6 导入表格（可选）", "7 完成"};
const char *const kStepTitles[TfrmFirstSetup::PageCount] = {"公司信息",
                                                            "房屋楼栋",
                                                            "房屋类型",
                                                            "费用和设备名称",
                                                            "批量增加房间（租金、押金、费用和单价）",
                                                            "从表格导入房屋和租户（可选）",
                                                            "设置完成"};
const QString kWorkbookFilter = QStringLiteral("EXCEL数据表格 (*.xlsx *.xls *.csv)");

// Returns a word-wrapped hint label in blue, used for the explanations above and beside the
// inputs.
QLabel *note(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: #1f4e9c;"));
    return l;
}

QLabel *label(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

// Auto-default is off, so pressing Enter in an entry does not press whichever button last had the
// focus; only next_ is made the default.
QPushButton *button(const QString &text, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

// Gives the object names of the fee caption boxes. For example, i=0 gives field0, i=1 gives
// field01, and i=4 gives field3 (i - 1).
QString feeKey(int i)
{
    return i == 0   ? QStringLiteral("field0")
           : i == 1 ? QStringLiteral("field01")
                    : QStringLiteral("field%1").arg(i - 1);
}

// Fee i of the page: 0 field0, 1 field01, 2..7 field1..field6.
template <class Captions>
auto &feeOf(Captions &c, int i)
{
    // Returns a reference, so callers can both read and assign a caption. For example, i=4 reaches
    // field[2].
    return i == 0 ? c.field0 : i == 1 ? c.field01 : c.field[size_t(i - 2)];
}

} // namespace

// The wizard cannot work without a data module and throws UserError if there is none.
TfrmFirstSetup::TfrmFirstSetup(QWidget *parent, TDM *dm) : TwDialog(parent), dm_(databaseOrNull(dm))
{
    if (!dm_)
        throw UserError(kNoFunctionMessage);
    setObjectName(QStringLiteral("TfrmFirstSetup"));
    setWindowTitle(QStringLiteral("设置向导"));

    steps_ = new QListWidget(this);
    steps_->setObjectName(QStringLiteral("steps"));
    steps_->setFocusPolicy(Qt::NoFocus);
    steps_->setSelectionMode(QAbstractItemView::NoSelection);
    steps_->setFixedWidth(170);
    for (const char *name : kStepNames)
        steps_->addItem(QString::fromUtf8(name));

    pages_ = new QStackedWidget(this);
    pages_->addWidget(buildCompanyPage());
    pages_->addWidget(buildBuildingsPage());
    pages_->addWidget(buildTypesPage());
    pages_->addWidget(buildCaptionsPage());
    pages_->addWidget(buildRoomsPage());
    pages_->addWidget(buildImportPage());
    pages_->addWidget(buildSummaryPage());

    skip_ = button(QStringLiteral("跳过向导（不再自动打开）"), QStringLiteral("skipButton"), this);
    // The pointer is copied to a local for the button row. That local is named skip, which is why
    // the lambda below must write this->skip() to reach the member function.
    QPushButton *skip = skip_;
    QPushButton *later = button(QStringLiteral("以后再说"), QStringLiteral("laterButton"), this);
    back_ = button(QStringLiteral("上一步"), QStringLiteral("backButton"), this);
    next_ = button(QStringLiteral("下一步"), QStringLiteral("nextButton"), this);
    next_->setDefault(true);
    connect(skip, &QPushButton::clicked, this, [this] { this->skip(); });
    connect(later, &QPushButton::clicked, this, &QDialog::reject);
    connect(back_, &QPushButton::clicked, this, [this] { back(); });
    connect(next_, &QPushButton::clicked, this, [this] { next(); });

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(skip);
    buttons->addStretch();
    buttons->addWidget(later);
    buttons->addWidget(back_);
    buttons->addWidget(next_);

    auto *body = new QHBoxLayout;
    body->addWidget(steps_);
    body->addWidget(pages_, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);
    resize(1000, 660);

    // Entering the first page loads the company details and sets the step highlighting and the
    // button states.
    enter(Company);
}

TfrmFirstSetup::~TfrmFirstSetup() = default;

QLineEdit *TfrmFirstSetup::addEntry(const QString &name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    // Every entry must pass through here, because entry(name) searches only entries_.
    entries_ << e;
    return e;
}

QComboBox *TfrmFirstSetup::addChoice(const QString &name, QWidget *parent)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    c->setMinimumWidth(120);
    choices_ << c;
    return c;
}

// This is a linear search by object name that returns the first match, or null if none matches.
// focusField then falls back to findChild.
QLineEdit *TfrmFirstSetup::entry(const QString &name) const
{
    for (QLineEdit *e : entries_)
        if (e->objectName() == name)
            return e;
    return nullptr;
}

QComboBox *TfrmFirstSetup::choice(const QString &name) const
{
    for (QComboBox *c : choices_)
        if (c->objectName() == name)
            return c;
    return nullptr;
}

// --- pages -------------------------------------------------------------------

namespace {

// A page: its title in large type, the content, room below.
QWidget *pageFrame(const char *title, QWidget *content, QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *v = new QVBoxLayout(page);
    auto *heading = new QLabel(QString::fromUtf8(title), page);
    QFont f = heading->font();
    // The heading is 1.4 times the default size; for example, 9 pt becomes 12.6 pt.
    f.setPointSizeF(f.pointSizeF() * 1.4);
    f.setBold(true);
    heading->setFont(f);
    v->addWidget(heading);
    // The content was created with the dialog as its parent and is moved under the page here.
    content->setParent(page);
    v->addWidget(content, 1);
    return page;
}

} // namespace

QWidget *TfrmFirstSetup::buildCompanyPage()
{
    auto *w = new QWidget(this);
    auto *v = new QVBoxLayout(w);
    v->addWidget(note(
        QStringLiteral(
            "欢迎使用！这个向导带您一步步建立公司信息、楼栋、房屋类型和房间，需要时还可以从表格导入现有的房屋和租户。"
            "每一步点“下一步”时保存，马上生效。随时可以点“以后再说”，以后在 基本设置 → 设置向导 中继续。"),
        w));
    auto *g = new QGridLayout;
    g->addWidget(label(QStringLiteral("公司名称："), w), 0, 0);
    g->addWidget(addEntry(QStringLiteral("comp"), w), 0, 1);
    g->addWidget(label(QStringLiteral("联系电话："), w), 1, 0);
    g->addWidget(addEntry(QStringLiteral("lxdh"), w), 1, 1);
    g->addWidget(label(QStringLiteral("管理处名称："), w), 2, 0);
    g->addWidget(addEntry(QStringLiteral("office"), w), 2, 1);
    // The office name is not saved by this page. addRooms and importWorkbook read it from this
    // entry when they run.
    g->addWidget(note(QStringLiteral("管理处名称写在这个向导增加和导入的每间房屋上，报表按管理处汇总。"), w), 3, 1);
    g->setColumnStretch(1, 1);
    v->addLayout(g);
    v->addStretch();
    return pageFrame(kStepTitles[Company], w, this);
}

QWidget *TfrmFirstSetup::buildBuildingsPage()
{
    auto *w = new QWidget(this);
    auto *v = new QVBoxLayout(w);
    v->addWidget(
        note(QStringLiteral("每栋楼（或每个院子、每条街的门牌）一个楼栋号，房号写成“楼栋号#房号”，例如 1栋#101。"
                            "可以增加几个楼栋，至少要有一个。"),
             w));
    // The table starts with no rows and cannot be edited. showBuildings fills it from the
    // database.
    buildings_ = new QTableWidget(0, 4, w);
    buildings_->setObjectName(QStringLiteral("buildingList"));
    buildings_->setHorizontalHeaderLabels(
        {QStringLiteral("楼栋号"), QStringLiteral("房屋地址"), QStringLiteral("出租类型"), QStringLiteral("房屋类型")});
    buildings_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    buildings_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    buildings_->verticalHeader()->hide();
    v->addWidget(buildings_, 1);

    auto *box = new QGroupBox(QStringLiteral("增加楼栋"), w);
    auto *g = new QGridLayout(box);
    g->addWidget(label(QStringLiteral("楼栋号："), box), 0, 0);
    g->addWidget(addEntry(QStringLiteral("expand4"), box), 0, 1);
    g->addWidget(label(QStringLiteral("房屋地址："), box), 0, 2);
    g->addWidget(addEntry(QStringLiteral("address"), box), 0, 3);
    g->addWidget(label(QStringLiteral("出租类型："), box), 1, 0);
    // addBuilding reads these two choices by the names expand18 and tp1.
    QComboBox *rental = addChoice(QStringLiteral("expand18"), box);
    rental->addItems(buildingRentalKinds());
    g->addWidget(rental, 1, 1);
    g->addWidget(label(QStringLiteral("房屋类型："), box), 1, 2);
    QComboBox *house = addChoice(QStringLiteral("tp1"), box);
    house->addItems(buildingHouseTypes());
    g->addWidget(house, 1, 3);
    QPushButton *add = button(QStringLiteral("增加楼栋"), QStringLiteral("addBuildingButton"), box);
    connect(add, &QPushButton::clicked, this, [this] { addBuilding(); });
    g->addWidget(add, 1, 4);
    g->setColumnStretch(3, 1);
    v->addWidget(box);
    return pageFrame(kStepTitles[Buildings], w, this);
}

QWidget *TfrmFirstSetup::buildTypesPage()
{
    auto *w = new QWidget(this);
    auto *v = new QVBoxLayout(w);
    v->addWidget(
        note(QStringLiteral("房屋类型用来区分房间（单间、一室一厅、商铺……）。常用的几种已经有了，需要时再增加。"), w));
    types_ = new QListWidget(w);
    types_->setObjectName(QStringLiteral("typeList"));
    v->addWidget(types_, 1);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("新的房屋类型："), w));
    row->addWidget(addEntry(QStringLiteral("typeName"), w), 1);
    QPushButton *add = button(QStringLiteral("增加类型"), QStringLiteral("addTypeButton"), w);
    connect(add, &QPushButton::clicked, this, [this] { addRoomType(); });
    row->addWidget(add);
    v->addLayout(row);
    return pageFrame(kStepTitles[RoomTypes], w, this);
}

QWidget *TfrmFirstSetup::buildCaptionsPage()
{
    auto *w = new QWidget(this);
    auto *v = new QVBoxLayout(w);
    v->addWidget(
        note(QStringLiteral("给每月收取的费用和房间里的设备起名字，可以从下拉列表中选常用的名称，也可以直接输入；"
                            "不用的可以空着。这些名称显示在房屋信息、收费单和导入模板中。"),
             w));
    auto *fees = new QGroupBox(QStringLiteral("每月费用名称"), w);
    auto *fg = new QGridLayout(fees);
    // The eight fee boxes are laid out four to a row as label and box pairs. For example, i=5 goes
    // to row 1, with its label in column 2 and its box in column 3. Boxes 0 and 1 are labelled
    // 固定费用1 and 固定费用2, and boxes from i=2 on are labelled 费用1..6.
    for (int i = 0; i < 8; ++i) {
        auto *c = new QComboBox(fees);
        c->setEditable(true);
        c->setObjectName(feeKey(i));
        c->addItems(commonFeeCaptions());
        c->setMinimumWidth(120);
        feeCaptions_[size_t(i)] = c;
        fg->addWidget(
            label(i < 2 ? QStringLiteral("固定费用%1：").arg(i + 1) : QStringLiteral("费用%1：").arg(i - 1), fees),
            i / 4, i % 4 * 2);
        fg->addWidget(c, i / 4, i % 4 * 2 + 1);
    }
    v->addWidget(fees);
    auto *equipment = new QGroupBox(QStringLiteral("设备名称"), w);
    auto *eg = new QGridLayout(equipment);
    // The twenty equipment boxes make five rows of four and are named sb1..sb20.
    for (int i = 0; i < 20; ++i) {
        auto *c = new QComboBox(equipment);
        c->setEditable(true);
        c->setObjectName(QStringLiteral("sb%1").arg(i + 1));
        c->addItems(commonEquipmentCaptions());
        c->setMinimumWidth(120);
        equipmentCaptions_[size_t(i)] = c;
        eg->addWidget(label(QStringLiteral("设备%1：").arg(i + 1), equipment), i / 4, i % 4 * 2);
        eg->addWidget(c, i / 4, i % 4 * 2 + 1);
    }
    v->addWidget(equipment);
    auto *row = new QHBoxLayout;
    QPushButton *common = button(QStringLiteral("填入常用名称"), QStringLiteral("commonCaptionsButton"), w);
    connect(common, &QPushButton::clicked, this, [this] { fillCommonCaptions(); });
    row->addWidget(common);
    row->addWidget(note(QStringLiteral("（只填还没有起名的费用和设备，已经起好的名字不变）"), w), 1);
    v->addLayout(row);
    v->addStretch();
    return pageFrame(kStepTitles[Captions], w, this);
}

QWidget *TfrmFirstSetup::buildRoomsPage()
{
    auto *w = new QWidget(this);
    auto *v = new QVBoxLayout(w);
    v->addWidget(
        note(QStringLiteral("同一楼栋、同一类型、同样租金的房间一次增加：房号用逗号分开，例如 101,102,103。"
                            "不同的房间可以分几次增加。水电燃气单价按每吨、每度计算，结算时用抄表的用量乘以单价。"),
             w));
    auto *g = new QGridLayout;
    g->addWidget(label(QStringLiteral("楼栋号："), w), 0, 0);
    g->addWidget(addChoice(QStringLiteral("building"), w), 0, 1);
    g->addWidget(label(QStringLiteral("房屋类型："), w), 0, 2);
    g->addWidget(addChoice(QStringLiteral("type"), w), 0, 3);
    g->addWidget(label(QStringLiteral("房号："), w), 1, 0);
    // The numbers entry spans seven columns, which is the full width of the figures row below it.
    g->addWidget(addEntry(QStringLiteral("numbers"), w), 1, 1, 1, 7);
    const struct {
        const char *name;
        const char *caption;
    } figures[] = {{"area", "面积："}, {"rent", "月租金："}, {"deposit1", "房屋押金："}, {"deposit2", "水电押金："}};
    for (int i = 0; i < 4; ++i) {
        g->addWidget(label(QString::fromUtf8(figures[i].caption), w), 2, i * 2);
        QLineEdit *e = addEntry(QString::fromLatin1(figures[i].name), w);
        e->setAlignment(Qt::AlignRight);
        g->addWidget(e, 2, i * 2 + 1);
    }
    v->addLayout(g);

    auto *fees = new QGroupBox(QStringLiteral("每月费用（元）"), w);
    auto *fg = new QGridLayout(fees);
    for (int i = 0; i < 8; ++i) {
        // The fee labels start empty. showRoomChoices sets them from the saved captions each time
        // this page is entered.
        feeLabels_[size_t(i)] = label(QString(), fees);
        QLineEdit *e = addEntry(QStringLiteral("fee%1").arg(i), fees);
        e->setAlignment(Qt::AlignRight);
        fg->addWidget(feeLabels_[size_t(i)], i / 4, i % 4 * 2);
        fg->addWidget(e, i / 4, i % 4 * 2 + 1);
    }
    v->addWidget(fees);
    auto *prices = new QGroupBox(QStringLiteral("水电燃气单价（元）"), w);
    auto *pg = new QGridLayout(prices);
    for (int i = 0; i < 4; ++i) {
        priceLabels_[size_t(i)] = label(QString(), prices);
        QLineEdit *e = addEntry(QStringLiteral("price%1").arg(i), prices);
        e->setAlignment(Qt::AlignRight);
        pg->addWidget(priceLabels_[size_t(i)], 0, i * 2);
        pg->addWidget(e, 0, i * 2 + 1);
    }
    v->addWidget(prices);

    auto *row = new QHBoxLayout;
    QPushButton *add = button(QStringLiteral("增加这些房间"), QStringLiteral("addRoomsButton"), w);
    connect(add, &QPushButton::clicked, this, [this] { addRooms(); });
    row->addWidget(add);
    roomsNote_ = new QLabel(w);
    roomsNote_->setObjectName(QStringLiteral("roomsNote"));
    roomsNote_->setWordWrap(true);
    row->addWidget(roomsNote_, 1);
    v->addLayout(row);
    v->addStretch();
    // An empty figure is 0.
    for (const char *name : {"area", "rent", "deposit1", "deposit2"})
        entry(QString::fromLatin1(name))->setPlaceholderText(QStringLiteral("0"));
    for (int i = 0; i < 8; ++i)
        entry(QStringLiteral("fee%1").arg(i))->setPlaceholderText(QStringLiteral("0"));
    for (int i = 0; i < 4; ++i)
        entry(QStringLiteral("price%1").arg(i))->setPlaceholderText(QStringLiteral("0"));
    return pageFrame(kStepTitles[Rooms], w, this);
}

QWidget *TfrmFirstSetup::buildImportPage()
{
    auto *w = new QWidget(this);
    auto *v = new QVBoxLayout(w);
    v->addWidget(
        note(QStringLiteral("已经在表格里记着房屋和租户的，可以一次导入：先保存导入模板，按第1行的列名每行填一间房屋"
                            "（有租户的再填租户、入住日期、起始读数和期初结余：欠款填正数，预交填负数），"
                            "然后选择填好的表格导入。表格中只要有一行不正确，就什么也不导入，并在下面列出每一行的问题。"
                            "没有这样的表格可以直接点“下一步”。"),
             w));
    auto *row = new QHBoxLayout;
    QPushButton *save = button(QStringLiteral("保存导入模板..."), QStringLiteral("templateButton"), w);
    QPushButton *import = button(QStringLiteral("选择表格并导入..."), QStringLiteral("importButton"), w);
    connect(save, &QPushButton::clicked, this, [this] { saveTemplate(); });
    connect(import, &QPushButton::clicked, this, [this] { importWorkbook(); });
    row->addWidget(save);
    row->addWidget(import);
    row->addStretch();
    v->addLayout(row);
    importReport_ = new QPlainTextEdit(w);
    importReport_->setObjectName(QStringLiteral("importReport"));
    importReport_->setReadOnly(true);
    v->addWidget(importReport_, 1);
    return pageFrame(kStepTitles[Import], w, this);
}

QWidget *TfrmFirstSetup::buildSummaryPage()
{
    auto *w = new QWidget(this);
    auto *v = new QVBoxLayout(w);
    summary_ = new QLabel(w);
    summary_->setObjectName(QStringLiteral("summary"));
    summary_->setWordWrap(true);
    // Plain text keeps names the user has typed from being read as rich-text markup.
    summary_->setTextFormat(Qt::PlainText);
    v->addWidget(summary_);
    v->addStretch();
    return pageFrame(kStepTitles[Summary], w, this);
}

// --- moving between pages ------------------------------------------------------

int TfrmFirstSetup::page() const { return pages_->currentIndex(); }

// A failure while loading a page is reported, but the page still changes, so the user is never
// stuck on the page before it.
void TfrmFirstSetup::enter(int p)
{
    try {
        switch (p) {
        case Company: {
            const CompanyDetails c = LoadCompanyDetails(*dm_);
            companyShown_ = c.name;
            phoneShown_ = c.phone;
            entry(QStringLiteral("comp"))->setText(c.name);
            entry(QStringLiteral("lxdh"))->setText(c.phone);
            // The default office name is filled in only the first time, so returning to this page
            // keeps whatever was typed.
            if (!officeShown_) {
                entry(QStringLiteral("office"))->setText(DefaultOfficeName(*dm_));
                officeShown_ = true;
            }
            break;
        }
        case Buildings:
            showBuildings();
            break;
        case RoomTypes:
            showTypes();
            break;
        case Captions:
            showCaptions();
            break;
        case Rooms:
            showRoomChoices();
            break;
        case Summary:
            showSummary();
            break;
        default:
            break;
        }
    } catch (const Error &e) {
        notifier().inform(e.message());
    }
    // The current step is shown bold and blue, earlier steps dark gray, and later steps black. The
    // back button is disabled on the first page, skip is hidden on the summary, and next reads 完成
    // there.
    pages_->setCurrentIndex(p);
    for (int i = 0; i < steps_->count(); ++i) {
        QFont f = steps_->item(i)->font();
        f.setBold(i == p);
        steps_->item(i)->setFont(f);
        steps_->item(i)->setForeground(i == p  ? QColor(0x1f, 0x4e, 0x9c)
                                       : i < p ? QColor(Qt::darkGray)
                                               : QColor(Qt::black));
    }
    back_->setEnabled(p > Company);
    skip_->setVisible(p != Summary);
    next_->setText(p == Summary ? QStringLiteral("完成") : QStringLiteral("下一步"));
}

bool TfrmFirstSetup::leave(int p)
{
    try {
        switch (p) {
        case Company: {
            const CompanyDetails typed{entry(QStringLiteral("comp"))->text(), entry(QStringLiteral("lxdh"))->text()};
            // The details are saved when either trimmed value differs from what was loaded. An
            // empty name or phone is passed to SaveCompanyDetails even when it is unchanged.
            if (typed.name.trimmed() != companyShown_.trimmed() || typed.phone.trimmed() != phoneShown_.trimmed()
                || typed.name.trimmed().isEmpty() || typed.phone.trimmed().isEmpty())
                SaveCompanyDetails(*dm_, typed);
            // The office is checked only after the company details may already have been saved, so
            // an empty office refuses the page but does not undo that save.
            if (entry(QStringLiteral("office"))->text().trimmed().isEmpty())
                throw FieldError(QStringLiteral("office"), QStringLiteral("管理处名称不能为空!"));
            return true;
        }
        case Buildings:
            // The tw:: qualifier is needed because, inside the class, Buildings and RoomTypes name
            // the page constants.
            if (tw::Buildings(*dm_).isEmpty())
                throw FieldError(QStringLiteral("expand4"),
                                 QStringLiteral("请至少增加一个楼栋（填好楼栋号和房屋地址，点“增加楼栋”）!"));
            return true;
        case RoomTypes:
            if (tw::RoomTypes(*dm_).isEmpty())
                throw FieldError(QStringLiteral("typeName"), QStringLiteral("请至少增加一个房屋类型!"));
            return true;
        case Captions: {
            // This starts from the current captions so that fields not shown on this page keep
            // their values. The captions are written only if something differs.
            FieldCaptions typed = appState().fields;
            for (int i = 0; i < 8; ++i)
                feeOf(typed, i) = feeCaptions_[size_t(i)]->currentText().trimmed();
            for (int i = 0; i < 20; ++i)
                typed.sb[size_t(i)] = equipmentCaptions_[size_t(i)]->currentText().trimmed();
            const FieldCaptions &now = appState().fields;
            // The equipment captions are compared as whole arrays; the fees are compared one by
            // one because they are separate members.
            bool changed = typed.sb != now.sb;
            for (int i = 0; i < 8; ++i)
                changed = changed || feeOf(typed, i) != feeOf(now, i);
            if (changed)
                saveFieldCaptions(*dm_, typed);
            return true;
        }
        default:
            return true;
        }
    } catch (const FieldError &e) {
        notifier().inform(e.message());
        focusField(e.field());
    } catch (const Error &e) {
        notifier().inform(e.message());
    }
    return false;
}

bool TfrmFirstSetup::next()
{
    const int p = page();
    if (!leave(p))
        return false;
    // leave(Summary) takes the default branch and returns true, so finishing records Done and
    // accepts the dialog.
    if (p == Summary) {
        rememberSetupAssistant(SetupAssistantState::Done);
        accept();
        return true;
    }
    enter(p + 1);
    return true;
}

void TfrmFirstSetup::back()
{
    // Going back never calls leave, so anything typed on the current page is neither checked nor
    // saved.
    if (page() > Company)
        enter(page() - 1);
}

void TfrmFirstSetup::skip()
{
    rememberSetupAssistant(SetupAssistantState::Skipped);
    reject();
}

void TfrmFirstSetup::focusField(const QString &field)
{
    // Entries are searched first, then any child with that object name, such as the building
    // choice or the field01 caption box.
    QWidget *w = entry(field);
    if (!w)
        w = findChild<QWidget *>(field);
    if (w)
        w->setFocus();
}

// --- the pages' commands ----------------------------------------------------------

void TfrmFirstSetup::showBuildings()
{
    const QList<NewBuilding> list = tw::Buildings(*dm_);
    // setItem replaces, and so deletes, any item already in a cell, so refilling the table does
    // not pile up rows.
    buildings_->setRowCount(int(list.size()));
    for (int r = 0; r < list.size(); ++r) {
        const NewBuilding &b = list[r];
        const QStringList cells{b.number, b.address, b.rentalKind, b.houseType};
        for (int c = 0; c < cells.size(); ++c)
            buildings_->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
}

bool TfrmFirstSetup::addBuilding()
{
    NewBuilding b;
    b.number = entry(QStringLiteral("expand4"))->text();
    b.address = entry(QStringLiteral("address"))->text();
    b.rentalKind = choice(QStringLiteral("expand18"))->currentText();
    b.houseType = choice(QStringLiteral("tp1"))->currentText();
    // An address left empty is the building's number.
    if (b.address.trimmed().isEmpty())
        b.address = b.number;
    try {
        AddBuildings(*dm_, {b});
        showBuildings();
    } catch (const FieldError &e) {
        notifier().inform(e.message());
        // A FieldError on "code" is shown at the address entry; every other field name is focused
        // as it stands.
        focusField(e.field() == QLatin1String("code") ? QStringLiteral("address") : e.field());
        return false;
    } catch (const Error &e) {
        notifier().inform(e.message());
        return false;
    }
    // The entries are cleared only after a building has been added. The rental and house choices
    // keep their selections for the next building.
    entry(QStringLiteral("expand4"))->clear();
    entry(QStringLiteral("address"))->clear();
    entry(QStringLiteral("expand4"))->setFocus();
    return true;
}

void TfrmFirstSetup::showTypes()
{
    types_->clear();
    // Each type is an id and name pair, and only the name is listed.
    for (const auto &[id, name] : tw::RoomTypes(*dm_))
        types_->addItem(name);
}

bool TfrmFirstSetup::addRoomType()
{
    try {
        // The typed name is passed untrimmed, and it stays in the entry when adding fails.
        AddRoomTypes(*dm_, {entry(QStringLiteral("typeName"))->text()});
        showTypes();
    } catch (const Error &e) {
        notifier().inform(e.message());
        entry(QStringLiteral("typeName"))->setFocus();
        return false;
    }
    entry(QStringLiteral("typeName"))->clear();
    return true;
}

void TfrmFirstSetup::showCaptions()
{
    FieldCaptions c = appState().fields;
    for (int i = 0; i < 8; ++i)
        feeCaptions_[size_t(i)]->setCurrentText(feeOf(c, i));
    for (int i = 0; i < 20; ++i)
        equipmentCaptions_[size_t(i)]->setCurrentText(c.sb[size_t(i)]);
}

// This works from the captions as currently shown, including unsaved edits, rather than the saved
// ones. Nothing is stored here; leave(Captions) saves the result.
void TfrmFirstSetup::fillCommonCaptions()
{
    FieldCaptions shown = appState().fields;
    for (int i = 0; i < 8; ++i)
        feeOf(shown, i) = feeCaptions_[size_t(i)]->currentText();
    for (int i = 0; i < 20; ++i)
        shown.sb[size_t(i)] = equipmentCaptions_[size_t(i)]->currentText();
    FieldCaptions proposed = proposedFieldCaptions(shown);
    for (int i = 0; i < 8; ++i)
        feeCaptions_[size_t(i)]->setCurrentText(feeOf(proposed, i));
    for (int i = 0; i < 20; ++i)
        equipmentCaptions_[size_t(i)]->setCurrentText(proposed.sb[size_t(i)]);
}

void TfrmFirstSetup::showRoomChoices()
{
    QComboBox *building = choice(QStringLiteral("building"));
    QComboBox *type = choice(QStringLiteral("type"));
    // The selections are kept by their text across the reload. When a kept text is gone, the first
    // item added stays selected.
    const QString keptBuilding = building->currentText();
    const QString keptType = type->currentText();
    building->clear();
    type->clear();
    for (const NewBuilding &b : tw::Buildings(*dm_))
        building->addItem(b.number);
    for (const auto &[id, name] : tw::RoomTypes(*dm_))
        type->addItem(name, id);
    if (const int i = building->findText(keptBuilding); i >= 0)
        building->setCurrentIndex(i);
    if (const int i = type->findText(keptType); i >= 0)
        type->setCurrentIndex(i);
    FieldCaptions c = appState().fields;
    for (int i = 0; i < 8; ++i) {
        const QString caption = feeOf(c, i).trimmed();
        feeLabels_[size_t(i)]->setText((caption.isEmpty() ? QStringLiteral("（未命名费用）") : caption)
                                       + QStringLiteral("："));
    }
    for (int i = 0; i < 4; ++i)
        priceLabels_[size_t(i)]->setText(configuredCaption(batchPriceCaptionKeys()[size_t(i)]) + QStringLiteral("："));
}

bool TfrmFirstSetup::addRooms()
{
    BatchRoomsInput in;
    in.building = choice(QStringLiteral("building"))->currentText();
    in.roomType = choice(QStringLiteral("type"))->currentData().toLongLong();
    in.numbers = entry(QStringLiteral("numbers"))->text();
    // The office comes from the company page's entry, trimmed.
    in.office = entry(QStringLiteral("office"))->text().trimmed();
    // No area is the batch's "0", which it asks for.
    in.area = entry(QStringLiteral("area"))->text().trimmed().isEmpty() ? QStringLiteral("0")
                                                                        : entry(QStringLiteral("area"))->text();
    in.rent = entry(QStringLiteral("rent"))->text();
    // The page has only two deposit entries, so the batch's last two deposits are always "0".
    in.deposits = {entry(QStringLiteral("deposit1"))->text(), entry(QStringLiteral("deposit2"))->text(),
                   QStringLiteral("0"), QStringLiteral("0")};
    for (int i = 0; i < 8; ++i)
        in.fees[size_t(i)] = entry(QStringLiteral("fee%1").arg(i))->text();
    for (int i = 0; i < 4; ++i)
        in.prices[size_t(i)] = entry(QStringLiteral("price%1").arg(i))->text();
    // The batch's own entries, by the names of this page.
    static const QHash<QString, QString> pageEntry = [] {
        QHash<QString, QString> m{{QStringLiteral("expand7"), QStringLiteral("building")},
                                  {QStringLiteral("expand8"), QStringLiteral("type")},
                                  {QStringLiteral("code"), QStringLiteral("numbers")},
                                  {QStringLiteral("expand1"), QStringLiteral("area")},
                                  {QStringLiteral("expand5"), QStringLiteral("rent")},
                                  {QStringLiteral("yj1"), QStringLiteral("deposit1")},
                                  {QStringLiteral("yj2"), QStringLiteral("deposit2")}};
        for (int i = 0; i < 8; ++i)
            m.insert(batchFeeColumns()[size_t(i)], QStringLiteral("fee%1").arg(i));
        for (int i = 0; i < 4; ++i)
            m.insert(batchPriceColumns()[size_t(i)], QStringLiteral("price%1").arg(i));
        return m;
    }();
    BatchRoomsResult result;
    try {
        result = CreateBatchRooms(*dm_, in);
    } catch (const FieldError &e) {
        notifier().inform(e.message());
        focusField(pageEntry.value(e.field(), e.field()));
        return false;
    } catch (const Error &e) {
        notifier().inform(e.message());
        return false;
    }
    // roomsMade_ collects the rooms added by every batch and import during this run of the wizard.
    // The note and the summary count all of them.
    roomsMade_ << result.created;
    roomsNote_->setText(QStringLiteral("本次向导已增加%1间：").arg(roomsMade_.size())
                        + roomsMade_.join(QStringLiteral("、")));
    notifier().inform(batchRoomsReport(result));
    if (!result.created.isEmpty())
        entry(QStringLiteral("numbers"))->clear();
    // The result is true only when at least one room was made. The numbers are kept when none were
    // made, so they can be corrected.
    return !result.created.isEmpty();
}

bool TfrmFirstSetup::saveTemplate()
{
    // The template is suggested under the data directory as 房屋导入模板.xlsx, and an empty path means
    // the user cancelled.
    const QString path = files().chooseToSave(this, QStringLiteral("保存导入模板"),
                                              QDir(appState().dataDir).filePath(QStringLiteral("房屋导入模板.xlsx")),
                                              QStringLiteral("EXCEL数据表格 (*.xlsx)"));
    if (path.isEmpty())
        return false;
    try {
        WritePropertyTemplate(*dm_, path, appState().fields, today());
    } catch (const Error &e) {
        notifier().inform(e.message());
        return false;
    }
    importReport_->setPlainText(
        QStringLiteral("导入模板已保存到：%1\n第1行是列名，第2行是一个例子（填写时请改成您的房屋或删除）。"
                       "楼栋号、房号、房屋类型和面积必须填写；没有租户的房间，租户的各列空着。")
            .arg(QDir::toNativeSeparators(path)));
    return true;
}

bool TfrmFirstSetup::importWorkbook()
{
    const QString path =
        files().chooseToOpen(this, QStringLiteral("请选择EXCEL数据表格"), appState().dataDir, kWorkbookFilter);
    if (path.isEmpty())
        return false;
    // The import stamps the rooms with the office entry and the current operator, and uses the
    // live captions and today's date.
    PropertyImportOptions options;
    options.office = entry(QStringLiteral("office"))->text().trimmed();
    options.op = appState().currentOperator;
    options.captions = appState().fields;
    options.today = today();
    try {
        const PropertyImportResult result = ImportPropertyWorkbook(*dm_, path, options);
        roomsMade_ << result.rooms;
        tenantsImported_ += result.tenants;
        importReport_->setPlainText(QFileInfo(path).fileName() + QStringLiteral("：") + result.summary()
                                    + QLatin1Char('\n') + result.rooms.join(QStringLiteral("、")));
        notifier().inform(result.summary());
        return true;
    } catch (const PropertyImportRefused &e) {
        importReport_->setPlainText(e.message());
        notifier().inform(QStringLiteral("表格中有不正确的地方，没有导入任何数据，请看窗口中列出的问题。"));
    } catch (const Error &e) {
        importReport_->setPlainText(e.message());
        notifier().inform(e.message());
    }
    return false;
}

void TfrmFirstSetup::showSummary()
{
    const PropertyFigures f = CountProperty(*dm_);
    QStringList lines;
    // For example, with 2 buildings, 3 types and 40 rooms of which 12 are let, the first line
    // reads 现在共有：2个楼栋，3种房屋类型，40间房屋，其中12间已出租。
    lines << QStringLiteral("现在共有：%1个楼栋，%2种房屋类型，%3间房屋，其中%4间已出租。")
                 .arg(f.buildings)
                 .arg(f.roomTypes)
                 .arg(f.rooms)
                 .arg(f.letRooms);
    if (!roomsMade_.isEmpty())
        lines << QStringLiteral("本次向导增加或导入了%1间房屋%2。")
                     .arg(roomsMade_.size())
                     .arg(tenantsImported_ > 0 ? QStringLiteral("（%1位租户）").arg(tenantsImported_) : QString());
    lines << QString();
    lines << QStringLiteral("接下来：");
    lines << QStringLiteral("· 房屋信息：查看和修改房间，给空房办理入住登记。");
    lines << QStringLiteral("· 每月抄表后在 单个结算 或 批量结算 中结算房租和水电。");
    lines << QStringLiteral("· 租户交钱：收取租金和费用，打印收据。");
    lines << QStringLiteral("· 基本设置：滞纳金、每月结算日、收款码等；需要时从那里再打开设置向导。");
    // The hint about adding rooms is added only when the property has no rooms at all.
    if (f.rooms == 0)
        lines << QString()
              << QStringLiteral("还没有房屋：可以点“上一步”增加房间，或以后在 房屋信息 / 批量新增房间 中增加。");
    summary_->setText(lines.join(QLatin1Char('\n')));
}

// --- opening ----------------------------------------------------------------------

bool offerFirstSetup(QWidget *parent, TDM &dm)
{
    try {
        // The wizard is offered only to an operator who holds the form's right and when
        // ShouldOfferSetupAssistant agrees. A failure is logged rather than shown, and nothing is
        // opened.
        if (!operatorHolds(rightOfForm(formcode::FirstSetup)) || !ShouldOfferSetupAssistant(dm))
            return false;
    } catch (const Error &e) {
        LogDetail(QStringLiteral("first setup"), e.message());
        return false;
    }
    OpenFormOfCode(formcode::FirstSetup, QStringLiteral("设置向导"), parent);
    return true;
}

void registerFirstSetupForms()
{
    // The factory passes no data module, so the wizard's constructor decides which one to use.
    registerForm(formcode::FirstSetup, [](QWidget *parent) -> QDialog * { return new TfrmFirstSetup(parent); });
}

} // namespace tw
