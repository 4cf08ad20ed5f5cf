#include "shell/forms/RoomWindows.h"

#include "base/Notifier.h"
#include "shell/forms/Dispatcher.h"

#include <QHash>

namespace tw {

namespace {
QHash<int, RoomWindowOpener> &openers()
{
    static QHash<int, RoomWindowOpener> map;
    return map;
}
} // namespace

void registerRoomWindow(RoomWindow window, RoomWindowOpener opener) { openers().insert(int(window), std::move(opener)); }
void unregisterRoomWindow(RoomWindow window) { openers().remove(int(window)); }
bool hasRoomWindow(RoomWindow window) { return openers().contains(int(window)); }

bool openRoomWindow(RoomWindow window, const RoomWindowRequest &request)
{
    const auto it = openers().constFind(int(window));
    if (it == openers().constEnd()) {
        notifier().inform(kNoFunctionMessage);
        return false;
    }
    appState().selectedRoom = request.room;
    (*it)(request);
    return true;
}

} // namespace tw
