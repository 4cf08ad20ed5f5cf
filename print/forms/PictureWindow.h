#pragma once
// A document shown as the picture a tenant gets on the phone, to copy into
// a chat or save as a file.
#include <QDialog>
#include <QImage>

class QLabel;

namespace tw {

class TfrmPicture : public QDialog {
    Q_OBJECT
public:
    // `name` is the file name offered when saving (without .png).
    TfrmPicture(const QImage &picture, const QString &title, const QString &name, QWidget *parent = nullptr);

    const QImage &picture() const { return picture_; }
    // 复制图片: puts the picture on the clipboard, to paste into a chat.
    void copyPicture();
    // 保存图片: asks where and writes the PNG.
    void savePicture();
    QString statusText() const;

private:
    QImage picture_;
    QString name_;
    QLabel *status_ = nullptr;
};

// Shows the picture in a TfrmPicture run modally.
void showPicture(const QImage &picture, const QString &title, const QString &name, QWidget *parent);

} // namespace tw
