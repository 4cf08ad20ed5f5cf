/*
 * Shows the HTML user guide in one top-level window, with a page list beside a text browser, and
 * maps the program's windows to guide pages. showPage creates the window on demand into the
 * guarded pointer g_help and places it at the right of the primary screen when it is hidden. It
 * then opens the page; the window deletes itself on close, which clears g_help. HelpKey, an
 * application-wide event filter, turns F1 into showContextHelp and keeps the guide transient to
 * the modal window in front as dialogs open and close. contextPage resolves a window's object
 * name, else a form code, through kContext to a page.
 */
#include "app/forms/HelpWindow.h"

#include "base/AppState.h"
#include "base/Notifier.h"
#include "widgets/FormBase.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QInputDialog>
#include <QKeyEvent>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace tw {

namespace {

// Guarded pointer to the one help window; it turns null when the window deletes itself on close,
// so the next showPage builds a fresh one.
QPointer<HelpWindow> g_help;

// The guide's entry page; an empty page request, an empty file part and an unknown context all
// fall back to it.
const QString kIndex = QStringLiteral("index.html");

// The windows of the program and the section of the guide that explains them.
// Keys are form codes as digits, or the object names of windows that are
// opened from a room or by a button (not through an action), and so run
// under the form code of the window below them.
const char *const kContext[][2] = {
    // the main window and the home pages
    {"68", "index.html#home-pages"},
    {"22", "index.html#about"},
    // first steps
    {"1058", "first-steps.html#wizard"},
    {"TfrmFirstSetup", "first-steps.html#wizard"},
    {"5", "first-steps.html#settings"},
    {"81", "first-steps.html#buildings"},
    {"66", "first-steps.html#room-types"},
    {"141", "first-steps.html#batch-rooms"},
    {"TfrmPlfh", "first-steps.html#batch-rooms"},
    {"142", "first-steps.html#room-order"},
    {"35", "first-steps.html#operators"},
    {"40", "first-steps.html#password"},
    {"200", "first-steps.html#equipment"},
    {"11", "first-steps.html#tenant-types"},
    // letting and leaving
    {"14", "check-in-out.html#rooms"},
    {"13", "check-in-out.html#clients"},
    {"TfrmClient_dr", "check-in-out.html#clients"},
    {"Tfrm_sfz", "check-in-out.html#card"},
    {"4", "check-in-out.html#booking"},
    {"Tfrm_df", "check-in-out.html#booking"},
    {"TfrmRz", "check-in-out.html#check-in"},
    {"TfrmSfTf", "check-in-out.html#check-out"},
    // the monthly round
    {"1056", "monthly-round.html#reading-sheet"},
    {"TfrmReadingSheet", "monthly-round.html#reading-sheet"},
    {"1057", "monthly-round.html#reading-entry"},
    {"TfrmReadingEntry", "monthly-round.html#reading-entry"},
    {"1061", "monthly-round.html#phone"},
    {"TfrmSjcb", "monthly-round.html#phone"},
    {"9", "monthly-round.html#batch"},
    {"27", "monthly-round.html#single"},
    {"TfrmSettleRoom", "monthly-round.html#settle-room"},
    {"28", "monthly-round.html#cashier"},
    {"TfrmSf_sub", "monthly-round.html#collect"},
    {"TfrmPl_dysfd", "monthly-round.html#bills"},
    {"1055", "monthly-round.html#supplementary"},
    {"TfrmBfy", "monthly-round.html#supplementary"},
    {"TfrmBfy1", "monthly-round.html#supplementary"},
    // corrections
    {"111", "corrections.html#overview"},
    {"26", "corrections.html#check-in-correction"},
    {"87", "corrections.html#check-out-correction"},
    {"112", "corrections.html#charge-correction"},
    {"143", "corrections.html#forced-change"},
    {"TfrmYskbg", "corrections.html#forced-change"},
    {"109", "corrections.html#control-panel"},
    {"205", "corrections.html#oplog"},
    // reports
    {"2", "reports.html#today"},
    {"119", "reports.html#day-report"},
    {"115", "reports.html#month-report"},
    {"Tfrm_pljs", "reports.html#lock"},
    {"110", "reports.html#browse"},
    {"52", "reports.html#browse"},
    {"53", "reports.html#browse"},
    {"90", "reports.html#browse"},
    {"113", "reports.html#browse"},
    {"201", "reports.html#browse"},
    {"1059", "reports.html#arrears"},
    {"TfrmQfmx", "reports.html#arrears"},
    {"1060", "reports.html#statement"},
    {"TfrmDzd", "reports.html#statement"},
    {"1", "reports.html#client-info"},
    {"10", "reports.html#profit"},
    // backups
    {"42", "backups.html#backup"},
    {"43", "backups.html#restore"},
    {"TfrmSjql", "backups.html#clearing"},
    // other income and expenses, messages, the office
    {"17", "office.html#income"},
    {"203", "office.html#income"},
    {"19", "office.html#income"},
    {"84", "office.html#expenses"},
    {"83", "office.html#expenses"},
    {"18", "office.html#client-events"},
    {"300", "office.html#sms"},
    {"301", "office.html#sms"},
    {"100", "office.html#office"},
    {"160", "office.html#office"},
    {"176", "office.html#office"},
    {"177", "office.html#office"},
    {"190", "office.html#office"},
    {"191", "office.html#office"},
    {"192", "office.html#office"},
    {"193", "office.html#office"},
    {"196", "office.html#office"},
    {"197", "office.html#office"},
    {"199", "office.html#office"},
    {"204", "office.html#office"},
};

// Builds the hash from kContext once, on first use, through a function-local static that C++
// initialises exactly once. A key listed twice would keep its last row, since insert replaces.
const QHash<QString, QString> &contextTable()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        for (const auto &row : kContext)
            t.insert(QString::fromLatin1(row[0]), QString::fromLatin1(row[1]));
        return t;
    }();
    return table;
}

// The page of a URL inside the guide's folder, with its anchor.
QString pageOf(const QUrl &url, const QString &folder)
{
    // A local file "<folder>/reports.html" with fragment "arrears" gives "reports.html#arrears"; a
    // file outside the folder gives a path starting with "../".
    QString page = QDir(folder).relativeFilePath(url.toLocalFile());
    if (url.hasFragment())
        page += QLatin1Char('#') + url.fragment();
    return page;
}

// The guide's text: pictures wider than the window are shown smaller.
class GuideBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

protected:
    // Lets the base class fetch the resource, then decodes images that arrive as raw bytes and
    // scales any picture wider than the viewport less 64 pixels down to that width, never below
    // 320. For example, a 1000-pixel picture in a 700-pixel viewport is shown 636 wide, and in a
    // 300-pixel viewport 320 wide. Anything not an image, not bytes or not decodable is returned
    // unchanged.
    QVariant loadResource(int type, const QUrl &name) override
    {
        QVariant resource = QTextBrowser::loadResource(type, name);
        if (type != QTextDocument::ImageResource || resource.typeId() != QMetaType::QByteArray)
            return resource;
        QImage image;
        if (!image.loadFromData(resource.toByteArray()))
            return resource;
        const int room = std::max(320, viewport()->width() - 64); // the page's margins
        return image.width() > room ? image.scaledToWidth(room, Qt::SmoothTransformation) : image;
    }
};

// The window the guide stays with: over a modal window the guide belongs to
// it, so that it takes the operator's clicks while that window is open;
// otherwise to the main window, so that it closes with the program.
void followWindow(QWidget *window)
{
    // Does nothing before the guide exists or has a native window handle, which setTransientParent
    // needs.
    if (!g_help || !g_help->windowHandle())
        return;
    if (!window)
        window = formsMainWindow();
    // A null window means the main window. The guide is never made transient to itself or to a
    // window without a handle.
    if (window && window != g_help && window->windowHandle())
        g_help->windowHandle()->setTransientParent(window->windowHandle());
}

// F1, for every window of the program.
class HelpKey : public QObject {
public:
    // Installed on the application object, so it sees the events of every object, open dialogs
    // included.
    explicit HelpKey(QObject *owner) : QObject(owner) { qApp->installEventFilter(this); }
    ~HelpKey() override
    {
        qApp->removeEventFilter(this);
        // Deleting the guide here ties its life to the filter's owner, which the main window
        // passes as itself.
        delete g_help.data();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto *key = static_cast<QKeyEvent *>(event);
            // Only a bare F1 counts: any modifier but the keypad flag, or a target that is not a
            // widget, lets the key through.
            if (key->key() != Qt::Key_F1 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier
                || !watched->isWidgetType())
                return false;
            // Within the guide, F1 leaves the guide as it is.
            if (static_cast<QWidget *>(watched)->window() != g_help)
                showContextHelp();
            // The key is consumed even inside the guide, so no widget there receives F1.
            return true;
        }
        case QEvent::Show:
        case QEvent::Hide: {
            // Only a visible guide needs re-parenting, and the guide's own show and hide are
            // ignored further down.
            if (!g_help || !g_help->isVisible() || !watched->isWidgetType())
                return false;
            auto *w = static_cast<QWidget *>(watched);
            if (!w->isWindow() || !w->isModal() || w == g_help)
                return false;
            // A modal window opening over the work takes the guide along;
            // closing, it hands the guide back to the window below it.
            if (event->type() == QEvent::Show) {
                followWindow(w);
            } else {
                // The modal window below it, else the main window (a list
                // open beside the main window may go before the guide does).
                QWidget *below = w->parentWidget() ? w->parentWidget()->window() : nullptr;
                // Climbs through the windows' parents, skipping non-modal ones, until it meets a
                // modal window or the main window. If the chain ends first, below is null and
                // followWindow falls back to the main window.
                while (below && !below->isModal() && below != formsMainWindow())
                    below = below->parentWidget() ? below->parentWidget()->window() : nullptr;
                followWindow(below);
            }
            // Returns false in both cases, so the show or hide itself proceeds as usual.
            return false;
        }
        default:
            return false;
        }
    }
};

// A standard dialog (message, file, input) speaks for the window below it.
bool isStandardDialog(const QWidget *w)
{
    // Lets showContextHelp look past such a dialog to the window that opened it, so F1 over a
    // message box opens the page of the form below it.
    return qobject_cast<const QMessageBox *>(w) || qobject_cast<const QFileDialog *>(w)
           || qobject_cast<const QInputDialog *>(w) || qobject_cast<const QProgressDialog *>(w);
}

} // namespace

QString guideFolder(const QString &programDir)
{
    // An empty folder gives an empty answer instead of resolving the candidates against the
    // current directory, which an empty QDir stands for.
    if (programDir.isEmpty())
        return {};
    const QDir program(programDir);
    // The build layout is tried before the installed one. The first candidate holding index.html
    // as a regular file wins, and cleanPath removes the "..".
    for (const QString &candidate : {QStringLiteral("guide"), QStringLiteral("../share/tenwick/guide")}) {
        const QString folder = QDir::cleanPath(program.absoluteFilePath(candidate));
        if (QFileInfo(QDir(folder).filePath(kIndex)).isFile())
            return folder;
    }
    return {};
}

QString guideFolder()
{
    const QString programDir = appState().programDir;
    // A program folder set in the app state takes precedence over the executable's own folder.
    return guideFolder(programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir);
}

QString missingGuideMessage()
{
    return QStringLiteral("找不到用户指南：程序文件夹中没有 guide 文件夹。\n请重新安装本系统，或与供应商联系。");
}

QString contextPage(int formCode, const QString &windowName)
{
    const QHash<QString, QString> &table = contextTable();
    // The object name is tried first, since such a window runs under the code of the window below
    // it. For example, contextPage(14, "TfrmRz") gives check-in-out.html#check-in, contextPage(14)
    // gives check-in-out.html#rooms, and an unknown code gives index.html.
    if (!windowName.isEmpty())
        if (const auto it = table.constFind(windowName); it != table.constEnd())
            return *it;
    return table.value(QString::number(formCode), kIndex);
}

QList<QPair<QString, QString>> contextPages()
{
    // Rows come in kContext's order, which the hash does not keep.
    QList<QPair<QString, QString>> rows;
    for (const auto &row : kContext)
        rows.append({QString::fromLatin1(row[0]), QString::fromLatin1(row[1])});
    return rows;
}

HelpWindow *HelpWindow::instance() { return g_help.data(); }

HelpWindow *HelpWindow::showPage(const QString &page)
{
    // A window is built only when none exists; a missing folder is reported to the operator, and
    // nothing is built.
    if (!g_help) {
        const QString folder = guideFolder();
        if (folder.isEmpty()) {
            notifier().inform(missingGuideMessage());
            return nullptr;
        }
        g_help = new HelpWindow(folder);
    }
    HelpWindow *help = g_help.data();
    // Geometry is set only for a hidden window, so an open guide the operator moved keeps its
    // place. Width is two fifths of the available area, bounded to at least 560 and at most the
    // full width, and height is nine tenths. For example, a 1920×1040 area gives 768×936 at x =
    // left + 1152 and y = top + 52.
    if (!help->isVisible()) {
        // Beside the work: at the right of the screen, two fifths of it wide.
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            const QSize size(qBound(560, area.width() * 2 / 5, area.width()), area.height() * 9 / 10);
            help->resize(size);
            help->move(area.right() - size.width() + 1, area.top() + (area.height() - size.height()) / 2);
        }
    }
    help->show();
    help->openPage(page.isEmpty() ? kIndex : page);
    // Makes the guide transient to the modal window in front, or to the main window when there is
    // none, so it stays usable above an open dialog.
    followWindow(QApplication::activeModalWidget());
    help->raise();
    help->activateWindow();
    return help;
}

// Builds a toolbar above a splitter of page list and browser. The browser resolves relative links
// and pictures in the guide's folder and hands external links to the system.
HelpWindow::HelpWindow(const QString &folder, QWidget *parent) : QWidget(parent, Qt::Window), folder_(folder)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("用户指南"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/help.png")));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("helpToolBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    back_ = bar->addAction(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("后退"));
    forward_ = bar->addAction(style()->standardIcon(QStyle::SP_ArrowForward), QStringLiteral("前进"));
    home_ = bar->addAction(style()->standardIcon(QStyle::SP_DirHomeIcon), QStringLiteral("目录"));
    back_->setToolTip(QStringLiteral("回到上一页（Alt+←）"));
    forward_->setToolTip(QStringLiteral("前往下一页（Alt+→）"));
    home_->setToolTip(QStringLiteral("回到用户指南的目录"));
    back_->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    forward_->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
    layout->addWidget(bar);

    auto *split = new QSplitter(this);
    pages_ = new QListWidget(split);
    pages_->setObjectName(QStringLiteral("pageList"));
    browser_ = new GuideBrowser(split);
    browser_->setObjectName(QStringLiteral("guideText"));
    browser_->setOpenExternalLinks(true);
    browser_->setSearchPaths({folder_});
    split->addWidget(pages_);
    split->addWidget(browser_);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    // Starts the list 210 wide and the text 600 wide; on resize only the text grows, since the
    // list's stretch factor is 0.
    split->setSizes({210, 600});
    layout->addWidget(split, 1);

    // Both history buttons start off and then follow the browser's backwardAvailable and
    // forwardAvailable signals.
    back_->setEnabled(false);
    forward_->setEnabled(false);
    connect(back_, &QAction::triggered, browser_, &QTextBrowser::backward);
    connect(forward_, &QAction::triggered, browser_, &QTextBrowser::forward);
    connect(home_, &QAction::triggered, this, [this] { openPage(kIndex); });
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QAction::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QAction::setEnabled);
    connect(browser_, &QTextBrowser::sourceChanged, this, &HelpWindow::sourceShown);
    // Activation (Enter or double-click, depending on platform) and a single click both open the
    // page stored under Qt::UserRole.
    connect(pages_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { openPage(item->data(Qt::UserRole).toString()); });
    connect(pages_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { openPage(item->data(Qt::UserRole).toString()); });
    fillPageList();
}

// Lists the index first, then one entry per distinct page the index links to, in link order; a
// repeated link is skipped. Only plain hrefs of word characters and dashes ending in .html match,
// so links with anchors or folders are left out. A title is the link text with inner tags removed
// and whitespace collapsed, so "<b>Reports</b>\n" gives "Reports". An unreadable index leaves only
// its own entry.
void HelpWindow::fillPageList()
{
    const auto add = [this](const QString &title, const QString &page) {
        auto *item = new QListWidgetItem(title, pages_);
        item->setData(Qt::UserRole, page);
    };
    add(QStringLiteral("目录"), kIndex);
    QFile index(QDir(folder_).filePath(kIndex));
    if (!index.open(QIODevice::ReadOnly))
        return;
    const QString html = QString::fromUtf8(index.readAll());
    // The index's own links to the pages of the guide, in its order.
    static const QRegularExpression link(QStringLiteral("<a\\s+href=\"([\\w-]+\\.html)\"[^>]*>(.*?)</a>"),
                                         QRegularExpression::DotMatchesEverythingOption);
    QStringList seen{kIndex};
    for (auto it = link.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString page = m.captured(1);
        if (seen.contains(page))
            continue;
        seen << page;
        QString title = m.captured(2);
        title.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
        add(title.simplified(), page);
    }
}

void HelpWindow::openPage(const QString &page)
{
    // Splits "reports.html#browse" into file "reports.html" and fragment "browse"; "#browse" alone
    // means the index at that anchor.
    const qsizetype hash = page.indexOf(QLatin1Char('#'));
    const QString file = hash < 0 ? page : page.left(hash);
    QUrl url = QUrl::fromLocalFile(QDir(folder_).filePath(file.isEmpty() ? kIndex : file));
    if (hash >= 0)
        url.setFragment(page.mid(hash + 1));
    browser_->setSource(url);
    // The same page again with another anchor: the browser only scrolls.
    if (hash >= 0)
        browser_->scrollToAnchor(url.fragment());
}

QString HelpWindow::currentPage() const { return pageOf(browser_->source(), folder_); }

// Runs on each source change. It puts the document's title into the window title and selects the
// list entry whose stored page equals the shown file name, so anchors don't matter. The blocker
// keeps setting the row from emitting the list's signals, and a page not in the list leaves the
// selection as it was.
void HelpWindow::sourceShown(const QUrl &url)
{
    const QString title = browser_->documentTitle();
    setWindowTitle(title.isEmpty() ? QStringLiteral("用户指南") : QStringLiteral("用户指南 - %1").arg(title));
    const QString file = QFileInfo(url.toLocalFile()).fileName();
    for (int i = 0; i < pages_->count(); ++i) {
        if (pages_->item(i)->data(Qt::UserRole).toString() == file) {
            const QSignalBlocker quiet(pages_);
            pages_->setCurrentRow(i);
            break;
        }
    }
}

// Finds the window in front and steps out of standard dialogs to their owner. It then looks up the
// page by that window's object name and by its own formCode property when it has one, else by the
// app state's current form code. When the front window is the guide itself, neither its name nor
// its property is used.
void showContextHelp()
{
    // The window in front: the innermost modal window, or the active one.
    QWidget *front = QApplication::activeModalWidget();
    if (!front)
        front = QApplication::activeWindow();
    // Climbs one window at a time while the front is a standard dialog with a parent, so a message
    // box over a file dialog leads to the form below both.
    while (front && isStandardDialog(front) && front->parentWidget())
        front = front->parentWidget()->window();
    const QString name = front && front != g_help ? front->objectName() : QString();
    // A window open beside the main window knows the code it was opened under.
    const QVariant own = front && front != g_help ? front->property("formCode") : QVariant();
    HelpWindow::showPage(contextPage(own.isValid() ? own.toInt() : appState().currentFormCode, name));
}

// The filter is a child of owner, so it, its event filter and the guide it deletes all go when
// owner does.
void installHelpKey(QObject *owner) { new HelpKey(owner); }

} // namespace tw
