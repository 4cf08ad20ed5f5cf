#pragma once
// INI access and file operations whose failures carry the operator's
// message. Stateless; a failure throws UserError, which the window shows.
#include "base/Errors.h"

#include <QString>

namespace tw {

class TclassFileBase {
public:
    // One value of an INI file; "" when the file, section or key is missing.
    static QString ReadIni(const QString &file, const QString &section, const QString &key);
    // Writes one value (creating the file). Throws UserError
    // "写InI文件错误，请查看输入信息是否正确！" when the file cannot be written.
    static void WriteIni(const QString &file, const QString &section, const QString &key,
                         const QString &value);

    // Renames a file; an existing newName is not replaced. Throws UserError
    // "文件改名失败！<old> To <new>" when the file was not renamed.
    static void RenameReported(const QString &oldName, const QString &newName);

    // The file-name part of a path ("/" and "\" both separate folders). A path
    // without a file-name part (empty, or ending in a separator) throws
    // UserError "文件路径<path>错误，无法得到改路径下的文件名！".
    static QString FileNameReported(const QString &path);

    // The extension of the path's file name including its dot ("a/b.tar.gz"
    // gives ".gz", "name." gives "."); "" when the name has no dot.
    static QString FileExtension(const QString &path);

    // Copies one file. When target is an existing folder the copy goes into it
    // under the source's name; when the target file exists the copy gets the
    // first free name "name (2).ext", "name (3).ext", ... Returns the name
    // actually written. Throws UserError "文件复制失败！<source> To <target>"
    // when nothing was copied.
    static QString CopyFileReported(const QString &source, const QString &target);
};

} // namespace tw
