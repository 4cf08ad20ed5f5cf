#pragma once
// Text in the GBK code page (Windows code page 936), as outside services of
// Chinese installations expect it. Characters GBK lacks become "?".
#include <QByteArray>
#include <QString>

namespace tw {

QByteArray toGbk(const QString &text);
QString fromGbk(const QByteArray &bytes);

} // namespace tw
