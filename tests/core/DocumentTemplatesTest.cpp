// Every printed document from the statement its command runs to the PDF read
// back: the delivered template, the rows of a let room's tenancy, charges,
// check-out, supplementary charge and vouchers, and the named texts the
// command writes.
#include "support/DbFixture.h"

#include "base/AmountInWords.h"
#include "base/Clock.h"
#include "charging/Payments.h"
#include "charging/SingleSettlement.h"
#include "charging/Supplementary.h"
#include "data/Query.h"
#include "print/ReportEngine.h"
#include "registry/Baseinfo.h"
#include "domain/BaseinfoKinds.h"
#include "registry/Rooms.h"
#include "tenancy/CheckIn.h"
#include "tenancy/CheckOut.h"

#include <functional>

using namespace tw;
using tw::test::missingIn;
using tw::test::pdfText;
using tw::test::withoutBlanks;

namespace {

// Written into cs.comp in SetUp; every case expects it on the printed sheet.
const QString kCompany = QStringLiteral("福安物业管理有限公司");
// Set as the current operator and passed to each Open function, so it shows as the issuer on
// receipts and vouchers.
const QString kOperator = QStringLiteral("李会计");

class DocumentTemplates : public tw::test::DbFixture {
protected:
    // Builds one let room with a full history and one vacant room, so each command has rows to
    // print and the empty-statement test has a room with nothing to print.
    void SetUp() override
    {
        DbFixture::SetUp();
        // Sets the program directory to the source tree.
        appState().programDir = tw::test::sourceDir();
        appState().currentOperator = kOperator;
        // Maps field keys to the names the documents print. For example, sb1 names the equipment
        // counted in sbsl1, which the contract prints as a count after that name.
        configureCaptions("field0=物业费\nfield01=卫生费\nfield1=网络费\nls=冷水\ndb=电\nsb1=空调\n");
        dm->Exec(Statement("update cs set comp = ?", {kCompany}));
        // Opens the database again so the settings, including the company just written, are read
        // anew. An exception here stops the test before any case runs.
        ASSERT_NO_THROW(dm = secondWorkstation()); // reads the settings again

        // A building, a let room with its tenant and a vacant room.
        dm->Exec("insert into baseinfo(id, flag, code, expand4) values(1010, 16, '莲花路88号福安公寓', 'A1')");
        // Room 30 is let (expand10 = 1) and carries the description and area the contract and
        // bills print. Room 31 is vacant (expand10 = 0) and has no tenancy.
        dm->Exec("insert into baseinfo(id, flag, code, expand7, expand1, expand20, expand10, expand13, expand14, "
                 "expand30, sbsl1) values(30, 4, 'A1#101', 'A1', '36.5', '朝南带阳台', 1, 50, 20, '东区管理处', 2), "
                 "(31, 4, 'A1#102', 'A1', '20', '', 0, 50, 20, '东区管理处', 0)");
        // The tenant whose identity number and contact details the contract and deposit slip
        // print.
        dm->Exec("insert into baseinfo(id, flag, code, name, expand2, expand3, expand4, istrue) values(1040, 2, 'K40', "
                 "'陈建国', '440301198506153217', '王丽', '13800138000', 1)");
        // The current tenancy of room 30. The deposit sbyj 3900 is yj1 3600 + yj2 200 + yj3 100 +
        // yj4 0. The ysje of 5770 is the check-in receipt total.
        dm->Exec("insert into client_into(id, istrue, fw_id, kh_id, fw_code, glc, zkhname, lxdh, jzlx, jfdate, "
                 "startdate, enddate, fwzj, sbyj, yj1, yj2, yj3, yj4, yjfy, ysje, rzds, field1, kdrq) values(50, 1, 30, "
                 "1040, 'A1#101', '东区管理处', '陈小华', '13912345678', '月交租', 5, '2024-01-05', '2025-01-04', 1800, "
                 "3900, 3600, 200, 100, 0, 1800, 5770, 50, 20, '2024-01-05')");
        // An open read charge, a rent-free one, and a paid one, each with the
        // contract end the settlement wrote.
        const char *charge = "insert into cb(id, fw_id, fw_code, glc, lxr, thismonth, istrue, isover, iscb, cb_update, "
                             "cb_thisdate, up_cbdatetime, cbdatetime, upls, ls, lsyl, sfprice, lsfy, upydl, df, ydl, "
                             "dfprice, ydfy, fwzj, dsf, swf, field1, up_yskye, znj, qfday, ysje, ssje, yskye, cldate, "
                             "oprman_sf, enddate) values ";
        // Charge 60 is open: 42 water + 120 electricity + 1800 rent + 50 + 20 + 15 fees + 100
        // carried + 12.5 late fee = 2159.5. Charge 61 is open with fwzj -1, a rent reduction.
        // Charge 62 is paid: 35 + 80 + 1800 + 85 = 2000 due, 1800 received, 200 left.
        dm->Exec(QString::fromUtf8(charge) +
                 "(60, 30, 'A1#101', '东区管理处', '陈小华', 202403, 1, 0, 1, '2024-03-05', '2024-04-04', "
                 "'2024-02-05', '2024-03-05', 100, 112, 12, 3.5, 42, 1000, 1150, 150, 0.8, 120, 1800, 50, 20, 15, 100, "
                 "12.5, 5, 2159.5, 0, 0, null, null, '2025-01-04'), "
                 "(61, 30, 'A1#101', '东区管理处', '陈小华', 202404, 1, 0, 1, '2024-04-05', '2024-05-04', "
                 "'2024-03-05', '2024-04-05', 112, 120, 8, 3.5, 28, 1150, 1250, 100, 0.8, 80, -1, 50, 20, 15, 0, 0, 0, "
                 "193, 0, 0, null, null, '2025-01-04'), "
                 "(62, 30, 'A1#101', '东区管理处', '陈小华', 202402, 1, 1, 1, '2024-02-05', '2024-03-04', "
                 "'2024-01-05', '2024-02-05', 90, 100, 10, 3.5, 35, 900, 1000, 100, 0.8, 80, 1800, 50, 20, 15, 0, 0, "
                 "0, 2000, 1800, 200, '2024-02-06', '王出纳', '2025-01-04')");
        // Check-out 70 refunds 2780, which is the 3900 deposit less 600 + 300 + 50 + 20 + 15 + 35
        // + 100.
        dm->Exec("insert into tf(id, fw_id, fw_code, glc, lxr, lxdh, jzlx, fwzj, tfdate, cldate, kdr, yj, yj1, yj2, yj3, "
                 "yj4, thfz, wyj, dsf, swf, field1, lsfy, yskye, tfje, memo) values(70, 30, 'A1#101', '东区管理处', '陈小华', "
                 "'13912345678', '月交租', 1800, '2024-03-20', '2024-03-20', '王出纳', 3900, 3600, 200, 100, 0, 600, "
                 "300, 50, 20, 15, 35, 100, 2780, '钥匙已交回')");
        // Supplementary charge 80 with its total and amount in words stored.
        dm->Exec("insert into bfy(id, fw_id, code, khname, glc, expand9, expand20, yj, fwzj, dsf, swf, field1, znj, "
                 "up_yskye, hj, yskye, dxze) values(80, 30, 'A1#101', '陈小华', '东区管理处', '2024-03-20', '补交押金', "
                 "1000, 1800, 50, 20, 15, 12.5, 3000, 5000, 2897.5, '伍仟元整')");
        // Three base-information records: 1090, 1091 and 1092. Each is printed later through
        // voucherOf with its own form code: 4, 17 and 84.
        dm->Exec("insert into baseinfo(id, flag, code, name, expand1, expand2, expand3, expand9, expand12, expand20, "
                 "expand30, dxze) values(1090, 29, 'A1#102', '周先生', '13700001111', '', '', '2024-03-20', 500, "
                 "'预订四月入住', '东区管理处', '伍佰元整'), (1091, 8, 'A1#101', '', '', '停车费', '陈小华', "
                 "'2024-03-20', 150, '三月份地面车位', '', '壹佰伍拾元整'), (1092, 23, '', '楼道灯具更换', '', "
                 "'维修费', '', '2024-03-20', 86.5, '三楼声控灯三只', '王出纳', '捌拾陆元伍角')");
    }

    // Reads rows into the query it is given, as the business Open functions do.
    using Open = std::function<void(Query &)>;

    // The rows an Open function reads, kept for the print.
    Query &rows(const Open &open)
    {
        // Each Query is heap-held and kept in queries_ until the fixture ends. The returned
        // reference and the pointer a PrintJob keeps stay valid while the vector grows.
        queries_.push_back(std::make_unique<Query>(dm.get(), QStringLiteral("print")));
        open(*queries_.back());
        return *queries_.back();
    }
    Query &rows(const Statement &s)
    {
        // Wraps a plain statement as an Open function, so both kinds of source go through the same
        // storage.
        return rows([&](Query &q) { dm->OpenQuery(s, q); });
    }

    // The voucher statement of a base-information record, as its window runs it.
    Statement voucherOf(int formCode, qint64 id)
    {
        // An unknown form code gives an empty Statement rather than a controller.
        const BaseinfoKind *kind = baseinfoKind(formCode);
        if (!kind)
            return {};
        // The controller is kept in controllers_ for the rest of the test.
        controllers_.push_back(std::make_unique<Tclass_ctr_Baseinfo>(*dm, *kind, kOperator));
        Tclass_ctr_Baseinfo &c = *controllers_.back();
        // Refresh loads the list; the loop then makes the row with the wanted id current. If no
        // row matches, the current row stays where Refresh left it, and voucherStatement follows
        // that row.
        c.Refresh();
        for (int r = 0; r < c.list().recordCount(); ++r)
            if (c.list().value(r, QStringLiteral("id")).toLongLong() == id)
                c.list().setCurrentRow(r);
        return c.voucherStatement();
    }

    // A charge print as the charge windows make it: notice when asked, footer always.
    PrintJob chargeJob(const QString &templateName, const Open &open, bool notice)
    {
        // The rows are opened through rows(), so the job's pointer outlives this call. The company
        // comes from the settings re-read in SetUp.
        PrintJob job = documentJob(templateName, &rows(open), dm->settings().comp);
        job.writeNotice = notice;
        job.writeFooter = true;
        return job;
    }

    // The charge rows as the charge windows open them, printed by kOperator.
    Open bill(qint64 id)
    {
        // Each lambda captures this and the id by value, so the Open can run later inside rows().
        return [this, id](Query &r) { OpenBill(*dm, r, id, kOperator); };
    }
    Open batchBills(const QList<qint64> &ids)
    {
        return [this, ids](Query &r) { OpenBatchBills(*dm, r, ids, kOperator); };
    }
    Open notices(qint64 id = 0)
    {
        // With the default id 0, notices cover more than charge 60. The 打印通知单 case also expects
        // charge 61's month and 193.00.
        return [this, id](Query &r) { OpenChargeNotices(*dm, r, kOperator, id); };
    }
    Open receipt(qint64 id)
    {
        return [this, id](Query &r) { OpenReceipt(*dm, r, id, kOperator); };
    }
    Open receiptCopy(qint64 id)
    {
        return [this, id](Query &r) { OpenReceiptCopy(*dm, r, id, kOperator); };
    }
    Open supplementaryBill(qint64 id)
    {
        return [this, id](Query &r) { OpenSupplementaryBill(*dm, r, id); };
    }

    // A voucher as the base-information window prints it.
    PrintJob voucherJob(const QString &templateName, int formCode, qint64 id)
    {
        // Adds the issuer as the memo_kdr text, which each voucher case expects in its issuer
        // line.
        PrintJob job = documentJob(templateName, &rows(voucherOf(formCode, id)), dm->settings().comp);
        job.texts = {{QStringLiteral("memo_kdr"), kOperator}};
        return job;
    }

    // A print of rows with named texts.
    PrintJob textJob(const QString &templateName, Query &q, const QMap<QString, QString> &texts, bool footer = false)
    {
        // Built by hand rather than through documentJob: the template's documentLink name is bound
        // to q, the texts come from the caller, and the footer is off unless asked for.
        PrintJob job;
        job.templateName = templateName;
        job.texts = texts;
        job.links = {{documentLink(templateName), &q}};
        job.writeFooter = footer;
        return job;
    }

    // The PDF text of a prepared job.
    QString printed(const PrintJob &job, const QString &name)
    {
        // Prepares the job, exports it under the fixture's directory, and reads the PDF's text
        // back. EXPECT is used rather than ASSERT, so the caller still gets whatever text there is
        // and reports what is missing.
        Report report;
        EXPECT_TRUE(prepareDocument(job, report, {}));
        const QString pdf = dir.file(name + QStringLiteral(".pdf"));
        EXPECT_TRUE(report.exportPdf(pdf));
        return pdfText(pdf);
    }

    // Fixes today at 2024-03-20, the date the charge documents print.
    ScopedClock clock{QDate(2024, 3, 20)};
    std::vector<std::unique_ptr<Query>> queries_;
    std::vector<std::unique_ptr<Tclass_ctr_Baseinfo>> controllers_;
};

// The texts every charge bill of charge 60 prints.
QStringList openChargeTexts()
{
    // What the bill, both batch prints and the notices must show for charge 60. This covers its
    // readings and amounts, both billing periods, the 2159.50 total with its amount in words, the
    // tenancy's dates, the room description, company, issuer, today's date and the vendor footer.
    return {"A1#101", QStringLiteral("陈小华"), "202403", QStringLiteral("冷水"), "112.00", "42.00", QStringLiteral("电"),
            "1150.00", "120.00", QStringLiteral("物业费"), QStringLiteral("卫生费"), QStringLiteral("网络费"), "15.00",
            "1800.00", "2024-03-05至2024-04-04", "2024-02-05至2024-03-05", QStringLiteral("滞纳金"), "12.50",
            QStringLiteral("￥2159.50"), AmountInWords(2159.5), "2024-01-05", "2025-01-04", QStringLiteral("朝南带阳台"),
            kCompany, kOperator, "2024-03-20", vendorFooter()};
}

} // namespace

// One row per command of the printed documents: the statement it runs, the
// named texts it writes and what the sheet reads.
TEST_F(DocumentTemplates, EveryCommandPrintsItsDocumentFromItsStatement)
{
    // The captions configured in SetUp, which the text builders use to name fee lines.
    const FieldCaptions &captions = appState().fields;
    struct Case {
        const char *command;
        std::function<PrintJob()> job;
        QStringList read;
    };
    // The jobs are built lazily in the loop, so each command's Open runs inside its own trace.
    const std::vector<Case> cases = {
        {"打印合同",
         [&] {
             // Room 30's contract: the tenancy joined with the tenant, room and building rows.
             Query &q = rows([&](Query &r) { OpenContract(*dm, r, 30); });
             return textJob("contract", q, contractTexts(q, "A1#101", dm->settings().comp, captions));
         },
         {QStringLiteral("房屋租赁合同"), kCompany, QStringLiteral("陈建国"), "440301198506153217", "13800138000",
          QStringLiteral("陈小华"), "A1#101", QStringLiteral("莲花路88号福安公寓"), "36.5", QStringLiteral("朝南带阳台"),
          "2024-01-05", "2025-01-04", "1800.00", QStringLiteral("每月5日"), "3900.00", "3600.00",
          QStringLiteral("空调2个")}},
        {"入住收据 (房态图)",
         [&] {
             Query &q = rows([&](Query &r) { OpenDepositSlip(*dm, r, 30); });
             // The check-in receipt takes its total from the tenancy's ysje and prints the footer.
             return textJob("receipt", q, checkInReceiptTexts(q, captions, dm->settings().comp, kOperator), true);
         },
         {QStringLiteral("入住收据"), kCompany, "A1#101", QStringLiteral("陈小华"), "13912345678", QStringLiteral("月交租"),
          QStringLiteral("每月5号"), QStringLiteral("物业费 50.00"), QStringLiteral("网络费 20.00"), "3900.00",
          QStringLiteral("￥5770.00"), AmountInWords(5770), QStringLiteral("开单人：李会计"), vendorFooter()}},
        {"入住收据 (中途补交费用)",
         [&] {
             Query &q = rows([&](Query &r) { OpenDepositSlip(*dm, r, 30); });
             return textJob("receipt", q,
                            supplementaryReceiptTexts(q, 5000, captions, dm->settings().comp, kOperator), true);
         },
         // The charge total less the tenancy's deposit: 5000 - 3900.
         {QStringLiteral("入住收据"), "A1#101", QStringLiteral("￥1100.00(元)"), AmountInWords(1100),
          QStringLiteral("壹仟壹佰元整")}},
        {"押金单",
         [&] {
             Query &q = rows([&](Query &r) { OpenDepositSlip(*dm, r, 30); });
             // No footer is asked for on the deposit slip.
             return textJob("yajin", q, depositSlipTexts(q, dm->settings().comp, kOperator));
         },
         {QStringLiteral("押金单"), kCompany, "A1#101", QStringLiteral("陈建国"), "440301198506153217",
          QStringLiteral("联系人王丽"), "13800138000", "3600.00", "200.00", "100.00", "50.00", "20.00",
          QStringLiteral("￥3900.00"), QStringLiteral("叁仟玖佰元整"), QStringLiteral("开单人：李会计")}},
        {"单个收费单", [&] { return chargeJob("bill", bill(60), true); },
         QStringList{QStringLiteral("收 费 单")} + openChargeTexts()},
        {"确定打印", [&] { return chargeJob("bill", batchBills({60}), true); },
         QStringList{QStringLiteral("收 费 单")} + openChargeTexts()},
        {"打印通知单", [&] { return chargeJob("bill2", notices(), true); },
         QStringList{QStringLiteral("缴 费 通 知 单"), "202404", "193.00"} + openChargeTexts()},
        {"单个通知单", [&] { return chargeJob("bill2", notices(60), true); },
         QStringList{QStringLiteral("缴 费 通 知 单")} + openChargeTexts()},
        {"交费后的收款收据", [&] { return chargeJob("bill3", receipt(62), false); },
         {QStringLiteral("收 款 收 据"), kCompany, "A1#101", QStringLiteral("陈小华"), "202402", QStringLiteral("￥2000.00"),
          AmountInWords(2000), QStringLiteral("￥1800.00"), AmountInWords(1800), "200.00", "2024-02-06",
          QStringLiteral("收款人：王出纳"), "2024-02-05至2024-03-04", vendorFooter()}},
        {"补收费单", [&] { return chargeJob("bill3", receiptCopy(62), true); },
         {QStringLiteral("收 款 收 据"), "A1#101", QStringLiteral("陈小华"), QStringLiteral("￥2000.00"),
          QStringLiteral("￥1800.00"), AmountInWords(1800), QStringLiteral("朝南带阳台"), "2024-02-05至2024-03-04",
          QStringLiteral("开单人：李会计"), vendorFooter()}},
        {"退房结算单",
         [&] {
             // Goes through documentJob directly, with neither notice nor footer set.
             return documentJob("Check-out", &rows([&](Query &r) { OpenCheckOutSlip(*dm, r, 70); }),
                                dm->settings().comp);
         },
         {QStringLiteral("退 房 结 算 单"), kCompany, "A1#101", QStringLiteral("陈小华"), "2024-03-20", "3900.00",
          "3600.00", "600.00", "300.00", QStringLiteral("物业费"), QStringLiteral("网络费"), QStringLiteral("冷水费"), "35.00", "100.00",
          QStringLiteral("￥2780.00"), AmountInWords(2780), QStringLiteral("钥匙已交回"), QStringLiteral("经办人：王出纳"), QStringLiteral("管理处：东区管理处")}},
        {"普通收费单", [&] { return chargeJob("bfy", supplementaryBill(80), false); },
         {QStringLiteral("收 款 收 据"), kCompany, "A1#101", QStringLiteral("陈小华"), "2024-03-20", "1000.00", "1800.00",
          QStringLiteral("物业费"), QStringLiteral("卫生费"), QStringLiteral("网络费"), "12.50", "3000.00",
          QStringLiteral("￥5000.00"), QStringLiteral("伍仟元整"), "2897.50", QStringLiteral("补交押金"),
          QStringLiteral("开单人：李会计"), vendorFooter()}},
        {"打印定金单",
         [&] { return voucherJob("Deposit", 4, 1090); },
         {QStringLiteral("定金收据"), kCompany, QStringLiteral("周先生"), "13700001111", "A1#102", QStringLiteral("￥500.00"),
          QStringLiteral("伍佰元整"), QStringLiteral("预订四月入住"), QStringLiteral("开单人：李会计")}},
        {"打印其他收入",
         [&] { return voucherJob("Other", 17, 1091); },
         {QStringLiteral("其他收入收据"), kCompany, "A1#101", QStringLiteral("陈小华"), QStringLiteral("停车费"),
          QStringLiteral("￥150.00"), QStringLiteral("壹佰伍拾元整"), QStringLiteral("开单人：李会计")}},
        {"打印其他支出",
         [&] { return voucherJob("Other1", 84, 1092); },
         {QStringLiteral("其他支出凭单"), kCompany, QStringLiteral("楼道灯具更换"), QStringLiteral("维修费"), QStringLiteral("￥86.50"),
          QStringLiteral("捌拾陆元伍角"), QStringLiteral("开单人：李会计")}},
    };
    // ASSERT_NO_THROW ends the whole test at the first command whose job cannot be built; later
    // commands are then not tried.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        PrintJob job;
        ASSERT_NO_THROW(job = c.job());
        // The PDF is named after the template, so commands that share a template overwrite each
        // other's file.
        const QString text = printed(job, job.templateName);
        // missingIn gives back each expected text not found. The full text is printed too, so
        // layout problems can be seen.
        const QStringList missing = missingIn(text, c.read);
        EXPECT_TRUE(missing.isEmpty()) << "missing: " << missing.join(QStringLiteral(" | ")).toStdString() << "\n"
                                       << text.toStdString();
        // A leftover double brace would be a template field that was never filled.
        EXPECT_FALSE(text.contains(QLatin1String("{{"))) << text.toStdString();
    }
}

// A rent reduction (negative fwzj) prints as a line of its own with its
// amount, so the lines add up to the total, and no rent period.
TEST_F(DocumentTemplates, RentReductionPrintsAsANegativeLine)
{
    // Charge 61 has fwzj -1. The bill must print the reduction with its amount and the stored
    // 193.00 total.
    const QString text = printed(chargeJob("bill", bill(61), true), QStringLiteral("rentfree"));
    // Blanks are removed because the PDF text may split words.
    const QString flat = withoutBlanks(text);
    EXPECT_TRUE(missingIn(text, {"202404", QStringLiteral("租金减免"), QStringLiteral("-1.00"), QStringLiteral("￥193.00")})
                    .isEmpty())
        << text.toStdString();
    // Neither this charge's period start nor the previous one may appear, since a reduction prints
    // no rent period.
    EXPECT_FALSE(flat.contains(QStringLiteral("本期免租"))) << text.toStdString();
    EXPECT_FALSE(flat.contains(QStringLiteral("2024-04-05至"))) << text.toStdString();
    EXPECT_FALSE(flat.contains(QStringLiteral("2024-03-05至"))) << text.toStdString();
}

// Months nobody settled, billed with the month's rent, are named on the
// bill; a charge without rent says up to when the rent is paid.
TEST_F(DocumentTemplates, CatchUpMonthsAndMonthsWithoutRentAreNamed)
{
    // Three rent months billed together. The bill counts the two months beyond the current one and
    // prints the 3000 rent.
    dm->Exec("update cb set fwzj = 3000, rent_months = 3, jzlx = '月交租' where id = 61");
    QString flat = withoutBlanks(printed(chargeJob("bill", bill(61), true), QStringLiteral("catchup")));
    EXPECT_TRUE(flat.contains(QStringLiteral("含补计2个月租金"))) << flat.toStdString();
    EXPECT_TRUE(flat.contains(QStringLiteral("3000.00"))) << flat.toStdString();

    // With no rent in the charge and quarterly rent, the bill prints the date rent is paid up to,
    // taken from zjyxq, and no catch-up wording.
    dm->Exec("update cb set fwzj = 0, rent_months = 0, jzlx = '季度交租', zjyxq = '2024-06-05' where id = 61");
    flat = withoutBlanks(printed(chargeJob("bill", bill(61), true), QStringLiteral("norent")));
    EXPECT_TRUE(flat.contains(QStringLiteral("租金已交至2024-06-05"))) << flat.toStdString();
    EXPECT_FALSE(flat.contains(QStringLiteral("含补计"))) << flat.toStdString();
}

// Nothing marked for the batch bills, a room without tenancy, a paid charge
// for the single bill: nothing to print, told or silent as the command says.
TEST_F(DocumentTemplates, EmptyStatementsPrintNothing)
{
    // One Report is reused. After a refusal it must stay unprepared.
    Report report;
    // An empty id list opens no rows. Preparing is refused with kNoDataToPrint.
    PrintJob batch = chargeJob("bill", batchBills({}), true);
    EXPECT_EQ(tw::test::refusal([&] { prepareDocument(batch, report, {}); }), kNoDataToPrint);
    EXPECT_FALSE(report.isPrepared());

    // The contract of a room without a tenancy prints nothing, silently.
    Query &none = rows([&](Query &r) { OpenContract(*dm, r, 31); });
    PrintJob contract = textJob("contract", none, contractTexts(none, "A1#102", kCompany, appState().fields));
    // With Silent, the empty contract makes prepareDocument return false instead of refusing.
    contract.emptyRows = EmptyRows::Silent;
    EXPECT_FALSE(prepareDocument(contract, report, {}));

    // As this refusal shows, the single bill opens no rows for the paid charge 62.
    PrintJob paid = chargeJob("bill", bill(62), true);
    EXPECT_EQ(tw::test::refusal([&] { prepareDocument(paid, report, {}); }), kNoDataToPrint);
}
