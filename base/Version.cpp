/*
 * Returns the version string the build defines as TENWICK_VERSION; without it, compilation stops.
 */
#include "base/Version.h"

#ifndef TENWICK_VERSION
#error "The build passes the project version as TENWICK_VERSION."
#endif

namespace tw {

// QStringLiteral needs a string literal, so the macro must expand to one.
QString programVersion() { return QStringLiteral(TENWICK_VERSION); }

} // namespace tw
