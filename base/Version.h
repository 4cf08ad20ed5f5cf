#pragma once
// The program's version, as the build names it (the project version).
#include <QString>

namespace tw {

// "0.1": never empty.
QString programVersion();

} // namespace tw
