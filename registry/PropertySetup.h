#pragma once
// Setting up a property on an empty data folder: the company, the buildings
// and the room types, what the property holds so far, and whether the set-up
// assistant was done or skipped. Widget-free: the assistant's window fills
// the values, calls these and shows what they throw. The rooms are made by
// the batch (registry/RoomBatch.h) or imported (tenancy/PropertyImport.h);
// the captions of the fees and the equipment are saved by
// shell/FieldCaptionSettings.h.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace tw {

class TDM;

// The company of the settings row (cs, id 1).
struct CompanyDetails {
    QString name;  // comp
    QString phone; // lxdh
};
CompanyDetails LoadCompanyDetails(TDM &dm);
// Stores name and phone through the basic settings (the settings' other
// values stay as they are), in one transaction with its record "设置修改".
// Throws SettingsEntryError for an empty name ("公司名称不能为空!") or phone
// ("联系电话不能为空!"), DbError when the row cannot be written.
void SaveCompanyDetails(TDM &dm, const CompanyDetails &company);

// The management office (管理处) new rooms are given: that of the newest
// room, "管理处" when there is none.
QString DefaultOfficeName(TDM &dm);

// A building (kind 16) as the building editor keeps it.
struct NewBuilding {
    QString number;                                  // 楼栋号 (expand4), the key
    QString address;                                 // 房屋地址 (code)
    QString rentalKind = QStringLiteral("房屋出租"); // 出租类型 (expand18)
    QString houseType = QStringLiteral("住宅");      // 房屋类型 (tp1)
};
// The choices of the building editor for the rental kind and the house type.
QStringList buildingRentalKinds();
QStringList buildingHouseTypes();
// Every building, in the order they were entered.
QList<NewBuilding> Buildings(TDM &dm);
// Adds the buildings in one transaction, each logged as "房屋楼栋新增", by
// the building editor's rules. Throws FieldError (its field the column;
// with several buildings the message names the building's place in the
// list: "第2个楼栋：") for an empty number ("楼栋号不能为空!") or address
// ("房屋地址不能为空!"), a rental kind or house type not among the choices, a
// text longer than 200 characters, or a number some building (or one before
// it in the list) has ("楼栋号已经存在,请输入其他楼栋号"); nothing is added then.
void AddBuildings(TDM &dm, const QList<NewBuilding> &buildings);

// Every room type (kind 13) as (id, name), in the order they were entered.
QList<QPair<qint64, QString>> RoomTypes(TDM &dm);
// Adds room types by name in one transaction, each logged as "房屋类型新增".
// Throws FieldError (field "code") for an empty name ("房屋类型不能为空!"),
// a name longer than 200 characters or one that is taken ("房屋类型已经存在,
// 请输入其他房屋类型"); nothing is added then.
void AddRoomTypes(TDM &dm, const QStringList &names);

// What the property holds.
struct PropertyFigures {
    int buildings = 0;
    int roomTypes = 0;
    int rooms = 0;
    int letRooms = 0;
};
PropertyFigures CountProperty(TDM &dm);

// Whether the set-up assistant was finished or skipped on purpose, kept in
// login.ini of the data folder (section "setup", key "assistant").
enum class SetupAssistantState { NotYet, Done, Skipped };
SetupAssistantState setupAssistantState();
// False when the file cannot be written.
bool rememberSetupAssistant(SetupAssistantState state);
// The assistant opens by itself after a login while the property has no
// room and the assistant was neither finished nor skipped.
bool ShouldOfferSetupAssistant(TDM &dm);

} // namespace tw
