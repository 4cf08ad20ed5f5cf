#pragma once
// The day's log file in the data folder (logs/yyyy-MM-ddLog.Txt): what went
// wrong in the words of the database or library, for whoever looks after the
// installation. The operator is told a sentence of their own instead.
#include <QFileDevice>
#include <QString>

namespace tw {

QString LogFilePath();

// Appends one line (time, `where`, ` -- `, `detail`). Never pass bound values
// or other personal data: only statements, file names and library messages.
void LogDetail(const QString &where, const QString &detail);

// Why a file could not be read or written, in the operator's words (the
// library's own text goes to the log with the file's name).
QString FileProblem(const QFileDevice &file);

} // namespace tw
