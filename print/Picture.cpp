/*
 * Draws a prepared report as one tall white image for phones, and turns a room number into a file
 * name that file systems accept.
 */
#include "print/Picture.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QRegularExpression>
#include <QTextDocument>

namespace tw {

QImage renderPicture(const Report &report, int width, int scale)
{
    if (!report.isPrepared())
        throw UserError(QStringLiteral("没有可以生成图片的内容"));
    const auto doc = report.createDocument();
    // Example: width 390 and scale 2 give an image 780 pixels wide; a laid-out height of 500.3
    // rounds up to 501, giving 1002 pixels.
    doc->setDocumentMargin(12);
    doc->setTextWidth(width);
    const int height = int(std::ceil(doc->size().height()));
    QImage image(width * scale, height * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    // 3780 dots per metre is about 96 DPI; multiplying by the scale keeps the image's physical
    // size matched to its logical width.
    image.setDotsPerMeterX(int(3780 * scale));
    image.setDotsPerMeterY(int(3780 * scale));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false); // the QR code stays crisp
    painter.scale(scale, scale);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);
    doc->documentLayout()->draw(&painter, context);
    return image;
}

QString pictureFileName(const QString &room)
{
    QString name = room.trimmed();
    // Example: " A/101 " is trimmed and becomes "A_101"; control characters are replaced as well.
    static const QRegularExpression refused(QStringLiteral(R"([\\/:*?"<>|\x00-\x1f])"));
    name.replace(refused, QStringLiteral("_"));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("未命名");
    return name;
}

} // namespace tw
