/*
 * Builds the basic settings dialog (form code 5) from four tabs of line edits, spin boxes, check
 * boxes and a combo box, loads their values from BasicSettings when it opens and writes them back
 * on "确定". Line edits of settings fields are kept in edits_ by field name and the caption edits in
 * captions_ by key; load, typed, typedCaptions and showRefusedEntry all find the entries by these
 * names. Number fields are checked when the focus leaves them, and a refusal during saving brings
 * up the tab and entry that it names. A successful save also stores the field captions, closes the
 * dialog and ends the program.
 */
#include "shell/forms/SystemSettingsForm.h"
#include "shell/FieldCaptionSettings.h"
#include "base/Numbers.h"

#include "base/AppState.h"
#include "base/Errors.h"
#include "base/Notifier.h"
#include "widgets/FormHelpers.h"
#include "domain/Database.h"
#include "widgets/Services.h"
#include "domain/ActionRegistry.h"
#include "shell/forms/Dispatcher.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tw {

namespace {

// The form code tagged on this dialog, the same 5 it is registered under.
constexpr int kCode = 5;

QLabel *hint(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: #1f4e9c;"));
    return l;
}

QLabel *rightAligned(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

} // namespace

TfrmSystem2::TfrmSystem2(QWidget *parent, TDM *dm) : TwDialog(parent), dm_(databaseOrNull(dm))
{
    setObjectName(QStringLiteral("TfrmSystem2"));
    setWindowTitle(QStringLiteral("基本设置"));
    setTag(this, kCode);
    // Ending the program after a successful save is the default; the member can be replaced before
    // save runs.
    endProgram_ = [] { QCoreApplication::exit(0); };

    pages_ = new QTabWidget(this);
    pages_->addTab(buildBasicPage(), QStringLiteral("基础信息"));
    pages_->addTab(buildPricePage(), QStringLiteral("单价设置"));
    pages_->addTab(buildReadingPage(), QStringLiteral("抄表设置"));
    pages_->addTab(buildCaptionPage(), QStringLiteral("名称设置"));
    pages_->setCurrentIndex(0);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    QPushButton *quit = buttons->addButton(QStringLiteral("退出"), QDialogButtonBox::RejectRole);
    ok->setObjectName(QStringLiteral("okButton"));
    quit->setObjectName(QStringLiteral("cancelButton"));
    ok->setDefault(true);
    // The set-up assistant: company, buildings, room types, names of the
    // fees and the equipment, rooms and their prices, an import.
    auto *assistant = new QPushButton(QStringLiteral("设置向导"), this);
    assistant->setObjectName(QStringLiteral("assistantButton"));
    // Not auto-default, so Enter in an entry keeps pressing "确定" and not this button.
    assistant->setAutoDefault(false);
    connect(assistant, &QPushButton::clicked, this, [this] { openAssistant(); });
    // Readings taken on phones at the door, served from this computer.
    auto *phone = new QPushButton(QStringLiteral("手机抄表"), this);
    phone->setObjectName(QStringLiteral("phoneButton"));
    phone->setAutoDefault(false);
    connect(phone, &QPushButton::clicked, this,
            [this] { OpenFormOfCode(formcode::PhoneReading, QStringLiteral("手机抄表"), this); });
    connect(ok, &QPushButton::clicked, this, [this] { save(); });
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages_);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(assistant);
    bottom->addWidget(phone);
    bottom->addStretch();
    bottom->addWidget(buttons);
    layout->addLayout(bottom);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // load runs only after all four pages are built, since it fills widgets on every tab.
    load();
    edit(QStringLiteral("comp"))->setFocus();
}

void TfrmSystem2::openAssistant()
{
    OpenFormOfCode(formcode::FirstSetup, QStringLiteral("设置向导"), this);
    // The assistant may have changed the company; what else was typed here
    // stays.
    if (!dm_)
        return;
    // A read failure is only reported; the entries keep whatever was already typed.
    try {
        const BasicSettingsTexts t = BasicSettings(*dm_).load();
        edits_[QStringLiteral("comp")]->setText(t.comp);
        edits_[QStringLiteral("lxdh")]->setText(t.lxdh);
    } catch (const Error &e) {
        notifier().warn(QStringLiteral("读取系统参数失败!\n") + e.message());
    }
}

TfrmSystem2::~TfrmSystem2() = default; // the base puts the previous form code back

// Registers the edit under its field name in edits_, so load, typed and showRefusedEntry find it.
// Number fields also get right alignment, a width cap and a check when the focus leaves them.
QLineEdit *TfrmSystem2::addEdit(const QString &field, int width)
{
    auto *e = new QLineEdit(this);
    e->setObjectName(field);
    e->setMinimumWidth(width);
    edits_.insert(field, e);
    if (numberFields().contains(field)) {
        e->setAlignment(Qt::AlignRight);
        e->setMaximumWidth(140);
        // Captures e by value, so each connection checks its own entry.
        connect(e, &QLineEdit::editingFinished, this, [this, e] { checkOnLeave(e); });
    }
    return e;
}

// Remembers which entry was reported and when, so that showRefusedEntry can skip repeating the
// message if save refuses the same entry within a second.
void TfrmSystem2::checkOnLeave(QLineEdit *e)
{
    if (!IsNumberText(e->text())) {
        notifier().inform(kNotNumericMessage);
        reported_ = e;
        reportedAt_.start();
    }
}

QWidget *TfrmSystem2::buildBasicPage()
{
    auto *page = new QWidget(this);
    auto *g = new QGridLayout(page);
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(6);
    int row = 0;

    g->addWidget(rightAligned(QStringLiteral("企业名称："), page), row, 0);
    // Spans columns 1 to 4; column 4 gets the stretch below, so the labels keep to column 0.
    g->addWidget(addEdit(QStringLiteral("comp"), 360), row++, 1, 1, 4);
    g->addWidget(rightAligned(QStringLiteral("联系电话："), page), row, 0);
    g->addWidget(addEdit(QStringLiteral("lxdh"), 200), row++, 1, 1, 2);

    mrjz_ = new QSpinBox(page);
    mrjz_->setObjectName(QStringLiteral("mrjz"));
    // The range -1 to 28 matches the hint rows below; day numbers above 28 cannot be entered, so
    // every month has the chosen day.
    mrjz_->setRange(-1, 28);
    mrjz_->setMinimumWidth(80);
    g->addWidget(rightAligned(QStringLiteral("默认每月结算时间："), page), row, 0);
    auto *payDay = new QHBoxLayout;
    payDay->addWidget(mrjz_);
    payDay->addWidget(new QLabel(QStringLiteral("（号）"), page));
    payDay->addStretch();
    g->addLayout(payDay, row++, 1, 1, 4);
    g->addWidget(hint(QStringLiteral("（为-1表示什么时候入住就什么时候结算收费，为零则表示月底"), page), row++, 1, 1, 4);
    g->addWidget(hint(QStringLiteral("结算费用， 输入结算时间范围是0－28号）"), page), row++, 1, 1, 4);

    ismoney_ = new QCheckBox(QStringLiteral("金额取整"), page);
    ismoney_->setObjectName(QStringLiteral("ismoney"));
    g->addWidget(ismoney_, row++, 1, 1, 4);

    // One hint text serves both rate rows.
    const QString rateHint = QStringLiteral("（如果没滞纳金收取则填0，百分之2就填0.02）");
    g->addWidget(rightAligned(QStringLiteral("每天房租滞纳率："), page), row, 0);
    // Each row pairs a rate in column 1 with its number of free days in column 3.
    g->addWidget(addEdit(QStringLiteral("znl"), 100), row, 1);
    g->addWidget(rightAligned(QStringLiteral("免滞纳金天数："), page), row, 2);
    g->addWidget(addEdit(QStringLiteral("fday"), 80), row++, 3);
    g->addWidget(hint(rateHint, page), row++, 1, 1, 4);
    g->addWidget(rightAligned(QStringLiteral("每天非房租滞纳率："), page), row, 0);
    g->addWidget(addEdit(QStringLiteral("khbh"), 100), row, 1);
    g->addWidget(rightAligned(QStringLiteral("免滞纳金天数："), page), row, 2);
    g->addWidget(addEdit(QStringLiteral("start_n"), 80), row++, 3);
    g->addWidget(hint(rateHint, page), row++, 1, 1, 4);
    // row is passed by reference and comes back one past the last row added, and that row then
    // takes the vertical stretch.
    addPayCodeAndBackupRows(page, g, row);
    g->setColumnStretch(4, 1);
    g->setRowStretch(row, 1);
    return page;
}

void TfrmSystem2::addPayCodeAndBackupRows(QWidget *page, QGridLayout *g, int &row)
{
    g->addWidget(rightAligned(QStringLiteral("收款链接："), page), row, 0);
    g->addWidget(addEdit(QStringLiteral("skm_link"), 360), row++, 1, 1, 4);
    g->addWidget(rightAligned(QStringLiteral("收款码图片："), page), row, 0);
    auto *image = new QHBoxLayout;
    payImageLabel_ = new QLabel(page);
    payImageLabel_->setObjectName(QStringLiteral("skm_image"));
    payImageLabel_->setMinimumWidth(200);
    auto *choose = new QPushButton(QStringLiteral("选择图片..."), page);
    choose->setObjectName(QStringLiteral("chooseImage"));
    choose->setAutoDefault(false);
    auto *clear = new QPushButton(QStringLiteral("清除图片"), page);
    clear->setObjectName(QStringLiteral("clearImage"));
    clear->setAutoDefault(false);
    // Out of the Enter chain: Enter on them would press "确定".
    choose->setFocusPolicy(Qt::NoFocus);
    clear->setFocusPolicy(Qt::NoFocus);
    connect(choose, &QPushButton::clicked, this, &TfrmSystem2::choosePayImage);
    connect(clear, &QPushButton::clicked, this, &TfrmSystem2::clearPayImage);
    // The label takes the spare width, so the two buttons stay at their natural size.
    image->addWidget(payImageLabel_, 1);
    image->addWidget(choose);
    image->addWidget(clear);
    g->addLayout(image, row++, 1, 1, 4);
    g->addWidget(hint(QStringLiteral("（收款码印在收费单和缴费通知单上，填收款链接或选择收款码图片，二者只取其一）"), page),
                 row++, 1, 1, 4);

    // Both counts are capped at 99; daily copies have a floor of 1, while weekly copies may be 0.
    const auto spin = [page](const char *name, int low) {
        auto *s = new QSpinBox(page);
        s->setObjectName(QString::fromLatin1(name));
        s->setRange(low, 99);
        s->setMinimumWidth(70);
        return s;
    };
    bakDays_ = spin("bak_days", 1);
    bakWeeks_ = spin("bak_weeks", 0);
    g->addWidget(rightAligned(QStringLiteral("自动备份保留："), page), row, 0);
    auto *keep = new QHBoxLayout;
    keep->addWidget(bakDays_);
    keep->addWidget(new QLabel(QStringLiteral("份每日备份，"), page));
    keep->addWidget(bakWeeks_);
    keep->addWidget(new QLabel(QStringLiteral("份每周备份"), page));
    keep->addStretch();
    g->addLayout(keep, row++, 1, 1, 4);
}

void TfrmSystem2::choosePayImage()
{
    const QString file = files().chooseToOpen(this, QStringLiteral("选择收款码图片"), QString(),
                                              QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp *.gif)"));
    // A cancelled choice leaves both the stored image and any earlier choice untouched.
    if (file.isEmpty())
        return;
    // Only the source is set; payImage_ keeps the stored value and both go to save, and the label
    // switches to the new file's name.
    payImageSource_ = file;
    payImageLabel_->setText(payImageText());
}

void TfrmSystem2::clearPayImage()
{
    // Both are cleared, so typed passes an empty image and an empty source and the label shows the
    // unset text.
    payImage_.clear();
    payImageSource_.clear();
    payImageLabel_->setText(payImageText());
}

QString TfrmSystem2::payImageText() const
{
    // A newly chosen source wins over the stored image: after a file is chosen the label shows its
    // file name, and after clearing it shows the unset text.
    if (!payImageSource_.isEmpty())
        return QFileInfo(payImageSource_).fileName();
    return payImage_.isEmpty() ? QStringLiteral("（未设置）") : payImage_;
}

QWidget *TfrmSystem2::buildPricePage()
{
    const FieldCaptions &f = appState().fields;
    const QString captions[] = {f.rs, f.ls, f.db, f.mq};
    const char *rooms[] = {"rs", "ls", "df", "mq"};
    const char *shops[] = {"rs2", "ls2", "df2", "mq2"};

    auto *page = new QWidget(this);
    auto *g = new QGridLayout(page);
    g->addWidget(new QLabel(QStringLiteral("住房"), page), 0, 1);
    g->addWidget(new QLabel(QStringLiteral("商铺"), page), 0, 2);
    // Row i+1 holds the i-th meter, with room prices in column 1 and shop prices in column 2; for
    // example, i = 2 uses the db caption with the fields df and df2.
    for (int i = 0; i < 4; ++i) {
        auto *label = rightAligned(FieldCaptions::priceLabel(captions[i]), page);
        label->setObjectName(QStringLiteral("priceLabel") + QString::number(i + 1));
        g->addWidget(label, i + 1, 0);
        g->addWidget(addEdit(QString::fromLatin1(rooms[i]), 100), i + 1, 1);
        g->addWidget(addEdit(QString::fromLatin1(shops[i]), 100), i + 1, 2);
    }
    // The stretch goes to the empty column and row past the grid, so the entries keep their sizes.
    g->setColumnStretch(3, 1);
    g->setRowStretch(5, 1);
    return page;
}

QWidget *TfrmSystem2::buildReadingPage()
{
    const FieldCaptions &f = appState().fields;
    const QString captions[] = {f.rs, f.ls, f.db, f.mq};
    const char *fields[] = {"rs3", "ls3", "df3", "mq3"};

    auto *page = new QWidget(this);
    auto *g = new QGridLayout(page);
    // Only a check box here; load sets it from the stored setting and typed reads it back.
    iscb_ = new QCheckBox(QStringLiteral("每月必须抄表，否则按交租类型抄表"), page);
    iscb_->setObjectName(QStringLiteral("iscb"));
    g->addWidget(iscb_, 0, 0, 1, 3);
    for (int i = 0; i < 4; ++i) {
        // The labels are built from the captions as they stand when the window opens, so a caption
        // changed on the last tab shows here only after a restart.
        auto *label = rightAligned(captions[i] + QStringLiteral("前后月用量差大于等于："), page);
        label->setObjectName(QStringLiteral("limitLabel") + QString::number(i + 1));
        g->addWidget(label, i + 1, 0);
        g->addWidget(addEdit(QString::fromLatin1(fields[i]), 100), i + 1, 1);
        g->addWidget(new QLabel(QStringLiteral("为异常(零为不设置异常)"), page), i + 1, 2);
    }
    // Where bills are made: the meter readings of the month, for the rooms
    // with a unit price, always, or never (offices that bill without meters).
    xskd_ = new QComboBox(page);
    xskd_->setObjectName(QStringLiteral("xskd"));
    // Each item carries its enum value as data, so load and typed match by value and not by
    // position.
    for (ReadingInputs choice : {ReadingInputs::ByPrices, ReadingInputs::Always, ReadingInputs::Never})
        xskd_->addItem(readingInputsText(choice), int(choice));
    g->addWidget(rightAligned(QStringLiteral("结算时显示抄刻度（录入本月刻度）："), page), 5, 0);
    g->addWidget(xskd_, 5, 1, 1, 2);
    g->setRowStretch(6, 1);
    return page;
}

QWidget *TfrmSystem2::buildCaptionPage()
{
    const FieldCaptions &f = appState().fields;
    auto *page = new QWidget(this);
    auto *g = new QGridLayout(page);
    auto *note = new QLabel(QStringLiteral("这里的名称用于房屋信息、入住、收费和打印的单据；修改后重新启动本系统生效。"), page);
    note->setWordWrap(true);
    g->addWidget(note, 0, 0, 1, 8);
    // Each edit is kept in captions_ under its key, which typedCaptions reads back.
    const auto add = [&](const QString &key, const QString &value, int row, int column) {
        auto *e = new QLineEdit(value, page);
        e->setObjectName(QStringLiteral("caption_") + key);
        // At most 20 characters per name.
        e->setMaxLength(20);
        captions_.insert(key, e);
        g->addWidget(e, row, column);
    };
    const auto heading = [&](const QString &text, int row) {
        auto *l = new QLabel(text, page);
        l->setStyleSheet(QStringLiteral("font-weight: bold;"));
        g->addWidget(l, row, 0, 1, 8);
    };
    heading(QStringLiteral("每月固定费用"), 1);
    add(QStringLiteral("field0"), f.field0, 2, 0);
    add(QStringLiteral("field01"), f.field01, 2, 1);
    // field1 to field6 fill columns 2 to 7, after field0 and field01 in columns 0 and 1.
    for (int i = 0; i < 6; ++i)
        add(QStringLiteral("field%1").arg(i + 1), f.field[size_t(i)], 2, i + 2);
    heading(QStringLiteral("表（热水、冷水、电、燃气）"), 3);
    add(QStringLiteral("rs"), f.rs, 4, 0);
    add(QStringLiteral("ls"), f.ls, 4, 1);
    add(QStringLiteral("db"), f.db, 4, 2);
    add(QStringLiteral("mq"), f.mq, 4, 3);
    heading(QStringLiteral("房屋设备"), 5);
    // The twenty equipment names wrap at eight per row: sb9 (i = 8) goes to row 7, column 0, and
    // sb20 (i = 19) goes to row 8, column 3.
    for (int i = 0; i < 20; ++i)
        add(QStringLiteral("sb%1").arg(i + 1), f.sb[size_t(i)], 6 + i / 8, i % 8);
    // Row 9 is the first row past the last equipment row, so it takes the stretch.
    g->setRowStretch(9, 1);
    return page;
}

FieldCaptions TfrmSystem2::typedCaptions() const
{
    // A name left empty would leave its entry without a label anywhere: the
    // shipped name stands in.
    FieldCaptions c;
    const FieldCaptions shipped = shippedFieldCaptions();
    // The same keys that buildCaptionPage registers, each mapped to its shipped name.
    const QHash<QString, QString> fallback = [&] {
        QHash<QString, QString> f{{QStringLiteral("field0"), shipped.field0}, {QStringLiteral("field01"), shipped.field01},
                                  {QStringLiteral("rs"), shipped.rs},         {QStringLiteral("ls"), shipped.ls},
                                  {QStringLiteral("db"), shipped.db},         {QStringLiteral("mq"), shipped.mq}};
        for (int i = 0; i < 6; ++i)
            f.insert(QStringLiteral("field%1").arg(i + 1), shipped.field[size_t(i)]);
        for (int i = 0; i < 20; ++i)
            f.insert(QStringLiteral("sb%1").arg(i + 1), shipped.sb[size_t(i)]);
        return f;
    }();
    const auto text = [&](const QString &key) {
        // Every key asked for here is one that buildCaptionPage adds, so the lookup always finds
        // an edit. Text made only of spaces counts as empty and also falls back to the shipped
        // name.
        const QString t = captions_.value(key)->text().trimmed();
        return t.isEmpty() ? fallback.value(key) : t;
    };
    c.field0 = text(QStringLiteral("field0"));
    c.field01 = text(QStringLiteral("field01"));
    for (int i = 0; i < 6; ++i)
        c.field[size_t(i)] = text(QStringLiteral("field%1").arg(i + 1));
    c.rs = text(QStringLiteral("rs"));
    c.ls = text(QStringLiteral("ls"));
    c.db = text(QStringLiteral("db"));
    c.mq = text(QStringLiteral("mq"));
    for (int i = 0; i < 20; ++i)
        c.sb[size_t(i)] = text(QStringLiteral("sb%1").arg(i + 1));
    return c;
}

void TfrmSystem2::load()
{
    // Without a data module nothing is loaded and loaded_ stays false, so save refuses.
    if (!dm_)
        return;
    BasicSettingsTexts t;
    try {
        t = BasicSettings(*dm_).load();
    } catch (const Error &e) {
        notifier().warn(QStringLiteral("读取系统参数失败!\n") + e.message());
        return;
    }
    // Set only after a successful read; a failed read leaves the entries blank and save refuses
    // them.
    loaded_ = true;
    edits_[QStringLiteral("comp")]->setText(t.comp);
    edits_[QStringLiteral("lxdh")]->setText(t.lxdh);
    for (const QString &field : numberFields())
        edits_[field]->setText(t.number(field));
    mrjz_->setValue(t.mrjz);
    ismoney_->setChecked(t.ismoney);
    iscb_->setChecked(t.iscb);
    edits_[QStringLiteral("skm_link")]->setText(t.payLink);
    payImage_ = t.payImage;
    // A choice from an earlier load is dropped, so the label shows the stored image.
    payImageSource_.clear();
    payImageLabel_->setText(payImageText());
    bakDays_->setValue(t.backupDays);
    bakWeeks_->setValue(t.backupWeeks);
    // findData gives -1 for a stored value that is not one of the three items; max then keeps the
    // first item selected.
    xskd_->setCurrentIndex(std::max(0, xskd_->findData(int(t.xskd))));
}

BasicSettingsTexts TfrmSystem2::typed() const
{
    BasicSettingsTexts t;
    t.comp = edits_[QStringLiteral("comp")]->text();
    t.lxdh = edits_[QStringLiteral("lxdh")]->text();
    t.mrjz = mrjz_->value();
    t.ismoney = ismoney_->isChecked();
    t.iscb = iscb_->isChecked();
    // Converts the item's data back to the enum, the value stored with each item in
    // buildReadingPage.
    t.xskd = ReadingInputs(xskd_->currentData().toInt());
    for (const QString &field : numberFields())
        t.numbers.insert(field, edits_[field]->text());
    t.payLink = edits_[QStringLiteral("skm_link")]->text();
    t.payImage = payImage_;
    t.payImageSource = payImageSource_;
    t.backupDays = bakDays_->value();
    t.backupWeeks = bakWeeks_->value();
    return t;
}

void TfrmSystem2::showRefusedEntry(const SettingsEntryError &e)
{
    QLineEdit *entry = edit(e.field());
    const bool number = numberFields().contains(e.field());
    // A number reported as the focus left it is not reported again right away.
    const bool justReported = number && entry == reported_ && reportedAt_.isValid() && reportedAt_.elapsed() < 1000;
    if (number)
        reported_ = nullptr;
    if (!justReported)
        notifier().inform(e.message());
    // When no line edit matches the refused field, only the message is shown.
    if (!entry)
        return;
    // addEdit makes each edit a child of the dialog, but adding it to a page's layout reparents it
    // to that page, so indexOf finds its tab.
    const int page = pages_->indexOf(entry->parentWidget());
    if (page >= 0 && pages_->isTabVisible(page))
        pages_->setCurrentIndex(page);
    entry->setFocus();
    if (number)
        entry->selectAll();
}

bool TfrmSystem2::save()
{
    // Refuses when the settings were never read, so blank entries from a failed load cannot
    // overwrite the stored values.
    if (!dm_ || !loaded_) {
        notifier().warn(QStringLiteral("没有可保存的系统参数!"));
        return false;
    }
    try {
        BasicSettings(*dm_).save(typed());
    } catch (const SettingsEntryError &e) {
        showRefusedEntry(e);
        return false;
    } catch (const UserError &e) {
        notifier().inform(e.message());
        return false;
    } catch (const Error &e) {
        // Not a refusal: the database failed.
        notifier().warn(QStringLiteral("保存失败!\n") + e.message());
        return false;
    }

    try {
        // Captions are saved only after the settings were saved; a failure here is reported but
        // does not stop the close and the restart.
        saveFieldCaptions(*dm_, typedCaptions());
    } catch (const Error &e) {
        notifier().warn(QStringLiteral("名称没有保存：") + e.message());
    }
    notifier().inform(QStringLiteral("启动系统成功,请重新启动本系统!"));
    // accept comes before endProgram_, so the dialog has closed by the time the program is told to
    // exit.
    accept();
    if (endProgram_)
        endProgram_();
    return true;
}

} // namespace tw
