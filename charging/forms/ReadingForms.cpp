/*
 * Prints the monthly meter reading sheet and runs the window where the desk types, checks and
 * settles readings. SheetChoice supplies a building and a yyyyMM month; BuildReadingSheet turns
 * them into a ReadingSheet, which PrintReadingSheet prints or TfrmReadingEntry loads into its
 * grid. ReadingGridModel holds references to the window's sheet_ and entries_, both kept one entry
 * per row, so any change to the rows must be followed by reset(). Phone readings are merged in on
 * load, each row is judged by CheckReading, and SettleReadings settles the sheet, after which the
 * grid reloads and typed entries are restored by room id.
 */
#include "charging/forms/ReadingForms.h"

#include "charging/MeterPhotos.h"
#include "charging/PhoneReadings.h"

#include "base/Numbers.h"

#include "charging/forms/MeterPhotoView.h"

#include "base/AppState.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Notifier.h"
#include "domain/Database.h"
#include "registry/Rooms.h"
#include "widgets/RecordWidgets.h"
#include "domain/ActionRegistry.h"
#include "shell/forms/Dispatcher.h"
#include "shell/forms/FormRegistry.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace tw {

namespace {

// Index u of these keys pairs with index u of sheet.meters, sheet.captions and row.metered; the
// keys name the template's up_/m_ columns and its cap_/show_ texts.
const char *const kMeterKeys[4] = {"ls", "rs", "db", "mq"};

} // namespace

bool PrintReadingSheet(TDM &dm, const ReadingSheet &sheet)
{
    // Starts with no columns; the count is set once the column names below are built.
    QStandardItemModel rows(int(sheet.rows.size()), 0);
    QStringList columns{QStringLiteral("fw_code"), QStringLiteral("lxr")};
    for (const char *key : kMeterKeys)
        columns << QStringLiteral("up_") + QLatin1String(key) << QStringLiteral("m_") + QLatin1String(key);
    rows.setColumnCount(int(columns.size()));
    rows.setHorizontalHeaderLabels(columns);
    for (int r = 0; r < int(sheet.rows.size()); ++r) {
        const DueReading &row = sheet.rows[size_t(r)];
        rows.setData(rows.index(r, 0), row.start.room.code);
        rows.setData(rows.index(r, 1), row.tenant);
        for (size_t u = 0; u < 4; ++u) {
            // Each meter takes two columns after the two fixed ones: meter u=1 gives columns 4 and
            // 5, meter u=3 gives columns 8 and 9.
            const int c = 2 + int(u) * 2;
            // A room without that meter shows a dash, and its m_ cell stays empty instead of "1".
            rows.setData(rows.index(r, c), row.metered[u] ? readingText(row.previousReadings()[u]) : QStringLiteral("—"));
            rows.setData(rows.index(r, c + 1), row.metered[u] ? QStringLiteral("1") : QString());
        }
    }
    PrintJob job;
    job.templateName = QStringLiteral("cbd");
    job.links = {{kLinkTzd, &rows}};
    job.emptyRows = EmptyRows::Message;
    QMap<QString, QString> &t = job.optionalTexts;
    t.insert(QStringLiteral("Memocz"), settingsOf(dm).comp);
    // An empty building is the 全部楼栋 choice of SheetChoice.
    t.insert(QStringLiteral("lou"), sheet.building.isEmpty() ? QStringLiteral("全部楼栋") : sheet.building);
    t.insert(QStringLiteral("lou_addr"), sheet.buildingAddress);
    // The month is yyyyMM text as SheetChoice::month() builds it: the first four characters become
    // the year and the next two the month.
    t.insert(QStringLiteral("yf"), sheet.month.left(4) + QStringLiteral("年") + sheet.month.mid(4, 2) + QStringLiteral("月"));
    t.insert(QStringLiteral("zs"), QString::number(sheet.rows.size()));
    t.insert(QStringLiteral("dyrq"), today().toString(QStringLiteral("yyyy-MM-dd")));
    for (size_t u = 0; u < 4; ++u) {
        t.insert(QStringLiteral("cap_") + QLatin1String(kMeterKeys[u]), sheet.captions[u]);
        // show_ is empty when no room of the sheet has that meter at all.
        t.insert(QStringLiteral("show_") + QLatin1String(kMeterKeys[u]), sheet.meters[u] ? QStringLiteral("1") : QString());
    }
    // Returns PrintDocument's result.
    return PrintDocument(job);
}

// --- choice -----------------------------------------------------------------

SheetChoice::SheetChoice(TDM &dm, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    building_ = new QComboBox(this);
    building_->setObjectName(QStringLiteral("building"));
    // The empty item data is what building() returns for all buildings.
    building_->addItem(QStringLiteral("全部楼栋"), QString());
    // A failed read of the building numbers only warns; the box then offers just 全部楼栋.
    try {
        // The label adds the address in full-width parentheses, while the item data keeps the bare
        // number for building().
        for (const auto &[number, address] : buildingNumbers(dm))
            building_->addItem(address.isEmpty() ? number : number + QStringLiteral("（") + address + QStringLiteral("）"),
                               number);
    } catch (const Error &e) {
        notifier().warn(e.message());
    }
    year_ = new QSpinBox(this);
    year_->setObjectName(QStringLiteral("year"));
    year_->setRange(2000, 2100);
    month_ = new QSpinBox(this);
    month_->setObjectName(QStringLiteral("month"));
    month_->setRange(1, 12);
    // Both boxes start at today's year and month.
    year_->setValue(today().year());
    month_->setValue(today().month());
    row->addWidget(new QLabel(QStringLiteral("楼栋："), this));
    row->addWidget(building_);
    row->addSpacing(12);
    row->addWidget(new QLabel(QStringLiteral("抄表月份："), this));
    row->addWidget(year_);
    row->addWidget(new QLabel(QStringLiteral("年"), this));
    row->addWidget(month_);
    row->addWidget(new QLabel(QStringLiteral("月"), this));
    row->addStretch();
}

QString SheetChoice::building() const { return building_->currentData().toString(); }

QString SheetChoice::month() const
{
    // Year padded to four digits and month to two, so month 3 follows the year as "03".
    return QStringLiteral("%1%2").arg(year_->value(), 4, 10, QLatin1Char('0')).arg(month_->value(), 2, 10, QLatin1Char('0'));
}

// --- sheet window -------------------------------------------------------------

TfrmReadingSheet::TfrmReadingSheet(QWidget *parent, TDM *dm) : TwDialog(parent), dm_(databaseOrNull(dm))
{
    // Without a database the constructor throws, so no half-built window is shown.
    if (!dm_)
        throw UserError(kNoFunctionMessage);
    setObjectName(QStringLiteral("TfrmReadingSheet"));
    setWindowTitle(QStringLiteral("抄表单"));
    auto *layout = new QVBoxLayout(this);
    choice_ = new SheetChoice(*dm_, this);
    layout->addWidget(choice_);
    auto *commands = new CommandRow(formcode::ReadingSheet, this);
    commands->add(QStringLiteral("打印抄表单"), QStringLiteral("print"), [this] { printSheet(); });
    commands->add(QStringLiteral("关闭"), QStringLiteral("close"), [this] { reject(); });
    commands->finish();
    layout->addWidget(commands);
}

void TfrmReadingSheet::printSheet()
{
    ReadingSheet sheet;
    try {
        // The sheet is read afresh from the current choice on every print; a failed read warns and
        // prints nothing.
        sheet = BuildReadingSheet(*dm_, choice_->month(), choice_->building(), CurrentSettlementPolicy(*dm_));
    } catch (const Error &e) {
        notifier().warn(e.message());
        return;
    }
    PrintReadingSheet(*dm_, sheet);
}

// --- grid -----------------------------------------------------------------------

// The rows of the sheet with what was typed: per meter of the sheet the
// previous reading, the current one, 换表 and the usage of a replaced meter;
// then the photo and what the check found.
class ReadingGridModel : public QAbstractTableModel {
public:
    // The order of the parts is the offset of a column inside its meter's group of four.
    enum Part { Previous, Current, Replaced, Usage };
    static constexpr int kFixed = 2; // 房号, 客户

    // The sheet, entries and limits are referenced, not copied; their owner must outlive the model
    // and call reset() when the rows change.
    ReadingGridModel(const ReadingSheet &sheet, std::vector<ReadingEntry> &entries, const std::array<double, 4> &limits,
                     QObject *parent)
        : QAbstractTableModel(parent), sheet_(sheet), entries_(entries), limits_(limits)
    {
    }
    void reset()
    {
        // Only meters present on the sheet get columns: with ls and db, columns 2–5 are ls, 6–9
        // are db, 10 is the photo and 11 the check.
        beginResetModel();
        meters_.clear();
        for (size_t u = 0; u < 4; ++u)
            if (sheet_.meters[u])
                meters_ << Utility(u);
        endResetModel();
    }
    int rowCount(const QModelIndex & = {}) const override { return int(sheet_.rows.size()); }
    // Two fixed columns, four per meter, then photo and check: two meters give 12 columns.
    int columnCount(const QModelIndex & = {}) const override { return kFixed + int(meters_.size()) * 4 + 2; }
    int photoColumn() const { return kFixed + int(meters_.size()) * 4; }
    // The column of a meter's part; -1 when the sheet has no such meter.
    int column(Utility u, Part p) const
    {
        const int at = int(meters_.indexOf(u));
        return at < 0 ? -1 : kFixed + at * 4 + int(p);
    }
    ReadingCheck check(int row) const
    {
        // Runs CheckReading each time; data() calls it for every cell and role, so each repaint
        // re-checks rows.
        return CheckReading(sheet_.rows[size_t(row)], entries_[size_t(row)], sheet_.meters, limits_);
    }

    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal || role != Qt::DisplayRole)
            return QAbstractTableModel::headerData(section, o, role);
        if (section == 0)
            return QStringLiteral("房号");
        if (section == 1)
            return QStringLiteral("客户名称");
        if (section == photoColumn())
            return QStringLiteral("照片");
        if (section == photoColumn() + 1)
            return QStringLiteral("审核");
        // With meters {ls, db}, section 7 gives (7-2)/4 = 1 → db and (7-2)%4 = 1 → 现刻度.
        const Utility u = meters_[(section - kFixed) / 4];
        static const QString parts[] = {QStringLiteral("前刻度"), QStringLiteral("现刻度"), QStringLiteral("换表"),
                                        QStringLiteral("用量")};
        return sheet_.captions[u] + parts[(section - kFixed) % 4];
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        // Fixed, photo and check columns can be selected but never edited.
        if (index.column() < kFixed || index.column() >= photoColumn())
            return f;
        const Utility u = meters_[(index.column() - kFixed) / 4];
        const DueReading &row = sheet_.rows[size_t(index.row())];
        // Cells of a meter the room lacks are disabled, which is also what makes moveDown skip
        // them.
        if (!row.metered[u])
            return Qt::NoItemFlags;
        switch (Part((index.column() - kFixed) % 4)) {
        case Current: return f | Qt::ItemIsEditable;
        case Replaced: return f | Qt::ItemIsUserCheckable;
        case Usage:
            // 用量 takes typing only while 换表 is ticked for that meter.
            return entries_[size_t(index.row())].replaced[u] ? f | Qt::ItemIsEditable : Qt::NoItemFlags;
        default: return f;
        }
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        const DueReading &row = sheet_.rows[size_t(index.row())];
        const ReadingEntry &e = entries_[size_t(index.row())];
        const int c = index.column();
        // The check column shows the notes of CheckReading, red when refused and amber when it
        // needs a look; a blank row shows nothing.
        if (c == photoColumn() + 1) {
            if (role == Qt::DisplayRole) {
                const ReadingCheck k = check(index.row());
                return k.blank ? QString() : k.notes(sheet_.captions).join(QStringLiteral("；"));
            }
            if (role == Qt::ForegroundRole) {
                const ReadingCheck k = check(index.row());
                if (k.refused())
                    return QColor(192, 0, 0);
                if (k.toLookAt())
                    return QColor(176, 96, 0);
            }
            return {};
        }
        // A refused or to-look row colours every cell, hiding the phone colour of its 现刻度 cells.
        if (role == Qt::BackgroundRole) {
            const ReadingCheck k = check(index.row());
            if (k.refused())
                return QColor(255, 220, 220);
            if (k.toLookAt())
                return QColor(255, 244, 200);
            if (c >= kFixed && c < photoColumn() && Part((c - kFixed) % 4) == Current)
                return phoneNote(index.row(), meters_[(c - kFixed) / 4], e, role);
            return {};
        }
        if (c == 0)
            return role == Qt::DisplayRole ? QVariant(row.start.room.code) : QVariant();
        if (c == 1)
            return role == Qt::DisplayRole ? QVariant(row.tenant) : QVariant();
        // Only the file name of the photo is shown.
        if (c == photoColumn())
            return role == Qt::DisplayRole ? QVariant(QFileInfo(e.photo).fileName()) : QVariant();
        const Utility u = meters_[(c - kFixed) / 4];
        if (!row.metered[u])
            return role == Qt::DisplayRole ? QVariant(QStringLiteral("—")) : QVariant();
        switch (Part((c - kFixed) % 4)) {
        case Previous:
            return role == Qt::DisplayRole ? QVariant(readingText(row.previousReadings()[u])) : QVariant();
        case Current:
            // When a phone sent a reading for the cell, its note replaces the plain text and the
            // tooltip; the edit role still gives the bare number for the editor.
            if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
                if (const QVariant note = phoneNote(index.row(), u, e, role); note.isValid())
                    return note;
            if (role == Qt::DisplayRole || role == Qt::EditRole)
                return e.readings[u] ? QVariant(readingText(*e.readings[u])) : QVariant(QString());
            return {};
        case Replaced:
            return role == Qt::CheckStateRole ? QVariant(e.replaced[u] ? Qt::Checked : Qt::Unchecked) : QVariant();
        case Usage:
            // Usage shows only while 换表 is ticked.
            if ((role == Qt::DisplayRole || role == Qt::EditRole) && e.replaced[u])
                return readingText(e.usages[u]);
            return {};
        }
        return {};
    }
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        const int c = index.column();
        // Only meter columns take data; fixed, photo and check columns refuse it.
        if (!index.isValid() || c < kFixed || c >= photoColumn())
            return false;
        const Utility u = meters_[(c - kFixed) / 4];
        ReadingEntry &e = entries_[size_t(index.row())];
        const Part part = Part((c - kFixed) % 4);
        if (part == Replaced && role == Qt::CheckStateRole) {
            // Ticking 换表 with a reading typed seeds the usage as current minus previous, floored
            // at zero: previous 120, current 135 gives 15; previous 980, current 20 gives 0.
            // Unticking leaves the usage as it was.
            e.replaced[u] = value.toInt() == Qt::Checked;
            if (e.replaced[u] && e.readings[u])
                e.usages[u] = std::max(0.0, *e.readings[u] - sheet_.rows[size_t(index.row())].previousReadings()[u]);
        } else if (role == Qt::EditRole && (part == Current || part == Usage)) {
            const QString text = value.toString().trimmed();
            const std::optional<double> parsed = ParseNumber(text, NumberKind::Reading);
            // Text that is no reading is warned about and the cell keeps its old value.
            if (!parsed) {
                notifier().warn(NumberMessage(NumberKind::Reading));
                return false;
            }
            const double v = *parsed;
            // Empty text clears the current reading instead of storing the parsed value.
            if (part == Current)
                e.readings[u] = text.isEmpty() ? std::nullopt : std::optional<double>(v);
            else
                e.usages[u] = v;
        } else {
            return false;
        }
        // The whole row is signalled because the check column and the row colours depend on every
        // meter of the row.
        Q_EMIT dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
        return true;
    }
    // Used when something outside the cells, such as the photo, changes a row.
    void rowChanged(int row) { Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1)); }
    // The readings phones sent for the sheet's rows, by row and meter.
    void setPhoneReadings(QHash<QPair<int, int>, PhoneReading> readings)
    {
        // Keyed by (row index, meter index) into the rows as loaded.
        phone_ = std::move(readings);
        // With no rows there is no valid index to signal.
        if (rowCount() > 0)
            Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }

private:
    // The text of a current reading beside the phone's, when a phone sent one.
    QVariant phoneNote(int row, Utility u, const ReadingEntry &e, int role) const
    {
        const auto found = phone_.constFind({row, int(u)});
        if (found == phone_.cend())
            return {};
        const PhoneReading &p = *found;
        // Compared after RoundCents, so readings equal to the cent count as the same.
        const bool same = e.readings[u] && RoundCents(*e.readings[u]) == RoundCents(p.reading);
        if (role == Qt::DisplayRole) {
            // Same: "reading（手机）"; different: the typed reading then the phone's; nothing typed:
            // the phone's alone.
            if (same)
                return QStringLiteral("%1（手机）").arg(readingText(p.reading));
            return e.readings[u] ? QStringLiteral("%1（手机 %2）").arg(readingText(*e.readings[u]), readingText(p.reading))
                                 : QStringLiteral("（手机 %1）").arg(readingText(p.reading));
        }
        if (role == Qt::ToolTipRole)
            return QStringLiteral("手机“%1”%2 发来读数 %3%4")
                .arg(p.deviceName, p.received.toString(QStringLiteral("yyyy-MM-dd HH:mm")), readingText(p.reading),
                     same ? QString() : QStringLiteral("，与录入的不同，请核对"));
        if (role == Qt::BackgroundRole)
            return same ? QColor(220, 235, 255) : QColor(236, 220, 255);
        return {};
    }

    // Replaced only by setPhoneReadings, which load() calls.
    QHash<QPair<int, int>, PhoneReading> phone_;
    const ReadingSheet &sheet_;
    std::vector<ReadingEntry> &entries_;
    const std::array<double, 4> &limits_;
    QList<Utility> meters_;
};

void ReadingGridView::keyPressEvent(QKeyEvent *event)
{
    // Return or Enter outside an editor moves to the next room instead of the view's default
    // handling.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && state() != EditingState) {
        moveDown();
        return;
    }
    QTableView::keyPressEvent(event);
}

void ReadingGridView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // The submit hint goes on as NoHint, and moveDown then picks the next row in the same column.
    QTableView::closeEditor(editor, hint == QAbstractItemDelegate::SubmitModelCache ? QAbstractItemDelegate::NoHint
                                                                                     : hint);
    if (hint == QAbstractItemDelegate::SubmitModelCache)
        moveDown();
}

void ReadingGridView::moveDown()
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    // The next row down whose cell in this column takes a reading.
    for (int r = current.row() + 1; r < model()->rowCount(); ++r) {
        const QModelIndex next = model()->index(r, current.column());
        if (next.flags() & Qt::ItemIsEnabled) {
            setCurrentIndex(next);
            // An enabled cell that takes no typing, such as a 换表 box, is selected without opening
            // an editor.
            if (next.flags() & Qt::ItemIsEditable)
                edit(next);
            return;
        }
    }
}

TfrmReadingEntry::TfrmReadingEntry(QWidget *parent, TDM *dm) : TwDialog(parent), dm_(databaseOrNull(dm))
{
    if (!dm_)
        throw UserError(kNoFunctionMessage);
    setObjectName(QStringLiteral("TfrmReadingEntry"));
    setWindowTitle(QStringLiteral("录入抄表"));
    auto *layout = new QVBoxLayout(this);
    choice_ = new SheetChoice(*dm_, this);
    layout->addWidget(choice_);
    auto *commands = new CommandRow(formcode::ReadingEntry, this);
    commands->add(QStringLiteral("查询"), QStringLiteral("load"), [this] { load(); });
    commands->add(QStringLiteral("打印抄表单"), QStringLiteral("print"), [this] { printSheet(); });
    commands->add(QStringLiteral("照片"), QStringLiteral("photo"), [this] { attachPhoto(); });
    commands->add(QStringLiteral("审核并计算费用"), QStringLiteral("settle"), [this] { settle(); });
    // load() rebuilds every entry, so what was typed and not sent by a phone is dropped when the
    // phone window closes.
    commands->add(QStringLiteral("手机抄表"), QStringLiteral("phone"), [this] {
        OpenFormOfCode(formcode::PhoneReading, QStringLiteral("手机抄表"), this);
        load(); // what the phones sent meanwhile
    });
    commands->finish();
    layout->addWidget(commands);

    // The model refers to this window's sheet_ and entries_, which live as long as the window
    // does.
    model_ = new ReadingGridModel(sheet_, entries_, settingsOf(*dm_).usageLimits, this);
    view_ = new ReadingGridView(this);
    view_->setObjectName(QStringLiteral("grid"));
    view_->setModel(model_);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Any key press on a cell starts typing, so a reading can be typed without double-clicking
    // first.
    view_->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked
                           | QAbstractItemView::EditKeyPressed);
    view_->horizontalHeader()->setStretchLastSection(true);
    view_->setMinimumSize(980, 380);
    view_->setToolTip(QStringLiteral("录入现刻度后按回车到下一个房间；点鼠标右键更多功能！"));
    auto *menu = new QMenu(this);
    addMenuCommand(menu, this, QStringLiteral("单个删除"), QKeySequence(), [this] { removeRow(); });
    addMenuCommand(menu, this, QStringLiteral("照片"), QKeySequence(), [this] { attachPhoto(); });
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view_, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint &at) { menu->popup(view_->viewport()->mapToGlobal(at)); });
    layout->addWidget(view_, 1);

    auto *result = new QGroupBox(QStringLiteral("处理结果"), this);
    auto *resultLayout = new QVBoxLayout(result);
    memo_ = new QPlainTextEdit(result);
    memo_->setObjectName(QStringLiteral("memo"));
    memo_->setReadOnly(true);
    memo_->setMaximumHeight(120);
    resultLayout->addWidget(memo_);
    layout->addWidget(result);
    progress_ = new QProgressBar(this);
    // One step until settle() reports real progress.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    layout->addWidget(progress_);
    resize(1100, 640);
    // The rooms due this month, ready to type.
    load();
}

TfrmReadingEntry::~TfrmReadingEntry() = default;

void TfrmReadingEntry::load()
{
    try {
        // A failed read leaves an empty sheet, so the grid shows no rows.
        sheet_ = BuildReadingSheet(*dm_, choice_->month(), choice_->building(), CurrentSettlementPolicy(*dm_));
    } catch (const Error &e) {
        sheet_ = ReadingSheet();
        notifier().warn(e.message());
    }
    // Every row starts blank; only phone readings fill entries below.
    entries_.assign(sheet_.rows.size(), ReadingEntry());
    // Readings from phones fill what the desk has not typed, marked as such;
    // the desk reviews them before settling.
    QHash<QPair<int, int>, PhoneReading> fromPhones;
    try {
        // Maps a charge's room id to its row; if two rows share a room, the later row wins.
        QHash<qint64, int> rowOfRoom;
        for (size_t r = 0; r < sheet_.rows.size(); ++r)
            rowOfRoom.insert(sheet_.rows[r].start.charge.roomId, int(r));
        // The month's yyyyMM text is passed as a number.
        for (const PhoneReading &p : PhoneReadingsOf(*dm_, sheet_.month.toInt())) {
            const auto row = rowOfRoom.constFind(p.roomId);
            // A phone reading is ignored when its room is not on the sheet, its meter index is
            // outside 0..3 or the room lacks that meter.
            if (row == rowOfRoom.cend() || p.meter < 0 || p.meter > 3 || !sheet_.rows[size_t(*row)].metered[size_t(p.meter)])
                continue;
            // A later phone reading for the same row and meter replaces an earlier one both in the
            // note and in the entry.
            fromPhones.insert({*row, p.meter}, p);
            ReadingEntry &e = entries_[size_t(*row)];
            e.readings[size_t(p.meter)] = p.reading;
            // The first phone photo found fills an empty photo; a later one does not replace it.
            if (e.photo.isEmpty() && !p.photo.isEmpty())
                e.photo = MeterPhotoPath(p.photo);
        }
    } catch (const Error &e) {
        notifier().warn(e.message());
    }
    // Set before reset() so the reset grid already shows the phone notes.
    model_->setPhoneReadings(fromPhones);
    model_->reset();
    view_->resizeColumnsToContents();
    // Puts the cursor on the first row of the first 现刻度 column, ready to type.
    for (size_t u = 0; u < 4; ++u) {
        const int c = model_->column(Utility(u), ReadingGridModel::Current);
        if (c >= 0 && !sheet_.rows.empty()) {
            view_->setCurrentIndex(model_->index(0, c));
            break;
        }
    }
    view_->setFocus();
}

void TfrmReadingEntry::printSheet()
{
    // Prints the grid's rows as loaded, including any removals; it reloads only when the grid is
    // empty.
    if (sheet_.rows.empty())
        load();
    PrintReadingSheet(*dm_, sheet_);
}

void TfrmReadingEntry::attachPhoto()
{
    const QModelIndex current = view_->currentIndex();
    if (!current.isValid() || current.row() >= int(entries_.size()))
        return;
    const QString file = ChooseMeterPhoto(this);
    // A cancelled choice leaves the row's photo unchanged.
    if (file.isEmpty())
        return;
    entries_[size_t(current.row())].photo = file;
    model_->rowChanged(current.row());
}

void TfrmReadingEntry::removeRow()
{
    const QModelIndex current = view_->currentIndex();
    if (!current.isValid() || current.row() >= int(entries_.size()) || !notifier().ask(QStringLiteral("是否要删除该信息?")))
        return;
    // Rows and entries are erased at the same index so they stay paired row for row.
    sheet_.rows.erase(sheet_.rows.begin() + current.row());
    entries_.erase(entries_.begin() + current.row());
    model_->reset();
}

void TfrmReadingEntry::showProgress(int done, int total)
{
    // The maximum is at least 1, since a range of 0..0 would show a busy bar instead of progress.
    progress_->setRange(0, std::max(total, 1));
    progress_->setValue(std::min(done, std::max(total, 1)));
    // Repaints the bar while the window is disabled, without letting user input in.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool TfrmReadingEntry::settle()
{
    // Must come before the checks so the value in an open editor is in entries_ when the rows are
    // judged.
    if (view_->isTyping())
        view_->setFocus(); // ends the typing of the current cell
    if (sheet_.rows.empty()) {
        notifier().inform(QStringLiteral("没有需要结算的房间，请先查询！"));
        return false;
    }
    QStringList refused, toLook;
    int typed = 0;
    for (int r = 0; r < model_->rowCount(); ++r) {
        const ReadingCheck k = model_->check(r);
        // Rows with nothing typed are neither counted nor settled.
        if (k.blank)
            continue;
        ++typed;
        const QString line = sheet_.rows[size_t(r)].start.room.code + QStringLiteral("：")
                             + k.notes(sheet_.captions).join(QStringLiteral("；"));
        if (k.refused())
            refused << line;
        else if (k.toLookAt())
            toLook << line;
    }
    if (typed == 0) {
        notifier().inform(QStringLiteral("还没有录入任何刻度！"));
        return false;
    }
    // A single refused row stops the whole settlement.
    if (!refused.isEmpty()) {
        notifier().warn(QStringLiteral("以下房间的刻度有误，请改正后再结算（或单个删除该房间）：\n") + refused.join(QLatin1Char('\n')));
        return false;
    }
    // Rows that only need a look go ahead after the operator confirms them.
    if (!toLook.isEmpty()
        && !notifier().ask(QStringLiteral("以下房间的用量需要复核：\n") + toLook.join(QLatin1Char('\n'))
                           + QStringLiteral("\n\n确认无误并结算吗？")))
        return false;
    BatchOutcome outcome;
    // The window is disabled during settling and enabled again even when SettleReadings throws,
    // since the error is caught.
    setEnabled(false);
    try {
        outcome = SettleReadings(*dm_, sheet_, entries_, settingsOf(*dm_).usageLimits, CurrentSettlementPolicy(*dm_),
                                 appState().currentOperator, [this](int done, int total) { showProgress(done, total); });
    } catch (const Error &e) {
        // A thrown error becomes one failure line; settled keeps its default count.
        outcome.failures << e.message();
    }
    setEnabled(true);
    memo_->setPlainText(outcome.failures.join(QLatin1Char('\n')));
    SaveBatchErrors(outcome.failures);
    // The settled rooms leave the grid; the others stay as typed.
    QHash<qint64, ReadingEntry> typedFor;
    // Entries are kept by room id because load() rebuilds the rows and their order.
    for (size_t i = 0; i < sheet_.rows.size(); ++i)
        typedFor.insert(sheet_.rows[i].start.room.id, entries_[i]);
    load();
    // Each row still due gets back exactly what it held before, replacing what load() filled from
    // phones; a room not in typedFor gets a blank entry.
    for (size_t i = 0; i < sheet_.rows.size(); ++i)
        entries_[i] = typedFor.value(sheet_.rows[i].start.room.id);
    model_->reset();
    notifier().inform(QStringLiteral("处理完毕！共结算%1户。").arg(outcome.settled));
    // Returns true once settling ran, even when some rooms failed.
    return true;
}

void registerReadingForms()
{
    registerForm(formcode::ReadingSheet, [](QWidget *parent) -> QDialog * { return new TfrmReadingSheet(parent); });
    registerForm(formcode::ReadingEntry, [](QWidget *parent) -> QDialog * { return new TfrmReadingEntry(parent); });
}

} // namespace tw
