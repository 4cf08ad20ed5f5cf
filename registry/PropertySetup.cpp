/*
 * Backs the first-run property set-up with plain database calls. Company name and phone pass
 * through the basic settings. Buildings (baseinfo flag 16) and room types (flag 13) are checked
 * and inserted row by row, each call in one transaction. Counts of buildings, room types, rooms
 * (flag 4) and let rooms report how far the property has got. Whether the assistant ran is kept in
 * the login ini file rather than the database, and ShouldOfferSetupAssistant reads that file
 * before it counts any rooms. Building choices come from the building kind's panel fields, so the
 * assistant accepts the same values as the building editor.
 */
#include "registry/PropertySetup.h"

#include "base/AppState.h"
#include "base/Errors.h"
#include "base/IniFile.h"
#include "data/DataModule.h"
#include "data/Dialect.h"
#include "domain/BaseinfoKinds.h"
#include "domain/OperationLog.h"
#include "shell/BasicSettings.h"

#include <QSet>

namespace tw {

namespace {

constexpr int kBuildingFlag = 16;
constexpr int kRoomTypeFlag = 13;
constexpr int kLongestText = 200;
const QString kSection = QStringLiteral("setup");
const QString kKey = QStringLiteral("assistant");

// Finds the panel field of that column in the kind and returns its choices. An unknown form code
// or column gives an empty list, which makes AddBuildings refuse every rental kind or house type.
QStringList choicesOf(int formCode, const QString &column)
{
    if (const BaseinfoKind *kind = baseinfoKind(formCode))
        for (const PanelField &f : kind->fields)
            if (f.column == column)
                return f.choices;
    return {};
}

// Reads the first column of the statement's single row as an int.
int countOf(TDM &dm, const QString &sql) { return dm.Scalar(Statement(sql)).toInt(); }

} // namespace

CompanyDetails LoadCompanyDetails(TDM &dm)
{
    const BasicSettingsTexts t = BasicSettings(dm).load();
    return {t.comp, t.lxdh};
}

void SaveCompanyDetails(TDM &dm, const CompanyDetails &company)
{
    BasicSettings settings(dm);
    // All settings are loaded first so that save writes the other values back as they were and
    // replaces only comp and lxdh.
    BasicSettingsTexts t = settings.load();
    t.comp = company.name;
    t.lxdh = company.phone;
    settings.save(t);
}

QString DefaultOfficeName(TDM &dm)
{
    // The newest room is the one with the highest id. A missing row and a blank expand30 both end
    // up empty after trimming, and both fall back to "管理处".
    const QString office =
        dm.Scalar(Statement(QStringLiteral("select expand30 from baseinfo where flag = 4 ")
                            + sql::orderBy({sql::descending("id")}) + QStringLiteral(" limit 1")))
            .toString()
            .trimmed();
    return office.isEmpty() ? QStringLiteral("管理处") : office;
}

QStringList buildingRentalKinds() { return choicesOf(formcode::Buildings, QStringLiteral("expand18")); }
QStringList buildingHouseTypes() { return choicesOf(formcode::Buildings, QStringLiteral("tp1")); }

QList<NewBuilding> Buildings(TDM &dm)
{
    Query q(&dm, QStringLiteral("buildings"));
    dm.OpenQuery(Statement(QStringLiteral("select expand4, code, expand18, tp1 from baseinfo where flag = ? ")
                               + sql::orderBy({"id"}),
                           {kBuildingFlag}),
                 q);
    QList<NewBuilding> out;
    for (int r = 0; r < q.recordCount(); ++r)
        out.append({q.value(r, QStringLiteral("expand4")).toString(), q.value(r, QStringLiteral("code")).toString(),
                    q.value(r, QStringLiteral("expand18")).toString(), q.value(r, QStringLiteral("tp1")).toString()});
    return out;
}

void AddBuildings(TDM &dm, const QList<NewBuilding> &buildings)
{
    const QStringList rentalKinds = buildingRentalKinds();
    const QStringList houseTypes = buildingHouseTypes();
    dm.inTransaction([&] {
        QSet<QString> added;
        for (qsizetype i = 0; i < buildings.size(); ++i) {
            // Values are trimmed before they are checked and stored, so " A1 " is saved as "A1"
            // and an entry of only spaces counts as empty.
            const NewBuilding b{buildings[i].number.trimmed(), buildings[i].address.trimmed(),
                                buildings[i].rentalKind.trimmed(), buildings[i].houseType.trimmed()};
            // The prefix only appears for lists of more than one building. The second of three
            // buildings gets "第2个楼栋：", while a single building gets no prefix.
            const QString place = buildings.size() > 1 ? QStringLiteral("第%1个楼栋：").arg(i + 1) : QString();
            const auto refuse = [&](const char *column, const QString &message) {
                throw FieldError(QString::fromLatin1(column), place + message);
            };
            if (b.number.isEmpty())
                refuse("expand4", QStringLiteral("楼栋号不能为空!"));
            if (b.address.isEmpty())
                refuse("code", QStringLiteral("房屋地址不能为空!"));
            if (!rentalKinds.contains(b.rentalKind))
                refuse("expand18", QStringLiteral("出租类型应为：") + rentalKinds.join(QStringLiteral("、")));
            if (!houseTypes.contains(b.houseType))
                refuse("tp1", QStringLiteral("房屋类型应为：") + houseTypes.join(QStringLiteral("、")));
            if (b.number.size() > kLongestText)
                refuse("expand4", QStringLiteral("楼栋号太长，最多%1个字!").arg(kLongestText));
            if (b.address.size() > kLongestText)
                refuse("code", QStringLiteral("房屋地址太长，最多%1个字!").arg(kLongestText));
            // `added` catches a number repeated within this list, and IsCodeFree checks the
            // numbers already stored under the building flag.
            if (added.contains(b.number) || !dm.IsCodeFree(kBuildingFlag, b.number))
                refuse("expand4", QStringLiteral("楼栋号已经存在,请输入其他楼栋号"));
            dm.Exec(Statement(QStringLiteral("insert into baseinfo(id, flag, expand4, code, expand18, tp1) "
                                             "values(?, ?, ?, ?, ?, ?)"),
                              {dm.NextId(QStringLiteral("baseinfo")), kBuildingFlag, b.number, b.address, b.rentalKind,
                               b.houseType}));
            logOperation(dm, QStringLiteral("房屋楼栋新增"), b.number,
                         ChangeList()
                             .value(QStringLiteral("楼栋号"), b.number)
                             .value(QStringLiteral("出租类型"), b.rentalKind)
                             .value(QStringLiteral("房屋类型"), b.houseType)
                             .value(QStringLiteral("房屋地址"), b.address)
                             .text());
            // The number is recorded only after its insert and log line have gone through, so the
            // later entries of the list are checked against it.
            added.insert(b.number);
        }
    });
}

QList<QPair<qint64, QString>> RoomTypes(TDM &dm)
{
    Query q(&dm, QStringLiteral("types"));
    dm.OpenQuery(Statement(QStringLiteral("select id, code from baseinfo where flag = ? ") + sql::orderBy({"id"}),
                           {kRoomTypeFlag}),
                 q);
    QList<QPair<qint64, QString>> out;
    for (int r = 0; r < q.recordCount(); ++r)
        out.append({q.value(r, QStringLiteral("id")).toLongLong(), q.value(r, QStringLiteral("code")).toString()});
    return out;
}

void AddRoomTypes(TDM &dm, const QStringList &names)
{
    dm.inTransaction([&] {
        QSet<QString> added;
        for (const QString &typed : names) {
            const QString name = typed.trimmed();
            if (name.isEmpty())
                throw FieldError(QStringLiteral("code"), QStringLiteral("房屋类型不能为空!"));
            if (name.size() > kLongestText)
                throw FieldError(QStringLiteral("code"), QStringLiteral("房屋类型太长，最多%1个字!").arg(kLongestText));
            // The same two-way duplicate check as for buildings: names earlier in this call, and
            // names already stored under the room-type flag.
            if (added.contains(name) || !dm.IsCodeFree(kRoomTypeFlag, name))
                throw FieldError(QStringLiteral("code"), QStringLiteral("房屋类型已经存在,请输入其他房屋类型"));
            const qint64 id = dm.NextId(QStringLiteral("baseinfo"));
            dm.Exec(Statement(QStringLiteral("insert into baseinfo(id, flag, code) values(?, ?, ?)"),
                              {id, kRoomTypeFlag, name}));
            logOperation(dm, QStringLiteral("房屋类型新增"), name,
                         ChangeList().value(QStringLiteral("类型名称"), name).text());
            added.insert(name);
        }
    });
}

PropertyFigures CountProperty(TDM &dm)
{
    PropertyFigures f;
    f.buildings = countOf(dm, QStringLiteral("select count(*) from baseinfo where flag = 16"));
    f.roomTypes = countOf(dm, QStringLiteral("select count(*) from baseinfo where flag = 13"));
    f.rooms = countOf(dm, QStringLiteral("select count(*) from baseinfo where flag = 4"));
    // Let rooms are the rooms whose expand10 is 1, the same test RoomsOwed applies.
    f.letRooms = countOf(dm, QStringLiteral("select count(*) from baseinfo where flag = 4 and expand10 = 1"));
    return f;
}

SetupAssistantState setupAssistantState()
{
    // Any text other than "done" or "skipped", including an empty one, counts as NotYet.
    const QString state = readIni(appState().loginIniPath(), kSection, kKey).trimmed();
    if (state == QLatin1String("done"))
        return SetupAssistantState::Done;
    if (state == QLatin1String("skipped"))
        return SetupAssistantState::Skipped;
    return SetupAssistantState::NotYet;
}

bool rememberSetupAssistant(SetupAssistantState state)
{
    // NotYet is written as an empty value, which setupAssistantState reads back as NotYet.
    const QString text = state == SetupAssistantState::Done      ? QStringLiteral("done")
                         : state == SetupAssistantState::Skipped ? QStringLiteral("skipped")
                                                                 : QString();
    return writeIni(appState().loginIniPath(), kSection, kKey, text);
}

bool ShouldOfferSetupAssistant(TDM &dm)
{
    // The ini file is checked first, so once the assistant was finished or skipped no room count
    // is run. Otherwise the offer stands only while no room exists.
    if (setupAssistantState() != SetupAssistantState::NotYet)
        return false;
    return countOf(dm, QStringLiteral("select count(*) from baseinfo where flag = 4")) == 0;
}

} // namespace tw
