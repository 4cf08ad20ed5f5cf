/*
 * Proposes, checks and stores the captions of the fees, meters and equipment boxes. captionOf maps
 * each fields.ini key to its member of FieldCaptions, so the three key lists drive every loop.
 * propose fills the unnamed slots of a group from a list of common names, and checkGroup refuses a
 * group's bad captions. saveFieldCaptions trims a copy and checks all three groups before anything
 * is written. It then logs the change and writes the file in one transaction, and only after that
 * copies the captions into appState().fields.
 */
#include "shell/FieldCaptionSettings.h"

#include "base/Errors.h"
#include "base/Log.h"
#include "data/DataModule.h"
#include "domain/OperationLog.h"

#include <QHash>
#include <QSet>

namespace tw {

namespace {

// A caption equal to this counts as unnamed in propose, like an empty one.
const QString kPlaceholderFee = QStringLiteral("自定义费");
// Compared with QString::size() of the trimmed caption.
constexpr int kLongestCaption = 20;

// The caption of a key of fields.ini ("field0", "field01", "field1".."field6",
// "rs", "ls", "db", "mq", "sb1".."sb20").
template <class Captions>
auto &captionOf(Captions &c, const QString &key)
{
    // "field0" and "field01" must be matched before the generic "field" branch below, whose index
    // arithmetic covers only field1..field6.
    if (key == QLatin1String("field0"))
        return c.field0;
    if (key == QLatin1String("field01"))
        return c.field01;
    if (key == QLatin1String("rs"))
        return c.rs;
    if (key == QLatin1String("ls"))
        return c.ls;
    if (key == QLatin1String("db"))
        return c.db;
    if (key == QLatin1String("mq"))
        return c.mq;
    // "field3" gives mid(5) "3", index 2; anything not matched above is read as an equipment key:
    // "sb12" gives index 11. There is no range check, and every caller passes keys from the three
    // lists below.
    if (key.startsWith(QLatin1String("field")))
        return c.field[size_t(key.mid(5).toInt() - 1)];
    return c.sb[size_t(key.mid(2).toInt() - 1)];
}

QStringList feeKeys()
{
    // The eight fee keys, the two fixed ones first; propose and checkGroup scan them in this
    // order.
    QStringList keys{QStringLiteral("field0"), QStringLiteral("field01")};
    for (int i = 1; i <= 6; ++i)
        keys << QStringLiteral("field%1").arg(i);
    return keys;
}

QStringList meterKeys()
{
    return {QStringLiteral("rs"), QStringLiteral("ls"), QStringLiteral("db"), QStringLiteral("mq")};
}

QStringList equipmentKeys()
{
    QStringList keys;
    for (int i = 1; i <= 20; ++i)
        keys << QStringLiteral("sb%1").arg(i);
    return keys;
}

// The operator's name for a slot, used in the refusals and as the label in the change log.
QString slotName(const QString &key)
{
    if (key == QLatin1String("field0"))
        return QStringLiteral("固定费用1名称");
    if (key == QLatin1String("field01"))
        return QStringLiteral("固定费用2名称");
    // "field4" gives "自定义费用4名称".
    if (key.startsWith(QLatin1String("field")))
        return QStringLiteral("自定义费用%1名称").arg(key.mid(5));
    static const QHash<QString, QString> meters{{QStringLiteral("rs"), QStringLiteral("热水表名称")},
                                                {QStringLiteral("ls"), QStringLiteral("冷水表名称")},
                                                {QStringLiteral("db"), QStringLiteral("电表名称")},
                                                {QStringLiteral("mq"), QStringLiteral("燃气表名称")}};
    if (meters.contains(key))
        return meters.value(key);
    // "sb7" gives "设备7名称".
    return QStringLiteral("设备%1名称").arg(key.mid(2));
}

// Fills the captions of `keys` that are not named from `common`.
void propose(FieldCaptions &c, const QStringList &keys, const QStringList &fixed, const QStringList &common)
{
    // First pass: a key stays named unless its caption is empty, the placeholder, or repeats one
    // kept earlier. A fixed key is always kept, even when empty. Example: field1 "网费", field2
    // "网费", field3 "" keeps field1 and opens field2 and field3.
    QSet<QString> used;
    QStringList open;
    for (const QString &key : keys) {
        const QString caption = captionOf(c, key).trimmed();
        const bool placeholder = caption.isEmpty() || caption == kPlaceholderFee || used.contains(caption);
        if (placeholder && !fixed.contains(key))
            open << key;
        else
            used.insert(caption);
    }
    qsizetype next = 0;
    // Second pass: each open key takes the next common name not yet used, and next never moves
    // back. Continuing the example, field2 gets "管理费" and field3 gets "卫生费". Once the list runs
    // out, the key is set empty.
    for (const QString &key : open) {
        while (next < common.size() && used.contains(common[next]))
            ++next;
        captionOf(c, key) = next < common.size() ? common[next++] : QString();
        // Recording the assigned name keeps later open keys from taking it again.
        used.insert(captionOf(c, key));
    }
}

// Refuses a caption that is too long or repeats an earlier one of its
// group, and an empty one where the group needs every name.
void checkGroup(const FieldCaptions &c, const QStringList &keys, bool required = false)
{
    // Checks run in key order, and the first failure throws. For a repeat, the earlier slot is
    // accepted and the later one is named in the error.
    QSet<QString> seen;
    for (const QString &key : keys) {
        const QString caption = captionOf(c, key).trimmed();
        if (caption.size() > kLongestCaption)
            throw FieldError(key, QStringLiteral("%1太长，最多%2个字!").arg(slotName(key)).arg(kLongestCaption));
        if (caption.isEmpty() && required)
            throw FieldError(key, slotName(key) + QStringLiteral("不能为空!"));
        if (caption.isEmpty())
            continue;
        if (seen.contains(caption))
            throw FieldError(key, QStringLiteral("名称“%1”重复了，请改用其他名称!").arg(caption));
        seen.insert(caption);
    }
}

} // namespace

const QStringList &commonFeeCaptions()
{
    static const QStringList names{QStringLiteral("管理费"), QStringLiteral("卫生费"), QStringLiteral("网费"),
                                   QStringLiteral("停车费"), QStringLiteral("电梯费"), QStringLiteral("垃圾费")};
    return names;
}

const QStringList &commonEquipmentCaptions()
{
    static const QStringList names{QStringLiteral("空调"),   QStringLiteral("热水器"), QStringLiteral("洗衣机"),
                                   QStringLiteral("冰箱"),   QStringLiteral("电视"),   QStringLiteral("床"),
                                   QStringLiteral("衣柜"),   QStringLiteral("书桌"),   QStringLiteral("宽带"),
                                   QStringLiteral("燃气灶"), QStringLiteral("油烟机"), QStringLiteral("沙发")};
    return names;
}

FieldCaptions proposedFieldCaptions(const FieldCaptions &current)
{
    // Works on a copy; the caller's captions are not changed.
    FieldCaptions c = current;
    // The two fixed fees keep their names; the custom ones take the rest.
    propose(c, feeKeys(), {QStringLiteral("field0"), QStringLiteral("field01")}, commonFeeCaptions());
    propose(c, equipmentKeys(), {}, commonEquipmentCaptions());
    return c;
}

void saveFieldCaptions(TDM &dm, const FieldCaptions &captions)
{
    // Trimmed first, so the checks, the change log and the file all see the same values.
    FieldCaptions typed = captions;
    const QStringList keys = feeKeys() + meterKeys() + equipmentKeys();
    for (const QString &key : keys)
        captionOf(typed, key) = captionOf(typed, key).trimmed();
    // All checks run before the transaction, so a FieldError leaves the file, the log and appState
    // untouched.
    checkGroup(typed, feeKeys());
    checkGroup(typed, meterKeys(), true);
    checkGroup(typed, equipmentKeys());

    const QString path = appState().fieldsIniPath();
    // Taken before appState is updated below, so the change list shows old → new.
    const FieldCaptions before = appState().fields;
    dm.inTransaction([&] {
        ChangeList changes;
        for (const QString &key : keys)
            changes.add(slotName(key), captionOf(before, key), captionOf(typed, key));
        logOperation(dm, QStringLiteral("字段名称修改"), QStringLiteral("费用、表和设备名称"), changes.text());
        // The file last: when it cannot be written, the record goes too.
        if (!saveFieldCaptions(path, typed)) {
            LogDetail(QStringLiteral("fields.ini"), QStringLiteral("cannot write ") + path);
            // Throwing out of the lambda is what undoes the log entry written above.
            throw UserError(QStringLiteral("费用和设备名称无法保存到文件：") + path);
        }
    });
    // The run's captions change only once the transaction has returned, so a failed save leaves
    // them as they were.
    for (const QString &key : keys)
        captionOf(appState().fields, key) = captionOf(typed, key);
}

} // namespace tw
