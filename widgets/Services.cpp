#include "widgets/Services.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <QDialog>
#include <QFileDialog>

namespace tw {

bool Files::open(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

QString Files::chooseToOpen(QWidget *parent, const QString &caption, const QString &folder, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QString Files::chooseToSave(QWidget *parent, const QString &caption, const QString &suggested, const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, caption, suggested, filter);
}

bool Files::openUrl(const QUrl &url) { return QDesktopServices::openUrl(url); }

int Dialogs::run(QDialog &dialog) { return dialog.exec(); }

} // namespace tw
