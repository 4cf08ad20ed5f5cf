#pragma once
// The landlord's payment code on bills: a payment link drawn as a QR code, or
// an image of the code kept in the data folder. Widget-free; the bills show
// it through the report engine's images (see ReportEngine.h).
#include <QImage>
#include <QString>

namespace tw {

struct RuntimeSettings;

// Name under which the bills' templates find the code: the text object
// "paycode" holds it as the image source, {{#paycode}} shows the part.
inline const QString kPayCodeObject = QStringLiteral("paycode");
inline const QString kPayCodeResource = QStringLiteral("tw-paycode.png");

// Longest link accepted (bytes of UTF-8); a QR code of that much data is still
// read by a phone from a printed bill of a few centimetres.
inline constexpr int kPayLinkMaxBytes = 500;

// The QR code of text as a black-on-white image with a quiet zone of four
// modules, each module `moduleSize` pixels square. Throws UserError for an
// empty text, one longer than kPayLinkMaxBytes, or one the encoder refuses.
QImage qrCodeImage(const QString &text, int moduleSize = 8);

// The payment code the settings name: the image file (a name in the data
// folder) when set, else the QR code of the link; a null image when neither
// is set. Throws UserError when the image file is missing or unreadable.
QImage paymentCodeImage(const RuntimeSettings &settings);

struct PrintJob;

// Adds the payment code of the settings to a print job whose template shows
// one (carries the object "paycode"); a job without that object or settings
// without a code are left as they are, so such bills print as before. Throws
// UserError as paymentCodeImage does.
void addPaymentCode(PrintJob &job, const RuntimeSettings &settings);

} // namespace tw
