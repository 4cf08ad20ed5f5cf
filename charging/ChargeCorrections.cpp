#include "charging/ChargeCorrections.h"

#include "base/AmountInWords.h"
#include "base/Money.h"
#include "tenancy/FirstCharge.h"
#include "data/DataModule.h"
#include "data/Dialect.h"
#include "data/Query.h"

namespace tw {

const BaseinfoKind &paidChargeKind()
{
    static const BaseinfoKind kind = [] {
        BaseinfoKind k;
        k.formCode = kChargeCorrectionForm;
        k.caption = QStringLiteral("收费数据纠正");
        k.panelCaption = QStringLiteral("收费信息框");
        k.deleteName = QStringLiteral("收费信息");
        k.locks = true;
        k.table = QStringLiteral("cb");
        const auto amount = [](const char *column, const char *label) { return amountField(column, label); };
        PanelField cycle = panelField("jzlx", "收费类型", FieldKind::Choice);
        cycle.choices = paymentCycles();
        k.fields = {panelField("fw_code", "房号", FieldKind::ReadOnly), panelField("lxr", "联系人", FieldKind::ReadOnly),
                    panelField("lxdh", "联系电话", FieldKind::ReadOnly), panelField("jfdate1", "结算时间", FieldKind::ReadOnly),
                    panelField("thismonth", "结算月份", FieldKind::ReadOnly), panelField("js_man", "加锁人", FieldKind::ReadOnly),
                    amount("ysje", "应收金额"), amount("ssje", "财务实收金额"),
                    panelField("cldate", "财务收费日期", FieldKind::Date), panelField("zjyxq", "租金有效期", FieldKind::Date),
                    cycle, amount("yskye", "本次结余"), amount("up_yskye", "上次结余"), amount("znj", "滞纳金"),
                    amount("fwzj", "房屋租金")};
        k.fields << feeFields();
        k.fields << panelField("enddate", "合同结束日期", FieldKind::Date) << amount("fwzj_new", "新的每月租金");
        k.focusColumn = QStringLiteral("ysje");
        k.columns = {listColumn("thismonth", "结算月份"), listColumn("fw_code", "房号"), listColumn("fwcode", "内部编码"),
                     listColumn("lxr", "联系人"), listColumn("ysje", "应收金额"), listColumn("ssje", "财务实收金额"),
                     listColumn("cldate", "财务收费日期"), listColumn("yskye", "本次结余"),
                     listColumn("zjyxq", "租金有效期"), listColumn("upthismonth", "上次结算月份"),
                     listColumn("fwzj", "房租"), listColumn("jzlx", "收费类型"), listColumn("jfdate1", "结算时间"),
                     listColumn("lxdh", "联系电话"), listColumn("istrue", "有效记录", ColumnShow::Check),
                     listColumn("js_man", "加锁人"), listColumn("js_date", "加锁/解锁时间")};
        return k;
    }();
    return kind;
}

void OpenPaidCharges(TDM &dm, Query &list, const PaidChargeFilter &f)
{
    QString sql = QStringLiteral("select * from cb where isover = 1 and %1 and %2")
                      .arg(sql::likeClause(QStringLiteral("fw_code")), sql::likeClause(QStringLiteral("fwcode")));
    QVariantList params{sql::likePattern(f.roomCode), sql::likePattern(f.internalCode)};
    if (f.month != 0) {
        sql += QStringLiteral(" and thismonth = ?");
        params << f.month;
    }
    dm.OpenQuery(Statement(sql + QStringLiteral(" order by thismonth, fw_code, id"), params), list);
}

void SaveChargeCorrection(TDM &dm, Query &list)
{
    list.setValue(QStringLiteral("dxze"), AmountInWords(RoundCents(list.number(QStringLiteral("ssje")))));
    dm.PostMarked(list);
}

} // namespace tw
