/*
 * Keeps a process-wide table from room window kinds to opener callbacks, filled by whichever code
 * provides each window. Opening a window first checks the operator's right for the command mapped
 * to that kind, then looks up the opener. Registering the same kind again replaces the earlier
 * opener, and unregistering makes the kind unavailable again.
 */
#include "shell/forms/RoomWindows.h"

#include "base/Notifier.h"
#include "shell/forms/Dispatcher.h"

#include <QHash>

namespace tw {

namespace {
// Built on first use, so registrations do not depend on the order in which static objects
// elsewhere are initialised.
QHash<int, RoomWindowOpener> &openers()
{
    static QHash<int, RoomWindowOpener> map;
    return map;
}
} // namespace

void registerRoomWindow(RoomWindow window, RoomWindowOpener opener) { openers().insert(int(window), std::move(opener)); }
void unregisterRoomWindow(RoomWindow window) { openers().remove(int(window)); }
bool hasRoomWindow(RoomWindow window) { return openers().contains(int(window)); }

Command commandOf(RoomWindow window)
{
    switch (window) {
    case RoomWindow::CheckIn: return Command::CheckIn;
    case RoomWindow::CheckOut: return Command::CheckOut;
    case RoomWindow::SettleAndCollect: return Command::SettleAndCollect;
    case RoomWindow::Supplementary: return Command::Supplementary;
    case RoomWindow::Booking: return Command::Booking;
    case RoomWindow::CheckInCorrection: return Command::CheckInCorrection;
    case RoomWindow::ForcedChange: return Command::ForcedChange;
    case RoomWindow::BatchRooms: return Command::BatchRooms;
    case RoomWindow::LedgerDetail: return Command::LedgerDetail;
    // Collecting the first charge needs no right of its own; it is granted or refused together
    // with the check-in right.
    case RoomWindow::CollectFirstCharge: return Command::CheckIn; // part of the check-in
    }
    return Command::Clearing; // not reached; the strictest right
}

bool openRoomWindow(RoomWindow window, const RoomWindowRequest &request)
{
    // The right is checked before the lookup, so an operator without the right is stopped by
    // passGate even when no window is registered.
    if (!passGate(commandOf(window)))
        return false;
    const auto it = openers().constFind(int(window));
    if (it == openers().constEnd()) {
        notifier().inform(kNoFunctionMessage);
        return false;
    }
    // Set before the opener runs, so the window can read the selected room from the app state
    // while it builds itself.
    appState().selectedRoom = request.room;
    (*it)(request);
    return true;
}

} // namespace tw
