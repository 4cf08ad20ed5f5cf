/*
 * Builds the shared print preview: a row of tool buttons above a QPrintPreviewWidget that draws
 * through the dialog's own high-resolution QPrinter. setReport copies a prepared Report, gives its
 * page layout and name to the printer and asks the viewer to repaint. The viewer's paintRequested
 * then calls Report::print, so every repaint, print and zoom renders from that stored copy. The
 * zoom buttons form an exclusive group. updateButtons enables a page button only where that move
 * is possible, and it runs after each navigation, preview change and scroll. instance() keeps a
 * single parentless window until the application quits.
 */
#include "print/forms/PreviewWindow.h"

#include "base/AppState.h"
#include "base/Notifier.h"
#include "widgets/Services.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QEvent>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace tw {

// HighResolution makes the printer, and so the preview drawn through it, use the device's
// resolution rather than the screen's.
TFrmPreView::TFrmPreView(QWidget *parent)
    : QDialog(parent)
    , printer_(QPrinter::HighResolution)
{
    setWindowTitle(QStringLiteral("打印预览"));
    // A QDialog gets no minimise or maximise buttons by default.
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setSizeGripEnabled(true);

    // The toolbar must exist before any addButton call, since each button is parented to it and
    // appended to its layout.
    toolbar_ = new QWidget(this);
    auto *bar = new QHBoxLayout(toolbar_);
    bar->setContentsMargins(4, 2, 4, 2);
    bar->setSpacing(2);

    QStyle *st = style();
    // Three checkable zoom modes. The fit-width button is built and grouped but hidden, so that
    // mode is reached only by calling fitWidth().
    fitPageButton_ = addButton(QStringLiteral("适合窗口"), st->standardIcon(QStyle::SP_TitleBarNormalButton), true);
    actualSizeButton_ = addButton(QStringLiteral("实际大小"), st->standardIcon(QStyle::SP_TitleBarMaxButton), true);
    fitWidthButton_ = addButton(QStringLiteral("适合宽度"), st->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton), true);
    fitWidthButton_->setVisible(false);
    // With an exclusive group at most one zoom button is checked. Each zoom command also checks
    // its own button, so calls made from code keep the toolbar in step.
    auto *zoom = new QButtonGroup(this);
    zoom->setExclusive(true);
    zoom->addButton(fitPageButton_);
    zoom->addButton(actualSizeButton_);
    zoom->addButton(fitWidthButton_);
    bar->addSpacing(8);
    firstButton_ = addButton(QStringLiteral("第一页"), st->standardIcon(QStyle::SP_MediaSkipBackward));
    previousButton_ = addButton(QStringLiteral("上一页"), st->standardIcon(QStyle::SP_MediaSeekBackward));
    nextButton_ = addButton(QStringLiteral("下一页"), st->standardIcon(QStyle::SP_MediaSeekForward));
    lastButton_ = addButton(QStringLiteral("最后一页"), st->standardIcon(QStyle::SP_MediaSkipForward));
    bar->addSpacing(8);
    QToolButton *printButton = addButton(QStringLiteral("打印"), st->standardIcon(QStyle::SP_DialogOkButton));
    QToolButton *pdfButton = addButton(QStringLiteral("保存为PDF文件"), st->standardIcon(QStyle::SP_DialogSaveButton));
    // The tooltip keeps the long hint; only the shown text is shortened.
    pdfButton->setText(QStringLiteral("PDF"));
    bar->addSpacing(8);
    QToolButton *closeButton = addButton(QStringLiteral("关闭"), st->standardIcon(QStyle::SP_DialogCloseButton));
    bar->addStretch();

    // The viewer draws into printer_, so the printer's page layout decides the page size shown.
    viewer_ = new QPrintPreviewWidget(&printer_, this);
    // Each repaint asks the stored report to draw its pages on the given printer. Before setReport
    // this is a default-constructed Report.
    connect(viewer_, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter *p) { report_.print(p); });
    // previewChanged follows each repaint, when the page count may have changed.
    connect(viewer_, &QPrintPreviewWidget::previewChanged, this, &TFrmPreView::updateButtons);
    // Scrolling moves the current page too.
    if (auto *view = viewer_->findChild<QGraphicsView *>())
        connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &TFrmPreView::updateButtons);

    connect(fitPageButton_, &QToolButton::clicked, this, &TFrmPreView::fitPage);
    connect(actualSizeButton_, &QToolButton::clicked, this, &TFrmPreView::actualSize);
    connect(fitWidthButton_, &QToolButton::clicked, this, &TFrmPreView::fitWidth);
    connect(firstButton_, &QToolButton::clicked, this, &TFrmPreView::firstPage);
    connect(previousButton_, &QToolButton::clicked, this, &TFrmPreView::previousPage);
    connect(nextButton_, &QToolButton::clicked, this, &TFrmPreView::nextPage);
    connect(lastButton_, &QToolButton::clicked, this, &TFrmPreView::lastPage);
    connect(printButton, &QToolButton::clicked, this, &TFrmPreView::printDocument);
    connect(pdfButton, &QToolButton::clicked, this, &TFrmPreView::saveAsPdf);
    // Accepting ends the exec() loop started by showModal.
    connect(closeButton, &QToolButton::clicked, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar_);
    layout->addWidget(viewer_, 1);

    // Keys typed in the window go to the viewer (page keys, zoom).
    setFocusProxy(viewer_);
    // This only marks the button. The zoom itself is applied by actualSize(), which event() runs
    // whenever the window becomes active.
    actualSizeButton_->setChecked(true);
    resize(900, 700);
}

TFrmPreView::~TFrmPreView() = default;

// Returns the window, creating it first if none exists.
TFrmPreView &TFrmPreView::instance()
{
    // QPointer becomes null if the window is deleted, so a later call builds a new window instead
    // of returning a dangling reference.
    static QPointer<TFrmPreView> window;
    if (!window) {
        window = new TFrmPreView();
        // The window has no parent, so it is deleted through deleteLater once the application
        // starts quitting.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, window.data(), &QObject::deleteLater);
    }
    return *window;
}

// Buttons take no focus, so keys keep going to the viewer, which is the dialog's focus proxy. The
// hint serves as both text and tooltip.
QToolButton *TFrmPreView::addButton(const QString &hint, const QIcon &icon, bool checkable)
{
    auto *b = new QToolButton(toolbar_);
    b->setAutoRaise(true);
    b->setToolTip(hint);
    b->setText(hint);
    b->setIcon(icon);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setCheckable(checkable);
    b->setFocusPolicy(Qt::NoFocus);
    toolbar_->layout()->addWidget(b);
    return b;
}

void TFrmPreView::setReport(const Report &report)
{
    report_ = report;
    // The layout is set before updatePreview so the repaint lays pages out at the report's size.
    printer_.setPageLayout(report_.pageLayout());
    printer_.setDocName(report_.name());
    viewer_->updatePreview();
    // Returns to page 1 because the previous report may have had more pages. For example, a 5-page
    // report shown at page 4 and replaced by a 2-page report starts at page 1.
    viewer_->setCurrentPage(1);
    updateButtons();
}

// Maximising just before exec() makes each showing open maximised, even if the operator restored
// the window the last time.
int TFrmPreView::showModal()
{
    setWindowState(windowState() | Qt::WindowMaximized);
    return exec();
}

void TFrmPreView::fitPage()
{
    fitPageButton_->setChecked(true);
    viewer_->fitInView();
}

void TFrmPreView::actualSize()
{
    actualSizeButton_->setChecked(true);
    // Switching to CustomZoom first stops the viewer from fitting the page; factor 1.0 is the
    // widget's 100% zoom.
    viewer_->setZoomMode(QPrintPreviewWidget::CustomZoom);
    viewer_->setZoomFactor(1.0);
    showPageTop();
}

void TFrmPreView::showPageTop()
{
    // A zoom keeps the view's centre; a page taller than the window would
    // open in its middle. Going to a page scrolls to its top.
    const int page = viewer_->currentPage();
    if (auto *view = viewer_->findChild<QGraphicsView *>())
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->minimum());
    // Setting page 1 first makes the second call a real change of page, so the viewer scrolls to
    // that page's top. On page 1 the scroll to the minimum already shows the top.
    if (page > 1) {
        viewer_->setCurrentPage(1);
        viewer_->setCurrentPage(page);
    }
    updateButtons();
}

void TFrmPreView::fitWidth()
{
    fitWidthButton_->setChecked(true);
    viewer_->fitToWidth();
}

void TFrmPreView::firstPage() { viewer_->setCurrentPage(1); updateButtons(); }
// The buttons are disabled at either end, so previous and next are never pressed beyond the first
// or last page.
void TFrmPreView::previousPage() { viewer_->setCurrentPage(viewer_->currentPage() - 1); updateButtons(); }
void TFrmPreView::nextPage() { viewer_->setCurrentPage(viewer_->currentPage() + 1); updateButtons(); }
void TFrmPreView::lastPage() { viewer_->setCurrentPage(viewer_->pageCount()); updateButtons(); }

// For example, page 3 of 5 enables all four buttons, while page 5 of 5 enables only first and
// previous. With a single page all four are disabled.
void TFrmPreView::updateButtons()
{
    const int page = viewer_->currentPage();
    const int count = viewer_->pageCount();
    firstButton_->setEnabled(page > 1);
    previousButton_->setEnabled(page > 1);
    nextButton_->setEnabled(page < count);
    lastButton_->setEnabled(page < count);
}

// Does nothing until the report's pages are prepared.
void TFrmPreView::printDocument()
{
    if (!report_.isPrepared())
        return;
    // The dialog edits printer_ itself, so the chosen printer and settings stay on the shared
    // window for later prints. viewer_->print() renders through paintRequested again.
    QPrintDialog dialog(&printer_, this);
    dialog.setWindowTitle(QStringLiteral("打印"));
    if (dialog.exec() == QDialog::Accepted)
        viewer_->print();
}

// The suggestion lies in the application's data folder and is named after the report, or "report"
// when it has no name. For example, a report named 租金 is suggested as 租金.pdf there.
void TFrmPreView::saveAsPdf()
{
    if (!report_.isPrepared())
        return;
    const QString suggested = QDir(appState().dataDir).filePath(
        (report_.name().isEmpty() ? QStringLiteral("report") : report_.name()) + QStringLiteral(".pdf"));
    const QString path = files().chooseToSave(this, QStringLiteral("保存为PDF文件"), suggested, QStringLiteral("PDF 文件 (*.pdf)"));
    // An empty path means the operator cancelled the file dialog.
    if (path.isEmpty())
        return;
    // Only Error is caught and shown as a warning; other exceptions pass on to the caller.
    try {
        report_.exportPdf(path);
    } catch (const Error &e) {
        notifier().warn(e.message());
    }
}

// Every activation, including a return from another window, resets the zoom to actual size and
// scrolls to the page top before the base class handles the event.
bool TFrmPreView::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate)
        actualSize();
    return QDialog::event(e);
}

} // namespace tw
