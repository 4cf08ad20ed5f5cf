// tenwick-shots: pictures of every window of the program, for the user
// guide and for checking how the windows fit a screen.
//
//   tenwick-shots [--size 1280x800] [--out DIR] [--data-dir DIR]
//                 [--guide] [--only CODE,CODE...] [--timeout SECONDS] [--no-fail]
//
// It makes the demonstration property in a fresh data folder (or in the one
// named), logs in as the administrator, opens every window of the form
// catalog one after the other and writes each as "<code>-<caption>.png",
// then the named pictures the guide shows ("check-in.png", ...). Without a
// platform of its own it runs on the offscreen platform with a screen of the
// size asked for. DIR gets index.html, listing every picture, and
// report.txt: the windows larger than the screen, what the windows said and
// what could not be taken. --guide takes only the pictures the guide shows,
// --only the windows of the codes given. Exit code 0 when every picture was
// taken (or with --no-fail), 2 when some were not, 1 when it could not
// start, 3 when it stopped moving for --timeout seconds (default 300).
#include "app/forms/ChineseTexts.h"
#include "app/forms/HelpWindow.h"
#include "app/forms/MainForm.h"
#include "base/AppState.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Notifier.h"
#include "base/Startup.h"
#include "base/Version.h"
#include "data/DataModule.h"
#include "demo/DemoData.h"
#include "domain/ActionRegistry.h"
#include "domain/Database.h"
#include "registry/IdNumber.h"
#include "registry/Rooms.h"
#include "shell/Login.h"
#include "shell/forms/DataClearingForm.h"
#include "shell/forms/Dispatcher.h"
#include "shell/forms/FormRegistry.h"
#include "shell/forms/LoadForm.h"
#include "shell/forms/RoomWindows.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace tw {
namespace {

// Run settings from the command line; `size` is both the offscreen screen's size and the limit
// above which a picture is marked as larger than the screen.
struct Options {
    QSize size{1280, 800};
    QString out = QStringLiteral("shots");
    QString dataDir;
    bool guideOnly = false;
    bool noFail = false; // exit 0 with pictures missing (report.txt lists them)
    QList<int> only;
    int timeoutSeconds = 300;
};

// Accepts "WIDTHxHEIGHT" in either letter case, each side from 320x240 up to 10000: "1280X800"
// gives 1280x800, while "300x800" (too narrow), "x800" (empty width) and "1280x800x2" (three
// parts) all give nullopt.
std::optional<QSize> parseSize(const QString &text)
{
    const QStringList parts = text.toLower().split(QLatin1Char('x'));
    if (parts.size() != 2)
        return std::nullopt;
    bool okW = false, okH = false;
    const int w = parts[0].toInt(&okW), h = parts[1].toInt(&okH);
    if (!okW || !okH || w < 320 || h < 240 || w > 10000 || h > 10000)
        return std::nullopt;
    return QSize(w, h);
}

const char *const kUsage = "usage: tenwick-shots [--size WIDTHxHEIGHT] [--out DIR] [--data-dir DIR] [--guide]\n"
                           "                     [--only CODE,CODE...] [--timeout SECONDS] [--no-fail]\n";

// Any unknown argument, or an option without a valid value, makes the whole parse fail, and main
// then prints the usage and exits with 1; options may come in any order, and a later one overrides
// an earlier one.
std::optional<Options> parseOptions(int argc, char *argv[])
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        // Takes the next argument as this option's value and advances `i`, so the value is not
        // read again as an option; at the end of the list it gives nullopt.
        const auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= argc)
                return std::nullopt;
            return QString::fromLocal8Bit(argv[++i]);
        };
        if (arg == QLatin1String("--guide")) {
            o.guideOnly = true;
        } else if (arg == QLatin1String("--no-fail")) {
            o.noFail = true;
        } else if (arg == QLatin1String("--size")) {
            const auto v = value();
            const auto size = v ? parseSize(*v) : std::nullopt;
            if (!size)
                return std::nullopt;
            o.size = *size;
        } else if (arg == QLatin1String("--out")) {
            const auto v = value();
            if (!v)
                return std::nullopt;
            o.out = *v;
        } else if (arg == QLatin1String("--data-dir")) {
            const auto v = value();
            if (!v)
                return std::nullopt;
            o.dataDir = *v;
        } else if (arg == QLatin1String("--only")) {
            const auto v = value();
            if (!v)
                return std::nullopt;
            // Empty pieces are skipped, so "14,,35" gives 14 and 35, while "14,a" fails; a
            // repeated --only adds to the codes already given.
            for (const QString &code : v->split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                bool ok = false;
                o.only << code.toInt(&ok);
                if (!ok)
                    return std::nullopt;
            }
        } else if (arg == QLatin1String("--timeout")) {
            const auto v = value();
            bool ok = false;
            // A missing value leaves `ok` false, and "0" or "-5" fail the positive check, so every
            // accepted timeout is at least one second.
            o.timeoutSeconds = v ? v->toInt(&ok) : 0;
            if (!ok || o.timeoutSeconds <= 0)
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    return o;
}

// The offscreen platform with one screen of the size asked for, unless the
// caller chose a platform of their own.
void chooseOffscreenScreen(const QSize &size, const QString &configFile)
{
    // An empty variable or an explicit "offscreen" goes on to the generated screen; any other
    // platform the caller set is kept untouched.
    const QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
    if (!chosen.isEmpty() && chosen != "offscreen")
        return;
    QFile config(configFile);
    // When the file cannot be written, the platform variable is not set either, so Qt picks its
    // own platform.
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    // One screen at the origin with the requested pixel size; 96 dpi with a device pixel ratio of
    // 1 makes window pixels match the screen's pixels, and no frame margins keeps frame and client
    // sizes equal.
    config.write(QStringLiteral("{\"synchronousWindowSystemEvents\": false, \"windowFrameMargins\": false,"
                                " \"screens\": [{\"name\": \"shots\", \"x\": 0, \"y\": 0, \"width\": %1,"
                                " \"height\": %2, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                     .arg(size.width())
                     .arg(size.height())
                     .toUtf8());
    config.close();
    // Qt reads this variable when the QApplication is constructed, which is why main calls this
    // first.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(configFile));
}

// What the windows say while their pictures are taken goes to the report,
// with the picture it belongs to; questions are answered No.
class ShotNotifier : public Notifier {
public:
    // `where` is set by Shooter::take to "<picture name>: ", so every message lands in the report
    // next to the picture whose window produced it.
    void inform(const QString &text, const QString & = kMessageTitle) override { said << where + text; }
    bool ask(const QString &text, const QString & = kMessageTitle) override
    {
        said << where + text;
        // Every question is answered No, so no window goes on to an action the run did not ask
        // for.
        return false;
    }
    QString where;
    QStringList said;
};

// A caption as a piece of a file name: no separators or trailing dots.
QString fileNamePart(QString caption)
{
    // Example: "房屋 信息/查询…" loses its spaces, turns the slash into a dash and drops the trailing
    // ellipsis (U+2026), giving "房屋信息-查询"; a caption that ends up empty becomes "窗体".
    caption = caption.simplified();
    caption.remove(QLatin1Char(' '));
    caption.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char('\\'), QLatin1Char('-'));
    while (caption.endsWith(QLatin1Char('.')) || caption.endsWith(QChar(0x2026)))
        caption.chop(1);
    return caption.isEmpty() ? QStringLiteral("窗体") : caption;
}

// Clicks the first enabled button whose text equals `text` exactly (including any '&' mnemonic);
// false when there is none, and the caller goes on regardless.
bool clickButton(QWidget *window, const QString &text)
{
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        if (b->text() == text && b->isEnabled()) {
            b->click();
            return true;
        }
    }
    return false;
}

// One picture written to the output folder; `size` is the frame size, and `clipped` is set when it
// exceeds the screen in width or height.
struct Shot {
    QString file;
    QString window; // the window's title
    QSize size;
    bool clipped = false;
};

// Takes the pictures: while a window-opening call runs its modal loop, a 30 ms timer keeps firing
// inside that nested loop, finds the modal window, photographs it and then closes it, so the
// opening call returns.
class Shooter {
public:
    Shooter(const Options &options, ShotNotifier &messages) : options_(options), messages_(messages)
    {
        QDir().mkpath(options_.out);
        poll_.setInterval(30);
        QObject::connect(&poll_, &QTimer::timeout, [this] { tick(); });
    }

    // Runs `open`, which opens one window modally; takes the picture of the
    // first modal window that shows, after `prepare` had its turn with it,
    // and closes every modal window it opened. The picture's name: `name`,
    // or with `named` false "<name>-<the window's title>". False when no
    // window opened.
    bool take(const QString &name, bool named, const std::function<void()> &open,
              const std::function<void(QWidget *)> &prepare = {})
    {
        // The state of a previous take is reset, since tick() reads all of it while `open` is
        // running.
        name_ = name;
        named_ = named;
        prepare_ = prepare;
        taken_.reset();
        current_ = nullptr;
        messages_.where = name + QStringLiteral(": ");
        // Top-level widgets that exist before `open` runs are never photographed or closed by this
        // take.
        const QList<QWidget *> before = QApplication::topLevelWidgets();
        poll_.start();
        // An error raised while opening is reported among what the windows said; it counts as a
        // failure only when no window was photographed.
        try {
            open();
        } catch (const Error &e) {
            messages_.said << messages_.where + e.message();
        } catch (const std::exception &e) {
            messages_.said << messages_.where + QString::fromUtf8(e.what());
        }
        poll_.stop();
        // A list or report opens beside the main window, without a modal loop.
        if (!taken_) {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (before.contains(w) || !w->isVisible() || !qobject_cast<QDialog *>(w) || w == HelpWindow::instance())
                    continue;
                settle();
                // std::exchange empties `prepare_`, so the preparation runs at most once per take,
                // whether here or in tick().
                if (std::function<void(QWidget *)> prepare = std::exchange(prepare_, {}))
                    prepare(w);
                settle();
                const QString file =
                    named_ ? name_ : QStringLiteral("%1-%2.png").arg(name_, fileNamePart(w->windowTitle()));
                taken_ = save(w, file);
                break;
            }
        }
        // Windows left open without a modal loop (a preview, a chart).
        for (QWidget *w : QApplication::topLevelWidgets())
            if (!before.contains(w) && w->isVisible() && w != HelpWindow::instance())
                w->close();
        QApplication::processEvents();
        if (!taken_) {
            // Only a take that yields no picture is a failure; a picture that cannot be written is
            // reported by save() instead.
            failures << QStringLiteral("%1: no window opened").arg(name);
            return false;
        }
        shots << *taken_;
        return true;
    }

    // The picture of a window that is open already (the main window, the
    // help window, a window shown without a modal loop).
    void grabShown(const QString &file, QWidget *window)
    {
        // Lets the window finish laying out before grabbing; the picture is recorded even when it
        // could not be written.
        settle();
        shots << save(window, file);
    }

    // Copies a picture taken already under another name.
    bool copy(const QString &from, const QString &to)
    {
        // Uses the first picture recorded under `from`; the copy keeps that picture's window
        // title, size and clipped flag under the new name.
        for (const Shot &s : std::as_const(shots)) {
            if (s.file != from)
                continue;
            const QString target = QDir(options_.out).filePath(to);
            // QFile::copy does not overwrite an existing file, so a picture left by an earlier run
            // is removed first.
            QFile::remove(target);
            if (!QFile::copy(QDir(options_.out).filePath(from), target))
                break;
            Shot copied = s;
            copied.file = to;
            shots << copied;
            return true;
        }
        failures << QStringLiteral("%1: no picture %2 to copy").arg(to, from);
        return false;
    }

    // Removes the pictures named by form code ("0014-房屋信息.png").
    void dropCodePictures()
    {
        // Matches four digits and a dash at the start, as take() names catalogue windows:
        // "0014-房屋信息.png" is removed, "check-in.png" kept.
        static const QRegularExpression byCode(QStringLiteral("^\\d{4}-"));
        // Runs from the end so that removeAt does not shift entries that have not been checked
        // yet.
        for (qsizetype i = shots.size() - 1; i >= 0; --i) {
            if (byCode.match(shots[i].file).hasMatch()) {
                QFile::remove(QDir(options_.out).filePath(shots[i].file));
                shots.removeAt(i);
            }
        }
    }

    // First picture whose name starts with `prefix`; the pointer is valid only until `shots`
    // changes.
    const Shot *find(const QString &prefix) const
    {
        for (const Shot &s : shots)
            if (s.file.startsWith(prefix))
                return &s;
        return nullptr;
    }

    // Five passes of the event loop, so that queued layout work and repaints finish before a grab.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    QList<Shot> shots;
    QStringList failures;
    // Raw codes a window shows: "2$单间", an amount in words where no
    // capital amount belongs.
    QStringList raw;

private:
    // Scans what the window lists for raw values: a cell or choice such as "2$单间" (digits, a
    // dollar, then text), or an amount in capital numerals, e.g. "壹佰元整", in a column whose header
    // has no "大写". Only lists visible in the window are read, and at most the first 60 rows of
    // each column; for a combo box the object name stands in for the caption.
    void lookForRawCodes(QWidget *window, const QString &file)
    {
        static const QRegularExpression code(QStringLiteral("^\\d+\\$\\S"));
        static const QRegularExpression words(QStringLiteral("[壹贰叁肆伍陆柒捌玖拾佰仟].*[元角分整]"));
        auto check = [&](const QString &where, const QString &caption, const QString &text) {
            if (code.match(text).hasMatch()
                || (!caption.contains(QStringLiteral("大写")) && words.match(text).hasMatch()))
                raw << QStringLiteral("%1: %2 %3 \"%4\"").arg(file, where, caption, text);
        };
        for (QAbstractItemView *view : window->findChildren<QAbstractItemView *>()) {
            const QAbstractItemModel *m = view->model();
            if (!m || !view->isVisibleTo(window))
                continue;
            for (int c = 0; c < m->columnCount(); ++c) {
                const QString caption = m->headerData(c, Qt::Horizontal).toString();
                for (int r = 0; r < qMin(m->rowCount(), 60); ++r)
                    check(QStringLiteral("list"), caption, m->index(r, c).data().toString());
            }
        }
        for (QComboBox *box : window->findChildren<QComboBox *>())
            for (int i = 0; i < box->count(); ++i)
                check(QStringLiteral("choice"), box->objectName(), box->itemText(i));
    }

    Shot save(QWidget *window, const QString &file)
    {
        lookForRawCodes(window, file);
        Shot s;
        s.file = file;
        s.window = window->windowTitle();
        // The frame size decides clipping: a 1300x700 window on a 1280x800 screen is clipped
        // because 1300 > 1280.
        s.size = window->frameGeometry().size();
        s.clipped = s.size.width() > options_.size.width() || s.size.height() > options_.size.height();
        QPixmap picture = window->grab();
        // Menus open over the window belong to the picture.
        const QPoint origin = window->mapToGlobal(QPoint(0, 0));
        QList<QWidget *> menus;
        QRect area(QPoint(0, 0), window->size());
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMenu *>(w) && w->isVisible()) {
                menus << w;
                // Example: a window at global (100,100) of 800x600 and a menu at (850,400) of
                // 200x300 gives the menu rect (750,300,200,300), so the area becomes 950x600.
                area = area.united(QRect(w->pos() - origin, w->size()));
            }
        }
        if (!menus.isEmpty()) {
            // The canvas is filled white where neither the window nor a menu covers it; the window
            // is drawn shifted by the area's top-left, which is negative only when a menu reaches
            // left of or above the window.
            QPixmap canvas(area.size());
            canvas.fill(Qt::white);
            QPainter painter(&canvas);
            painter.drawPixmap(-area.topLeft(), picture);
            for (QWidget *menu : std::as_const(menus))
                painter.drawPixmap(menu->pos() - origin - area.topLeft(), menu->grab());
            painter.end();
            picture = canvas;
        }
        // A write failure is recorded, yet the Shot is still returned and listed.
        if (!picture.save(QDir(options_.out).filePath(file), "PNG"))
            failures << QStringLiteral("%1: cannot write the picture").arg(file);
        return s;
    }

    // Counts the timer ticks for which the same modal window stays active: at tick 0 a window is
    // noticed, at tick 2 it is prepared, at tick 4 it is photographed, and from tick 4 on every
    // tick tries to close it. At 30 ms per tick, the picture comes about 120 ms after the window
    // was first seen.
    void tick()
    {
        QWidget *w = QApplication::activeModalWidget();
        if (!w)
            return;
        if (w != current_) {
            // A different modal window (for example a message box raised by the first window)
            // restarts the count, so each window gets its own settling time.
            current_ = w;
            seen_ = 0;
            return;
        }
        ++seen_;
        // Message boxes are never prepared or photographed; only the first other modal window of a
        // take is.
        if (seen_ == 2 && !taken_ && !qobject_cast<QMessageBox *>(w)) {
            // Once, outside this tick: what it does may open a window of its own.
            if (std::function<void(QWidget *)> prepare = std::exchange(prepare_, {})) {
                QPointer<QWidget> window(w);
                // Queued with the window as context, so it is dropped if the window is destroyed
                // first; the QPointer check covers a window that goes away before the lambda runs.
                QTimer::singleShot(0, w, [prepare, window] {
                    if (window)
                        prepare(window);
                });
            }
            return;
        }
        if (seen_ == 4 && !taken_ && !qobject_cast<QMessageBox *>(w)) {
            settle();
            const QString file =
                named_ ? name_ : QStringLiteral("%1-%2.png").arg(name_, fileNamePart(w->windowTitle()));
            taken_ = save(w, file);
        } else if (seen_ == 4) {
            messages_.said << messages_.where + QStringLiteral("also showed \"%1\"").arg(w->windowTitle());
        }
        if (seen_ >= 4)
            close(w, seen_ - 4);
    }

    // Closes a modal window: a message box by its answer No or Cancel, a
    // dialog as by Esc; one that stays is made to close.
    static void close(QWidget *w, int attempt)
    {
        // Open popups (menus, combo lists) are closed first, up to five, since a popup holds the
        // input and would stay over the next window.
        for (int i = 0; i < 5 && QApplication::activePopupWidget(); ++i)
            QApplication::activePopupWidget()->close();
        if (auto *box = qobject_cast<QMessageBox *>(w)) {
            // A message box is answered through its escape button, which is its No or Cancel
            // answer.
            if (QAbstractButton *escape = box->escapeButton()) {
                escape->click();
                return;
            }
        }
        auto *dialog = qobject_cast<QDialog *>(w);
        if (!dialog) {
            w->close();
            return;
        }
        // Closing escalates on each tick: attempts 0–2 call reject() (what Esc calls), attempt 3
        // onward done(Rejected), and from attempt 6 the dialog is also hidden.
        if (attempt < 3)
            dialog->reject();
        else
            dialog->done(QDialog::Rejected);
        if (attempt >= 6)
            dialog->hide();
    }

    const Options &options_;
    ShotNotifier &messages_;
    QTimer poll_;
    QPointer<QWidget> current_;
    int seen_ = 0;
    QString name_;
    bool named_ = false;
    std::function<void(QWidget *)> prepare_;
    std::optional<Shot> taken_;
};

// The captions of the windows that no action names.
QString captionOfCode(int code)
{
    // A code with an action in the catalogue gets that action's caption; four codes without one
    // get fixed captions, and any other code an empty one.
    if (const ActionInfo *info = TclassNameChange::instance().findByCode(code))
        return info->caption;
    switch (code) {
    case formcode::SupplementaryCharges:
        return QStringLiteral("中途补交费用");
    case formcode::ReadingSheet:
        return QStringLiteral("抄表单");
    case formcode::ReadingEntry:
        return QStringLiteral("录入抄表");
    case formcode::FirstSetup:
        return QStringLiteral("设置向导");
    default:
        return {};
    }
}

// Opens the window of a form code as the program does: through its action
// when it has one, else as the button that opens it.
void openCode(int code, QWidget *parent)
{
    // A code with an action runs through the dispatcher by the action's name, as a menu or toolbar
    // click would.
    if (const ActionInfo *info = TclassNameChange::instance().findByCode(code)) {
        Tclass_ctr_form::instance().Execute(info->name);
        return;
    }
    AppState &s = appState();
    // Without an action, the current and previous form codes are set as a button opening the form
    // would, then put back: with current 14 and previous 3, opening 27 runs with previous 14 and
    // current 27 and leaves 14 and 3 afterwards.
    const int current = s.currentFormCode, previous = s.previousFormCode;
    s.previousFormCode = s.currentFormCode;
    s.currentFormCode = code;
    OpenFormOfCode(code, captionOfCode(code), parent);
    s.currentFormCode = current;
    s.previousFormCode = previous;
}

// The rooms of a kind, in display order, as the room window chooses them.
QList<RoomWindowRequest> roomsOf(TDM &dm, RoomFilter filter, QWidget *parent)
{
    // Walks the room list filtered as the room window filters it and pairs each room with its
    // current tenant; a vacant room gets the default CurrentTenancy's client, because value()
    // returns a default-constructed entry for a missing id.
    QList<RoomWindowRequest> rooms;
    const std::unique_ptr<Records> list = newList(dm, QStringLiteral("shots"));
    OpenRoomList(*list, filter);
    const QHash<qint64, CurrentTenancy> tenancies = currentTenancies(dm);
    for (bool more = list->first(); more; more = list->next()) {
        RoomWindowRequest request;
        request.room = selectedRoomOf(*list);
        request.client = tenancies.value(request.room.id).client;
        request.parent = parent;
        rooms << request;
    }
    return rooms;
}

// A room window of the first of the rooms for which it opens.
bool takeRoomWindow(Shooter &shooter, const QString &file, RoomWindow window, const QList<RoomWindowRequest> &rooms)
{
    // At most 12 rooms are tried, since a room window can refuse a given room; with an empty list
    // nothing is tried and false comes back with no failure recorded.
    const int tries = std::min<int>(int(rooms.size()), 12);
    for (int i = 0; i < tries; ++i) {
        const qsizetype failuresBefore = shooter.failures.size();
        if (shooter.take(file, true, [&] { openRoomWindow(window, rooms[i]); }))
            return true;
        // Only the last room's refusal stays on the record.
        if (i + 1 < tries)
            shooter.failures.resize(failuresBefore);
    }
    return false;
}

void writeIndex(const Options &options, const QList<Shot> &shots)
{
    // index.html shows one table row per picture, with a thumbnail link, the window title, the
    // frame size and a red mark for a clipped one; when the file cannot be opened there is no
    // index and nothing is reported.
    QFile file(QDir(options.out).filePath(QStringLiteral("index.html")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return;
    QTextStream out(&file);
    out << "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>窗口截图 "
        << options.size.width() << "×" << options.size.height() << "</title>\n"
        << "<style>body{font-family:sans-serif} td{padding:2px 8px;vertical-align:top} "
           ".clipped{color:#b00000;font-weight:bold} img{max-width:320px;border:1px solid #ccc}</style>"
           "</head><body>\n<h1>窗口截图（屏幕 "
        << options.size.width() << "×" << options.size.height() << "，Tenwick " << programVersion()
        << "）</h1>\n<table>\n<tr><th>图片</th><th>窗口</th><th>大小</th><th></th></tr>\n";
    for (const Shot &s : shots) {
        out << "<tr><td><a href=\"" << s.file.toHtmlEscaped() << "\"><img src=\"" << s.file.toHtmlEscaped()
            << "\" alt=\"\"></a><br>" << s.file.toHtmlEscaped() << "</td><td>" << s.window.toHtmlEscaped()
            << "</td><td>" << s.size.width() << "×" << s.size.height() << "</td><td>"
            << (s.clipped ? "<span class=\"clipped\">超出屏幕</span>" : "") << "</td></tr>\n";
    }
    out << "</table>\n</body></html>\n";
}

int run(const Options &options, QApplication &app)
{
    // Installed before anything can inform or ask, so every message of the run is collected for
    // the report.
    ShotNotifier messages;
    setNotifier(&messages);

    // A fresh data folder unless one is named.
    QTemporaryDir fresh;
    StartOptions start;
    start.dataDir = options.dataDir.isEmpty() ? fresh.path() : options.dataDir;
    start.demo = true;
    // A folder named with --data-dir is used (and made) as it is; only the temporary one is
    // checked.
    if (options.dataDir.isEmpty() && !fresh.isValid()) {
        std::fprintf(stderr, "tenwick-shots: cannot make a temporary data folder\n");
        return 1;
    }
    QDir().mkpath(start.dataDir);
    initialiseProcessState(QCoreApplication::applicationDirPath(), start);

    TDM dm;
    TDM::setInstance(&dm);
    try {
        // Builds the demonstration property (or finds it already in a named folder) for today's
        // date; without it the windows would be empty, so a failure ends the run with 1.
        PrepareDemoProperty(dm, today());
    } catch (const Error &e) {
        std::fprintf(stderr, "tenwick-shots: the demonstration property: %s\n", qUtf8Printable(e.message()));
        return 1;
    }
    LoadRegionTable(appState().programFile(QStringLiteral("regioncode.dat")));
    registerProgramForms();

    Shooter shooter(options, messages);
    auto main = std::make_unique<TfrmMain>();
    // An empty closing hook, so closing or destroying the window opens no backup form.
    main->setClosingHook([] {});
    main->setGeometry(QRect(QPoint(0, 0), options.size));

    // The login window, as it opens first.
    {
        // The login window is photographed without being run, then hidden; the actual login below
        // goes through TryLogin.
        TLoadForm login(dm, *main);
        login.show();
        shooter.grabShown(QStringLiteral("login.png"), &login);
        login.hide();
    }
    // Logs in as "system" with an empty password in the given role, then does what the program
    // does after a login: shows the window, runs act_base_maintp and clears the message panel. A
    // refusal prints the reason and gives false.
    const auto logIn = [&](TfrmMain &window, Role role) {
        const LoginOutcome outcome = Tclass_ctr_login(dm, window).TryLogin(QStringLiteral("system"), QString(), role);
        if (!outcome.accepted()) {
            std::fprintf(stderr, "tenwick-shots: login refused: %s\n", qUtf8Printable(outcome.message));
            return false;
        }
        window.show();
        window.activateWindow();
        window.action(QStringLiteral("act_base_maintp"))->trigger();
        window.messagePanel()->clear();
        return true;
    };
    if (!logIn(*main, Role::Administrator))
        return 1;
    shooter.grabShown(QStringLiteral("main-admin.png"), main.get());
    // Looks for the first tab widget of the home page; its "报警提醒" tab is selected and
    // tabBarClicked is emitted as a real click would emit it, then the first tab is selected again
    // for the later pictures.
    if (auto *tabs = main->homePage() ? main->homePage()->findChild<QTabWidget *>() : nullptr) {
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->tabText(i) == QStringLiteral("报警提醒")) {
                tabs->setCurrentIndex(i);
                Q_EMIT tabs->tabBarClicked(i);
                shooter.grabShown(QStringLiteral("main-admin-alarms.png"), main.get());
                tabs->setCurrentIndex(0);
            }
        }
    }

    // Every window of the catalog.
    QList<int> codes = registeredFormCodes();
    // --only keeps the catalogue's order; codes it names that are not registered are dropped
    // without a report.
    if (!options.only.isEmpty()) {
        QList<int> chosen;
        for (int code : codes)
            if (options.only.contains(code))
                chosen << code;
        codes = chosen;
    }
    // The named pictures that are windows of the catalog as they open.
    const QList<QPair<QString, int>> aliases = {
        {QStringLiteral("setup-wizard.png"), formcode::FirstSetup},
        {QStringLiteral("settings.png"), formcode::BasicSettings},
        {QStringLiteral("operators.png"), 35},
        {QStringLiteral("password.png"), 40},
        {QStringLiteral("buildings.png"), 81},
        {QStringLiteral("room-types.png"), 66},
        {QStringLiteral("rooms.png"), formcode::Rooms},
        {QStringLiteral("batch-rooms.png"), 141},
        {QStringLiteral("clients.png"), 13},
        {QStringLiteral("reading-sheet.png"), formcode::ReadingSheet},
        {QStringLiteral("single-settlement.png"), 27},
        {QStringLiteral("cashier.png"), 28},
        {QStringLiteral("supplementary.png"), formcode::SupplementaryCharges},
        {QStringLiteral("corrections.png"), 111},
        {QStringLiteral("check-in-correction.png"), 26},
        {QStringLiteral("check-out-correction.png"), 87},
        {QStringLiteral("charge-correction.png"), 112},
        {QStringLiteral("forced-change.png"), 143},
        {QStringLiteral("control-panel.png"), 109},
        {QStringLiteral("oplog.png"), 205},
        {QStringLiteral("today.png"), 2},
        {QStringLiteral("day-report.png"), 119},
        {QStringLiteral("month-report.png"), 115},
        {QStringLiteral("browse.png"), 110},
        {QStringLiteral("client-info.png"), 1},
        {QStringLiteral("profit.png"), 10},
        {QStringLiteral("backup.png"), formcode::Backup},
        {QStringLiteral("restore.png"), 43},
        {QStringLiteral("about.png"), formcode::SupplierInfo},
        {QStringLiteral("other-income.png"), 17},
        {QStringLiteral("expenses.png"), 84},
        {QStringLiteral("sms.png"), 300},
        {QStringLiteral("office.png"), 160},
    };
    // --guide narrows the list to codes that have a guide name and are in the catalogue, now in
    // the order of this list.
    if (options.guideOnly) {
        QList<int> needed;
        for (const auto &[file, code] : aliases)
            if (codes.contains(code))
                needed << code;
        codes = needed;
    }
    for (int code : std::as_const(codes)) {
        // Pads the code to four digits, e.g. 14 gives "0014", and the picture becomes
        // "0014-<window title>.png".
        const QString prefix = QStringLiteral("%1").arg(code, 4, 10, QLatin1Char('0'));
        shooter.take(prefix, false, [&] { openCode(code, main.get()); });
    }
    // The named copies, the working pictures and the other roles are made only in a run without
    // --only.
    if (options.only.isEmpty()) {
        for (const auto &[file, code] : aliases) {
            // Matches by "0014-" rather than a full name, since the title part is known only once
            // the picture exists.
            if (const Shot *s = shooter.find(QStringLiteral("%1-").arg(code, 4, 10, QLatin1Char('0'))))
                shooter.copy(s->file, file);
            else
                shooter.failures << QStringLiteral("%1: the window of code %2 has no picture").arg(file).arg(code);
        }
        // The guide shows its pictures by their names only.
        if (options.guideOnly)
            shooter.dropCodePictures();

        // The windows as the guide shows them at work.
        shooter.take(
            QStringLiteral("batch-reading.png"), true, [&] { openCode(9, main.get()); },
            [](QWidget *w) { clickButton(w, QStringLiteral("查询结算数据")); });
        shooter.take(
            QStringLiteral("reading-entry.png"), true, [&] { openCode(formcode::ReadingEntry, main.get()); },
            [](QWidget *w) { clickButton(w, QStringLiteral("查询")); });
        shooter.take(
            QStringLiteral("rooms-menu.png"), true, [&] { openCode(formcode::Rooms, main.get()); },
            [](QWidget *w) {
                // The popup menu is opened a third of the way across the list and 40 pixels down;
                // save() composites it onto the picture.
                auto *menu = w->findChild<QMenu *>(QStringLiteral("popupMenu"));
                auto *view = w->findChild<QAbstractItemView *>();
                if (menu && view)
                    menu->popup(view->viewport()->mapToGlobal(QPoint(view->viewport()->width() / 3, 40)));
            });
        shooter.take(
            QStringLiteral("month-report-methods.png"), true, [&] { openCode(115, main.get()); },
            [](QWidget *w) { clickButton(w, QStringLiteral("查询显示")); });
        shooter.take(
            QStringLiteral("day-report-by-month.png"), true, [&] { openCode(119, main.get()); },
            [](QWidget *w) {
                // The first date editor is set to 1 January of this year, and the "period" choice
                // to its second entry, before querying.
                if (auto *from = w->findChild<QDateEdit *>())
                    from->setDate(QDate(today().year(), 1, 1));
                if (auto *period = w->findChild<QComboBox *>(QStringLiteral("period")))
                    period->setCurrentIndex(1);
                clickButton(w, QStringLiteral("查询显示"));
            });
        shooter.take(
            QStringLiteral("statement.png"), true, [&] { openCode(formcode::TenantStatement, main.get()); },
            [](QWidget *w) {
                // The fourth room, or the last when there are fewer: with two rooms row 1, and
                // with none row -1, which selects nothing.
                if (auto *rooms = w->findChild<QListWidget *>(QStringLiteral("rooms")))
                    rooms->setCurrentRow(std::min(3, rooms->count() - 1));
            });
        // The cashier window (code 28) is opened twice, once for each button pressed in it.
        shooter.take(
            QStringLiteral("collect.png"), true, [&] { openCode(28, main.get()); },
            [](QWidget *w) { clickButton(w, QStringLiteral("收费")); });
        shooter.take(
            QStringLiteral("bill-picture.png"), true, [&] { openCode(28, main.get()); },
            [](QWidget *w) { clickButton(w, QStringLiteral("图片收费单")); });
        // Both room lists are read once, before any room window runs.
        const QList<RoomWindowRequest> vacant = roomsOf(dm, RoomFilter::Vacant, main.get());
        const QList<RoomWindowRequest> let = roomsOf(dm, RoomFilter::Occupied, main.get());
        takeRoomWindow(shooter, QStringLiteral("check-in.png"), RoomWindow::CheckIn, vacant);
        takeRoomWindow(shooter, QStringLiteral("booking.png"), RoomWindow::Booking, vacant);
        takeRoomWindow(shooter, QStringLiteral("check-out.png"), RoomWindow::CheckOut, let);
        takeRoomWindow(shooter, QStringLiteral("settle-room.png"), RoomWindow::SettleAndCollect, let);
        // The data clearing window is built directly here rather than through the catalogue;
        // take() catches its modal loop like any other.
        shooter.take(QStringLiteral("clearing.png"), true, [&] {
            TfrmSjql clearing(main.get(), &dm);
            clearing.exec();
        });
        // The guide itself, when it lies beside the program.
        if (!guideFolder().isEmpty()) {
            // Limited to 960x680, or to the screen when it is smaller.
            if (HelpWindow *help = HelpWindow::showPage()) {
                help->resize(std::min(options.size.width(), 960), std::min(options.size.height(), 680));
                shooter.grabShown(QStringLiteral("help.png"), help);
                help->close();
            }
        }

        // The other roles' pages.
        for (const auto &[role, file] : {std::pair{Role::Employee, QStringLiteral("main-staff.png")},
                                         std::pair{Role::Leader, QStringLiteral("main-leader.png")}}) {
            // The previous main window is destroyed before the next is built, so only one main
            // window exists at a time; a refused login leaves that role without a picture and
            // without a failure entry.
            main.reset();
            main = std::make_unique<TfrmMain>();
            main->setClosingHook([] {});
            main->setGeometry(QRect(QPoint(0, 0), options.size));
            if (logIn(*main, role))
                shooter.grabShown(file, main.get());
        }
    }
    // Destroyed before the report is written; processEvents lets deferred work of the closing
    // windows run while the data module still exists.
    main.reset();
    app.processEvents();

    writeIndex(options, shooter.shots);
    // The report holds a summary line, then the clipped windows, the pictures not taken, raw codes
    // and the messages, each message on one line.
    QStringList report;
    report << QStringLiteral("screen %1x%2, %3 pictures")
                  .arg(options.size.width())
                  .arg(options.size.height())
                  .arg(shooter.shots.size());
    for (const Shot &s : std::as_const(shooter.shots))
        if (s.clipped)
            report << QStringLiteral("larger than the screen: %1 (%2) %3x%4")
                          .arg(s.file, s.window)
                          .arg(s.size.width())
                          .arg(s.size.height());
    for (const QString &f : std::as_const(shooter.failures))
        report << QStringLiteral("not taken: ") + f;
    for (const QString &r : std::as_const(shooter.raw))
        report << QStringLiteral("raw code: ") + r;
    for (const QString &m : std::as_const(messages.said))
        report << QStringLiteral("said: ") + QString(m).replace(QLatin1Char('\n'), QLatin1Char(' '));
    QFile reportFile(QDir(options.out).filePath(QStringLiteral("report.txt")));
    if (reportFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        reportFile.write((report.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    // Standard output gets every report line except what the windows said.
    for (const QString &line : std::as_const(report))
        if (!line.startsWith(QLatin1String("said: ")))
            std::printf("%s\n", qUtf8Printable(line));
    // Cleared before the local notifier and data module are destroyed at return, so no global
    // pointer outlives them.
    setNotifier(nullptr);
    TDM::setInstance(nullptr);
    // 0 when nothing failed or with --no-fail, otherwise 2; clipped windows, raw codes and
    // messages do not change it.
    return shooter.failures.isEmpty() || options.noFail ? 0 : 2;
}

} // namespace
} // namespace tw

int main(int argc, char *argv[])
{
    const std::optional<tw::Options> options = tw::parseOptions(argc, argv);
    if (!options) {
        // Any parse failure prints the usage and exits with 1 before Qt is started.
        std::fputs(tw::kUsage, stderr);
        return 1;
    }
    // The screen file must outlive the QApplication, so the scratch folder lives until main
    // returns.
    QTemporaryDir scratch;
    tw::chooseOffscreenScreen(options->size, scratch.filePath(QStringLiteral("screen.json")));

    // A run that stops moving ends rather than hangs a build.
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    // The watchdog counts from the start of the whole run; the predicate also covers a notify that
    // comes before the wait and any spurious wake-up.
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> guard(lock);
        if (!finished.wait_for(guard, std::chrono::seconds(options->timeoutSeconds), [&] { return done; })) {
            std::fprintf(stderr, "tenwick-shots: no end after %d seconds, stopped\n", options->timeoutSeconds);
            std::fflush(stderr);
            // _Exit ends the process at once, without destructors or exit handlers, so a window
            // stuck in its modal loop cannot hold it up.
            std::_Exit(3);
        }
    });

    int rc = 1;
    {
        // The QApplication sits in its own block, so its destruction also happens under the
        // watchdog's time limit.
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Tenwick"));
        QApplication::setApplicationVersion(tw::programVersion());
        tw::installChineseTexts();
        rc = tw::run(*options, app);
    }
    {
        // `done` is set under the lock that the waiting predicate reads, then the watchdog is
        // woken and joined before the exit code is returned.
        std::lock_guard<std::mutex> guard(lock);
        done = true;
    }
    finished.notify_one();
    watchdog.join();
    return rc;
}
