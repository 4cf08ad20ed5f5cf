#pragma once
// Operator passwords are kept as salted hashes (Argon2id via libsodium).
// An empty or null stored value means the operator has no password.
#include <QString>

namespace tw::passwords {

// Hash of a password; the empty password is stored as the empty text.
QString hash(const QString &password);

// True when the typed password matches the stored value. A stored value that
// is not a hash (written by an older installation) is compared as plain text.
bool verify(const QString &stored, const QString &typed);

bool isHash(const QString &stored);

} // namespace tw::passwords
