/*
 * Shows an image in a scrolling dialog at a reduced display scale. Buttons copy the image to the
 * clipboard or save it as a PNG, and a status line reports the outcome. picture_ keeps the image
 * unscaled, so copying and saving use full resolution and only the display is divided by
 * kPictureScale. showPicture creates the window on the stack and runs it through the dialogs
 * service.
 */
#include "print/forms/PictureWindow.h"

#include "base/AppState.h"
#include "base/Notifier.h"
#include "print/Picture.h"
#include "widgets/Services.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tw {

TfrmPicture::TfrmPicture(const QImage &picture, const QString &title, const QString &name, QWidget *parent)
    : QDialog(parent), picture_(picture), name_(name)
{
    setObjectName(QStringLiteral("TfrmPicture"));
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);
    auto *view = new QLabel(this);
    view->setObjectName(QStringLiteral("picture"));
    QPixmap pixmap = QPixmap::fromImage(picture_);
    // The device pixel ratio makes the label draw the pixmap smaller without resampling the stored
    // image.
    pixmap.setDevicePixelRatio(kPictureScale); // shown at the size a phone shows it
    view->setPixmap(pixmap);
    view->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    auto *scroll = new QScrollArea(this);
    scroll->setWidget(view);
    scroll->setWidgetResizable(true);
    const int shownWidth = picture_.width() / kPictureScale;
    // The shown width is capped at 900, plus 40 for the frame. For example, an image shown 540
    // wide gets a minimum of 580, and one shown 1200 wide is held to 940.
    scroll->setMinimumWidth(std::min(shownWidth, 900) + 40);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: #e8e8e8; }"));
    layout->addWidget(scroll, 1);
    status_ = new QLabel(QStringLiteral("图片宽%1像素，适合手机查看。复制后可直接粘贴到微信、QQ聊天中发送给租户。")
                             .arg(picture_.width()),
                         this);
    status_->setObjectName(QStringLiteral("status"));
    status_->setWordWrap(true);
    layout->addWidget(status_);
    auto *buttons = new QHBoxLayout;
    // Creates each named button with auto-default off, connects it and adds it to the row in call
    // order, so 复制图片 and 保存图片 sit left of the stretch and 关闭 sits right of it.
    const auto button = [&](const QString &text, const QString &objectName, auto run) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(objectName);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, run);
        buttons->addWidget(b);
        return b;
    };
    // 复制图片 is the default button, so Return copies the image.
    button(QStringLiteral("复制图片"), QStringLiteral("copyPicture"), [this] { copyPicture(); })->setDefault(true);
    button(QStringLiteral("保存图片…"), QStringLiteral("savePicture"), [this] { savePicture(); });
    buttons->addStretch();
    button(QStringLiteral("关闭"), QStringLiteral("close"), [this] { reject(); });
    layout->addLayout(buttons);
    // The window width uses the same 900 cap plus a margin of 80.
    resize(std::min(shownWidth, 900) + 80, 720);
}

void TfrmPicture::copyPicture()
{
    QGuiApplication::clipboard()->setImage(picture_);
    status_->setText(QStringLiteral("图片已复制，可以粘贴到聊天窗口中发送。"));
}

void TfrmPicture::savePicture()
{
    // Suggests the data folder's bills/ (created when missing). A cancelled chooser leaves the
    // status line unchanged, a missing .png suffix is added, and the status line changes only
    // after a successful save.
    const QString folder = appState().dataFile(QStringLiteral("bills"));
    QDir().mkpath(folder);
    QString path = files().chooseToSave(this, QStringLiteral("保存图片"),
                                        QDir(folder).filePath(pictureFileName(name_) + QStringLiteral(".png")),
                                        QStringLiteral("PNG 图片 (*.png)"));
    if (path.isEmpty())
        return;
    if (!path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
        path += QStringLiteral(".png");
    if (!picture_.save(path, "PNG")) {
        notifier().warn(QStringLiteral("无法写入文件“%1”").arg(QDir::toNativeSeparators(path)));
        return;
    }
    status_->setText(QStringLiteral("图片已保存到：%1").arg(QDir::toNativeSeparators(path)));
}

QString TfrmPicture::statusText() const { return status_->text(); }

void showPicture(const QImage &picture, const QString &title, const QString &name, QWidget *parent)
{
    // The window is a stack object and is destroyed when this function returns.
    TfrmPicture window(picture, title, name, parent);
    dialogs().run(window);
}

} // namespace tw
