#pragma once
// What the window tests share: texts for messages, and typing as the operator does.
#include <QApplication>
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

} // namespace tw::test
