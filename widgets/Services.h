#pragma once
// What windows ask of the desktop besides messages (base/Notifier.h): a
// written file opened with the desktop's program for it, a file chosen by
// the operator, a dialog run. The program uses the real ones; a test
// installs its own for the lifetime of a ScopedService, as with the notifier.
#include <QString>

class QDialog;
class QUrl;
class QWidget;

namespace tw {

// The installed service of kind S, or S's own default.
template <class S>
class Installed {
public:
    static S &get() { return current() ? *current() : fallback(); }
    static void set(S *service) { current() = service; }

private:
    static S *&current()
    {
        static S *installed = nullptr;
        return installed;
    }
    static S &fallback()
    {
        static S own;
        return own;
    }
};

// Installs a service (not owned) for the lifetime of the guard.
template <class S>
class ScopedService {
public:
    explicit ScopedService(S *service) { Installed<S>::set(service); }
    ~ScopedService() { Installed<S>::set(nullptr); }
    ScopedService(const ScopedService &) = delete;
    ScopedService &operator=(const ScopedService &) = delete;
};

// Files on the desktop.
class Files {
public:
    virtual ~Files() = default;
    // Opens a written file (an export) with the desktop's program for it;
    // false when there is none.
    virtual bool open(const QString &path);
    // A file to read or to write, chosen by the operator; empty when the
    // operator cancels. `filter` as QFileDialog takes it.
    virtual QString chooseToOpen(QWidget *parent, const QString &caption, const QString &folder, const QString &filter);
    virtual QString chooseToSave(QWidget *parent, const QString &caption, const QString &suggested,
                                 const QString &filter);
    // Opens an address (a web page, a folder) in the desktop's browser.
    virtual bool openUrl(const QUrl &url);
    // Where an export goes: the save dialog offering `suggested`; empty
    // when the operator cancels.
    virtual QString chooseExport(QWidget *parent, const QString &suggested);
    // Says where an export went, with 打开文件 and 打开所在文件夹.
    virtual void showExported(QWidget *parent, const QString &path);
    // Says what was saved into a folder (`text`), with 打开文件夹.
    virtual void showSaved(QWidget *parent, const QString &title, const QString &text, const QString &folder);
};
inline Files &files() { return Installed<Files>::get(); }

// Dialogs run modally.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Runs the dialog until the operator closes it; its result.
    virtual int run(QDialog &dialog);
};
inline Dialogs &dialogs() { return Installed<Dialogs>::get(); }

} // namespace tw
