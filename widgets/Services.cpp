#include "widgets/Services.h"

#include "print/GridExport.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>

namespace tw {

bool Files::open(const QString &path) { return TclassForm::OpenWithDesktop(path); }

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
