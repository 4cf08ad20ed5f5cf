/*
 * Builds the program's main window: one QAction per registered action, a toolbar of buttons for a
 * fixed subset of them plus a help menu, an MDI area for the role's home page, a message line and
 * four status panels. Each action runs its own name through the form dispatcher. The window
 * registers itself as the forms' main window and form host when made, and withdraws only if still
 * registered when destroyed. The home page, once made, stays: its close becomes a minimise unless
 * closing_ is set. Closing the window first runs a closing hook, else offers the backup form, then
 * closes every subwindow.
 */
#include "app/forms/MainForm.h"

#include "domain/ActionRegistry.h"
#include "base/AppState.h"
#include "shell/forms/Dispatcher.h"
#include "widgets/FormBase.h"
#include "shell/forms/FormRegistry.h"
#include "shell/forms/HomePages.h"
#include "app/forms/HelpWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tw {

namespace {

// The main window for instance(); the destructor clears it only while it still points at that
// window.
TfrmMain *g_main = nullptr;

// Toolbar buttons in order; an empty name is a separator, "help" the help
// button with its menu.
const char *const kToolbar[] = {
    "act_opr_edit", "act_change_pwd", "", "act_kzt", "", "act_yb", "act_qry_day", "act_stat_mx", "",
    "act_qry1",     "",               "act_cwjz", "", "help", "", "act_close",
};

// Images of the actions; actions without one show their caption only.
QString iconOf(const QString &action)
{
    // An action missing from this table gets an empty path, which buildActions reads as no icon.
    static const QHash<QString, QString> icons = {
        {QStringLiteral("act_opr_edit"), QStringLiteral(":/icons/operators.png")},
        {QStringLiteral("act_change_pwd"), QStringLiteral(":/icons/password.png")},
        {QStringLiteral("act_kzt"), QStringLiteral(":/icons/control-panel.png")},
        {QStringLiteral("act_yb"), QStringLiteral(":/icons/month-report.png")},
        {QStringLiteral("act_qry_day"), QStringLiteral(":/icons/day-report.png")},
        {QStringLiteral("act_stat_mx"), QStringLiteral(":/icons/today.png")},
        {QStringLiteral("act_qry1"), QStringLiteral(":/icons/browse.png")},
        {QStringLiteral("act_cwjz"), QStringLiteral(":/icons/correction.png")},
        {QStringLiteral("act_close"), QStringLiteral(":/icons/exit.png")},
        {QStringLiteral("act_base_maintp"), QStringLiteral(":/icons/home.png")},
    };
    return icons.value(action);
}

// The client area of the main window: a quiet gradient with the program's
// name in the lower right corner.
class MainArea : public QMdiArea {
public:
    // With no brush, QMdiArea paints no background of its own, leaving the viewport to paintEvent
    // below.
    explicit MainArea(QWidget *parent) : QMdiArea(parent) { setBackground(Qt::NoBrush); }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // Paints on the viewport, where QMdiArea's background lies. The name's pixel size is a
        // tenth of the height, at least 24, inset from the lower right by a twentieth of the width
        // and a sixteenth of the height; a 1000×600 viewport gives 60-pixel text inset 50 and 37
        // pixels.
        QPainter p(viewport());
        const QRect r = viewport()->rect();
        QLinearGradient g(r.topLeft(), r.bottomRight());
        g.setColorAt(0.0, QColor(222, 232, 244));
        g.setColorAt(0.6, QColor(186, 205, 228));
        g.setColorAt(1.0, QColor(150, 176, 210));
        p.fillRect(r, g);

        QFont f = font();
        f.setPixelSize(qMax(24, r.height() / 10));
        f.setBold(true);
        p.setFont(f);
        // Alpha 120 of 255 lets the gradient show through the white text.
        p.setPen(QColor(255, 255, 255, 120));
        p.drawText(r.adjusted(0, 0, -r.width() / 20, -r.height() / 16), Qt::AlignRight | Qt::AlignBottom,
                   QStringLiteral("Tenwick"));
        Q_UNUSED(event);
    }
};

} // namespace

TfrmMain::TfrmMain(QWidget *parent) : QMainWindow(parent)
{
    initialiseFormResources();
    g_main = this;
    // The window registers itself before the builders run. The actions must be built before the
    // toolbar, whose buttons take their text, icon and tooltip from them.
    setFormsMainWindow(this);
    setFormHost(this);
    setObjectName(QStringLiteral("TfrmMain"));
    setWindowTitle(QStringLiteral("Tenwick"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/tenwick.png")));
    resize(1024, 700);

    buildActions();
    buildToolBar();
    buildCentre();
    buildStatusBar();
    // Installed last and owned by this window, so F1 works from every window and the guide is
    // deleted with the main window.
    installHelpKey(this);
}

TfrmMain::~TfrmMain()
{
    // Undoes only what still points at this window, leaving alone any newer main window or host
    // registered since.
    if (homeWindow_)
        homeWindow_->removeEventFilter(this);
    if (g_main == this)
        g_main = nullptr;
    if (formHost() == this)
        setFormHost(nullptr);
}

TfrmMain *TfrmMain::instance() { return g_main; }

void TfrmMain::buildActions()
{
    // One action per registered entry, stored by name in actions_. The caption, category property
    // and shortcut (in portable text form) come from the entry, the icon from the table above, and
    // the tooltip from the caption plus its description when there is one.
    for (const ActionInfo &info : TclassNameChange::instance().actions()) {
        auto *a = new QAction(info.actionCaption, this);
        a->setObjectName(info.name);
        a->setProperty("category", info.category);
        if (!info.shortcut.isEmpty())
            a->setShortcut(QKeySequence(info.shortcut, QKeySequence::PortableText));
        const QString icon = iconOf(info.name);
        if (!icon.isEmpty())
            a->setIcon(QIcon(icon));
        if (const QString about = actionDescription(info.name); !about.isEmpty())
            a->setToolTip(info.actionCaption + QStringLiteral("：") + about);
        const QString name = info.name;
        // The name is captured by value, so each action dispatches its own name through the
        // controller's Execute.
        connect(a, &QAction::triggered, this, [name] { Tclass_ctr_form::instance().Execute(name); });
        addAction(a); // shortcuts work while the main window is active
        actions_.insert(info.name, a);
    }
}

void TfrmMain::buildToolBar()
{
    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("ToolBar1"));
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);
    toolBar_->setIconSize(QSize(32, 32));
    toolBar_->toggleViewAction()->setVisible(false);
    addToolBar(Qt::TopToolBarArea, toolBar_);

    for (const char *entry : kToolbar) {
        const QString name = QString::fromLatin1(entry);
        if (name.isEmpty()) {
            toolBar_->addSeparator();
            continue;
        }
        if (name == QLatin1String("help")) {
            addHelpButton();
            continue;
        }
        QAction *a = actions_.value(name);
        // The button runs the action but keeps its own enabled state: the
        // operator's rights switch off the button, not the action, which the
        // home pages may still offer.
        auto *b = new QToolButton(toolBar_);
        b->setObjectName(QStringLiteral("btn_") + name);
        b->setText(a->text());
        b->setIcon(a->icon());
        b->setToolTip(a->toolTip());
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        b->setIconSize(QSize(32, 32));
        b->setMinimumSize(67, 51);
        b->setFocusPolicy(Qt::NoFocus);
        // Clicking triggers the action, so the button and any other user of the action run the
        // same code.
        connect(b, &QToolButton::clicked, a, &QAction::trigger);
        toolBar_->addWidget(b);
        buttons_.insert(name, b);
    }
}

void TfrmMain::addHelpButton()
{
    // 帮助: the user guide (F1 opens it from every window) and the about box.
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("helpMenu"));
    QAction *guide = menu->addAction(QIcon(QStringLiteral(":/icons/help.png")), QStringLiteral("用户指南"));
    guide->setObjectName(QStringLiteral("helpGuide"));
    // Shown in the menu; the key itself works everywhere (installHelpKey).
    guide->setShortcut(QKeySequence(Qt::Key_F1));
    // WidgetShortcut confines this action's F1 to the menu widget, so it does not compete with F1
    // as HelpKey handles it.
    guide->setShortcutContext(Qt::WidgetShortcut);
    connect(guide, &QAction::triggered, this, [] { HelpWindow::showPage(); });
    QAction *about = menu->addAction(QStringLiteral("关于"));
    about->setObjectName(QStringLiteral("helpAbout"));
    // The about entry triggers the action named act_help_about, dispatched like every other
    // action.
    connect(about, &QAction::triggered, this, [this] { action(QStringLiteral("act_help_about"))->trigger(); });

    auto *b = new QToolButton(toolBar_);
    b->setObjectName(QStringLiteral("btn_help"));
    b->setText(QStringLiteral("帮助"));
    b->setIcon(QIcon(QStringLiteral(":/icons/help.png")));
    b->setToolTip(QStringLiteral("用户指南（F1）和关于"));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setIconSize(QSize(32, 32));
    b->setMinimumSize(67, 51);
    b->setFocusPolicy(Qt::NoFocus);
    b->setMenu(menu);
    // InstantPopup opens the menu on any click; the button runs nothing itself.
    b->setPopupMode(QToolButton::InstantPopup);
    toolBar_->addWidget(b);
    helpButton_ = b;
}

void TfrmMain::buildCentre()
{
    auto *centre = new QWidget(this);
    auto *layout = new QVBoxLayout(centre);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    mdi_ = new MainArea(centre);
    mdi_->setObjectName(QStringLiteral("MainArea"));
    mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layout->addWidget(mdi_, 1);

    // This waiting text stays until setMessage replaces it.
    message_ = new QLabel(QStringLiteral("正在启动，请稍候……"), centre);
    message_->setObjectName(QStringLiteral("MessagePanel"));
    message_->setStyleSheet(QStringLiteral("QLabel { color: #0000c0; font-weight: bold; padding: 3px 8px; "
                                           "border-top: 1px solid palette(mid); }"));
    message_->setMinimumHeight(24);
    layout->addWidget(message_);
    setCentralWidget(centre);
}

void TfrmMain::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setSizeGripEnabled(true);
    // The four panels share the spare width 3:2:3:2 above a 160-pixel minimum each. setFormCaption
    // writes the first panel.
    const int stretch[] = {3, 2, 3, 2};
    for (int i = 0; i < 4; ++i) {
        auto *label = new QLabel(bar);
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setMinimumWidth(160);
        label->setContentsMargins(4, 0, 4, 0);
        bar->addPermanentWidget(label, stretch[i]);
        panels_.append(label);
    }
    // setStatusTexts fills only as many panels as it is given texts, at most four, and leaves the
    // rest unchanged.
    setStatusTexts(statusTextsBeforeLogin());
}

QAction *TfrmMain::action(const QString &name) const { return actions_.value(name); }

QToolButton *TfrmMain::toolButton(const QString &actionName) const { return buttons_.value(actionName); }

void TfrmMain::setMessage(const QString &text) { message_->setText(text); }

QString TfrmMain::statusText(int panel) const
{
    // An out-of-range panel gives an empty string.
    return panel >= 0 && panel < panels_.size() ? panels_[panel]->text() : QString();
}

void TfrmMain::setStatusTexts(const QStringList &texts)
{
    for (int i = 0; i < panels_.size() && i < texts.size(); ++i)
        panels_[i]->setText(texts[i]);
}

void TfrmMain::setFormCaption(const QString &caption)
{
    panels_[0]->setText(QStringLiteral("当前窗体：") + caption);
}

void TfrmMain::setRightEnabled(const QString &actionName, bool enabled)
{
    // Only the toolbar button changes, so the action stays usable from elsewhere; a name with no
    // button is ignored.
    if (QToolButton *b = buttons_.value(actionName))
        b->setEnabled(enabled);
}

void TfrmMain::setToolbarVisible(bool visible) { toolBar_->setVisible(visible); }

void TfrmMain::ensureHomePage()
{
    // Built at most once, and only after a role is set; until then the calls return without making
    // anything.
    if (homeWindow_ || appState().role == Role::None)
        return;
    QWidget *page = createHomePage(appState().role);
    QMdiSubWindow *sub = mdi_->addSubWindow(page);
    sub->setObjectName(page->objectName() + QStringLiteral("Window"));
    sub->setWindowIcon(QIcon(QStringLiteral(":/icons/home.png")));
    // The home page stays for the whole run: closing it only minimises it.
    sub->installEventFilter(this);
    homeWindow_ = sub;
    sub->showMaximized();
}

QWidget *TfrmMain::homePage() const { return homeWindow_ ? homeWindow_->widget() : nullptr; }

RightsTarget *TfrmMain::homePageRights() { return dynamic_cast<RightsTarget *>(homePage()); }

void TfrmMain::ShowHomePage()
{
    // Makes the home page if needed, then maximises, raises and activates it and focuses the page;
    // with no role set, nothing happens.
    ensureHomePage();
    if (!homeWindow_)
        return;
    homeWindow_->showMaximized();
    homeWindow_->raise();
    mdi_->setActiveSubWindow(homeWindow_);
    homeWindow_->widget()->setFocus();
}

void TfrmMain::CloseAllWindows()
{
    // closing_ lets the home window's close through eventFilter, and makes closeEvent accept at
    // once should the main window be closed while the subwindows go. It is reset before close(),
    // so the main window's own closeEvent still runs the backup step.
    closing_ = true;
    mdi_->closeAllSubWindows();
    closing_ = false;
    close();
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    // Turns the home window's close into a minimise unless a close-all is under way.
    if (watched == homeWindow_ && event->type() == QEvent::Close && !closing_) {
        event->ignore();
        homeWindow_->showMinimized();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // On the first show only, firstShown is queued through a zero timer, so it runs after the
    // event loop has finished this show.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    QTimer::singleShot(0, this, &TfrmMain::firstShown);
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    if (closing_) { // the closing step is already under way
        event->accept();
        return;
    }
    // Stays set from here on, so closeAllSubWindows below also closes the home page and a repeated
    // closeEvent is accepted at once.
    closing_ = true;
    AppState &s = appState();
    // The backup form runs under its own form code and caption, so the status panel and F1 help
    // refer to it.
    s.currentFormCode = formcode::Backup;
    s.currentFormCaption = QStringLiteral("数据备份");
    setFormCaption(s.currentFormCaption);
    // A closing hook replaces the backup offer entirely. Otherwise the backup form is shown only
    // when it is registered and the operator holds its right.
    if (closingHook_) {
        closingHook_();
    } else if (hasForm(formcode::Backup) && operatorHolds(rightOfForm(formcode::Backup))) {
        if (QDialog *form = createForm(formcode::Backup, this))
            TclassFormBase::ShowForm(form, s.currentFormCaption);
    }
    mdi_->closeAllSubWindows();
    event->accept();
}

} // namespace tw
