#include "shell/forms/Dispatcher.h"

#include "domain/ActionRegistry.h"
#include "base/AppState.h"
#include "base/Errors.h"
#include "base/Log.h"
#include "base/Notifier.h"
#include "widgets/FormBase.h"
#include "shell/forms/FormRegistry.h"

#include <QAction>
#include <QEvent>
#include <QPointer>
#include <exception>

namespace tw {


namespace {

FormHost *g_host = nullptr;

// Puts the current and previous form codes back as they were before a
// dispatch, so nesting works to any depth: when a form opened from another
// form closes, the outer form's code is current again, and when the outer one
// closes, the code from before it.
class FormCodeScope {
public:
    FormCodeScope()
        : current_(appState().currentFormCode), previous_(appState().previousFormCode),
          caption_(appState().currentFormCaption)
    {
    }
    ~FormCodeScope()
    {
        if (!active_)
            return;
        appState().currentFormCode = current_;
        appState().previousFormCode = previous_;
        // The status bar names the window in front again, not one closed.
        if (appState().currentFormCaption != caption_) {
            appState().currentFormCaption = caption_;
            if (FormHost *host = formHost())
                host->setFormCaption(caption_);
        }
    }
    void release() { active_ = false; }

private:
    int current_;
    int previous_;
    QString caption_;
    bool active_ = true;
};

// The status bar names a window open beside the main window while it is in
// front, and what is current again once it closes.
class CaptionFollower : public QObject {
public:
    CaptionFollower(QWidget *window, QString caption) : QObject(window), caption_(std::move(caption))
    {
        window->installEventFilter(this);
    }
    ~CaptionFollower() override
    {
        if (FormHost *host = formHost())
            host->setFormCaption(appState().currentFormCaption);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        FormHost *host = formHost();
        if (host && event->type() == QEvent::WindowActivate)
            host->setFormCaption(caption_);
        else if (host && event->type() == QEvent::WindowDeactivate)
            host->setFormCaption(appState().currentFormCaption);
        return false;
    }

private:
    QString caption_;
};

void followCaption(QWidget *window, const QString &caption)
{
    new CaptionFollower(window, caption);
    if (FormHost *host = formHost(); host && window->isActiveWindow())
        host->setFormCaption(caption);
}

} // namespace

bool passGate(const QString &right)
{
    if (operatorHolds(right))
        return true;
    notifier().inform(kNoRightMessage);
    return false;
}

bool passGate(Command command) { return passGate(rightOfCommand(command)); }
bool passGateOfForm(int code) { return passGate(rightOfForm(code)); }

void setFormHost(FormHost *host) { g_host = host; }
FormHost *formHost() { return g_host; }

Tclass_ctr_form &Tclass_ctr_form::instance()
{
    static Tclass_ctr_form dispatcher;
    return dispatcher;
}

void Tclass_ctr_form::Execute(QAction *action)
{
    if (action)
        Execute(action->objectName());
}

void Tclass_ctr_form::Execute(const QString &actionName)
{
    AppState &s = appState();
    const TclassNameChange &registry = TclassNameChange::instance();
    FormCodeScope scope;

    s.previousFormCode = s.currentFormCode;
    const int code = registry.FormCode(actionName);
    s.currentFormCode = code;
    if (code == formcode::None) {
        scope.release(); // the current form code stays 0
        notifier().inform(kNoFunctionMessage);
        return;
    }
    const bool special = code == formcode::CloseAll || code == formcode::HomePage;
    if (!special && !hasForm(code)) {
        // A registered name whose window is not part of this installation.
        notifier().inform(kNoFunctionMessage);
        return;
    }
    if (!passGateOfForm(code))
        return; // the codes of before are put back

    s.currentFormCaption = registry.Caption(actionName);
    FormHost *main = formHost();
    if (main)
        main->setFormCaption(s.currentFormCaption);

    switch (code) {
    case formcode::CloseAll:
        scope.release();
        if (main)
            main->CloseAllWindows();
        return;
    case formcode::HomePage:
        scope.release();
        if (main)
            main->ShowHomePage();
        return;
    default:
        break;
    }

    const bool ownCaption = code == formcode::BasicSettings || code == formcode::SupplierInfo;
    try {
        QDialog *form = createForm(code, formsParentWindow());
        if (!form) {
            notifier().inform(kNoFunctionMessage);
            return;
        }
        if (showsOnly(code))
            form->setProperty(kShowsOnlyProperty, true);
        QPointer<QDialog> shown(form);
        const QString caption = s.currentFormCaption;
        TclassFormBase::ShowForm(form, ownCaption ? QString() : caption);
        if (shown && shown->isVisible() && !shown->isModal())
            followCaption(shown, caption);
    } catch (const Error &e) {
        // A refusal or a failed statement that the window left to us.
        notifier().inform(e.message());
    } catch (const std::exception &e) {
        // A window that failed while opening or working must not take the
        // program down with it; the library's words go to the log.
        LogDetail(QStringLiteral("window %1").arg(code), QString::fromUtf8(e.what()));
        notifier().inform(QStringLiteral("该功能出错，操作没有完成（详细原因已记入日志），请重试或联系管理员!"));
    }
}

void OpenFormOfCode(int code, const QString &caption, QWidget *parent)
{
    if (!passGateOfForm(code))
        return;
    try {
        QDialog *form = createForm(code, parent);
        if (!form) {
            notifier().inform(kNoFunctionMessage);
            return;
        }
        TclassFormBase::ShowForm(form, caption);
    } catch (const Error &e) {
        notifier().inform(e.message());
    }
}

} // namespace tw
