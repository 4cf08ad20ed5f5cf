/*
 * Hashes passwords into libsodium's Argon2 string form and checks typed passwords against a stored
 * value, which may be such a hash, plain text or empty; both paths initialise the library once
 * first.
 */
#include "data/Passwords.h"

#include <sodium.h>
#include <stdexcept>

namespace tw::passwords {
namespace {
void initSodium()
{
    // The static runs sodium_init only once; a failure is remembered, so every later call throws.
    static const bool ok = sodium_init() >= 0;
    if (!ok)
        throw std::runtime_error("libsodium could not be initialised");
}
} // namespace

bool isHash(const QString &stored) { return stored.startsWith(QLatin1String("$argon2")); }

QString hash(const QString &password)
{
    // An empty password is stored empty, not hashed; verify then accepts only empty typed text.
    if (password.isEmpty())
        return {};
    initSodium();
    const QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pw.constData(), pw.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return QString::fromLatin1(out);
}

bool verify(const QString &stored, const QString &typed)
{
    if (stored.isEmpty())
        return typed.isEmpty();
    // Text without the hash prefix is compared as plain text; sodium_memcmp runs only once the
    // lengths match.
    if (!isHash(stored)) {
        const QByteArray a = stored.toUtf8(), b = typed.toUtf8();
        return a.size() == b.size() && sodium_memcmp(a.constData(), b.constData(), a.size()) == 0;
    }
    initSodium();
    const QByteArray s = stored.toLatin1();
    const QByteArray pw = typed.toUtf8();
    return crypto_pwhash_str_verify(s.constData(), pw.constData(), pw.size()) == 0;
}

} // namespace tw::passwords
