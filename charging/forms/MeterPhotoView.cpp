/*
 * Builds and shows the dialog for a meter photo, and asks for a photo file through the file
 * service. The image is read with its orientation applied and scaled to fit the dialog. An
 * unreadable file shows its path as text instead.
 */
#include "charging/forms/MeterPhotoView.h"
#include "widgets/Services.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace tw {

QDialog *MeterPhotoDialog(const QString &path, const QString &caption, QWidget *parent)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("meterPhoto"));
    dialog->setWindowTitle(QStringLiteral("抄表照片 ") + caption);
    auto *layout = new QVBoxLayout(dialog);
    auto *picture = new QLabel(dialog);
    picture->setObjectName(QStringLiteral("picture"));
    picture->setAlignment(Qt::AlignCenter);
    QImageReader reader(path);
    // Auto-transform applies the orientation stored in the image, such as EXIF rotation, so photos
    // taken sideways show upright.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    // A missing or undecodable file gives a null image. The label then names the path instead of
    // showing a blank window.
    if (image.isNull())
        picture->setText(QStringLiteral("无法显示照片：") + path);
    else
        picture->setPixmap(QPixmap::fromImage(image.scaled(900, 640, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    layout->addWidget(picture, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    // The Close button emits rejected, which closes the dialog.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return dialog;
}

QString ChooseMeterPhoto(QWidget *parent)
{
    return files().chooseToOpen(parent, QStringLiteral("选择抄表照片"), QString(),
                                QStringLiteral("图片 (*.jpg *.jpeg *.png *.bmp)"));
}

void ShowMeterPhoto(const QString &path, const QString &caption, QWidget *parent)
{
    // The dialog is created without WA_DeleteOnClose, so it is deleted here once exec returns.
    QDialog *dialog = MeterPhotoDialog(path, caption, parent);
    dialog->exec();
    delete dialog;
}

} // namespace tw
