#pragma once
// The few file operations the standard library and Qt do not cover in the
// same way on every system. The only place of the program that includes the
// operating system's own headers.
#include <QString>

namespace tw::platform {

// Forces the contents of a written file to the disk, so that it survives a
// power cut before it is renamed into place. False when the file cannot be
// opened or the system refuses.
bool syncFile(const QString &path);

// Forces the entries of a folder (names just created, renamed or removed) to
// the disk. Where the system offers no such call this does nothing and
// returns true.
bool syncFolder(const QString &folder);

// True when both paths lead to one and the same file, whatever the names:
// also through hard links, symbolic links and different spellings of the
// path. False when either does not exist.
bool sameFile(const QString &a, const QString &b);

} // namespace tw::platform
