#include "widgets/WindowMemory.h"

#include "base/AppState.h"

#include <QApplication>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QWidget>

namespace tw {

namespace {

QString storePath() { return appState().dataFile(QStringLiteral("windows.ini")); }

// One entry per kind of window: its class, and the form code it was opened
// under (a generic list serves several codes, each with its own columns).
QString keyOf(const QWidget *window)
{
    QString key = QString::fromLatin1(window->metaObject()->className());
    if (!window->objectName().isEmpty() && window->objectName() != key)
        key += QLatin1Char('.') + window->objectName();
    const QVariant own = window->property("formCode");
    const int code = own.isValid() ? own.toInt() : appState().currentFormCode;
    if (code != 0)
        key += QLatin1Char('.') + QString::number(code);
    return key.replace(QLatin1String("::"), QLatin1String("_"));
}

QString groupOf()
{
    const QString code = appState().currentOperatorCode.trimmed();
    return code.isEmpty() ? QStringLiteral("anyone") : code;
}

QList<QSplitter *> splittersOf(QWidget *window) { return window->findChildren<QSplitter *>(); }

QRect screenArea(const QWidget *window)
{
    QScreen *screen = window->screen();
    if (!screen)
        screen = QApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace

void fitWindowToScreen(QWidget *window)
{
    const QRect area = screenArea(window);
    if (area.isEmpty())
        return;
    // Room for a title bar and a frame the window system adds.
    const QSize room(area.width() - 8, area.height() - 36);
    const QSize size = window->size().boundedTo(room);
    if (window->minimumWidth() > room.width() || window->minimumHeight() > room.height())
        window->setMinimumSize(window->minimumSize().boundedTo(room));
    window->resize(size);
}

void restoreWindowLayout(QWidget *window)
{
    if (!window)
        return;
    // A window that asked for no size takes its contents' size; one that
    // did keeps it.
    // (Not adjustSize: it would keep a top-level window to two thirds of
    // the screen.)
    if (!window->testAttribute(Qt::WA_Resized)) {
        const QSize wanted = window->sizeHint().expandedTo(window->minimumSizeHint());
        if (wanted.isValid() && !wanted.isEmpty())
            window->resize(wanted);
        else
            window->adjustSize(); // a window without a layout
    }
    if (appState().dataDir.isEmpty()) {
        fitWindowToScreen(window);
        return;
    }
    QSettings store(storePath(), QSettings::IniFormat);
    store.beginGroup(groupOf());
    store.beginGroup(keyOf(window));
    const QSize size = store.value(QStringLiteral("size")).toSize();
    if (size.isValid() && window->maximumSize() != window->minimumSize())
        window->resize(size.expandedTo(window->minimumSizeHint()));
    const QList<QSplitter *> splitters = splittersOf(window);
    for (int i = 0; i < splitters.size(); ++i) {
        const QByteArray state = store.value(QStringLiteral("splitter%1").arg(i)).toByteArray();
        if (!state.isEmpty())
            splitters[i]->restoreState(state);
    }
    fitWindowToScreen(window);
}

void rememberWindowLayout(QWidget *window)
{
    if (!window || appState().dataDir.isEmpty())
        return;
    QSettings store(storePath(), QSettings::IniFormat);
    store.beginGroup(groupOf());
    store.beginGroup(keyOf(window));
    if (window->maximumSize() != window->minimumSize())
        store.setValue(QStringLiteral("size"), window->size());
    const QList<QSplitter *> splitters = splittersOf(window);
    for (int i = 0; i < splitters.size(); ++i)
        store.setValue(QStringLiteral("splitter%1").arg(i), splitters[i]->saveState());
}

} // namespace tw
