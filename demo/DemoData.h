#pragma once
// The demonstration property: a year of a small letting business made with
// the program's own operations, for a first look at the program, and a large
// property made quickly for measurements. Widget-free; the same options give
// the same data.
#include <QDate>
#include <QString>

namespace tw {

class TDM;

// What a property holds, as the demonstration reports it.
struct PropertyFigures {
    int buildings = 0;
    int rooms = 0;
    int letRooms = 0;        // expand10 = 1
    int tenancies = 0;       // every check-in
    int checkOuts = 0;
    int charges = 0;         // valid charge records
    int openCharges = 0;     // valid and not paid
    int roomsOwing = 0;      // a let room with a positive balance
    int roomsInAdvance = 0;  // a let room with a negative balance
    int roomsLapsed = 0;     // a let room whose rent validity lies before today
    int otherIncome = 0;     // kind 8
    int otherExpenses = 0;   // kind 23
    double owed = 0;         // the positive balances of the let rooms
};
PropertyFigures CountProperty(TDM &dm, const QDate &today);
// The figures in one line for the operator or a log.
QString describe(const PropertyFigures &f);

struct DemoOptions {
    QDate today;          // the last day of the history
    quint32 seed = 20240; // names, numbers and readings follow from it
    QString op = QStringLiteral("system");
};

// Fills an empty property (no rooms) with the demonstration: two buildings,
// forty rooms of three types, their tenants with identity numbers, check-ins
// over the year before `today`, every settlement with meter readings and
// its payment on the days they fall due (some paid in part, some in
// advance, a few not yet, one tenant who stopped paying months ago), one
// check-out, other income and other expenses. Everything goes through the
// operations the windows call, with the clock moved to each day, and lands
// in one transaction. The data module must be connected with its shared
// queries. Throws UserError when the property has rooms already, and
// whatever an operation throws; nothing is written then.
PropertyFigures GenerateDemoData(TDM &dm, const DemoOptions &options);

struct BulkDemoOptions {
    int rooms = 5000;
    int months = 3;       // settled months after the check-ins
    QDate today;
    quint32 seed = 20240;
    QString op = QStringLiteral("system");
};

// A large property of the same shapes, quickly: rooms made in batches of a
// building, clients written directly, every ninth room vacant, the others
// checked in during the month `months` + 1 before today and settled for
// each following month in one batch per month, then collected (every
// seventh room owes part, every eleventh paid ahead, every thirteenth has not
// paid its last charge). One transaction; needs only the connection.
PropertyFigures GenerateBulkDemoData(TDM &dm, const BulkDemoOptions &options);

// The program's start with --demo: connects, fills the property when it has
// no rooms yet and disconnects again. Returns the figures and whether it
// generated them.
struct DemoStart {
    bool generated = false;
    PropertyFigures figures;
};
DemoStart PrepareDemoProperty(TDM &dm, const QDate &today);

} // namespace tw
