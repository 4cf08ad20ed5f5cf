#pragma once
// The captions of the configurable fees, the meters and the equipment
// boxes, as the landlord names them: kept in fields.ini of the data folder (section
// Ffield), read at start into appState().fields. Widget-free: a refused
// save throws.
#include "base/AppState.h"

#include <QStringList>

namespace tw {

class TDM;

// Names landlords commonly give the custom fees and the equipment, offered
// to pick from.
const QStringList &commonFeeCaptions();
const QStringList &commonEquipmentCaptions();

// The captions with the fees and the equipment that are not named yet
// filled from the common names: a custom fee (field1..field6) or an
// equipment box counts as not named when its caption is empty, the
// delivered placeholder ("自定义费") or the same as an earlier one of its
// group. Each gets the next common name that no fee (equipment) of the
// group has; when they run out, it is left empty. Named ones stay.
FieldCaptions proposedFieldCaptions(const FieldCaptions &current);

// Writes the captions of the fees (field0, field01, field1..field6), the
// meters (rs, ls, db, mq) and the equipment (sb1..sb20) to fields.ini in the
// data folder, trimmed, keeping the file's other keys, and makes them the
// captions of this run (appState().fields). Logged as "字段名称修改" with the
// captions before → after, in the same transaction as the file is written.
// Throws FieldError, its field the caption's key, for a caption longer than
// 20 characters, one that an earlier one of its group (the eight fees, the
// four meters, the twenty boxes) has already, or an empty meter caption;
// empty fee and equipment captions are allowed (an unused fee or box).
// UserError when the file cannot be written. Nothing is changed then.
void saveFieldCaptions(TDM &dm, const FieldCaptions &captions);

} // namespace tw
