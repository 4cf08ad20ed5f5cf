// The editing cycle of the base-information editor, without its window.
#include "base/Clock.h"
#include "registry/Baseinfo.h"
#include "shell/Login.h"
#include "support/DbFixture.h"

using namespace tw;
using tw::test::DbFixture;
using tw::test::refusal;

namespace {

// The message and field of the FieldError that f throws.
template <class F>
std::pair<QString, QString> fieldRefusal(F f)
{
    // Returns the field first and then the message; it returns two empty strings when f throws
    // nothing, and any other exception passes through.
    try {
        f();
    } catch (const FieldError &e) {
        return {e.field(), e.message()};
    }
    return {};
}

// A login surface with no window: each setRightEnabled call is kept by control name, with a later
// call for the same control overwriting the earlier one. The other hooks do nothing.
class RecordingSurface : public LoginSurface {
public:
    void ensureHomePage() override {}
    RightsTarget *homePageRights() override { return nullptr; }
    void setToolbarVisible(bool) override {}
    void setStatusTexts(const QStringList &) override {}
    void setRightEnabled(const QString &control, bool enabled) override { rights[control] = enabled; }
    QHash<QString, bool> rights;
};

} // namespace

class BaseinfoEditor : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // The session's operator is the same name that editor() passes by default.
        appState().currentOperator = QStringLiteral("张三");
    }

    // Builds an editor for the kind under formCode, on the fixture's database unless another
    // workstation's is given. formCode must name a known kind, since the result is dereferenced.
    // Refresh loads the kind's rows into the list before any test moves through them.
    std::unique_ptr<Tclass_ctr_Baseinfo> editor(int formCode, const QString &op = QStringLiteral("张三"),
                                                TDM *program = nullptr)
    {
        auto e = std::make_unique<Tclass_ctr_Baseinfo>(program ? *program : *dm, *baseinfoKind(formCode), op);
        e->Refresh();
        return e;
    }

    // Adds a record with the given values and saves it.
    void add(Tclass_ctr_Baseinfo &e, const QVariantMap &values)
    {
        // Values go onto the row that AddRecord opens, and any refusal from SaveRecord reaches the
        // caller.
        e.AddRecord();
        for (auto it = values.begin(); it != values.end(); ++it)
            e.list().setValue(it.key(), it.value());
        e.SaveRecord();
    }
};

TEST_F(BaseinfoEditor, KeysAreUniqueWithinTheirKind)
{
    struct Case {
        int code;
        const char *key;     // column of the key
        QVariantMap extra;   // other required values
        const char *message; // on a duplicate
    } cases[] = {
        {formcode::TenantTypes, "code", {}, "企业类型已经存在,请输入其他企业类型"},
        {formcode::Operators, "code", {}, "操作员已经存在,请输入其他操作员"},
        {formcode::RoomTypes, "code", {}, "房屋类型已经存在,请输入其他房屋类型"},
        {formcode::Buildings, "expand4", {{"tp1", "住宅"}, {"code", "人民路1号"}}, "楼栋号已经存在,请输入其他楼栋号"},
        {formcode::ExpenseTypes, "code", {}, "支出类型已经存在,请输入其他支出类型"},
        {formcode::OtherIncomeTypes, "code", {}, "其他收入类型已经存在,请输入其他其他收入类型"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        auto e = editor(c.code);
        const QString key = QString::fromLatin1(c.key);
        QVariantMap first = c.extra, second = c.extra;
        // The key has an apostrophe; the count at the end must find exactly one row holding it,
        // written with a doubled quote in the SQL.
        first[key] = "O'Neil";
        second[key] = "B";
        add(*e, first);
        add(*e, second);
        const int before = e->list().recordCount();

        // A new record with a key the kind has: refused, still being edited.
        e->AddRecord();
        for (auto it = c.extra.begin(); it != c.extra.end(); ++it)
            e->list().setValue(it.key(), it.value());
        // Surrounding spaces do not get past the check: " O'Neil " is refused as a duplicate of
        // the saved O'Neil.
        e->list().setValue(key, " O'Neil ");
        EXPECT_EQ(fieldRefusal([&] { e->SaveRecord(); }), std::make_pair(key, QString::fromUtf8(c.message)));
        EXPECT_TRUE(e->isEditing());
        e->CancelEdit();
        // Cancelling drops the unsaved row and leaves the two saved ones.
        EXPECT_EQ(e->list().recordCount(), before);

        // Saved unchanged, an edited record keeps its own key; renamed to
        // another record's key it is refused.
        for (int r = 0; r < e->list().recordCount(); ++r)
            if (e->list().value(r, key) == "B")
                e->list().setCurrentRow(r);
        ASSERT_TRUE(e->BeginEdit());
        // oldKey holds the key the record had when editing began. Saving it unchanged is accepted
        // just below, while the later rename is refused.
        EXPECT_EQ(e->oldKey(), "B");
        EXPECT_NO_THROW(e->SaveRecord());
        ASSERT_TRUE(e->BeginEdit());
        e->list().setValue(key, "O'Neil");
        EXPECT_EQ(fieldRefusal([&] { e->SaveRecord(); }).second, QString::fromUtf8(c.message));
        e->CancelEdit();
        // Only the first O'Neil was written under this kind's flag; neither refused save added a
        // row.
        EXPECT_EQ(count(Statement(QStringLiteral("select * from baseinfo where flag = ? and %1 = 'O''Neil'").arg(key),
                                  {baseinfoKind(c.code)->flag})),
                  1);
    }
}

// Another workstation saves the same key between this one's check and its
// write: the database's rule refuses the write, with the check's message.
// The competing row is written at the moment of the write by a trigger on
// this workstation's own connection, on either engine.
TEST_F(BaseinfoEditor, AKeySavedElsewhereAfterTheCheckIsRefusedWithTheCheckMessage)
{
    // The trigger fires on each insert into baseinfo whose id is not 9999 and writes row 9999 with
    // the same flag, code and expand4, so the editor's write collides. The id test keeps the
    // trigger from firing on its own insert.
    test::injectCompetingWrite(*dm, "interloper", "baseinfo", "new.id <> 9999",
                               "insert into baseinfo(id, flag, code, expand4) values (9999, new.flag, new.code, new.expand4)");
    const struct {
        int code;
        const char *key;
        QVariantMap values;
        const char *message;
    } cases[] = {
        {formcode::Operators, "code", {{"code", "li"}, {"name", "李四"}}, "操作员已经存在,请输入其他操作员"},
        {formcode::Buildings, "expand4", {{"expand4", "A9"}, {"tp1", "住宅"}, {"expand18", "房屋出租"}, {"code", "人民路9号"}},
         "楼栋号已经存在,请输入其他楼栋号"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        auto e = editor(c.code);
        // Counted before the save, so the check below shows that both the editor's row and the
        // trigger's row are gone.
        const int before = count("select * from baseinfo");
        e->AddRecord();
        for (auto it = c.values.begin(); it != c.values.end(); ++it)
            e->list().setValue(it.key(), it.value());
        EXPECT_EQ(fieldRefusal([&] { e->SaveRecord(); }),
                  std::make_pair(QString::fromLatin1(c.key), QString::fromUtf8(c.message)));
        EXPECT_TRUE(e->isEditing());
        e->CancelEdit();
        EXPECT_EQ(count("select * from baseinfo"), before) << "nothing of the refused save stays";
    }
}

TEST_F(BaseinfoEditor, BuildingsAreKnownByTheirNumberNotTheirAddress)
{
    auto e = editor(formcode::Buildings);
    add(*e, {{"expand4", "1"}, {"tp1", "住宅"}, {"code", "2"}});
    // The address of building 1 is "2": building number 2 is still free.
    EXPECT_NO_THROW(add(*e, {{"expand4", "2"}, {"tp1", "商铺"}, {"code", "人民路"}}));
    // Neither add set expand18, yet both flag 16 rows hold 房屋出租, so the save fills it in.
    EXPECT_EQ(count("select * from baseinfo where flag = 16 and expand18 = '房屋出租'"), 2);
}

TEST_F(BaseinfoEditor, RequiredFieldsAndAmountsAreCheckedBeforeAnythingIsWritten)
{
    // Income type 40 lets the main_tree 40 case pass the type check and be refused on its amount.
    // 999 matches no type and is refused as empty.
    dm->Exec("insert into baseinfo(id, flag, code) values(40, 114, '停车费')");
    // Amounts must parse: "abc", "nan" and the comma in "12,5" are each refused with the range
    // message, and a 300-character name is over the 200 allowed.
    struct Case {
        int code;
        QVariantMap values;
        const char *field;
        const char *message;
    } cases[] = {
        {formcode::BookingDeposits, {{"code", "1#101"}}, "name", "定房人不能为空!"},
        {formcode::BookingDeposits, {{"name", "李四"}, {"code", " "}}, "code", "房号不能为空!"},
        {formcode::BookingDeposits, {{"name", "李四"}, {"code", "1#101"}, {"expand12", "abc"}}, "expand12",
         "金额：请输入正确的金额（-9999999999.99至9999999999.99，最多两位小数）!"},
        {formcode::BookingDeposits, {{"name", "李四"}, {"code", "1#101"}, {"expand12", "nan"}}, "expand12",
         "金额：请输入正确的金额（-9999999999.99至9999999999.99，最多两位小数）!"},
        {formcode::BookingDeposits, {{"name", QString(300, QChar(u'李'))}, {"code", "1#101"}}, "name",
         "定房人太长，最多200个字!"},
        {formcode::TenantTypes, {}, "code", "企业类型名称不能为空!"},
        {formcode::OtherIncome, {{"code", "1#101"}}, "main_tree", "收入类型不能为空!"},
        {formcode::OtherIncome, {{"main_tree", 999}}, "main_tree", "收入类型不能为空!"},
        {formcode::OtherIncome, {{"main_tree", 40}, {"expand12", "12,5"}}, "expand12",
         "金额：请输入正确的金额（-9999999999.99至9999999999.99，最多两位小数）!"},
        {formcode::Buildings, {{"expand4", "1"}, {"code", "人民路"}}, "tp1", "房屋类型不能为空!"},
        {formcode::OtherExpenses, {{"main_tree", 8}}, "name", "支出不能为空!"},
        {formcode::OtherExpenses, {{"name", "修水管"}}, "main_tree", "支出类型不能为空!"},
        {formcode::Equipment, {{"code", "空调"}, {"name", "两千"}}, "name", "输入不正确,请输入数值型!"},
        {formcode::OtherIncomeTypes, {}, "code", "其他收入类型不能为空!"},
    };
    // Taken before any case runs; every case is refused and cancelled, so the total must be
    // unchanged.
    const int rows = count("select * from baseinfo");
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf8(c.message).toStdString() + " " + std::to_string(c.code));
        auto e = editor(c.code);
        e->AddRecord();
        for (auto it = c.values.begin(); it != c.values.end(); ++it)
            e->list().setValue(it.key(), it.value());
        EXPECT_EQ(fieldRefusal([&] { e->SaveRecord(); }),
                  std::make_pair(QString::fromLatin1(c.field), QString::fromUtf8(c.message)));
        EXPECT_TRUE(e->isEditing());
        e->CancelEdit();
    }
    EXPECT_EQ(count("select * from baseinfo"), rows);
}

TEST_F(BaseinfoEditor, IncomeAndExpensesAreCompletedOnSave)
{
    ScopedClock clock(QDate(2026, 3, 5));
    // Room 1#101 in 一区 is let to O'Neil, with income type 41. Saving income against the room code
    // fills in the room id, area, tenant name and type name.
    dm->Exec("insert into baseinfo(id, flag, code, expand30) values(50, 4, '1#101', '一区')");
    dm->Exec("insert into client_into(id, fw_id, fw_code, zkhname, istrue) values(1, 50, '1#101', 'O''Neil', 1)");
    dm->Exec("insert into baseinfo(id, flag, code) values(41, 114, '停车费')");

    auto income = editor(formcode::OtherIncome);
    // 120.5 is written out as 壹佰贰拾元伍角 in dxze, and expand9 takes the clock's date, 5 March.
    add(*income, {{"code", "1#101"}, {"main_tree", 41}, {"expand12", "120.5"}});
    EXPECT_EQ(count("select * from baseinfo where flag = 8 and bm_id = 50 and expand30 = '一区' and expand3 = 'O''Neil' "
                    "and expand2 = '停车费' and expand12 = 120.5 and dxze = '壹佰贰拾元伍角' "
                    "and expand9 = '2026-03-05' and clientflag = '6666666666'"),
              1);

    auto expense = editor(formcode::OtherExpenses);
    // The empty amount is stored as 0 with 元整 in words, type 9 is named 维修费, and the operator goes
    // into expand30.
    add(*expense, {{"name", "修水管"}, {"main_tree", 9}, {"expand12", ""}});
    EXPECT_EQ(count("select * from baseinfo where flag = 23 and expand2 = '维修费' and expand12 = 0 "
                    "and expand30 = '张三' and dxze = '元整'"),
              1);
}

TEST_F(BaseinfoEditor, DeletesAreRefusedWhileARecordIsInUse)
{
    auto types = editor(formcode::RoomTypes);
    // Room 60 uses room type 2 through expand8, which is what blocks the delete.
    dm->Exec("insert into baseinfo(id, flag, code, expand8) values(60, 4, '1#101', 2)");
    types->list().setCurrentRow(0); // 单间 (id 2), used by the room
    ASSERT_EQ(types->list().integer("id"), 2);
    // CheckDelete and DeleteRecord give the same refusal, so a delete cannot skip the check.
    EXPECT_EQ(refusal([&] { types->CheckDelete(); }), "房屋类型已经使用,不能进行删除!");
    EXPECT_EQ(refusal([&] { types->DeleteRecord(); }), "房屋类型已经使用,不能进行删除!");
    types->list().setCurrentRow(1);
    EXPECT_TRUE(types->CheckDelete());
    EXPECT_EQ(types->deleteQuestion(), "是否要删除该房屋类型“一室一厅”");
    types->DeleteRecord();
    // After row 1 is deleted, three room types with flag 13 remain, and id 2, the used one, is
    // still among them.
    EXPECT_EQ(count("select * from baseinfo where flag = 13"), 3);
    EXPECT_EQ(count("select * from baseinfo where id = 2"), 1);

    auto operators = editor(formcode::Operators);
    add(*operators, {{"code", "li"}});
    operators->list().setCurrentRow(0);
    ASSERT_EQ(operators->list().text("code"), "system");
    EXPECT_EQ(refusal([&] { operators->CheckDelete(); }), "system操作员不能删除,只能修改密码!");
    // The operator logged in cannot take away their own record.
    operators->list().setCurrentRow(1);
    // With row 1's own id signed in, its delete is refused; once id 1 is signed in instead, the
    // same row is deleted.
    operators->setSignedInOperator(operators->list().integer("id"));
    EXPECT_EQ(refusal([&] { operators->DeleteRecord(); }), "不能删除当前登录的操作员!");
    EXPECT_EQ(count("select * from baseinfo where flag = 9"), 2);
    operators->setSignedInOperator(1);
    operators->DeleteRecord();
    EXPECT_EQ(count("select * from baseinfo where flag = 9"), 1);
}

TEST_F(BaseinfoEditor, LockedRowsBelongToTheOperatorWhoLockedThem)
{
    // The other operator works at another workstation.
    auto otherWorkstation = secondWorkstation();
    TDM &other = *otherWorkstation;
    for (int code : {formcode::OtherIncome, formcode::OtherExpenses}) {
        SCOPED_TRACE(code);
        const int flag = baseinfoKind(code)->flag;
        dm->Exec(Statement("delete from baseinfo where flag = ?", {flag}));
        // Each kind is emptied and given one row, so both editors work on the same record.
        const int type = code == formcode::OtherIncome ? 11 : 8; // 押金没收, 水电费
        dm->Exec(Statement("insert into baseinfo(id, flag, name, main_tree, expand12) values(?, ?, 'x', ?, 10)",
                           {1000 + code, flag, type}));
        auto mine = editor(code, "张三");
        auto theirs = editor(code, "李四", &other);
        EXPECT_EQ(refusal([&] { mine->Unlock(); }), "该数据没有锁定，不需要解锁!");
        mine->Lock();
        // Locking stamps the row with the operator's name in js_man and a date in js_date.
        EXPECT_EQ(count(Statement("select * from baseinfo where flag = ? and js_man = '张三' and js_date like '20%'", {flag})), 1);
        EXPECT_EQ(refusal([&] { mine->Lock(); }), "该数据已经锁定，不可重复加锁!");

        // The other operator's list was read before the lock.
        EXPECT_EQ(refusal([&] { theirs->Lock(); }), "该记录已被其他用户修改或删除，请刷新后再试");
        // After reloading, the other operator sees the lock: editing, deleting and unlocking are
        // each refused, and unlocking has its own message.
        theirs->Refresh();
        const QString held = "该数据已经加锁，你没有权力操作数据!";
        EXPECT_EQ(refusal([&] { theirs->BeginEdit(); }), held);
        EXPECT_EQ(refusal([&] { theirs->CheckDelete(); }), held);
        EXPECT_EQ(refusal([&] { theirs->Unlock(); }), "解铃还需系铃人，你没权力解锁!");

        // The holder edits and unlocks; then anyone may.
        ASSERT_TRUE(mine->BeginEdit());
        mine->list().setValue("expand12", 20.0);
        mine->SaveRecord();
        // Only after the holder saves and unlocks can the other workstation edit and delete.
        mine->Unlock();
        theirs->Refresh();
        EXPECT_TRUE(theirs->BeginEdit());
        theirs->CancelEdit();
        EXPECT_TRUE(theirs->CheckDelete());
    }
    auto empty = editor(formcode::OtherIncome);
    // The rows are deleted after the editor loaded them, and then it reloads an empty list. Lock
    // and Unlock refuse, while BeginEdit and CheckDelete just return false.
    dm->Exec("delete from baseinfo where flag = 8");
    empty->Refresh();
    EXPECT_EQ(refusal([&] { empty->Lock(); }), "没有需要加锁的信息!");
    EXPECT_EQ(refusal([&] { empty->Unlock(); }), "没有需要解锁的信息!");
    EXPECT_FALSE(empty->BeginEdit());
    EXPECT_FALSE(empty->CheckDelete());
}

TEST_F(BaseinfoEditor, DepositOffsetAddsTheNegativeAmount)
{
    ScopedClock clock(QDate(2026, 4, 1));
    auto deposits = editor(formcode::BookingDeposits);
    add(*deposits, {{"name", "王五"}, {"code", "1#101"}, {"expand1", "13800000000"}, {"expand12", 500.0},
                    {"expand9", QDate(2026, 3, 1)}});
    EXPECT_EQ(count("select * from baseinfo where flag = 29 and dxze = '伍佰元整'"), 1);
    // The offset is a second record of -500 that copies the name, room and phone, is marked 定金对冲
    // and is dated 1 April by the clock. It still reads 伍佰元整 in dxze, and the two amounts sum to
    // zero.
    ASSERT_TRUE(deposits->OffsetDeposit());
    EXPECT_EQ(deposits->list().recordCount(), 2);
    EXPECT_EQ(count("select * from baseinfo where flag = 29 and expand12 = -500 and expand20 = '定金对冲' "
                    "and name = '王五' and code = '1#101' and expand1 = '13800000000' and expand9 = '2026-04-01' "
                    "and dxze = '伍佰元整'"),
              1);
    EXPECT_EQ(dm->Scalar("select sum(expand12) from baseinfo where flag = 29").toDouble(), 0.0);

    // The voucher reads the current record.
    const Statement voucher = deposits->voucherStatement();
    // The statement binds the kind's flag, 29, and the id of the list's current record, which is
    // the offset just added.
    EXPECT_EQ(voucher.params, (QVariantList{29, deposits->list().value("id")}));
    EXPECT_TRUE(editor(formcode::RoomTypes)->voucherStatement().isEmpty());
    Query rows(dm.get(), "voucher");
    deposits->OpenVoucher(rows);
    ASSERT_EQ(rows.recordCount(), 1);
    EXPECT_EQ(rows.value("id"), deposits->list().value("id"));
    // rows still held the deposit voucher here; a kind without a voucher empties it rather than
    // leaving it as it was.
    editor(formcode::RoomTypes)->OpenVoucher(rows);
    EXPECT_TRUE(rows.isEmpty()) << "a kind without a voucher leaves the rows empty";
}

TEST_F(BaseinfoEditor, OperatorsGetHashedPasswordsAndTheirRightsAtTheNextLogin)
{
    auto operators = editor(formcode::Operators);
    operators->AddRecord();
    operators->list().setValue("code", "li");
    operators->list().setValue("name", "李四");
    operators->list().setValue("is_field3", true); // 操作员管理
    operators->list().setValue("isby9", true);     // 日收费报表
    // A new operator may enter the staff's page only, until allowed more.
    EXPECT_TRUE(operators->list().boolean("role_staff"));
    EXPECT_FALSE(operators->list().boolean("role_admin"));
    EXPECT_FALSE(operators->list().boolean("qx_ql"));
    operators->list().setValue("role_admin", true);
    // The password is given to SaveRecord, not set on the list, and expand1 then holds something
    // other than the plain text.
    operators->SaveRecord(QStringLiteral("p' 1"));
    const QString stored = dm->Scalar("select expand1 from baseinfo where code = 'li'").toString();
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_FALSE(stored.contains("p' 1"));

    // Each login starts from a disconnected database and signs li in as administrator through a
    // fresh controller. It returns the result with the rights enabled on the surface.
    auto login = [&](const QString &password) {
        RecordingSurface surface;
        dm->Disconnect();
        Tclass_ctr_login ctr(*dm, surface);
        const LoginOutcome outcome = ctr.TryLogin("li", password, Role::Administrator);
        return std::make_pair(outcome.result, surface.rights);
    };
    const auto [result, rights] = login("p' 1");
    EXPECT_EQ(result, LoginResult::Accepted);
    // The ticked is_field3 and isby9 show up as act_opr_edit and act_qry_day, while act_kzt stays
    // off until expand10 is ticked below.
    EXPECT_TRUE(rights.value("act_opr_edit"));
    EXPECT_TRUE(rights.value("act_qry_day"));
    EXPECT_FALSE(rights.value("act_kzt"));
    EXPECT_EQ(login("wrong").first, LoginResult::WrongPassword);

    // An administrator resets a forgotten password to none; editing without
    // a new password keeps it.
    operators = editor(formcode::Operators);
    // Row 1 is li, since row 0 is system.
    operators->list().setCurrentRow(1);
    ASSERT_TRUE(operators->BeginEdit());
    operators->list().setValue("expand10", true); // 控制台
    // SaveRecord without a password keeps the stored one: "p' 1" still logs in and now enables
    // act_kzt.
    operators->SaveRecord();
    EXPECT_EQ(login("p' 1").second.value("act_kzt"), true);
    operators = editor(formcode::Operators);
    operators->list().setCurrentRow(1);
    ASSERT_TRUE(operators->BeginEdit());
    operators->SaveRecord(QString());
    EXPECT_EQ(login("").first, LoginResult::Accepted);
}

TEST_F(BaseinfoEditor, TheLoggedInOperatorCannotShutThemselvesOut)
{
    auto operators = editor(formcode::Operators);
    operators->AddRecord();
    operators->list().setValue("code", "li");
    operators->list().setValue("is_field3", true);
    operators->list().setValue("role_admin", true);
    operators->SaveRecord(QStringLiteral("1"));
    const qint64 li = dm->Scalar("select id from baseinfo where code = 'li'").toLongLong();

    operators = editor(formcode::Operators);
    // li is signed in under the Administrator role.
    operators->setSignedInOperator(li, Role::Administrator);
    operators->list().setCurrentRow(1);
    ASSERT_EQ(operators->list().integer("id"), li);
    const struct {
        const char *column;
        const char *refusal;
    } cases[] = {
        {"role_admin", "不能取消当前登录操作员正在使用的界面!"},
        {"is_field3", "不能取消当前登录操作员自己的操作员管理权限!"},
    };
    // Clearing role_admin or is_field3 on their own record is refused with a message of its own
    // and then cancelled, so both stay stored as 1, summing to 2.
    for (const auto &c : cases) {
        ASSERT_TRUE(operators->BeginEdit());
        operators->list().setValue(c.column, false);
        EXPECT_EQ(test::refusal([&] { operators->SaveRecord(); }), QString::fromUtf8(c.refusal));
        operators->CancelEdit();
    }
    EXPECT_EQ(test::refusal([&] { operators->CheckDelete(); }), QStringLiteral("不能删除当前登录的操作员!"));
    EXPECT_EQ(dm->Scalar("select role_admin + is_field3 from baseinfo where code = 'li'").toInt(), 2);
    // Another role of their own may go.
    ASSERT_TRUE(operators->BeginEdit());
    // li is not signed in under the staff role, so clearing it saves.
    operators->list().setValue("role_staff", false);
    EXPECT_NO_THROW(operators->SaveRecord());
}
