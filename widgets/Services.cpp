/*
 * Default desktop-facing implementations of Files and Dialogs: files and folders open through
 * QDesktopServices, file choices go through QFileDialog, and a dialog runs modally with exec. Both
 * message boxes add their own buttons, then run through dialogs() rather than exec, so an
 * installed Dialogs decides how they run. Each then acts only on the button it reports as clicked.
 * chooseExport goes through the virtual chooseToSave, so an override of that applies to exports
 * too.
 */
#include "widgets/Services.h"

#include "base/Notifier.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace tw {

bool Files::open(const QString &path)
{
    // A relative path is resolved against the current directory before it becomes a file URL.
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

QString Files::chooseExport(QWidget *parent, const QString &suggested)
{
    return chooseToSave(parent, QStringLiteral("导出数据"), suggested, QStringLiteral("Excel 工作簿 (*.xlsx)"));
}

void Files::showExported(QWidget *parent, const QString &path)
{
    // NoButton leaves only the three buttons added below.
    QMessageBox box(QMessageBox::Information, QStringLiteral("导出数据"),
                    QStringLiteral("数据已导出到：\n%1").arg(QDir::toNativeSeparators(path)), QMessageBox::NoButton,
                    parent);
    box.setObjectName(QStringLiteral("exportedMessage"));
    QPushButton *openFile = box.addButton(QStringLiteral("打开文件"), QMessageBox::AcceptRole);
    openFile->setObjectName(QStringLiteral("openFileButton"));
    QPushButton *openFolder = box.addButton(QStringLiteral("打开所在文件夹"), QMessageBox::ActionRole);
    openFolder->setObjectName(QStringLiteral("openFolderButton"));
    QPushButton *close = box.addButton(QStringLiteral("关闭"), QMessageBox::RejectRole);
    box.setDefaultButton(openFile);
    box.setEscapeButton(close);
    // If the installed Dialogs returns without any click, clickedButton() is null and neither
    // branch runs. Escape counts as a click on the close button.
    dialogs().run(box);
    if (box.clickedButton() == openFile) {
        // open() returns false when the desktop has no program for the file, so the operator is
        // told where it was saved.
        if (!open(path))
            notifier().inform(QStringLiteral("这台电脑上没有能打开 xlsx 表格的程序，文件已保存在：\n%1")
                                  .arg(QDir::toNativeSeparators(path)));
    } else if (box.clickedButton() == openFolder) {
        // absolutePath() is the folder containing the file.
        openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    }
}

void Files::showSaved(QWidget *parent, const QString &title, const QString &text, const QString &folder)
{
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("savedMessage"));
    QPushButton *openFolder = box.addButton(QStringLiteral("打开文件夹"), QMessageBox::AcceptRole);
    openFolder->setObjectName(QStringLiteral("openFolderButton"));
    QPushButton *close = box.addButton(QStringLiteral("关闭"), QMessageBox::RejectRole);
    box.setDefaultButton(openFolder);
    box.setEscapeButton(close);
    dialogs().run(box);
    // The folder is used as given, not made absolute first.
    if (box.clickedButton() == openFolder)
        openUrl(QUrl::fromLocalFile(folder));
}

// Returns exec()'s result code.
int Dialogs::run(QDialog &dialog) { return dialog.exec(); }

} // namespace tw
