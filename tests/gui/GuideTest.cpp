// The user guide inside the program: F1 from the main window and from any
// open window, the page of the window in front, the help menu, the guide's
// pages and their links.
#include "app/forms/HelpWindow.h"
#include "app/forms/MainForm.h"
#include "base/AppState.h"
#include "base/Notifier.h"
#include "domain/ActionRegistry.h"
#include "shell/forms/Dispatcher.h"
#include "shell/forms/FormRegistry.h"
#include "support/AppStateGuard.h"
#include "support/TestSupport.h"
#include "widgets/FormBase.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace tw;

namespace {

QString guideSource() { return test::sourceDir() + QStringLiteral("/guide"); }

void pressF1(QWidget *target)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

// The guide's pages beside a program folder, as the build puts them.
void copyGuide(const QString &to)
{
    QDir().mkpath(to);
    const QDir source(guideSource());
    for (const QString &name : source.entryList({QStringLiteral("*.html"), QStringLiteral("*.css")}, QDir::Files))
        ASSERT_TRUE(QFile::copy(source.filePath(name), QDir(to).filePath(name))) << name.toStdString();
}

class GuideTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        copyGuide(dir.file(QStringLiteral("guide")));
        AppState &s = appState();
        s.programDir = dir.path();
        s.dataDir = dir.path();
        s.currentFormCode = formcode::HomePage;
        s.previousFormCode = 0;
        s.role = Role::Administrator;
        main = std::make_unique<TfrmMain>();
        main->show();
    }
    void TearDown() override
    {
        for (int code : registered)
            unregisterForm(code);
        main->setClosingHook([] {});
        main.reset();
        EXPECT_EQ(HelpWindow::instance(), nullptr) << "the guide closes with the main window";
    }

    // A window of the code, opened as the program opens it; while it is
    // shown, `onShown` runs with it; then it closes.
    void openWindow(int code, const QString &objectName, const std::function<void(QDialog *)> &onShown)
    {
        registered << code;
        bool ran = false;
        registerForm(code, [objectName, onShown, &ran](QWidget *parent) {
            auto *dialog = new TwDialog(parent);
            dialog->setObjectName(objectName);
            QTimer::singleShot(0, dialog, [dialog, onShown, &ran] {
                onShown(dialog);
                ran = true;
                dialog->accept();
            });
            return dialog;
        });
        if (const ActionInfo *action = TclassNameChange::instance().findByCode(code))
            Tclass_ctr_form::instance().Execute(action->name);
        else
            OpenFormOfCode(code, QStringLiteral("窗口"), main.get());
        // A list or report stays open beside the main window: its turn comes now.
        for (int i = 0; i < 50 && !ran; ++i)
            QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // and it is gone
        QApplication::processEvents();
    }

    test::TempDir dir;
    test::AppStateGuard state;
    RecordingNotifier messages;
    ScopedNotifier guard{&messages};
    std::unique_ptr<TfrmMain> main;
    QList<int> registered;
};

TEST_F(GuideTest, F1OnTheMainWindowOpensOneGuideBesideTheWorkAtItsIndex)
{
    pressF1(main.get());
    HelpWindow *help = HelpWindow::instance();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_FALSE(help->isModal());
    EXPECT_EQ(help->windowModality(), Qt::NonModal);
    EXPECT_EQ(help->currentPage(), QStringLiteral("index.html#home-pages"));
    EXPECT_FALSE(help->browser()->toPlainText().isEmpty());
    // The page list: the index first, then its pages in its order.
    ASSERT_GE(help->pageList()->count(), 9);
    EXPECT_EQ(help->pageList()->item(0)->text(), QStringLiteral("目录"));
    EXPECT_EQ(help->pageList()->item(1)->data(Qt::UserRole).toString(), QStringLiteral("first-steps.html"));

    // Another F1 brings the same window to another page; none is added.
    appState().currentFormCode = 119;
    pressF1(main.get());
    EXPECT_EQ(HelpWindow::instance(), help);
    EXPECT_EQ(help->currentPage(), QStringLiteral("reports.html#day-report"));
    int guides = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        guides += qobject_cast<HelpWindow *>(w) != nullptr;
    EXPECT_EQ(guides, 1);
    EXPECT_TRUE(messages.messages.isEmpty());
}

TEST_F(GuideTest, F1InAnOpenWindowOpensTheGuideAtThatWindowsPage)
{
    const struct {
        int code;
        const char *window;  // the object name of the window in front
        bool overMessageBox; // F1 pressed in a message box over it
        const char *page;
    } cases[] = {
        {9, "TfrmOperation2", false, "monthly-round.html#batch"},
        {28, "TfrmSf", false, "monthly-round.html#cashier"},
        {119, "TfrmStat_mx1", true, "reports.html#day-report"},
        // Windows opened from a room have no code of their own: their name
        // counts before the code of the window they were opened over.
        {14, "TfrmRz", false, "check-in-out.html#check-in"},
        {14, "TfrmSfTf", true, "check-in-out.html#check-out"},
        // Opened by a button of the home page, not through an action.
        {formcode::ReadingEntry, "TfrmReadingEntry", false, "monthly-round.html#reading-entry"},
        // A window the guide does not describe: the page of the one below.
        {4242, "TfrmNoneSuch", false, "index.html#home-pages"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.page);
        appState().currentFormCode = formcode::HomePage; // opened from the home page
        QString page;
        bool belongsToWindow = false, followedTheWindow = false;
        const bool guideOpen = HelpWindow::instance() != nullptr;
        bool modal = true;
        openWindow(c.code, QString::fromLatin1(c.window), [&](QDialog *window) {
            // A guide open before a modal window stays usable beside it.
            modal = window->isModal();
            if (HelpWindow *help = HelpWindow::instance())
                followedTheWindow = help->windowHandle()->transientParent() == window->windowHandle();
            QWidget *target = window;
            std::unique_ptr<QMessageBox> box;
            if (c.overMessageBox) {
                box = std::make_unique<QMessageBox>(QMessageBox::Information, kMessageTitle, QStringLiteral("提示"),
                                                    QMessageBox::Ok, window);
                box->open();
                target = box.get();
            }
            pressF1(target);
            if (HelpWindow *help = HelpWindow::instance()) {
                page = help->currentPage();
                // Over a modal window the guide takes the operator's clicks.
                belongsToWindow = help->windowHandle()->transientParent() == target->windowHandle();
            }
            if (box)
                box->done(0);
        });
        EXPECT_EQ(page, QString::fromLatin1(c.page));
        EXPECT_TRUE(belongsToWindow);
        EXPECT_EQ(followedTheWindow, guideOpen && modal);
        // The window closed, the guide stays open with the main window.
        ASSERT_NE(HelpWindow::instance(), nullptr);
        EXPECT_TRUE(HelpWindow::instance()->isVisible());
        EXPECT_EQ(HelpWindow::instance()->windowHandle()->transientParent(), main->windowHandle());
    }
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join('\n').toStdString();
}

TEST_F(GuideTest, TheHelpButtonOffersTheGuideAndTheAboutWindow)
{
    QToolButton *help = main->helpButton();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->text(), QStringLiteral("帮助"));
    ASSERT_NE(help->menu(), nullptr);
    const QList<QAction *> items = help->menu()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), QStringLiteral("用户指南"));
    EXPECT_EQ(items[0]->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(items[1]->text(), QStringLiteral("关于"));

    items[0]->trigger();
    ASSERT_NE(HelpWindow::instance(), nullptr);
    EXPECT_EQ(HelpWindow::instance()->currentPage(), QStringLiteral("index.html"));

    int aboutCode = 0;
    registered << formcode::SupplierInfo;
    registerForm(formcode::SupplierInfo, [&](QWidget *parent) {
        auto *dialog = new TwDialog(parent);
        aboutCode = appState().currentFormCode;
        QTimer::singleShot(0, dialog, &QDialog::accept);
        return dialog;
    });
    items[1]->trigger();
    EXPECT_EQ(aboutCode, formcode::SupplierInfo);
}

TEST_F(GuideTest, TheGuideGoesBackForwardAndHome)
{
    HelpWindow *help = HelpWindow::showPage(QStringLiteral("backups.html#restore"));
    ASSERT_NE(help, nullptr);
    EXPECT_FALSE(help->backAction()->isEnabled());
    help->openPage(QStringLiteral("several-desks.html"));
    EXPECT_TRUE(help->backAction()->isEnabled());
    help->backAction()->trigger();
    EXPECT_EQ(help->currentPage(), QStringLiteral("backups.html#restore"));
    EXPECT_TRUE(help->forwardAction()->isEnabled());
    help->forwardAction()->trigger();
    EXPECT_EQ(help->currentPage(), QStringLiteral("several-desks.html"));
    help->homeAction()->trigger();
    EXPECT_EQ(help->currentPage(), QStringLiteral("index.html"));
    // A page chosen in the list.
    QListWidgetItem *reports = help->pageList()->findItems(QStringLiteral("报表与查询"), Qt::MatchExactly).value(0);
    ASSERT_NE(reports, nullptr);
    Q_EMIT help->pageList()->itemClicked(reports);
    EXPECT_EQ(help->currentPage(), QStringLiteral("reports.html"));
    EXPECT_TRUE(help->windowTitle().contains(QStringLiteral("报表与查询")));
}

TEST_F(GuideTest, WithoutTheGuideTheOperatorIsToldInChinese)
{
    QDir(dir.file(QStringLiteral("guide"))).removeRecursively();
    pressF1(main.get());
    EXPECT_EQ(HelpWindow::instance(), nullptr);
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_TRUE(messages.messages[0].startsWith(QStringLiteral("找不到用户指南")))
        << messages.messages[0].toStdString();
}

TEST(GuideFolder, BesideTheProgramOrInTheInstalledShareFolder)
{
    test::TempDir dir;
    const QString bin = dir.file(QStringLiteral("bin"));
    QDir().mkpath(bin);
    EXPECT_EQ(guideFolder(bin), QString()) << "no guide anywhere";
    // An installation: <prefix>/bin and <prefix>/share/tenwick/guide.
    test::writeFile(dir.file(QStringLiteral("share/tenwick/guide/index.html")), "<html></html>");
    EXPECT_EQ(guideFolder(bin), QDir::cleanPath(dir.file(QStringLiteral("share/tenwick/guide"))));
    // The build folder: the guide beside the program comes first.
    test::writeFile(dir.file(QStringLiteral("bin/guide/index.html")), "<html></html>");
    EXPECT_EQ(guideFolder(bin), QDir::cleanPath(dir.file(QStringLiteral("bin/guide"))));
    // A folder without its index is no guide.
    QFile::remove(dir.file(QStringLiteral("bin/guide/index.html")));
    EXPECT_EQ(guideFolder(bin), QDir::cleanPath(dir.file(QStringLiteral("share/tenwick/guide"))));
}

// Every page the index names exists; every link between the pages and every
// page of the windows' table leads to a page that holds its anchor.
TEST(GuidePages, EveryLinkAndEveryWindowLeadToAPageAndItsAnchor)
{
    const QDir guide(guideSource());
    const auto read = [&](const QString &page) { return QString::fromUtf8(test::readFile(guide.filePath(page))); };
    const auto leadsSomewhere = [&](const QString &from, const QString &target) {
        SCOPED_TRACE((from + QStringLiteral(" → ") + target).toStdString());
        const qsizetype hash = target.indexOf(QLatin1Char('#'));
        const QString file = hash == 0 ? from : target.left(hash < 0 ? target.size() : hash);
        ASSERT_TRUE(QFile::exists(guide.filePath(file)));
        if (hash >= 0) {
            const QString anchor = target.mid(hash + 1);
            EXPECT_TRUE(read(file).contains(QStringLiteral("name=\"%1\"").arg(anchor)));
        }
    };

    static const QRegularExpression link(QStringLiteral("href=\"([^\"]+)\""));
    const QString index = read(QStringLiteral("index.html"));
    QStringList indexed;
    for (auto it = link.globalMatch(index); it.hasNext();) {
        const QString target = it.next().captured(1);
        if (target.endsWith(QLatin1String(".html")))
            indexed << target;
    }
    const QStringList pages = guide.entryList({QStringLiteral("*.html")}, QDir::Files);
    // The index leads to every other page.
    for (const QString &page : pages) {
        if (page != QLatin1String("index.html")) {
            EXPECT_TRUE(indexed.contains(page)) << page.toStdString() << " is not in the index";
        }
    }

    for (const QString &page : pages) {
        const QString html = read(page);
        EXPECT_TRUE(html.contains(QStringLiteral("<title>"))) << page.toStdString();
        for (auto it = link.globalMatch(html); it.hasNext();) {
            const QString target = it.next().captured(1);
            if (!target.endsWith(QLatin1String(".css")))
                leadsSomewhere(page, target);
        }
    }
    for (const auto &[window, page] : contextPages())
        leadsSomewhere(QStringLiteral("index.html"), page);
}

} // namespace
