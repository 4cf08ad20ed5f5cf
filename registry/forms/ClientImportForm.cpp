#include "registry/forms/ClientImportForm.h"

#include "base/AppState.h"
#include "base/Errors.h"
#include "base/Notifier.h"
#include "data/DataModule.h"
#include "shell/forms/Dispatcher.h"
#include "widgets/Services.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace tw {

namespace {

const QString kCaption = QStringLiteral("客户资料批量导入");
constexpr int kColumns = 3;

QString columnCaption(int column)
{
    switch (column) {
    case 0:
        return QStringLiteral("客户名称");
    case 1:
        return QStringLiteral("联系人");
    default:
        return QStringLiteral("联系电话");
    }
}

QString &field(StagedClient &c, int column)
{
    return column == 0 ? c.name : column == 1 ? c.contact : c.phone;
}

TDM &dataModule(TDM *dm)
{
    if (TDM *d = dm ? dm : TDM::instance())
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

// --- list --------------------------------------------------------------------------

StagedClientsModel::StagedClientsModel(ClientImport &import, QObject *parent)
    : QAbstractTableModel(parent), import_(import)
{
}

int StagedClientsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(import_.rows().size());
}

int StagedClientsModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant StagedClientsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    StagedClient c = import_.rows()[size_t(index.row())];
    return field(c, index.column());
}

bool StagedClientsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::EditRole)
        return false;
    StagedClient c = import_.rows()[size_t(index.row())];
    field(c, index.column()) = value.toString().trimmed();
    import_.setRow(index.row(), c);
    Q_EMIT dataChanged(index, index);
    return true;
}

Qt::ItemFlags StagedClientsModel::flags(const QModelIndex &index) const
{
    return QAbstractTableModel::flags(index) | (index.isValid() ? Qt::ItemIsEditable : Qt::NoItemFlags);
}

QVariant StagedClientsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return section >= 0 && section < kColumns ? columnCaption(section) : QVariant();
}

void StagedClientsModel::reload()
{
    beginResetModel();
    endResetModel();
}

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
    progress_->setRange(0, ClientImport::kLastRow);
    progress_->setValue(0);

    model_ = new StagedClientsModel(import_, this);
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
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { updateButtons(); });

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
    updateButtons();
}

TfrmClient_dr::~TfrmClient_dr() = default;

void TfrmClient_dr::reject()
{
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
    if (path.isEmpty())
        return;
    progress_->setRange(0, ClientImport::kLastRow);
    progress_->setValue(0);
    setBusy(true);
    try {
        import_.load(path, [this](int row) {
            progress_->setValue(std::min(row, ClientImport::kLastRow));
            keepAlive();
        });
    } catch (const Error &e) {
        setBusy(false);
        progress_->setValue(0);
        notifier().warn(e.message());
        return;
    }
    progress_->setValue(ClientImport::kLastRow);
    model_->reload();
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
    result_->setPlainText(r.lines.join(QLatin1Char('\n')));
    model_->reload();
    setBusy(false);
    notifier().inform(QStringLiteral("处理完毕！共保存%1条客户资料，%2条数据未保存。").arg(r.saved).arg(r.skipped));
}

void openClientImport(QWidget *parent)
{
    TfrmClient_dr *form = nullptr;
    try {
        form = new TfrmClient_dr(parent);
    } catch (const Error &e) {
        notifier().warn(e.message());
        return;
    }
    TclassFormBase::ShowForm(form, kCaption);
}

} // namespace tw
