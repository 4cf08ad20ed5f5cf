#pragma once
// Stand-ins for the windows' desktop services while a test runs: what the
// windows would show, open or choose goes to functions the test sets.
#include "print/forms/PrintDocument.h"
#include "widgets/Services.h"

#include <functional>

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
// is unset); the operator's choice of a file is `chosen`.
class CapturedFiles : public Files {
public:
    bool open(const QString &path) override { return opened && opened(path); }
    QString chooseToOpen(QWidget *, const QString &, const QString &, const QString &) override { return chosen; }
    QString chooseToSave(QWidget *, const QString &, const QString &, const QString &) override { return chosen; }
    std::function<bool(const QString &path)> opened;
    QString chosen;

private:
    ScopedService<Files> guard_{this};
};

} // namespace tw::test
