/*
 * Shows one let room's statement over a chosen period and produces it as a preview, a PDF or a
 * picture. The constructor lays out the bar and the splitter and fills the room list. Typing
 * reruns findRooms, and picking a room calls showRoom, which sets the period from the tenancy
 * start to today and calls refresh. refresh rebuilds statement_ and renders it into the text
 * browser through prepare and job. preview, savePdf and picture refresh only when nothing has been
 * shown yet, then prepare a fresh Report from statement_. statement_.roomId holds the chosen room,
 * with 0 meaning none, and shown_ records that a statement has been built at least once.
 */
#include "reports/forms/StatementForm.h"

#include "base/AppState.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Notifier.h"
#include "domain/ActionRegistry.h"
#include "domain/Database.h"
#include "print/PaymentCode.h"
#include "print/Picture.h"
#include "print/forms/PictureWindow.h"
#include "print/forms/PrintDocument.h"
#include "reports/forms/ReportWidgets.h"
#include "shell/forms/Dispatcher.h"
#include "shell/forms/FormRegistry.h"
#include "widgets/FormHelpers.h"
#include "widgets/Services.h"

#include <QDateEdit>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

namespace tw {

namespace {

const QString kCaption = QStringLiteral("对账单");
const QString kTemplate = QStringLiteral("statement");
// A statement's picture is laid out wider than a bill's: six columns.
constexpr int kStatementPictureWidth = 640;

// Rebuilds the model from scratch on each call. clear drops both headers and rows, so the header
// labels are set again before one row of display-only items is added per statement row.
void fillRows(QStandardItemModel &model, const TenantStatement &s)
{
    model.clear();
    model.setHorizontalHeaderLabels(statementColumns());
    for (const QVariantList &row : statementRows(s)) {
        QList<QStandardItem *> items;
        for (const QVariant &v : row) {
            auto *item = new QStandardItem;
            item->setData(v, Qt::DisplayRole);
            items << item;
        }
        model.appendRow(items);
    }
}

} // namespace

// reportDatabase throws when there is no database, so the dialog is never built without one.
// showStatementOf reports that failure.
TfrmDzd::TfrmDzd(QWidget *parent, TDM *dm) : TwDialog(parent), dm_(&reportDatabase(dm))
{
    setObjectName(QStringLiteral("TfrmDzd"));
    setWindowTitle(kCaption);
    auto *layout = new QVBoxLayout(this);

    auto *bar = new QHBoxLayout;
    const QDate now = today();
    // Until a room is chosen, the period runs from 1 January of this year to today.
    from_ = dateEdit(this, QDate(now.year(), 1, 1));
    to_ = dateEdit(this, now);
    bar->addWidget(new QLabel(QStringLiteral("开始日期："), this));
    bar->addWidget(from_);
    bar->addWidget(new QLabel(QStringLiteral("结束日期："), this));
    bar->addWidget(to_);
    bar->addWidget(commandButton(QStringLiteral("查询显示"), this, [this] { refresh(); }));
    bar->addWidget(commandButton(QStringLiteral("打印预览"), this, [this] { preview(); }));
    bar->addWidget(commandButton(QStringLiteral("导出PDF"), this, [this] { savePdf(); }));
    auto *pictureButton = commandButton(QStringLiteral("生成图片"), this, [this] { picture(); });
    pictureButton->setToolTip(QStringLiteral("把对账单做成图片，复制后粘贴到微信发给租户"));
    bar->addWidget(pictureButton);
    bar->addStretch();
    layout->addLayout(bar);

    auto *left = new QWidget(this);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    search_ = new QLineEdit(left);
    search_->setObjectName(QStringLiteral("search"));
    search_->setPlaceholderText(QStringLiteral("房号或租户名称"));
    search_->setClearButtonEnabled(true);
    connect(search_, &QLineEdit::textChanged, this, [this] { findRooms(); });
    leftLayout->addWidget(search_);
    rooms_ = new QListWidget(left);
    rooms_->setObjectName(QStringLiteral("rooms"));
    // The row is -1 when the list is emptied, and such rows are ignored. findRooms blocks these
    // signals while it repopulates, so rebuilding the list never reloads a statement.
    connect(rooms_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            showRoom(rooms_->item(row)->data(Qt::UserRole).toLongLong());
    });
    leftLayout->addWidget(rooms_, 1);
    view_ = new QTextBrowser(this);
    view_->setObjectName(QStringLiteral("statementView"));
    view_->setPlaceholderText(QStringLiteral("在左边选择房间，显示其本租期的对账单。"));
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(left);
    split->addWidget(view_);
    split->setStretchFactor(1, 1);
    split->setSizes({220, 780});
    layout->addWidget(split, 1);
    setMinimumSize(760, 460);
    resize(1100, 720);
    // The empty search text lists every room the query returns before the window first appears.
    findRooms();
}

TfrmDzd::~TfrmDzd() = default;

void TfrmDzd::findRooms()
{
    // The shown room is reselected if it is still among the results. Signals stay blocked for the
    // whole rebuild.
    const QSignalBlocker block(rooms_);
    const qint64 selected = shown_ ? statement_.roomId : 0;
    rooms_->clear();
    try {
        for (const StatementRoom &r : StatementRooms(*dm_, search_->text())) {
            auto *item = new QListWidgetItem(QStringLiteral("%1  %2").arg(r.room, r.tenant), rooms_);
            item->setData(Qt::UserRole, r.roomId);
            if (r.roomId == selected)
                rooms_->setCurrentItem(item);
        }
    } catch (const Error &e) {
        // On an error the list keeps the rooms added before the failure.
        notifier().warn(e.message());
    }
}

bool TfrmDzd::showRoom(qint64 roomId)
{
    // The row is selected with signals blocked so that a call from outside, such as
    // showStatementOf, does not re-enter showRoom through currentRowChanged. An id not in the list
    // leaves the selection as it was.
    for (int row = 0; row < rooms_->count(); ++row) {
        if (rooms_->item(row)->data(Qt::UserRole).toLongLong() == roomId) {
            const QSignalBlocker block(rooms_);
            rooms_->setCurrentRow(row);
        }
    }
    try {
        // The statement is built once with an open start only to learn where the tenancy began. An
        // invalid tenancy start falls back to 1 January, and refresh then builds the statement
        // again over the dates now in the boxes.
        const TenantStatement whole = BuildTenantStatement(*dm_, roomId, {}, today());
        from_->setDate(whole.tenancyStart.isValid() ? whole.tenancyStart : QDate(today().year(), 1, 1));
        to_->setDate(today());
    } catch (const Error &e) {
        notifier().warn(e.message());
        return false;
    }
    // The room is stored only after that first build succeeded.
    statement_.roomId = roomId;
    return refresh();
}

bool TfrmDzd::refresh()
{
    // A roomId of 0 means no room has been chosen yet.
    if (statement_.roomId == 0) {
        notifier().inform(QStringLiteral("请先在左边选择一个房间。"));
        return false;
    }
    try {
        // On failure both the previous statement_ and shown_ stay as they were.
        statement_ = BuildTenantStatement(*dm_, statement_.roomId, from_->date(), to_->date());
    } catch (const Error &e) {
        notifier().warn(e.message());
        return false;
    }
    // shown_ is set before rendering, so a later preview, PDF or picture reuses this statement
    // even if rendering below fails.
    shown_ = true;
    // These are locals because job links `rows` by pointer, so they only need to live until
    // createDocument has run.
    QStandardItemModel rows;
    Report report;
    if (!prepare(report, rows))
        return false;
    std::unique_ptr<QTextDocument> doc = report.createDocument();
    doc->setDocumentMargin(12);
    // QTextBrowser::setDocument does not own a document whose parent is another object. Making
    // view_ the parent gives the released document an owner.
    doc->setParent(view_);
    view_->setDocument(doc.release());
    setWindowTitle(QStringLiteral("%1 - %2 %3").arg(kCaption, statement_.room, statement_.tenant));
    return true;
}

// The model is linked by pointer under "lines", so `rows` must outlive any use of the returned
// job. The company name, the operator and the print time are inserted after the statement's own
// texts.
PrintJob TfrmDzd::job(QStandardItemModel &rows) const
{
    fillRows(rows, statement_);
    PrintJob job;
    job.templateName = kTemplate;
    job.links = {{QStringLiteral("lines"), &rows}};
    job.emptyRows = EmptyRows::Print;
    const QMap<QString, QString> texts = statementTexts(statement_);
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        job.optionalTexts.insert(it.key(), it.value());
    job.optionalTexts.insert(QStringLiteral("Memocz"), settingsOf(*dm_).comp);
    job.optionalTexts.insert(QStringLiteral("memo_kdr"), appState().currentOperator);
    job.optionalTexts.insert(QStringLiteral("printed"), now().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    return job;
}

// Any Error from building the job, adding the payment code or preparing the document is shown to
// the user and turns into false.
bool TfrmDzd::prepare(Report &report, QStandardItemModel &rows) const
{
    try {
        PrintJob j = job(rows);
        addPaymentCode(j, settingsOf(*dm_));
        return prepareDocument(j, report, {});
    } catch (const Error &e) {
        notifier().warn(e.message());
        return false;
    }
}

void TfrmDzd::preview()
{
    // A statement already shown is reused as built, even if the date boxes have changed since.
    if (!shown_ && !refresh())
        return;
    QStandardItemModel rows;
    Report report;
    if (prepare(report, rows))
        previews().show(report);
}

void TfrmDzd::savePdf()
{
    if (!shown_ && !refresh())
        return;
    // The suggested name goes in an exports folder under the data folder, which is created if
    // missing. It combines the room from pictureFileName with today's date as yyyyMMdd.
    const QString folder = appState().dataFile(QStringLiteral("exports"));
    QDir().mkpath(folder);
    const QString suggested = QDir(folder).filePath(QStringLiteral("对账单-%1-%2.pdf")
                                                        .arg(pictureFileName(statement_.room),
                                                             today().toString(QStringLiteral("yyyyMMdd"))));
    QString path = files().chooseToSave(this, QStringLiteral("导出PDF"), suggested, QStringLiteral("PDF 文件 (*.pdf)"));
    // An empty path means the chooser was cancelled.
    if (path.isEmpty())
        return;
    // The comparison ignores case, so "x.PDF" is kept as typed, while "x" becomes "x.pdf".
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    QStandardItemModel rows;
    Report report;
    if (!prepare(report, rows))
        return;
    try {
        // A false return and a thrown Error are both reported. The saved notice appears only after
        // a successful write.
        if (!report.exportPdf(path)) {
            notifier().warn(QStringLiteral("无法写入文件“%1”").arg(QDir::toNativeSeparators(path)));
            return;
        }
    } catch (const Error &e) {
        notifier().warn(e.message());
        return;
    }
    files().showSaved(this, kCaption, QStringLiteral("对账单已保存到：\n%1").arg(QDir::toNativeSeparators(path)),
                      QFileInfo(path).absolutePath());
}

void TfrmDzd::picture()
{
    if (!shown_ && !refresh())
        return;
    QStandardItemModel rows;
    Report report;
    if (!prepare(report, rows))
        return;
    // The picture is rendered at the statement's wider width and titled and named after the room.
    showPicture(renderPicture(report, kStatementPictureWidth), QStringLiteral("对账单图片 - %1").arg(statement_.room),
                QStringLiteral("对账单-") + statement_.room, this);
}

void showStatementOf(qint64 roomId, QWidget *parent)
{
    // The form's gate is checked before anything is built.
    if (!passGateOfForm(formcode::TenantStatement))
        return;
    try {
        auto *w = new TfrmDzd(parent);
        // The result is ignored: the window opens even when the room has no statement, with the
        // failure already told.
        w->showRoom(roomId);
        TclassFormBase::ShowForm(w, kCaption);
    } catch (const Error &e) {
        notifier().warn(e.message());
    }
}

void registerStatementForms()
{
    // Opened from the registry, the window starts with no room chosen.
    registerForm(formcode::TenantStatement, [](QWidget *parent) -> QDialog * { return new TfrmDzd(parent); });
}

} // namespace tw
