/*
 * Converts between QString and GBK bytes through an ICU converter that is opened for each call and
 * closed by the unique_ptr deleter. When ICU offers no GBK converter, or a conversion reports
 * failure, both directions fall back to Latin-1.
 */
#include "base/Gbk.h"

#include <unicode/ucnv.h>

#include <memory>

namespace tw {

namespace {

struct ConverterClose {
    void operator()(UConverter *c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterClose>;

// ICU's converter of code page 936; unmapped characters become "?".
Converter openGbk()
{
    UErrorCode status = U_ZERO_ERROR;
    Converter c(ucnv_open("GBK", &status));
    // A null converter tells both callers to use their Latin-1 fallback.
    if (U_FAILURE(status))
        return nullptr;
    status = U_ZERO_ERROR;
    ucnv_setSubstChars(c.get(), "?", 1, &status);
    return c;
}

} // namespace

QByteArray toGbk(const QString &text)
{
    if (text.isEmpty())
        return {};
    const Converter c = openGbk();
    if (!c)
        return text.toLatin1();
    const auto *src = reinterpret_cast<const UChar *>(text.utf16());
    // The buffer is sized by ICU's worst case for this many UTF-16 units and converter width, then
    // truncated to the bytes actually written.
    QByteArray out(int(UCNV_GET_MAX_BYTES_FOR_STRING(text.size(), ucnv_getMaxCharSize(c.get()))), Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_fromUChars(c.get(), out.data(), int32_t(out.size()), src, int32_t(text.size()), &status);
    if (U_FAILURE(status))
        return text.toLatin1();
    out.truncate(n);
    return out;
}

QString fromGbk(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    const Converter c = openGbk();
    if (!c)
        return QString::fromLatin1(bytes);
    QString out(bytes.size() + 1, Qt::Uninitialized); // never more UTF-16 units than bytes
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(c.get(), reinterpret_cast<UChar *>(out.data()), int32_t(out.size()),
                                    bytes.constData(), int32_t(bytes.size()), &status);
    if (U_FAILURE(status))
        return QString::fromLatin1(bytes);
    // Trims the spare unit and any shortfall left by multi-byte characters.
    out.truncate(n);
    return out;
}

} // namespace tw
