#pragma once
// Windows that work on the room chosen in the room window or on the room
// board: check-in, check-out, settlement, payment, supplementary charges,
// booking, corrections, batch rooms, the room's ledger detail, collecting
// the first charge of a check-in. Each is
// registered by the part of the program that provides it; the room window
// and the board only ask for it by name, and until one is registered the
// command tells the operator that the function is not available.
#include "base/AppState.h"
#include "domain/OperatorRights.h"
#include "widgets/FormBase.h"

#include <QString>
#include <functional>

class QWidget;

namespace tw {

enum class RoomWindow {
    CheckIn,           // 入住登记
    CheckOut,          // 退房处理
    SettleAndCollect,  // 结算租金水电及收费
    Supplementary,     // 中途补交费用
    Booking,           // 订房登记
    CheckInCorrection, // 查看入住合同并纠正
    ForcedChange,      // 房屋信息强行变更
    BatchRooms,        // 批量新增房间
    LedgerDetail,      // 查看该房号详细情况
    CollectFirstCharge, // 收取首期费用: the cashier, for the current tenancy's first charge
};

struct RoomWindowRequest {
    SelectedRoom room;  // also set as the process's selected room before opening
    QString client;     // the room's current tenant, where known
    QWidget *parent = nullptr;
};

// Shows the window for the request, modally.
using RoomWindowOpener = std::function<void(const RoomWindowRequest &)>;

void registerRoomWindow(RoomWindow window, RoomWindowOpener opener);
void unregisterRoomWindow(RoomWindow window);
bool hasRoomWindow(RoomWindow window);
// The command whose right a room window needs.
Command commandOf(RoomWindow window);
// Makes the request's room the selected room and opens the window. When no
// window is registered, tells "没有该功能,请于供应商联系!" and answers false.
bool openRoomWindow(RoomWindow window, const RoomWindowRequest &request);

// Shows a room window just made, modally with the caption, unless it could
// not start (and told why): that one is dropped.
template <class Window>
void showWhenReady(Window *window, const QString &caption)
{
    if (!window->isReady()) {
        delete window;
        return;
    }
    TclassFormBase::ShowForm(window, caption);
}

} // namespace tw
