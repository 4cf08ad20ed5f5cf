/*
 * Puts Qt's built-in texts into Chinese. It loads Qt's qtbase catalogue for Chinese (China) into
 * one translator and answers a few file-icon names from a second, in-memory translator. It then
 * makes the Chinese locale the default; both translators are children of the application object.
 */
#include "app/forms/ChineseTexts.h"

#include <QApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tw {

namespace {

// The few texts of Qt's file dialog that its Chinese translation lacks.
class QtTextsAdded : public QTranslator {
public:
    using QTranslator::QTranslator;
    // Looks up "context/source" in the fixed table. A pair not in the table gives QHash's default,
    // a null string, which Qt reads as no translation here.
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        static const QHash<QByteArray, QString> added{
            {"QAbstractFileIconProvider/Folder", QStringLiteral("文件夹")},
            {"QAbstractFileIconProvider/File Folder", QStringLiteral("文件夹")},
            {"QAbstractFileIconProvider/Drive", QStringLiteral("驱动器")},
            {"QAbstractFileIconProvider/Shortcut", QStringLiteral("快捷方式")},
            {"QAbstractFileIconProvider/Alias", QStringLiteral("替身")},
            {"QAbstractFileIconProvider/Unknown", QStringLiteral("未知")},
        };
        return added.value(QByteArray(context) + '/' + source);
    }
    // Answers false because this translator never loads a file, and QTranslator's own isEmpty
    // reports on a loaded file.
    bool isEmpty() const override { return false; }
};

} // namespace

void installChineseTexts()
{
    // Owned by the application, which removes them when it goes.
    auto *qtTexts = new QTranslator(qApp);
    if (qtTexts->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(qtTexts);
    else
        qWarning("Qt's Chinese translations (qtbase_zh_CN.qm) were not found in %s; Qt's own dialogs stay in English.",
                 qPrintable(QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    // Installed after the catalogue, and Qt asks the most recently installed translator first, so
    // for these few texts it is asked before the catalogue.
    QApplication::installTranslator(new QtTextsAdded(qApp));
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}

} // namespace tw
