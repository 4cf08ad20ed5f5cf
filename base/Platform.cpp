/*
 * Wraps the per-system calls for flushing a file or folder to disk and for comparing two paths by
 * identity, choosing Windows or POSIX branches at compile time.
 */
#include "base/Platform.h"

#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

#if defined(Q_OS_WIN)
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tw::platform {
namespace {

std::filesystem::path toPath(const QString &path)
{
#if defined(Q_OS_WIN)
    // Wide strings keep names outside the local code page intact; elsewhere QFile::encodeName
    // gives the system's byte form.
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

} // namespace

bool syncFile(const QString &path)
{
    QFile f(path);
    // Opened for writing too, as FlushFileBuffers needs a handle with write access.
    if (!f.open(QIODevice::ReadWrite))
        return false;
#if defined(Q_OS_WIN)
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(f.handle()));
    return handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle) != 0;
#else
    return ::fsync(f.handle()) == 0;
#endif
}

bool syncFolder(const QString &folder)
{
#if defined(Q_OS_WIN)
    // Renames are recorded by the file system's own journal; a folder
    // cannot be opened for flushing.
    return QFileInfo(folder).isDir();
#else
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
#endif
}

bool sameFile(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    std::error_code ec;
    // The error_code overload reports a missing path or other failure in ec instead of throwing,
    // and that gives false.
    const bool same = std::filesystem::equivalent(toPath(a), toPath(b), ec);
    return !ec && same;
}

} // namespace tw::platform
