/*
 * Drives the editing of records kept as baseinfo rows, one kind at a time. Each kind is described
 * by a BaseinfoKind, which gives its flag, query, key column, required fields, field kinds and
 * defaults. A Tclass_ctr_Baseinfo works on a single Query, either the data module's or one it
 * owns. AddRecord or BeginEdit sets editing_ and isNew_. SaveRecord then validates, completes,
 * posts and logs the row, while CancelEdit drops the changes. Deleting, offsetting a deposit and
 * locking all act on that query's current row. Refusals reach the caller as UserError, or as
 * FieldError naming the column to focus.
 */
#include "registry/Baseinfo.h"

#include "domain/OperatorRights.h"

#include "base/AmountInWords.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Money.h"
#include "base/Numbers.h"
#include "data/DataModule.h"
#include "data/Passwords.h"
#include "domain/Database.h"
#include "domain/OperationLog.h"
#include "registry/Clients.h"
#include "registry/RoomBatch.h"
#include "registry/Rooms.h"

#include <QHash>
#include <QLocale>

#include <optional>

namespace tw {

namespace {

// The operator code that cannot be deleted and is exempt from the check on its own
// operator-management right.
const QString kSystemOperator = QStringLiteral("system");

QString trimmedText(const Query &q, const QString &column) { return q.text(column).trimmed(); }

// What the record of operations calls a record of the kind: its window's
// caption without the words for the window ("房屋信息" -> "房屋").
QString subjectOf(const BaseinfoKind &kind)
{
    // Only the first matching suffix is cut, and never the whole caption, so a caption of just 管理
    // stays as it is. The order matters: 资料管理 is tried before 管理, so 客户资料管理 becomes 客户 rather than
    // 客户资料.
    QString subject = kind.caption;
    for (const char *suffix : {"资料管理", "设置", "管理", "信息", "资料"}) {
        const QString s = QString::fromUtf8(suffix);
        if (subject.endsWith(s) && subject.size() > s.size()) {
            subject.chop(s.size());
            break;
        }
    }
    return subject;
}

// The record as the record of operations names it: its key (room number,
// operator code, ...), with its id where the key need not be unique.
QString targetOf(const Query &q, const BaseinfoKind &kind)
{
    // Falls back to code, then to name, when the kind has no key column or the key is blank.
    // Because code and name need not be unique, the id is appended: name A with id 7 gives "A（编号
    // 7）". With nothing readable the result is "编号 7".
    QString key = kind.keyColumn.isEmpty() ? QString() : trimmedText(q, kind.keyColumn);
    for (const char *column : {"code", "name"})
        if (key.isEmpty())
            key = trimmedText(q, QString::fromLatin1(column));
    const QString id = q.text(QStringLiteral("id"));
    if (key.isEmpty())
        return QStringLiteral("编号 %1").arg(id);
    return kind.keyColumn.isEmpty() ? QStringLiteral("%1（编号 %2）").arg(key, id) : key;
}

} // namespace

Tclass_ctr_Baseinfo::Tclass_ctr_Baseinfo(TDM &dm, const BaseinfoKind &kind, QString operatorName)
    : dm_(dm), kind_(kind), operator_(std::move(operatorName))
{
    // When the data module has no query under this name, the controller builds and owns one, and
    // list() prefers it.
    if (!dm_.query(kind_.queryName))
        own_ = std::make_unique<Query>(&dm_, kind_.queryName, Statement(kind_.statement));
}

Tclass_ctr_Baseinfo::~Tclass_ctr_Baseinfo() = default;

Query &Tclass_ctr_Baseinfo::list() const
{
    if (own_)
        return *own_;
    Query *q = dm_.query(kind_.queryName);
    // Without an owned query, the data module's query must still exist.
    Q_ASSERT(q);
    return *q;
}

void Tclass_ctr_Baseinfo::Refresh()
{
    Query &q = list();
    // The kind's own statement is set again before reading, replacing any other statement left on
    // the query.
    q.setStatement(Statement(kind_.statement));
    q.refresh();
}

void Tclass_ctr_Baseinfo::AddRecord()
{
    Query &q = list();
    // A closed query is opened first so the appended row has columns to write.
    if (!q.isOpen())
        Refresh();
    // The id is taken before the row is added so the defaults below can use it; clients take it as
    // their code.
    const qint64 id = dm_.NextId(kind_.table);
    q.appendRecord();
    q.setValue(QStringLiteral("id"), id);
    q.setValue(QStringLiteral("flag"), kind_.flag);
    const QDate day = today();
    // Starting values for each kind. kind_.defaults are applied after these, so they win on any
    // column both set.
    switch (kind_.formCode) {
    case formcode::BookingDeposits:
        q.setValue(QStringLiteral("expand12"), Money());
        q.setValue(QStringLiteral("expand9"), day);
        break;
    case formcode::OtherIncome:
    case formcode::OtherExpenses:
        q.setValue(QStringLiteral("expand9"), day);
        q.setValue(QStringLiteral("expand12"), Money());
        q.setValue(QStringLiteral("expand30"), operator_);
        break;
    case formcode::ClientEvents:
        q.setValue(QStringLiteral("expand9"), day);
        break;
    case formcode::Operators:
        for (const char *c : {"expand10", "expand11", "expand17", "expand21", "expand22", "expand25", "is_field1",
                              "is_field2", "is_field3", "is_field4", "is_field5", "is_field6"})
            q.setValue(QString::fromLatin1(c), false);
        // Every operator right starts switched off.
        for (const OperatorRight &r : operatorRights())
            q.setValue(r.column, false);
        // A new operator may enter the staff's page until the administrator
        // says otherwise.
        for (const RoleColumn &r : roleColumns())
            q.setValue(r.column, r.role == Role::Employee);
        break;
    case formcode::Buildings:
        q.setValue(QStringLiteral("expand18"), QStringLiteral("房屋出租"));
        break;
    case formcode::Equipment:
        q.setValue(QStringLiteral("expand12"), 0.0);
        break;
    case formcode::Clients:
        q.setValue(QStringLiteral("code"), QString::number(id));
        q.setValue(QStringLiteral("expand7"), dm_.settings().comp);
        q.setValue(QStringLiteral("expand8"), 1);
        q.setValue(QStringLiteral("expand15"), day);
        break;
    case formcode::Rooms:
        for (const char *c : {"expand1", "expand4", "expand5", "expand19", "expand2"})
            q.setValue(QString::fromLatin1(c), QStringLiteral("0"));
        for (const char *c : {"expand13", "expand14", "field1", "field2", "field3", "field4", "field5", "field6", "yj1",
                              "yj2", "yj3", "yj4"})
            q.setValue(QString::fromLatin1(c), Money());
        q.setValue(QStringLiteral("ckzj"), 0.0);
        // The meters start at the office's unit prices (基本设置 → 单价设置).
        for (size_t i = 0; i < 4; ++i)
            q.setValue(QStringLiteral("z%1").arg(i + 1), dm_.settings().defaultPrices[i]);
        q.setValue(QStringLiteral("expand30"), QStringLiteral("管理处"));
        q.setValue(QStringLiteral("expand6"), QStringLiteral("总水表"));
        q.setValue(QStringLiteral("zdb"), QStringLiteral("总电表"));
        q.setValue(QStringLiteral("name"), dm_.settings().comp);
        q.setValue(QStringLiteral("expand10"), false);
        break;
    default:
        break;
    }
    // For example, a Today default on expand9 overwrites the date set above with the same day, and
    // a Text default replaces any value set above.
    for (const FieldDefault &d : kind_.defaults) {
        switch (d.value) {
        case FieldDefault::Today:
            q.setValue(d.column, day);
            break;
        case FieldDefault::Operator:
            q.setValue(d.column, operator_);
            break;
        case FieldDefault::Text:
            q.setValue(d.column, d.text);
            break;
        }
    }
    // With oldKey_ cleared, checkKey treats the key as new.
    oldKey_.clear();
    isNew_ = true;
    editing_ = true;
}

bool Tclass_ctr_Baseinfo::BeginEdit()
{
    Query &q = list();
    // With no current row, rooms tell the operator while other kinds just return false.
    if (q.isEmpty() || q.atEnd()) {
        if (kind_.formCode == formcode::Rooms)
            throw UserError(QStringLiteral("没有需要编辑的房屋信息!"));
        return false;
    }
    // The lock check and the done check may throw, leaving editing_ unchanged.
    if (kind_.locks)
        TDM::CheckLock(q, operator_);
    checkNotDone();
    // The key and internal code as stored now are kept, so the checks made on save can exclude the
    // record's own values.
    oldKey_ = q.text(kind_.keyColumn.isEmpty() ? QStringLiteral("code") : kind_.keyColumn);
    oldInternalCode_ = q.text(QStringLiteral("dxze"));
    isNew_ = false;
    editing_ = true;
    return true;
}

QList<QPair<qint64, QString>> Tclass_ctr_Baseinfo::typeChoices(int flag) const
{
    // Returns the id and code of every baseinfo row with the given flag, in id order, or an empty
    // list when there are none.
    Query q(&dm_, QStringLiteral("types"));
    dm_.OpenQuery(
        Statement(QStringLiteral("select id, code from baseinfo where flag = ? ") + sql::orderBy({"id"}), {flag}), q);
    QList<QPair<qint64, QString>> out;
    for (int r = 0; r < q.recordCount(); ++r)
        out.append({q.value(r, QStringLiteral("id")).toLongLong(), q.value(r, QStringLiteral("code")).toString()});
    return out;
}

QString Tclass_ctr_Baseinfo::shownText(const QString &column) const
{
    const Query &q = list();
    for (const PanelField &f : kind_.fields)
        if (f.column == column && f.kind == FieldKind::TypeLookup) {
            const QVariant id = q.value(column);
            if (id.isNull())
                return {};
            return dm_.Scalar(Statement(QStringLiteral("select code from baseinfo where flag = ? and id = ?"),
                                        {f.lookupFlag, id}))
                .toString();
        }
    // All other columns are shown as stored.
    return q.text(column);
}

namespace {
constexpr int kLongestLine = 200;
} // namespace

void Tclass_ctr_Baseinfo::checkRequired() const
{
    // Stops at the first required field whose shown text is blank, so a lookup is judged by its
    // shown code rather than by its stored id.
    for (const RequiredField &r : kind_.required) {
        const QString shown = shownText(r.column);
        if (shown.trimmed().isEmpty()) {
            const QString message = r.label + QStringLiteral("不能为空!");
            // A room needs a building and a type: say where they are set up
            // when the property has none yet.
            throw FieldError(r.column, kind_.formCode == formcode::Rooms ? withRoomSetupHint(dm_, r.column, message)
                                                                          : message);
        }
    }
}

// Decides how a panel field's number is parsed and checked.
NumberKind numberKindOf(int flag, const PanelField &f)
{
    if (flag == 4) {
        // The room's figures: what the tenant pays is never negative, the
        // meters' and the rent's unit prices have four decimals.
        static const QHash<QString, NumberKind> room = {
            {QStringLiteral("expand1"), NumberKind::Area},    {QStringLiteral("expand2"), NumberKind::Price},
            {QStringLiteral("ckzj"), NumberKind::Price},      {QStringLiteral("z1"), NumberKind::Price},
            {QStringLiteral("z2"), NumberKind::Price},        {QStringLiteral("z3"), NumberKind::Price},
            {QStringLiteral("z4"), NumberKind::Price},        {QStringLiteral("expand12"), NumberKind::Payment},
            {QStringLiteral("expand19"), NumberKind::Payment},
        };
        // Flag 4 is the room kind, the one the room queries below select. Room columns not listed,
        // such as yj1, count as Payment. Other kinds use Amount for amount fields and Number for
        // the rest.
        return room.value(f.column, NumberKind::Payment);
    }
    return f.kind == FieldKind::Amount ? NumberKind::Amount : NumberKind::Number;
}

void Tclass_ctr_Baseinfo::checkNumbers()
{
    Query &q = list();
    for (const PanelField &f : kind_.fields) {
        // Text-like fields get only a length check: 200 characters pass and 201 fail.
        if (f.kind == FieldKind::Text || f.kind == FieldKind::RoomNumber || f.kind == FieldKind::Building) {
            // A name or number is one line a person reads: the database's
            // indexes hold a few hundred characters, not a pasted page.
            if (q.text(f.column).size() > kLongestLine)
                throw FieldError(f.column, f.label + QStringLiteral("太长，最多%1个字!").arg(kLongestLine));
            continue;
        }
        // Lookups and other non-numeric kinds are not checked here.
        if (f.kind != FieldKind::Amount && f.kind != FieldKind::Number)
            continue;
        const QString text = q.text(f.column).trimmed();
        const NumberKind kind = numberKindOf(kind_.flag, f);
        const std::optional<double> value = ParseNumber(text, kind);
        // The label is left out for plain numbers and for unlabelled fields, where the message
        // stands alone.
        if (!value)
            throw FieldError(f.column, f.label.isEmpty() || kind == NumberKind::Number
                                           ? NumberMessage(kind)
                                           : f.label + QStringLiteral("：") + NumberMessage(kind));
        // The value is written back only when the stored value differs from the parsed number, so
        // a typed text such as 12.5 is replaced by the number.
        if (f.kind == FieldKind::Amount && q.value(f.column) != QVariant(*value)) {
            // Amounts are kept to the cent (the parser admits two decimals
            // for them); an empty amount is 0. Unit prices and areas keep
            // their decimals.
            if (kind == NumberKind::Amount || kind == NumberKind::Payment)
                q.setValue(f.column, RoundCents(*value));
            else
                q.setValue(f.column, *value);
        }
    }
}

// Fills derived columns just before posting: the room id and office, the tenant, the type name and
// the amount in words.
void Tclass_ctr_Baseinfo::complete()
{
    Query &q = list();
    const int code = kind_.formCode;
    // Booking deposits and other income look the room up into bm_id and also copy its office
    // (expand30). Other kinds use their roomIdColumn, if they have one.
    const bool office = code == formcode::BookingDeposits || code == formcode::OtherIncome;
    const QString roomId = office ? QStringLiteral("bm_id") : kind_.roomIdColumn;
    if (!roomId.isEmpty()) {
        // The typed room number: the room's id (and office) when there is such a room.
        Query room(&dm_, QStringLiteral("room"));
        dm_.OpenQuery(Statement(QStringLiteral("select id, expand30 from baseinfo where flag = 4 and code = ?"),
                                {trimmedText(q, QStringLiteral("code"))}),
                      room);
        // A room number that matches no room leaves the id as it was.
        if (room.recordCount() > 0) {
            q.setValue(roomId, room.value(QStringLiteral("id")));
            if (office)
                q.setValue(QStringLiteral("expand30"), room.value(QStringLiteral("expand30")));
        }
    }
    // The room's current tenancy (istrue = 1) supplies expand3.
    if (code == formcode::OtherIncome) {
        const QVariant tenant =
            dm_.Scalar(Statement(QStringLiteral("select zkhname from client_into where istrue = 1 and fw_code = ?"),
                                 {trimmedText(q, QStringLiteral("code"))}));
        q.setValue(QStringLiteral("expand3"), tenant.toString());
    }
    if (code == formcode::OtherIncome || code == formcode::OtherExpenses)
        q.setValue(QStringLiteral("expand2"), shownText(QStringLiteral("main_tree")));
    // For the three money kinds, dxze holds expand12 written in words.
    if (code == formcode::BookingDeposits || code == formcode::OtherIncome || code == formcode::OtherExpenses)
        q.setValue(QStringLiteral("dxze"), AmountInWords(q.number(QStringLiteral("expand12"))));
}

void Tclass_ctr_Baseinfo::checkKey() const
{
    if (kind_.keyColumn.isEmpty())
        return;
    const QString key = trimmedText(list(), kind_.keyColumn);
    // A new record's key must be unused, while an edited record may keep oldKey_.
    const bool free = isNew_ ? dm_.IsCodeFree(kind_.flag, key) : dm_.IsCodeFreeOnEdit(kind_.flag, key, oldKey_);
    if (!free)
        throw FieldError(kind_.keyColumn,
                         kind_.keyName + QStringLiteral("已经存在,请输入其他") + kind_.keyName);
}

void Tclass_ctr_Baseinfo::checkRoom()
{
    Query &q = list();
    const QString area = trimmedText(q, QStringLiteral("expand1"));
    // A blank area or a numeric zero fails. For example, 0.00 fails and 35 passes. A non-numeric
    // text passes here and is left to checkNumbers.
    if (area.isEmpty() || (TDM::CheckNumeric(area) && QLocale::c().toDouble(area) == 0))
        throw FieldError(QStringLiteral("expand1"), QStringLiteral("请填写房屋面积！"));
}

void Tclass_ctr_Baseinfo::completeRoom()
{
    Query &q = list();
    const QString typed = trimmedText(q, QStringLiteral("code"));
    const QString building = trimmedText(q, QStringLiteral("expand7"));
    // expand23 keeps the room-number part of the typed code, and code becomes the full number
    // composed with the building.
    q.setValue(QStringLiteral("expand23"), roomNumberPart(typed));
    q.setValue(QStringLiteral("code"), composeRoomNumber(building, typed));
    // An internal code left empty is the building number and the room number.
    const QString internal = trimmedText(q, QStringLiteral("dxze"));
    // A typed internal code is kept. An empty one is the building followed by the room-number
    // part.
    q.setValue(QStringLiteral("dxze"), internal.isEmpty() ? building + roomNumberPart(typed) : internal);
    if (trimmedText(q, QStringLiteral("expand19")).isEmpty())
        q.setValue(QStringLiteral("expand19"), QStringLiteral("0"));
    q.setValue(QStringLiteral("fwlx"), shownText(QStringLiteral("expand8")));
    // A new room is shown in the order of its id; an edited one keeps the
    // place it was given.
    if (isNew_)
        q.setValue(QStringLiteral("bm_id"), q.value(QStringLiteral("id")));
}

void Tclass_ctr_Baseinfo::checkInternalCode() const
{
    const QString code = trimmedText(list(), QStringLiteral("dxze"));
    if (code.isEmpty())
        return;
    // Checked only for a non-empty code. On edit, the record's own old internal code does not
    // count as taken.
    const bool taken =
        isNew_ ? dm_.Scalar(Statement(QStringLiteral("select count(*) from baseinfo where flag = 4 and dxze = ?"), {code}))
                         .toInt() > 0
               : dm_.Scalar(Statement(QStringLiteral("select count(*) from baseinfo where flag = 4 and dxze = ? and dxze <> ?"),
                                      {code, oldInternalCode_}))
                         .toInt() > 0;
    if (taken)
        throw FieldError(QStringLiteral("dxze"), QStringLiteral("内部编码已经存在,请输入其他编码!"));
}

// Nothing happens when not editing or when there is no current row. The field checks and the room
// completion run before the transaction, so a refusal there writes nothing.
void Tclass_ctr_Baseinfo::SaveRecord(const std::optional<QString> &newPassword)
{
    Query &q = list();
    if (!editing_ || q.atEnd())
        return;
    const bool room = kind_.formCode == formcode::Rooms;
    checkRequired();
    if (room)
        checkRoom();
    checkNumbers();
    if (room)
        completeRoom();
    else if (!kind_.keyColumn.isEmpty())
        q.setValue(kind_.keyColumn, trimmedText(q, kind_.keyColumn));
    // A new password is stored only as its hash, and only when one is given.
    if (kind_.operators && newPassword)
        q.setValue(QStringLiteral("expand1"), passwords::hash(*newPassword));
    if (kind_.operators)
        checkOwnOperator();
    // The key checks and the write hold the database together, so that two
    // workstations cannot both save the same new key.
    try {
        dm_.inTransaction([&] {
            if (room)
                checkInternalCode();
            checkKey();
            complete();
            // The changes and the new-or-edit state are captured before PostMarked writes the row,
            // for the log entry that follows.
            const QString changes = pendingChangesText(q, &kind_);
            const bool added = isNew_;
            dm_.PostMarked(q);
            logOperation(dm_, subjectOf(kind_) + (added ? QStringLiteral("新增") : QStringLiteral("修改")),
                         targetOf(q, kind_), changes);
        });
    } catch (const DbError &e) {
        // Another workstation saved the same key after the checks above.
        if (!e.isUniqueViolation() || kind_.keyColumn.isEmpty())
            throw;
        // Only a unique violation on a kind that has a key becomes a field error; anything else is
        // rethrown. A room's violation naming the internal-code column points at dxze, and any
        // other points at the key.
        if (room && (e.detail().contains(QLatin1String("dxze")) || e.detail().contains(QLatin1String("internal_code"))))
            throw FieldError(QStringLiteral("dxze"), QStringLiteral("内部编码已经存在,请输入其他编码!"));
        throw FieldError(kind_.keyColumn, kind_.keyName + QStringLiteral("已经存在,请输入其他") + kind_.keyName);
    }
    // The flags are cleared only after a successful save, so a thrown error leaves the record in
    // edit.
    editing_ = false;
    isNew_ = false;
    q.refresh();
}

void Tclass_ctr_Baseinfo::CancelEdit()
{
    // Read again as well: after a save refused because someone else changed
    // the record, the list then shows what is stored now.
    Query &q = list();
    // Refreshed only when open, since a closed query has nothing to read.
    q.cancel();
    editing_ = false;
    isNew_ = false;
    if (q.isOpen())
        q.refresh();
}

// The checks run in order: a let room, the lock, a client's current tenancy, the done flag, the
// system operator, the signed-in operator, and finally references. The first failure throws. The
// method returns false only when there is no current row.
bool Tclass_ctr_Baseinfo::CheckDelete()
{
    Query &q = list();
    if (q.isEmpty() || q.atEnd())
        return false;
    if (kind_.formCode == formcode::Rooms && q.boolean(QStringLiteral("expand10")))
        throw UserError(QStringLiteral("该房屋已经租出,不能删除,请先进行退房处理,再进行删除!"));
    if (kind_.locks)
        TDM::CheckLock(q, operator_);
    // A client who rents a room now keeps the tenancy's client.
    if (kind_.formCode == formcode::Clients
        && dm_.Scalar(Statement(QStringLiteral("select count(*) from client_into where istrue = 1 and kh_id = ?"),
                                {q.value(QStringLiteral("id"))}))
                   .toInt()
               > 0)
        throw UserError(QStringLiteral("该客户正在租房，不能删除，请先办理退房!"));
    checkNotDone();
    if (kind_.operators && q.text(QStringLiteral("code")) == kSystemOperator)
        throw UserError(QStringLiteral("system操作员不能删除,只能修改密码!"));
    // A signedIn_ of 0 means no operator is known, so the check is skipped.
    if (kind_.operators && signedIn_ != 0 && q.integer(QStringLiteral("id")) == signedIn_)
        throw UserError(QStringLiteral("不能删除当前登录的操作员!"));
    if (!dm_.IsNotReferenced(kind_.flag, q.integer(QStringLiteral("id"))))
        throw UserError(kind_.deleteName + QStringLiteral("已经使用,不能进行删除!"));
    return true;
}

void Tclass_ctr_Baseinfo::checkOwnOperator() const
{
    const Query &q = list();
    // Applies only when the row is the signed-in operator's own.
    if (signedIn_ == 0 || q.integer(QStringLiteral("id")) != signedIn_)
        return;
    // The operator working now cannot shut themselves out: neither the role
    // they are in nor the management of the operators can be taken away here.
    if (signedInRole_ != Role::None && !mayEnterRole(q, q.currentRow(), signedInRole_))
        throw UserError(QStringLiteral("不能取消当前登录操作员正在使用的界面!"));
    // The system operator is exempt from keeping is_field3.
    if (!q.boolean(QStringLiteral("is_field3")) && q.text(QStringLiteral("code")) != kSystemOperator)
        throw UserError(QStringLiteral("不能取消当前登录操作员自己的操作员管理权限!"));
}

void Tclass_ctr_Baseinfo::checkNotDone() const
{
    // An empty doneColumn means the kind has no finished state.
    if (!kind_.doneColumn.isEmpty() && list().boolean(kind_.doneColumn))
        throw UserError(kind_.doneMessage);
}

// For example, a deleteName of 房屋! with key 101 gives 是否要删除该房屋“101”!. Without a name the plain
// question is returned.
QString Tclass_ctr_Baseinfo::deleteQuestion() const
{
    // Named, so that the record in the question is the one meant.
    const Query &q = list();
    const QString key = kind_.keyColumn.isEmpty() ? QStringLiteral("code") : kind_.keyColumn;
    const QString name = q.atEnd() || !q.hasField(key) ? QString() : q.text(key).trimmed();
    QString question = QStringLiteral("是否要删除该") + kind_.deleteName;
    if (name.isEmpty())
        return question;
    const bool exclaimed = question.endsWith(QLatin1Char('!'));
    if (exclaimed)
        question.chop(1);
    return question + QStringLiteral("“%1”").arg(name) + (exclaimed ? QStringLiteral("!") : QString());
}

// When CheckDelete returns false, the body ends without deleting or logging. A thrown refusal
// leaves through the transaction.
void Tclass_ctr_Baseinfo::DeleteRecord()
{
    // Checked again with the database held, so that no room takes up a room
    // type between the check and the delete.
    dm_.inTransaction([&] {
        if (!CheckDelete())
            return;
        // The target and values are read before the row is deleted.
        const QString target = targetOf(list(), kind_);
        const QString values = recordText(list(), &kind_);
        list().deleteCurrent();
        logOperation(dm_, subjectOf(kind_) + QStringLiteral("删除"), target, values);
    });
}

// Inserts a new flag-29 row, in one transaction with its log entry, and leaves the deposit row
// unchanged. For example, a deposit of 500.00 yields expand12 = -500.00, while dxze holds the
// words for the positive 500.00.
bool Tclass_ctr_Baseinfo::OffsetDeposit()
{
    Query &q = list();
    if (kind_.formCode != formcode::BookingDeposits || q.isEmpty() || q.atEnd())
        return false;
    const Money amount = moneyOf(q.value(QStringLiteral("expand12")));
    dm_.inTransaction([&] {
        const qint64 id = dm_.NextId(QStringLiteral("baseinfo"));
        // The new row copies the deposit's room, number, office, name and expand1, is dated today
        // and is marked 定金对冲.
        dm_.Exec(Statement(QStringLiteral("insert into baseinfo(id,flag,expand12,expand9,bm_id,code,expand30,dxze,"
                                          "expand20,name,expand1) values(?,29,?,?,?,?,?,?,?,?,?)"),
                           {id, -amount, today(), q.value(QStringLiteral("bm_id")), q.value(QStringLiteral("code")),
                            q.value(QStringLiteral("expand30")), AmountInWords(amount), QStringLiteral("定金对冲"),
                            q.value(QStringLiteral("name")), q.value(QStringLiteral("expand1"))}));
        logOperation(dm_, QStringLiteral("定金对冲"), q.text(QStringLiteral("code")),
                     ChangeList()
                         .value(QStringLiteral("对冲编号"), id)
                         .value(QStringLiteral("订房编号"), q.value(QStringLiteral("id")))
                         .value(QStringLiteral("金额"), -amount)
                         .text());
    });
    // Refreshed so the new row shows in the list.
    q.refresh();
    return true;
}

// Both Lock and Unlock stamp the current row with the operator and the current time.
void Tclass_ctr_Baseinfo::Lock() { setRecordLock(list(), true, operator_, now()); }
void Tclass_ctr_Baseinfo::Unlock() { setRecordLock(list(), false, operator_, now()); }

Statement Tclass_ctr_Baseinfo::voucherStatement() const
{
    const Query &q = list();
    // An empty Statement means no voucher: the kind has none, there is no current row, or the row
    // has no id.
    if (kind_.voucher.isEmpty() || q.atEnd() || q.value(QStringLiteral("id")).isNull())
        return {};
    return {QStringLiteral("select * from baseinfo where flag=? and id = ?"), {kind_.flag, q.value(QStringLiteral("id"))}};
}

void Tclass_ctr_Baseinfo::OpenVoucher(Records &rows) const
{
    const Statement s = voucherStatement();
    // With no statement the rows are closed rather than left holding an earlier voucher.
    if (s.isEmpty())
        asQuery(rows).close();
    else
        dm_.OpenQuery(s, asQuery(rows));
}

} // namespace tw
