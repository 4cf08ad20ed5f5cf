#pragma once
// The user guide inside the program: HTML pages in the folder "guide" beside
// the program (share/tenwick/guide of an installation), shown in a window of
// their own that stays open beside the work. F1 anywhere opens it at the page
// of the window in front.
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

class QAction;
class QListWidget;
class QTextBrowser;
class QUrl;

namespace tw {

// The guide's folder for a program folder: "<programDir>/guide" (the build
// folder) or "<programDir>/../share/tenwick/guide" (an installation),
// whichever holds index.html; empty when neither does.
QString guideFolder(const QString &programDir);
// The guide's folder of this run (from the program folder of the process).
QString guideFolder();

// What "找不到用户指南" says when the guide's folder is missing.
QString missingGuideMessage();

// The page ("monthly-round.html#batch") that explains a window: by the
// object name of the window in front when the table knows it (windows
// opened from a room or by a button run under the code of the window below
// them), else by the form code; "index.html" when neither is known.
QString contextPage(int formCode, const QString &windowName = {});
// The whole table: the key (a form code as digits, or a window's object
// name) and its page.
QList<QPair<QString, QString>> contextPages();

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    // The one help window; nullptr when none is open.
    static HelpWindow *instance();
    // Opens the guide at a page ("reports.html#day-report"; empty: the
    // index), or brings the open window forward at that page. When the
    // guide's folder is missing, tells the operator and answers nullptr.
    static HelpWindow *showPage(const QString &page = {});

    // The page shown, relative to the guide's folder, with its anchor.
    QString currentPage() const;
    QTextBrowser *browser() const { return browser_; }
    // The guide's pages as the index lists them, the index first.
    QListWidget *pageList() const { return pages_; }
    QAction *backAction() const { return back_; }
    QAction *forwardAction() const { return forward_; }
    QAction *homeAction() const { return home_; }

    void openPage(const QString &page);

private:
    explicit HelpWindow(const QString &folder, QWidget *parent = nullptr);
    void fillPageList();
    void sourceShown(const QUrl &url);

    QString folder_;
    QTextBrowser *browser_ = nullptr;
    QListWidget *pages_ = nullptr;
    QAction *back_ = nullptr;
    QAction *forward_ = nullptr;
    QAction *home_ = nullptr;
};

// Opens the guide at the page of the window in front (the innermost modal
// window, else the active one) and of the current form code.
void showContextHelp();

// F1 opens the guide from every window of the program, the open dialogs
// included, for as long as `owner` lives.
void installHelpKey(QObject *owner);

} // namespace tw
