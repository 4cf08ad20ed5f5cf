/*
 * Implements TclassFileBase on top of IniFile and QFile, turning each failure into a UserError
 * with the operator's message. INI reads and writes pass straight to readIni and writeIni.
 * nameStart finds where a file name begins after either separator, and FileExtension,
 * FileNameReported and freeName build on it. CopyFileReported picks the destination folder and a
 * free name before it copies.
 */
#include "base/FileBase.h"

#include "base/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tw {

namespace {

qsizetype nameStart(const QString &path)
{
    // A path with neither separator yields -1 from both searches, so the name starts at 0.
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype backslash = path.lastIndexOf(u'\\');
    return qMax(slash, backslash) + 1;
}

// target, or target with " (n)" before its extension, whichever is free first.
QString freeName(const QString &target)
{
    if (!QFileInfo::exists(target))
        return target;
    QString extension = TclassFileBase::FileExtension(target);
    QString stem = target.left(target.size() - extension.size());
    if (stem.size() == nameStart(stem)) { // a name like ".profile" is all stem
        stem = target;
        extension.clear();
    }
    // Probes n = 2, 3, ... in turn: with "r.txt" and "r (2).txt" taken, it returns "r (3).txt".
    for (int n = 2;; ++n) {
        const QString candidate = stem + QStringLiteral(" (%1)").arg(n) + extension;
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

} // namespace

QString TclassFileBase::ReadIni(const QString &file, const QString &section, const QString &key)
{
    return readIni(file, section, key);
}

void TclassFileBase::WriteIni(const QString &file, const QString &section, const QString &key,
                              const QString &value)
{
    if (!writeIni(file, section, key, value))
        throw UserError(QStringLiteral("写InI文件错误，请查看输入信息是否正确！"));
}

void TclassFileBase::RenameReported(const QString &oldName, const QString &newName)
{
    if (!QFile::rename(oldName, newName))
        throw UserError(QStringLiteral("文件改名失败！") + oldName + QStringLiteral(" To ") + newName);
}

QString TclassFileBase::FileNameReported(const QString &path)
{
    const QString name = path.mid(nameStart(path));
    if (name.isEmpty())
        throw UserError(QStringLiteral("文件路径") + path + QStringLiteral("错误，无法得到改路径下的文件名！"));
    return name;
}

QString TclassFileBase::FileExtension(const QString &path)
{
    const qsizetype start = nameStart(path);
    const qsizetype dot = path.lastIndexOf(u'.');
    // A dot that lies before the name start belongs to a folder ("a.d/b"), so there is no
    // extension.
    return dot >= start ? path.mid(dot) : QString();
}

QString TclassFileBase::CopyFileReported(const QString &source, const QString &target)
{
    QString destination = target;
    if (QFileInfo(target).isDir())
        destination = QDir(target).filePath(QFileInfo(source).fileName());
    // The free name is chosen before copying because QFile::copy refuses to overwrite an existing
    // file.
    destination = freeName(destination);

    if (!QFileInfo(source).isFile() || !QFile::copy(source, destination))
        throw UserError(QStringLiteral("文件复制失败！") + source + QStringLiteral(" To ") + destination);
    return destination;
}

} // namespace tw
