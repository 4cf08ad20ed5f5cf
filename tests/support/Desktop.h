#pragma once
// Stand-ins for the windows' desktop services while a test runs: what the
// windows would show, open or choose goes to functions the test sets.
#include "print/forms/PrintDocument.h"
#include "widgets/Services.h"

#include <QDialog>
#include <QFileDialog>
#include <QUrl>

#include <functional>
#include <optional>
#include <type_traits>

namespace tw::test {

// Pages a window would preview go to `shown` (nowhere when it is unset).
class CapturedPreviews : public Previews {
public:
    CapturedPreviews() = default;
    explicit CapturedPreviews(std::function<void(const Report &)> f) : shown(std::move(f)) {}
    void show(const Report &report) override
    {
        if (shown)
            shown(report);
    }
    std::function<void(const Report &)> shown;

private:
    ScopedService<Previews> guard_{this};
};

// A written file a window would open goes to `opened` (not opened when it
// is unset); the operator's choice of a file is what `choose` gives for the
// folder or the suggested name the window offers (none when it is unset).
class CapturedFiles : public Files {
public:
    bool open(const QString &path) override { return opened && opened(path); }
    QString chooseToOpen(QWidget *, const QString &, const QString &folder, const QString &) override
    {
        return choose ? choose(folder) : QString();
    }
    QString chooseToSave(QWidget *, const QString &, const QString &suggested, const QString &) override
    {
        return choose ? choose(suggested) : QString();
    }
    bool openUrl(const QUrl &url) override { return address && address(url); }
    // An export goes where `exportTo` says, else where the window suggests;
    // the operator then opens it (`opened`).
    QString chooseExport(QWidget *, const QString &suggested) override
    {
        return exportTo ? exportTo(suggested) : suggested;
    }
    void showExported(QWidget *, const QString &path) override
    {
        exported << path;
        if (opened)
            opened(path);
    }
    // What was said saved into which folder.
    void showSaved(QWidget *, const QString &, const QString &text, const QString &folder) override
    {
        saved << text;
        savedFolders << folder;
    }
    std::function<QString(const QString &suggested)> exportTo;
    QStringList exported;
    QStringList saved, savedFolders;
    std::function<bool(const QString &path)> opened;
    std::function<QString(const QString &where)> choose;
    std::function<bool(const QUrl &url)> address;

private:
    ScopedService<Files> guard_{this};
};

// A dialog of type D that a window would run is handed to the function set
// by handle<D>() (its result, Accepted when it gives none) instead; other
// dialogs run as usual.
class CapturedDialogs : public Dialogs {
public:
    template <class D, class F>
    void handle(F f)
    {
        handler_ = [f](QDialog &dialog) -> std::optional<int> {
            auto *d = dynamic_cast<D *>(&dialog);
            if (!d)
                return std::nullopt;
            if constexpr (std::is_void_v<decltype(f(*d))>) {
                f(*d);
                return int(QDialog::Accepted);
            } else {
                return int(f(*d));
            }
        };
    }
    // The file the operator picks in a file dialog: what `chosen` gives
    // (the dialog cancelled when it gives none).
    void chooseFile(std::function<QString()> chosen)
    {
        handle<QFileDialog>([chosen](QFileDialog &dialog) {
            const QString file = chosen();
            if (file.isEmpty())
                return int(QDialog::Rejected);
            dialog.selectFile(file);
            return int(QDialog::Accepted);
        });
    }
    int run(QDialog &dialog) override
    {
        if (handler_)
            if (const std::optional<int> result = handler_(dialog))
                return *result;
        return Dialogs::run(dialog);
    }

private:
    std::function<std::optional<int>(QDialog &)> handler_;
    ScopedService<Dialogs> guard_{this};
};

} // namespace tw::test
