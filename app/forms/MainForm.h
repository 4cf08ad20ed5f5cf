#pragma once
// The main window: a maximised multiple-document frame holding the home page
// of the role, the toolbar, the bottom message panel, the status bar and the
// list of named actions, all of which run the dispatcher.
#include "shell/Login.h"
#include "shell/forms/Dispatcher.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <functional>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QToolBar;
class QToolButton;

namespace tw {

class TfrmMain : public QMainWindow, public LoginSurface, public FormHost {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget *parent = nullptr);
    ~TfrmMain() override;

    // The program's main window (nullptr when none exists).
    static TfrmMain *instance();

    // The action of a name, from the action list (nullptr when unknown).
    QAction *action(const QString &name) const;
    QList<QAction *> actionList() const { return actions_.values(); }
    // The toolbar button running an action (nullptr when it has none).
    QToolButton *toolButton(const QString &actionName) const;
    QToolBar *toolBar() const { return toolBar_; }
    // 帮助: the button whose menu opens the user guide and the about box.
    QToolButton *helpButton() const { return helpButton_; }
    QMdiArea *mdiArea() const { return mdi_; }

    // Bottom message panel (blue bold text).
    QLabel *messagePanel() const { return message_; }
    void setMessage(const QString &text);

    // Status bar panels 0..3: form, operator, login time, server.
    QString statusText(int panel) const;
    // Panel 0 := "当前窗体：" + caption.
    void setFormCaption(const QString &caption) override;

    // The home page of the role, brought to the front (created when missing).
    void ShowHomePage() override;
    QWidget *homePage() const;

    // Closes every child window, then the main window.
    void CloseAllWindows() override;

    // Runs when the main window closes, after the current form code was set
    // to 42 and the caption to "数据备份": offers the backup. Without a hook
    // the form registered for code 42 is shown, when there is one.
    void setClosingHook(std::function<void()> hook) { closingHook_ = std::move(hook); }

    // LoginSurface
    void ensureHomePage() override;
    RightsTarget *homePageRights() override;
    void setToolbarVisible(bool visible) override;
    void setStatusTexts(const QStringList &texts) override;
    void setRightEnabled(const QString &actionName, bool enabled) override;

Q_SIGNALS:
    // Emitted once, right after the window was first shown (queued, so the
    // window is on screen when the receivers run).
    void firstShown();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    QMenu *createPopupMenu() override { return nullptr; }

private:
    void buildActions();
    void buildToolBar();
    void addHelpButton();
    void buildCentre();
    void buildStatusBar();

    QHash<QString, QAction *> actions_;
    QHash<QString, QToolButton *> buttons_;
    QToolBar *toolBar_ = nullptr;
    QToolButton *helpButton_ = nullptr;
    QMdiArea *mdi_ = nullptr;
    QLabel *message_ = nullptr;
    QList<QLabel *> panels_;
    QPointer<QMdiSubWindow> homeWindow_;
    std::function<void()> closingHook_;
    bool shownOnce_ = false;
    bool closing_ = false;
};

} // namespace tw
