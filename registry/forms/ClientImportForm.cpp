/*
 * Shows the window that stages clients from a workbook, then checks and saves them through a
 * ClientImport. 导入客户资料 asks for a file, loads it into import_ while the progress bar tracks rows
 * read, and redraws the staged rows into an editable table. Edits made in the table are trimmed
 * and written back into the staged row. 审核并保存 runs checkAndSave over the staged rows, lists its
 * result lines and counts, and redraws the table from what import_ then holds. While either step
 * runs, the buttons and table are disabled, closing is refused and the wait cursor is shown.
 */
#include "registry/forms/ClientImportForm.h"

#include "base/AppState.h"
#include "base/Errors.h"
#include "base/Notifier.h"
#include "domain/Database.h"
#include "shell/forms/Dispatcher.h"
#include "widgets/Services.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace tw {

namespace {

const QString kCaption = QStringLiteral("客户资料批量导入");

// The list's columns: a staged row's fields in their order.
const QStringList kCaptions{QStringLiteral("客户名称"), QStringLiteral("联系人"), QStringLiteral("联系电话")};

QString &field(StagedClient &c, int column)
{
    // Maps a table column to a staged field in kCaptions' order: 0 is the name, 1 the contact, and
    // any other column the phone.
    return column == 0 ? c.name : column == 1 ? c.contact : c.phone;
}

TDM &dataModule(TDM *dm)
{
    // Without a database the constructor throws UserError, which openClientImport reports.
    if (TDM *d = databaseOrNull(dm))
        return *d;
    throw UserError(kNoFunctionMessage);
}

// Keeps the window painted while a long step runs; the operator's input
// waits until it is done.
void keepAlive() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

QString askForWorkbook(QWidget *parent, const QString &folder)
{
    return files().chooseToOpen(parent, QStringLiteral("请选择EXCEL数据表格"), folder,
                                QStringLiteral("EXCEL数据表格 (*.xlsx *.xls *.csv)"));
}

} // namespace

// --- window ------------------------------------------------------------------------

TfrmClient_dr::TfrmClient_dr(QWidget *parent, TDM *dm)
    : TwDialog(parent), dm_(&dataModule(dm)), import_(*dm_)
{
    setObjectName(QStringLiteral("TfrmClient_dr"));
    setWindowTitle(kCaption);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);

    auto *buttons = new QWidget(this);
    auto *h = new QHBoxLayout(buttons);
    h->setContentsMargins(0, 0, 0, 0);
    auto button = [&](const QString &text, const QString &name) {
        auto *b = new QPushButton(text, buttons);
        b->setObjectName(name);
        b->setAutoDefault(false);
        h->addWidget(b);
        return b;
    };
    import_b_ = button(QStringLiteral("导入客户资料"), QStringLiteral("importButton"));
    save_ = button(QStringLiteral("审核并保存"), QStringLiteral("saveButton"));
    back_ = button(QStringLiteral("返回"), QStringLiteral("backButton"));
    h->addStretch();
    connect(import_b_, &QPushButton::clicked, this, &TfrmClient_dr::importClients);
    connect(save_, &QPushButton::clicked, this, &TfrmClient_dr::checkAndSave);
    connect(back_, &QPushButton::clicked, this, &QDialog::reject);

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("progress"));
    // The bar's range starts at kLastRow for the load; checkAndSave replaces it with the staged
    // row count.
    progress_->setRange(0, ClientImport::kLastRow);
    progress_->setValue(0);

    model_ = new QStandardItemModel(0, int(kCaptions.size()), this);
    model_->setHorizontalHeaderLabels(kCaptions);
    // Every cell edit goes to takeCorrection, so the staged data follows the table.
    connect(model_, &QStandardItemModel::itemChanged, this, &TfrmClient_dr::takeCorrection);
    view_ = new QTableView(this);
    view_->setObjectName(QStringLiteral("list"));
    view_->setModel(model_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setAlternatingRowColors(true);
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 8);
    view_->horizontalHeader()->setStretchLastSection(true);
    view_->setColumnWidth(0, 240);
    view_->setColumnWidth(1, 120);
    view_->setMinimumHeight(260);

    auto *resultGroup = new QGroupBox(QStringLiteral("处理结果"), this);
    result_ = new QPlainTextEdit(resultGroup);
    result_->setObjectName(QStringLiteral("result"));
    result_->setReadOnly(true);
    result_->setMaximumHeight(140);
    auto *g = new QVBoxLayout(resultGroup);
    g->addWidget(result_);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(buttons);
    layout->addWidget(progress_);
    layout->addWidget(view_, 1);
    layout->addWidget(resultGroup);
    resize(640, 560);
    // At first only import and back are enabled, because nothing is staged yet.
    updateButtons();
}

TfrmClient_dr::~TfrmClient_dr() = default;

void TfrmClient_dr::showStaged()
{
    model_->setRowCount(0);
    // Each row is copied because field() needs a modifiable StagedClient. The table is rebuilt
    // from scratch on every call.
    for (StagedClient c : import_.rows()) {
        QList<QStandardItem *> cells;
        for (int column = 0; column < kCaptions.size(); ++column)
            cells << new QStandardItem(field(c, column));
        model_->appendRow(cells);
    }
    updateButtons();
}

void TfrmClient_dr::takeCorrection(QStandardItem *cell)
{
    const int row = cell->row();
    // Cells outside the staged rows or the three columns are ignored.
    if (row < 0 || row >= int(import_.rows().size()) || cell->column() >= kCaptions.size())
        return;
    const QString typed = cell->text().trimmed();
    StagedClient c = import_.rows()[size_t(row)];
    field(c, cell->column()) = typed;
    import_.setRow(row, c);
    // Setting the trimmed text fires itemChanged again, and that second call finds the text
    // already trimmed and stops. For example, " Ann " is staged and shown as "Ann".
    if (cell->text() != typed)
        cell->setText(typed); // shown as it is staged
}

void TfrmClient_dr::reject()
{
    // While a load or save runs, closing, including by Esc, is ignored.
    if (!busy_)
        TwDialog::reject();
}

void TfrmClient_dr::updateButtons()
{
    import_b_->setEnabled(!busy_);
    save_->setEnabled(!busy_ && import_.hasRows());
    back_->setEnabled(!busy_);
}

void TfrmClient_dr::setBusy(bool busy)
{
    busy_ = busy;
    view_->setEnabled(!busy);
    updateButtons();
    // Each setBusy(true) is paired with setBusy(false) on every path, because the override cursor
    // must be restored once for each time it is set.
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TfrmClient_dr::importClients()
{
    if (busy_)
        return;
    const QString path = askForWorkbook(this, appState().dataDir);
    // An empty path means the operator cancelled the file choice.
    if (path.isEmpty())
        return;
    progress_->setRange(0, ClientImport::kLastRow);
    progress_->setValue(0);
    setBusy(true);
    try {
        import_.load(path, [this](int row) {
            // Reported rows are clamped to kLastRow so the bar never overshoots, and keepAlive
            // repaints between rows.
            progress_->setValue(std::min(row, ClientImport::kLastRow));
            keepAlive();
        });
    } catch (const Error &e) {
        // On failure, the busy state and the bar are reset and the table keeps showing its earlier
        // rows.
        setBusy(false);
        progress_->setValue(0);
        notifier().warn(e.message());
        return;
    }
    progress_->setValue(ClientImport::kLastRow);
    showStaged();
    // Result lines from an earlier save are cleared once new rows are staged.
    result_->clear();
    setBusy(false);
    notifier().inform(QStringLiteral("数据导入完毕！"));
}

void TfrmClient_dr::checkAndSave()
{
    if (busy_ || !import_.hasRows())
        return;
    progress_->setRange(0, int(import_.rows().size()));
    progress_->setValue(0);
    result_->clear();
    setBusy(true);
    ClientImportResult r;
    try {
        r = import_.checkAndSave([this](int done, int) {
            progress_->setValue(done);
            keepAlive();
        });
    } catch (const Error &e) {
        setBusy(false);
        progress_->setValue(0);
        notifier().warn(e.message());
        return;
    }
    // The table is redrawn afterwards from what import_ holds once the save has run.
    result_->setPlainText(r.lines.join(QLatin1Char('\n')));
    showStaged();
    setBusy(false);
    notifier().inform(QStringLiteral("处理完毕！共保存%1条客户资料，%2条数据未保存。").arg(r.saved).arg(r.skipped));
}

void openClientImport(QWidget *parent)
{
    TfrmClient_dr *form = nullptr;
    try {
        // The constructor throws when no database is available; in that case a warning is shown
        // and no window opens.
        form = new TfrmClient_dr(parent);
    } catch (const Error &e) {
        notifier().warn(e.message());
        return;
    }
    TclassFormBase::ShowForm(form, kCaption);
}

} // namespace tw
