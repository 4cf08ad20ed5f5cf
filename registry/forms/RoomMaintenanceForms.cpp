/*
 * Registers the batch-room, display-order and forced-change windows under their form codes, and
 * the batch and forced-change windows as commands on a room. Each room command builds its window
 * inside showForRoom, so an Error thrown while building is told to the user rather than escaping.
 */
#include "registry/forms/RoomMaintenanceForms.h"

#include "base/Errors.h"
#include "base/Notifier.h"
#include "shell/forms/FormRegistry.h"
#include "shell/forms/RoomWindows.h"

namespace tw {

namespace {

// Shows a window made for a room command; a window that cannot open is told.
template <class Make>
void showForRoom(Make make)
{
    try {
        QDialog *window = make();
        TclassFormBase::ShowForm(window, window->windowTitle());
    } catch (const Error &e) {
        notifier().inform(e.message());
    }
}

} // namespace

void registerRoomMaintenanceForms()
{
    registerForm(formcode::BatchRooms, [](QWidget *parent) -> QDialog * { return new TfrmPlfh(parent); });
    registerForm(formcode::RoomOrder, [](QWidget *parent) -> QDialog * { return new TfrmFwsx(parent); });
    registerForm(formcode::ForcedChange, [](QWidget *parent) -> QDialog * { return new TfrmYskbg(parent); });
    registerRoomWindow(RoomWindow::BatchRooms, [](const RoomWindowRequest &request) {
        showForRoom([&] { return new TfrmPlfh(request.parent); });
    });
    registerRoomWindow(RoomWindow::ForcedChange, [](const RoomWindowRequest &request) {
        // The forced-change window starts out searching for the requesting room's code.
        showForRoom([&] { return new TfrmYskbg(request.parent, nullptr, request.room.code); });
    });
}

} // namespace tw
