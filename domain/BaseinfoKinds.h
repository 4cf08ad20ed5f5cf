#pragma once
// The kinds of master data that the base-information editor serves: for each
// form code the base-information flag, the shared query, the list columns,
// the input panel, the required fields, the key that must be unique and the
// names used in the messages. One table for the editor's rules and its window.
#include <QList>
#include <QString>
#include <QStringList>

namespace tw {

// How an input-panel field is edited.
enum class FieldKind {
    Text,       // one line of text
    ReadOnly,   // shown, not typed (filled by the program)
    Amount,     // a number in yuan; checked when the cursor leaves it
    Number,     // a number that is not money (a unit price)
    Date,       // a date, stored as "yyyy-mm-dd"
    Memo,       // several lines of text
    Choice,     // one of the fixed texts in `choices`
    TypeLookup, // `main_tree` := id of a base-information row of kind `lookupFlag`, shown by its code
    Password,   // the operator's password: never shown, only set anew
    Check,      // a yes/no box (operator rights)
    RoomNumber, // a room number, typed (a room picker will fill it)
    Building,   // a building number, chosen from the buildings (kind 16)
};

struct PanelField {
    QString column;
    QString label;   // without the trailing "："
    FieldKind kind = FieldKind::Text;
    QStringList choices;   // Choice
    int lookupFlag = 0;    // TypeLookup
    QString suffix;        // text after the field, e.g. "（元）"
    // Caption from fields.ini instead of `label` ("field0", "rs", "sb1", ...);
    // unit prices ("rs", "ls", "db", "mq") read caption + "单价".
    QString configKey;
    QString quantityColumn; // Check: the quantity that goes with the box
    bool hidden = false;    // kept on the record, not shown
    bool readOnly = false;  // shown (a memo or a date too), never written back
    // Caption of a box of its own under the input panel, which the
    // browse/edit switching leaves alone; empty: the input panel.
    QString box;
};

// How a list column shows its value.
enum class ColumnShow {
    Value,         // as stored (money with two decimals)
    PasswordState, // "已设置" or "未设置" instead of the stored hash
    Check,         // a tick
    Tenancy,       // from the room's current tenancy: "zkhname", "jzlx" or "jfdate"
};

struct ListColumn {
    QString column;
    QString caption;
    ColumnShow show = ColumnShow::Value;
    QString configKey; // caption from fields.ini instead of `caption`
};

struct RequiredField {
    QString column; // a TypeLookup field is checked by its shown name
    QString label;  // the message is label + "不能为空!"
};

// A value a new record starts with.
struct FieldDefault {
    enum Value { Today, Operator, Text };
    QString column;
    Value value = Text;
    QString text; // Text
};

struct BaseinfoKind {
    int formCode = 0;
    int flag = 0;
    QString caption;      // window caption
    QString queryName;    // shared query of the data module
    QString statement;    // the query's statement
    QString panelCaption; // caption of the input panel
    QList<ListColumn> columns;
    QList<PanelField> fields;
    QString focusColumn;  // where the cursor goes after Add and Edit
    QList<RequiredField> required;
    QString keyColumn;    // must be unique within the kind ("code", "expand4"); empty: no check
    QString keyName;      // in "<name>已经存在,请输入其他<name>"
    QString deleteName;   // in "是否要删除该<name>" and "<name>已经使用,不能进行删除!"
    bool locks = false;   // rows carry locks: edit and delete check them; lock and unlock commands
    QString note;         // a note shown under the page
    QString voucher;      // template of the voucher print ("Deposit", "Other", "Other1"); empty: none
    QString voucherCaption; // caption of the print button
    bool offset = false;  // the deposit-offset command
    bool footer = false;  // footer with the record count and the sum of the amounts
    bool operators = false; // the operator page: rights columns and password
    QString table = QStringLiteral("baseinfo"); // where the rows live and their ids come from
    QList<FieldDefault> defaults; // values a new record starts with
    QString roomIdColumn; // takes the id of the room whose number is entered
    // A record whose doneColumn is true may be neither edited nor deleted
    // (doneMessage tells why).
    QString doneColumn;
    QString doneMessage;
    bool exportable = true; // the list may be exported
    // The input panel stays open while browsing; typing there starts editing
    // the shown record.
    bool alwaysEditable = false;
};

// Building blocks of the kind tables (texts in UTF-8).
PanelField panelField(const char *column, const char *label, FieldKind kind = FieldKind::Text);
// An amount field; configKey: its caption comes from fields.ini.
PanelField amountField(const char *column, const char *label, const char *configKey = "");
ListColumn listColumn(const char *column, const char *caption, ColumnShow show = ColumnShow::Value,
                      const char *configKey = "");
// The fixed fees every charge carries, captioned from fields.ini: dsf
// (field0), swf (field01) and field1..field6; as panel fields and as list
// columns.
QList<PanelField> feeFields();
QList<ListColumn> feeListColumns();
// A kind with its form code, flag, window caption, query (name and
// statement) and input-panel caption; the rest left to fill in.
BaseinfoKind kindOf(int code, int flag, const char *caption, const char *query, const char *statement,
                    const char *panel);

// The caption fields.ini gives a configurable field ("field0", "rs", "sb3",
// ...); unit prices ("rs", "ls", "db", "mq") read caption + "单价".
QString configuredCaption(const QString &key);
// The label of a panel field, without the trailing "：".
QString fieldLabel(const PanelField &f);

// Every kind of the first editor window, in form-code order.
const QList<BaseinfoKind> &baseinfoKinds();
// The kind of a form code; nullptr when the editor does not serve it.
const BaseinfoKind *baseinfoKind(int formCode);
// The kind of a form code among `kinds`; nullptr when none has it.
const BaseinfoKind *findKind(const QList<BaseinfoKind> &kinds, int formCode);

namespace formcode {
inline constexpr int BookingDeposits = 4;
inline constexpr int TenantTypes = 11;
inline constexpr int OtherIncome = 17;
inline constexpr int ClientEvents = 18;
inline constexpr int Operators = 35;
inline constexpr int RoomTypes = 66;
inline constexpr int Buildings = 81;
inline constexpr int ExpenseTypes = 83;
inline constexpr int OtherExpenses = 84;
inline constexpr int Equipment = 200;
inline constexpr int OtherIncomeTypes = 203;
} // namespace formcode

} // namespace tw
