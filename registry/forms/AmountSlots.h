#pragma once
// The amounts of a record typed into an input panel, by column: each a
// member of the record or one of its six custom fees (field1..field6).
#include "base/Notifier.h"
#include "base/Numbers.h"
#include "widgets/RecordWidgets.h"

#include <algorithm>
#include <vector>

namespace tw {

template <class Record>
struct AmountSlot {
    const char *column;
    double Record::*field = nullptr;
    int index = -1; // of Record::custom
};

template <class Record>
using AmountSlots = std::vector<AmountSlot<Record>>;

// The slots given, then field1..field6 as the record's custom fees.
template <class Record>
AmountSlots<Record> withCustomFees(AmountSlots<Record> slots)
{
    static const char *const custom[6] = {"field1", "field2", "field3", "field4", "field5", "field6"};
    for (int i = 0; i < 6; ++i)
        slots.push_back({custom[i], nullptr, i});
    return slots;
}

template <class Record>
double &slotOf(Record &r, const AmountSlot<Record> &s)
{
    return s.field ? r.*(s.field) : r.custom[size_t(s.index)];
}

template <class Record>
bool isSlotColumn(const AmountSlots<Record> &slots, const QString &column)
{
    return std::any_of(slots.begin(), slots.end(), [&](const AmountSlot<Record> &s) { return column == QLatin1String(s.column); });
}

// Shows the amounts with two decimals.
template <class Record>
void showAmounts(PanelEntries &entries, const AmountSlots<Record> &slots, const Record &r)
{
    Record copy = r;
    for (const AmountSlot<Record> &s : slots)
        entries.setText(QString::fromLatin1(s.column), QString::number(slotOf(copy, s), 'f', 2));
}

// Takes the amounts as typed (empty is 0); false, told and focused at one
// that is no number.
template <class Record>
bool takeAmounts(PanelEntries &entries, const AmountSlots<Record> &slots, Record &r)
{
    for (const AmountSlot<Record> &s : slots) {
        const QString column = QString::fromLatin1(s.column);
        const QString text = entries.text(column).trimmed();
        if (!IsNumberText(text)) {
            notifier().warn(kNotNumericMessage);
            entries.focus(column);
            return false;
        }
        slotOf(r, s) = text.toDouble();
    }
    return true;
}

} // namespace tw
