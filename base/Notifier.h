#pragma once
// How the windows talk to the operator. The program installs a notifier that
// shows message boxes; tests install one that records what was said. Code
// below the windows never uses it: it throws (base/Errors.h) and the window
// shows the error's message().
#include <QString>
#include <QStringList>

namespace tw {

inline const QString kMessageTitle = QStringLiteral("提示信息");

class Notifier {
public:
    virtual ~Notifier() = default;
    // An information or warning box with an OK button.
    virtual void inform(const QString &text, const QString &title = kMessageTitle) = 0;
    virtual void warn(const QString &text, const QString &title = kMessageTitle) { inform(text, title); }
    // A question with Yes and No buttons; true for Yes.
    virtual bool ask(const QString &text, const QString &title = kMessageTitle) = 0;
    // A confirmation with OK and Cancel buttons; true for OK.
    virtual bool confirm(const QString &text, const QString &title = kMessageTitle) { return ask(text, title); }
};

// The notifier in force; never null (defaults to one that only logs).
Notifier &notifier();
// Installs a notifier (not owned); nullptr restores the default.
void setNotifier(Notifier *n);

// Records every message; answers questions with a preset answer.
class RecordingNotifier : public Notifier {
public:
    void inform(const QString &text, const QString & = kMessageTitle) override { messages << text; }
    bool ask(const QString &text, const QString & = kMessageTitle) override {
        questions << text;
        return answer;
    }
    QStringList messages;
    QStringList questions;
    bool answer = true;
};

// Installs a notifier for the lifetime of the guard.
class ScopedNotifier {
public:
    explicit ScopedNotifier(Notifier *n) { setNotifier(n); }
    ~ScopedNotifier() { setNotifier(nullptr); }
    ScopedNotifier(const ScopedNotifier &) = delete;
    ScopedNotifier &operator=(const ScopedNotifier &) = delete;
};

} // namespace tw
