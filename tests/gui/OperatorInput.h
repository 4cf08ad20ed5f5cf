#pragma once
// What the window tests share: texts for messages, and typing as the operator does.
#include "data/DataModule.h"

#include <QApplication>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <QKeyEvent>
#include <QString>
#include <QWidget>
#include <string>

namespace tw::test {

inline std::string str(const QString &s) { return s.toStdString(); }

// Types text key by key, so that the entry counts as edited.
inline void typeInto(QWidget *w, const QString &text)
{
    w->setFocus();
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

// Runs `check` on the modal window that `open` shows, then closes it.
inline void whileModal(const std::function<void()> &open, const std::function<void(QWidget *)> &check)
{
    bool seen = false;
    QObject scope; // a window that never opens leaves no timer behind
    QTimer::singleShot(0, &scope, [&] {
        QWidget *w = QApplication::activeModalWidget();
        seen = w != nullptr;
        if (!w)
            return;
        check(w);
        w->close();
    });
    open();
    EXPECT_TRUE(seen) << "no window opened";
}

// Makes a data module the program's for the guard's lifetime: the windows
// the dispatcher makes work on it.
class ProgramDm {
public:
    explicit ProgramDm(TDM *dm) : saved_(TDM::instance()) { TDM::setInstance(dm); }
    ~ProgramDm() { TDM::setInstance(saved_); }
    ProgramDm(const ProgramDm &) = delete;
    ProgramDm &operator=(const ProgramDm &) = delete;

private:
    TDM *saved_;
};

} // namespace tw::test
