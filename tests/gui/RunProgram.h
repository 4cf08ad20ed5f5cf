#pragma once
// Runs the built program with arguments and no way to open a window; its
// exit code (-1 when it crashed), what it printed in out.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace tw::test {

enum class Printed { Output, OutputAndErrors };

inline int runProgram(const QStringList &args, QString *out = nullptr, Printed printed = Printed::Output)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "none-such-platform"); // a window would need this platform
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TENWICK_PROGRAM), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    if (out) {
        QByteArray bytes = p.readAllStandardOutput();
        if (printed == Printed::OutputAndErrors)
            bytes += p.readAllStandardError();
        *out = QString::fromUtf8(bytes).trimmed();
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace tw::test
