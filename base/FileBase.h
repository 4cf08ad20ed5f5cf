#pragma once
// INI access and file operations that tell the operator when they fail.
// Stateless; messages go through tw::notifier() from the calling thread.
#include <QString>

namespace tw {

class TclassFileBase {
public:
    // One value of an INI file; "" when the file, section or key is missing.
    static QString ReadIni(const QString &file, const QString &section, const QString &key);
    // Writes one value (creating the file); on failure tells the operator and
    // returns false.
    static bool WriteIni(const QString &file, const QString &section, const QString &key,
                         const QString &value);

    // Renames a file; an existing newName is not replaced. On failure tells
    // the operator and returns false.
    static bool RenameReported(const QString &oldName, const QString &newName);

    // The file-name part of a path ("/" and "\" both separate folders). A path
    // without a file-name part (empty, or ending in a separator) is reported
    // and gives "".
    static QString FileNameReported(const QString &path);

    // The extension of the path's file name including its dot ("a/b.tar.gz"
    // gives ".gz", "name." gives "."); "" when the name has no dot.
    static QString FileExtension(const QString &path);

    // Copies one file. When target is an existing folder the copy goes into it
    // under the source's name; when the target file exists the copy gets the
    // first free name "name (2).ext", "name (3).ext", ... The name actually
    // written is stored in *written ("" on failure). On failure tells the
    // operator and returns false.
    static bool CopyFileReported(const QString &source, const QString &target,
                                 QString *written = nullptr);
};

} // namespace tw
