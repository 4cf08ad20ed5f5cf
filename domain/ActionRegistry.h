#pragma once
// The action registry: every named action of the main window with its form
// code, the caption the dispatcher shows for it, the caption of the control
// that runs it, its category and its shortcut. One table serves both the
// registry look-ups and the main window's action list.
#include <QList>
#include <QString>

namespace tw {

struct ActionInfo {
    QString name;            // "act_..."
    int code = 0;            // form code the dispatcher opens
    QString caption;         // registry caption: status bar and form caption
    QString actionCaption;   // caption of buttons bound to the action
    QString category;        // optional grouping ("qry", "sf", ...)
    QString shortcut;        // optional key sequence in portable text form
    QString form;            // class of the window the code opens (empty: none)
};

// Whether the window of a form code only shows (a list, a report, a
// browse) and needs no answer before the work goes on: opened from the main
// window it stays open beside it.
bool showsOnly(int formCode);

// What a command does, in a sentence a newcomer understands: the tooltip
// of its buttons (empty for commands that need none).
QString actionDescription(const QString &actionName);

class TclassNameChange {
public:
    // The shared registry, created on first use.
    static const TclassNameChange &instance();

    // Form code of an action; 0 for names not in the registry. Names are
    // compared exactly (case-sensitive).
    int FormCode(const QString &actionName) const;
    // Registry caption of an action; empty for names not in the registry.
    QString Caption(const QString &actionName) const;
    // The whole row, or nullptr.
    const ActionInfo *find(const QString &actionName) const;
    // The row of a form code, or nullptr.
    const ActionInfo *findByCode(int code) const;

    // Every action in registry order.
    const QList<ActionInfo> &actions() const { return actions_; }

private:
    TclassNameChange();
    QList<ActionInfo> actions_;
};

// Form codes the dispatcher treats specially.
namespace formcode {
inline constexpr int None = 0;
inline constexpr int BasicSettings = 5;  // opens with its own caption
inline constexpr int SupplierInfo = 22;  // opens with its own caption
inline constexpr int Cashier = 28;       // 租户交钱
inline constexpr int CloseAll = 41;
inline constexpr int Backup = 42;
inline constexpr int HomePage = 68;
// 中途补交费用: no action of its own, opened from the administrator's page.
inline constexpr int SupplementaryCharges = 1055;
// 抄表单 and 录入抄表: opened from the batch reading window and the
// administrator's page.
inline constexpr int ReadingSheet = 1056;
inline constexpr int ReadingEntry = 1057;
// 设置向导: no action of its own, opened after a login on a property without
// rooms and from 基本设置.
inline constexpr int FirstSetup = 1058;
// 欠费明细: who owes how much and since when.
inline constexpr int Arrears = 1059;
// 对账单: a tenancy's statement, opened from 欠费明细 and the reports.
inline constexpr int TenantStatement = 1060;
// 手机抄表: the reading page served to phones, opened from the batch reading
// window and 基本设置.
inline constexpr int PhoneReading = 1061;
} // namespace formcode

} // namespace tw
