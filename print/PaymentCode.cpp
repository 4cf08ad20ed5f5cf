/*
 * Produces the payment-code image for bills, either read from an image file in the data folder or
 * drawn as a QR code of the payment link with libqrencode. addPaymentCode loads the job's template
 * only to see whether it carries the paycode object. If it does, the image is stored in the job's
 * images under kPayCodeResource, and that resource name becomes the text of the paycode object, so
 * the template can use it as an image source.
 */
#include "print/PaymentCode.h"
#include "base/Log.h"

#include "base/AppState.h"
#include "base/Errors.h"
#include "data/DataModule.h"
#include "print/ReportEngine.h"

#include <QDir>
#include <QImageReader>
#include <QPainter>

#include <qrencode.h>

#include <memory>

namespace tw {

QImage qrCodeImage(const QString &text, int moduleSize)
{
    // The link is trimmed before both checks, and the limit counts UTF-8 bytes, so each Chinese
    // character uses three of the 500.
    const QByteArray bytes = text.trimmed().toUtf8();
    if (bytes.isEmpty())
        throw UserError(QStringLiteral("收款链接不能为空!"));
    if (bytes.size() > kPayLinkMaxBytes)
        throw UserError(QStringLiteral("收款链接太长（最多%1个字节），无法生成二维码。").arg(kPayLinkMaxBytes));
    // Byte mode keeps any link exactly as typed; level M survives a smudge.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    // The encoder returns null when it cannot encode the data; that case is turned into a
    // UserError like the other refusals.
    if (!code)
        throw UserError(QStringLiteral("收款链接无法生成二维码。"));
    // Example: a 25-module code at the default moduleSize of 8 gives (25 + 2 * 4) * 8 = 264 pixels
    // per side, with 32 white pixels of margin on every edge.
    const int quiet = 4;
    const int modules = code->width;
    const int scale = std::max(1, moduleSize);
    const int side = (modules + 2 * quiet) * scale;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            // Only the low bit of each encoder byte marks a dark module; the other bits are
            // ignored here.
            if (code->data[y * modules + x] & 1)
                p.fillRect((x + quiet) * scale, (y + quiet) * scale, scale, scale, Qt::black);
        }
    }
    return image;
}

QImage paymentCodeImage(const RuntimeSettings &settings)
{
    // An image file takes precedence, so the link is used only when no image is named.
    if (!settings.payImage.isEmpty()) {
        const QString path = appState().dataFile(settings.payImage);
        QImageReader reader(path);
        QImage image = reader.read();
        if (image.isNull())
        {
            LogDetail(path, reader.errorString());
            throw UserError(QStringLiteral("无法读取收款码图片“%1”：不是能识别的图片文件")
                                .arg(QDir::toNativeSeparators(path)));
        }
        return image;
    }
    if (!settings.payLink.isEmpty())
        return qrCodeImage(settings.payLink);
    return {};
}

void addPaymentCode(PrintJob &job, const RuntimeSettings &settings)
{
    if (settings.payImage.isEmpty() && settings.payLink.isEmpty())
        return;
    // The template is loaded into a throwaway Report just to inspect its objects; the job's own
    // Report is loaded later.
    Report probe;
    try {
        probe.load(job.templateName);
    } catch (const UserError &) {
        return; // the print itself reports the missing template
    }
    if (!probe.hasObject(kPayCodeObject))
        return;
    // Reached only when some code is configured; paymentCodeImage can still throw here for an
    // unreadable image file or a refused link.
    job.images.insert(kPayCodeResource, paymentCodeImage(settings));
    job.optionalTexts.insert(kPayCodeObject, kPayCodeResource);
}

} // namespace tw
