// The payment code on printed bills and the automatic backups: the settings
// window, the bills printed from the payment window, the program's "--backup"
// command and the message after a login.
#include "base/Clock.h"
#include "charging/BillPictures.h"
#include "charging/SingleSettlement.h"
#include "widgets/RecordWidgets.h"
#include "charging/forms/PaymentForm.h"
#include "data/DatabaseBackup.h"
#include "print/PaymentCode.h"
#include "print/Picture.h"
#include "print/forms/PictureWindow.h"
#include "print/ReportEngine.h"
#include "shell/AutoBackup.h"
#include "shell/BasicSettings.h"
#include "shell/forms/SmallForm.h"
#include "shell/forms/SystemSettingsForm.h"
#include "support/Desktop.h"
#include "support/AppStateGuard.h"
#include "support/DbFixture.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QTextDocument>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStandardPaths>
#include "gui/RunProgram.h"
#include <gtest/gtest.h>

using namespace tw;

namespace {

// The read-back tests compare the decoded QR text with this exact string. Every '&', including the
// '&amp=' part, must therefore survive the bill's HTML and the encoding unchanged.
const QString kLink = QStringLiteral("https://pay.example.com/collect?shop=tenwick&amp=1&note=rent");

// Runs a tool; its standard output, or "" when it failed.
QString runTool(const QString &program, const QStringList &args)
{
    // Waits up to 60 s. A timeout, a crash and a non-zero exit all return the empty string, so a
    // failed tool shows up as an empty result in the caller's comparison.
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The QR codes zbarimg reads on the first page of a PDF.
QStringList qrCodesOn(const QString &pdf, const QString &work)
{
    // pdftoppm renders only page 1 at 300 dpi, and -singlefile writes stem.png with no page
    // suffix, the name that zbarimg is given below. A failed render returns a marker entry, so the
    // comparison fails with the reason in it.
    const QString stem = QDir(work).filePath("page");
    if (QProcess::execute("pdftoppm", {"-r", "300", "-f", "1", "-l", "1", "-png", "-singlefile", pdf, stem}) != 0)
        return {"<pdftoppm failed>"};
    QStringList codes;
    // -Sdisable turns off every symbology and -Sqrcode.enable turns QR back on. --raw prints each
    // decoded text alone on its line, which the split takes as one code per line.
    const QString out = runTool("zbarimg", {"--quiet", "--raw", "-Sdisable", "-Sqrcode.enable", stem + ".png"});
    for (const QString &line : out.split('\n', Qt::SkipEmptyParts))
        codes << line;
    return codes;
}

// Two let rooms with tenants and leases, and a March settlement saved for each, with the clock on
// the 15th, so each room holds one open charge to print.
class PayCodeBills : public test::DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        appState().programDir = test::sourceDir(); // the delivered bill templates
        dm->Exec("update cs set comp = '安居物业'");
        dm->Exec("insert into baseinfo(id, flag, code, dxze, expand5, zjyxq, yskye, expand10, bm_id) "
                 "values(30, 4, 'A1#101', 'N-01', '1000', '2024-03-10', 0, 1, 1), "
                 "(31, 4, 'B2#201', 'N-02', '800', '2024-03-01', 0, 1, 2)");
        dm->Exec("insert into baseinfo(id, flag, code, name, istrue) values(40, 2, '40', '李四', 1), "
                 "(41, 2, '41', '王五', 1)");
        dm->Exec("insert into client_into(id, istrue, fw_id, kh_id, jzlx, jfdate, jznum, startdate, enddate, "
                 "cs_cb_date) values(50, 1, 30, 40, '月交租', 10, 1, '2024-01-10', '2024-12-09', '2024-01-10'), "
                 "(51, 1, 31, 41, '月交租', 1, 1, '2024-01-01', '2024-12-31', '2024-01-01')");
        // Each saved settlement adds one cb row for its room. chargeOf relies on that until a test
        // settles April.
        for (qint64 room : {30, 31}) {
            SettlementStart s = BeginSettlement(*dm, room, "202403");
            SaveSingleSettlement(*dm, s, 0, CurrentSettlementPolicy(*dm), "张三");
        }
    }
    // Sets the payment code as the settings window does and opens the payment window.
    void setCode(const QString &link, const QString &imageSource)
    {
        // Saves through BasicSettings as the settings window does. payImage is cleared so the
        // image comes only from imageSource, which save copies into the data folder. A refused
        // entry throws SettingsEntryError here, before any window is built.
        BasicSettings settings(*dm);
        BasicSettingsTexts t = settings.load();
        t.comp = "安居物业";
        t.lxdh = "0571-1234567";
        t.payLink = link;
        t.payImage.clear();
        t.payImageSource = imageSource;
        settings.save(t);
        // The shared queries are reread so that the payment window built next sees the saved
        // settings.
        dm->OpenSharedQueries();
        form = std::make_unique<TfrmSf>(nullptr, dm.get());
        // Each previewed report keeps its HTML and is exported to billN.pdf, N being the count
        // after appending. The first bill is bill1.pdf, and pdfs[i] matches printed[i].
        previews.shown = [this](const Report &r) {
            printed << r.html();
            const QString pdf = dir.file(QStringLiteral("bill%1.pdf").arg(printed.size()));
            EXPECT_TRUE(r.exportPdf(pdf));
            pdfs << pdf;
        };
    }
    void printBillOf(const QString &room)
    {
        // The search has to narrow the list to exactly the one room printed. A failed ASSERT
        // leaves only this helper, and the caller's size check then fails.
        form->setRoomSearch(room);
        ASSERT_EQ(form->list().recordCount(), 1);
        form->printBill();
    }
    qint64 chargeOf(qint64 room)
    {
        // Scalar returns the first row's id. After the April settlement room 31 has two charges,
        // so that test takes March's id before settling.
        return dm->Scalar(Statement("select id from cb where fw_id = ?", {room})).toLongLong();
    }

    ScopedClock clock{QDate(2024, 3, 15)};
    std::unique_ptr<TfrmSf> form;
    QStringList printed;
    test::CapturedPreviews previews;
    test::CapturedDialogs dialogs;
    QStringList pdfs;
};

} // namespace

TEST_F(PayCodeBills, LinkIsPrintedAsAQrCodeThatReadsBackBesideNumberAndAmount)
{
    setCode(kLink, {});
    printBillOf("A1#101");
    ASSERT_EQ(printed.size(), 1);
    const QString html = printed[0];
    EXPECT_TRUE(html.contains(QStringLiteral("<img src=\"%1\"").arg(kPayCodeResource))) << html.toStdString();
    const double due = dm->Scalar(Statement("select ysje from cb where fw_id = 30")).toDouble();
    EXPECT_TRUE(html.contains(QStringLiteral("单号：<b>%1</b>").arg(chargeOf(30))));
    EXPECT_TRUE(html.contains(QStringLiteral("应交金额：<span class=\"amount\">￥%1</span>").arg(due, 0, 'f', 2)));

    // The HTML checks above run regardless. Only reading the code back needs zbarimg, and without
    // it the test is skipped rather than failed.
    if (QStandardPaths::findExecutable("zbarimg").isEmpty())
        GTEST_SKIP() << "zbarimg (package zbar-tools) is missing: the printed QR code was not read back";
    EXPECT_EQ(qrCodesOn(pdfs[0], dir.path()), QStringList{kLink});
}

TEST_F(PayCodeBills, BatchBillsCarryTheCodeOnEveryBill)
{
    setCode(kLink, {});
    dialogs.handle<TfrmPl_dysfd>([](TfrmPl_dysfd &dialog) {
        dialog.tickListed(true);
        dialog.print();
        return int(QDialog::Accepted);
    });
    form->batchBills();
    ASSERT_EQ(printed.size(), 1);
    // One batch print holds both ticked bills, so the code image is referenced twice, once per
    // bill.
    EXPECT_EQ(printed[0].count(QStringLiteral("<img src=\"%1\"").arg(kPayCodeResource)), 2);
    for (qint64 room : {30, 31})
        EXPECT_TRUE(printed[0].contains(QStringLiteral("单号：<b>%1</b>").arg(chargeOf(room)))) << room;
}

// The QR codes zbarimg reads in a picture.
QStringList qrCodesIn(const QString &png)
{
    // A zbarimg failure gives the empty string, which split with SkipEmptyParts turns into an
    // empty list.
    return runTool("zbarimg", {"--quiet", "--raw", "-Sdisable", "-Sqrcode.enable", png}).split('\n', Qt::SkipEmptyParts);
}

TEST_F(PayCodeBills, BillPicturesAreSizedForAPhoneAndCarryTheAmountAndTheCode)
{
    setCode(kLink, {});
    const qint64 id = chargeOf(30);
    const QImage picture = BillPicture(*dm, id, "张三");
    // The picture is kPictureWidth times kPictureScale wide, and its height must lie between one
    // and six widths.
    EXPECT_EQ(picture.width(), kPictureWidth * kPictureScale);
    EXPECT_GT(picture.height(), picture.width()) << "a phone's page, taller than wide";
    EXPECT_LT(picture.height(), 6 * picture.width());

    // What the picture draws, read as text from the same document.
    const Report report = BillPictureReport(*dm, id, "张三");
    // createDocument builds the document the picture is drawn from, so its plain text stands for
    // what the image shows.
    const QString text = report.createDocument()->toPlainText();
    const double due = dm->Scalar(Statement("select ysje from cb where id = ?", {id})).toDouble();
    EXPECT_TRUE(text.contains(QStringLiteral("￥%1").arg(due, 0, 'f', 2))) << text.toStdString();
    EXPECT_TRUE(text.contains("A1#101"));
    EXPECT_TRUE(text.contains("安居物业"));

    if (QStandardPaths::findExecutable("zbarimg").isEmpty())
        GTEST_SKIP() << "zbarimg (package zbar-tools) is missing: the picture's QR code was not read back";
    const QString png = dir.file("bill.png");
    ASSERT_TRUE(picture.save(png));
    EXPECT_EQ(qrCodesIn(png), QStringList{kLink});
}

TEST_F(PayCodeBills, PicturesOfManyRoomsGoIntoTheMonthsFolderByRoomNumber)
{
    setCode(kLink, {});
    const QString root = dir.file("bills");
    // Id 999999 names no charge. It is reported in failures while the two ids around it are still
    // saved, each under its room code in a folder for the charge month: 202403 becomes 2024年03月.
    const SavedPictures saved = SaveBillPictures(*dm, {chargeOf(30), 999999, chargeOf(31)}, "张三", root);
    EXPECT_EQ(saved.saved, 2);
    ASSERT_EQ(saved.failures.size(), 1) << "the missing charge is named, the others are saved";
    EXPECT_TRUE(saved.failures[0].contains("收费单已不存在"));
    const QString month = QDir(root).filePath("2024年03月");
    EXPECT_EQ(saved.folders, QStringList{month});
    // QDir::Name sorts the file names, so the order compared does not depend on the order of
    // saving.
    EXPECT_EQ(QDir(month).entryList(QDir::Files, QDir::Name), (QStringList{"A1#101.png", "B2#201.png"}));
    const QImage one(QDir(month).filePath("B2#201.png"));
    EXPECT_EQ(one.width(), kPictureWidth * kPictureScale);
    if (!QStandardPaths::findExecutable("zbarimg").isEmpty()) {
        EXPECT_EQ(qrCodesIn(QDir(month).filePath("B2#201.png")), QStringList{kLink});
    }

    // From the batch window: the ticked bills, and where they went.
    test::CapturedFiles files;
    // The dialog's savePictures takes the ticked bills. CapturedFiles records the message and the
    // folder it reports.
    dialogs.handle<TfrmPl_dysfd>([](TfrmPl_dysfd &dialog) {
        dialog.tickListed(true);
        dialog.savePictures();
        return int(QDialog::Accepted);
    });
    form->batchBills();
    ASSERT_EQ(files.saved.size(), 1);
    EXPECT_TRUE(files.saved[0].contains("已生成2张收费单图片")) << files.saved[0].toStdString();
    EXPECT_TRUE(QFile::exists(QDir(files.savedFolders[0]).filePath("A1#101.png")));
    EXPECT_EQ(QFileInfo(files.savedFolders[0]).fileName(), "2024年03月");

    // A room's older open bill is held by its newer one: one picture per room.
    const qint64 march = chargeOf(31);
    SettlementStart april = BeginSettlement(*dm, 31, "202404");
    const qint64 newer = SaveSingleSettlement(*dm, april, 0, CurrentSettlementPolicy(*dm), "张三").id;
    // With March and April both given, April's charge holds March's. One picture is saved, one
    // charge is counted as included, and only April's folder is listed.
    const SavedPictures again = SaveBillPictures(*dm, {march, newer}, "张三", root);
    EXPECT_EQ(again.saved, 1);
    EXPECT_EQ(again.included, 1);
    EXPECT_EQ(again.folders, QStringList{QDir(root).filePath("2024年04月")});
}

TEST_F(PayCodeBills, ABillPictureIsCopiedForPastingIntoAChat)
{
    // With no code set the picture is still made, and copyPicture puts it on the clipboard at the
    // size the window showed.
    setCode({}, {});
    form->setRoomSearch("A1#101");
    QSize shown;
    dialogs.handle<TfrmPicture>([&](TfrmPicture &window) {
        shown = window.picture().size();
        window.copyPicture();
    });
    form->billPicture();
    ASSERT_EQ(shown.width(), kPictureWidth * kPictureScale);
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), shown);
}

TEST_F(PayCodeBills, ImageFileIsCopiedIntoTheDataFolderAndPrinted)
{
    test::TempDir elsewhere;
    const QString source = elsewhere.file("收款码.png");
    QImage code(120, 120, QImage::Format_RGB32);
    code.fill(Qt::darkGreen);
    ASSERT_TRUE(code.save(source));
    setCode({}, source);
    const QString stored = dm->settings().payImage;
    // The chosen file is copied into the data folder under a paycode- name. The setting keeps only
    // that name, which dir.file resolves.
    ASSERT_TRUE(stored.startsWith("paycode-")) << stored.toStdString();
    EXPECT_TRUE(QFile::exists(dir.file(stored)));
    QFile::remove(source); // the bill no longer needs the chosen file

    printBillOf("A1#101");
    ASSERT_EQ(pdfs.size(), 1);
    const QString images = runTool("pdfimages", {"-list", pdfs[0]});
    // pdfimages -list prints page, number, type, width and height for each image. The pattern
    // wants one image on page 1 at the 120 by 120 size of the saved file.
    EXPECT_TRUE(images.contains(QRegularExpression("\\n\\s*1\\s+\\d+\\s+image\\s+120\\s+120"))) << images.toStdString();

    // A new image replaces the stored one, which is removed; clearing removes the last.
    code.fill(Qt::black);
    ASSERT_TRUE(code.save(source));
    // Saving a new source removes the earlier copy. Saving none removes the current copy and
    // empties the setting.
    setCode({}, source);
    EXPECT_FALSE(QFile::exists(dir.file(stored)));
    const QString second = dm->settings().payImage;
    EXPECT_TRUE(QFile::exists(dir.file(second)));
    setCode({}, {});
    EXPECT_FALSE(QFile::exists(dir.file(second)));
    EXPECT_TRUE(dm->settings().payImage.isEmpty());
}

TEST_F(PayCodeBills, WithoutACodeTheBillPrintsAsBefore)
{
    setCode({}, {});
    printBillOf("A1#101");
    ASSERT_EQ(printed.size(), 1);
    EXPECT_FALSE(printed[0].contains("<img"));
    EXPECT_FALSE(printed[0].contains("扫码交费"));
    // pdfimages -list prints two header lines before any image, so at most one newline in the
    // trimmed text means the PDF holds no image.
    EXPECT_TRUE(runTool("pdfimages", {"-list", pdfs[0]}).trimmed().count('\n') <= 1); // header lines only
}

TEST_F(PayCodeBills, MissingImageFileIsReportedAndTheBillStillPrints)
{
    setCode({}, {});
    // The setting names a file that is not in the data folder. The cs query is reopened and the
    // system parameters reloaded so that the window sees the direct change.
    dm->Exec("update cs set skm_image = 'paycode-gone.png'");
    dm->ReopenQuery(*dm->cdsCs);
    dm->LoadSystemParameters();
    printBillOf("A1#101");
    ASSERT_EQ(printed.size(), 1);
    EXPECT_FALSE(printed[0].contains("<img"));
    ASSERT_FALSE(messages.messages.isEmpty());
    EXPECT_TRUE(messages.messages.last().contains("本次打印不含收款码")) << messages.messages.last().toStdString();
}

TEST_F(PayCodeBills, SettingsRefuseBothKindsOrALinkTooLongForACode)
{
    test::TempDir elsewhere;
    QImage code(40, 40, QImage::Format_RGB32);
    code.fill(Qt::black);
    ASSERT_TRUE(code.save(elsewhere.file("a.png")));
    test::writeFile(elsewhere.file("not-an-image.png"), "text");
    // Three refusals: a link together with an image, a link one byte over kPayLinkMaxBytes (ASCII
    // x, so characters equal bytes), and a text file named .png. Each must be refused with the
    // field it concerns.
    const struct {
        QString link;
        QString image;
        const char *field;
    } cases[] = {
        {kLink, elsewhere.file("a.png"), "skm_link"},
        {QString(kPayLinkMaxBytes + 1, QLatin1Char('x')), {}, "skm_link"},
        {{}, elsewhere.file("not-an-image.png"), "skm_image"},
    };
    for (const auto &c : cases) {
        try {
            setCode(c.link, c.image);
            // Reached only if setCode did not throw.
            ADD_FAILURE() << "saved " << c.field;
        } catch (const SettingsEntryError &e) {
            EXPECT_EQ(e.field(), c.field) << e.message().toStdString();
        }
    }
    // None of the refused saves left a link in cs or a paycode- copy in the data folder.
    EXPECT_TRUE(dm->Scalar("select skm_link from cs").isNull());
    EXPECT_TRUE(QDir(dir.path()).entryList({"paycode-*"}).isEmpty());
}

// --- the settings window ----------------------------------------------------------

namespace {

class PayCodeSettingsWindow : public test::DbFixture {};

} // namespace

TEST_F(PayCodeSettingsWindow, SavesLinkImageAndBackupCounts)
{
    test::TempDir elsewhere;
    QImage code(40, 40, QImage::Format_RGB32);
    code.fill(Qt::black);
    ASSERT_TRUE(code.save(elsewhere.file("code.png")));

    TfrmSystem2 form(nullptr, dm.get());
    form.setEndProgram([] {});
    // A fresh database shows 7 days and 4 weeks of backups kept. Below, 0 weeks is accepted and
    // stored as 0.
    EXPECT_EQ(form.backupDaysEdit()->value(), 7);
    EXPECT_EQ(form.backupWeeksEdit()->value(), 4);
    form.edit("comp")->setText("某某物业");
    form.edit("lxdh")->setText("0571-1234567");
    form.edit("skm_link")->setText(kLink);
    form.backupDaysEdit()->setValue(10);
    form.backupWeeksEdit()->setValue(0);
    ASSERT_TRUE(form.save());
    EXPECT_EQ(dm->Scalar("select skm_link from cs").toString(), kLink);
    EXPECT_EQ(dm->Scalar("select bak_days from cs").toInt(), 10);
    EXPECT_EQ(dm->Scalar("select bak_weeks from cs").toInt(), 0);

    TfrmSystem2 again(nullptr, dm.get());
    again.setEndProgram([] {});
    EXPECT_EQ(again.edit("skm_link")->text(), kLink);
    EXPECT_EQ(again.backupDaysEdit()->value(), 10);
    test::CapturedFiles files;
    files.choose = [&](const QString &) { return elsewhere.file("code.png"); };
    // The file chooser answers through CapturedFiles, and the label shows only the chosen file's
    // name.
    again.findChild<QPushButton *>("chooseImage")->click();
    EXPECT_EQ(again.findChild<QLabel *>("skm_image")->text(), "code.png");
    messages.messages.clear();
    EXPECT_FALSE(again.save()); // a link and an image
    EXPECT_EQ(messages.messages, QStringList{"收款码只能设置图片或收款链接其中之一!"});
    // With the link cleared only the image remains: skm_link is stored as NULL, and the copied
    // image exists under the name cs keeps.
    again.edit("skm_link")->clear();
    ASSERT_TRUE(again.save());
    EXPECT_TRUE(dm->Scalar("select skm_link from cs").isNull());
    EXPECT_TRUE(QFile::exists(dir.file(dm->Scalar("select skm_image from cs").toString())));
}

// --- the message after a login ----------------------------------------------------

TEST_F(PayCodeSettingsWindow, LoginMakesTheDayBackupAndShowsEarlierFailuresOnce)
{
    // The clock's 08:00 is the time stamped on the recorded failure. The login makes the day's
    // automatic backup, named by the clock's date, and shows the earlier failure with that stamp.
    ScopedClock clock(QDateTime(QDate(2026, 5, 4), QTime(8, 0)));
    recordBackupFailure(dir.path(), "自动备份失败：磁盘已满");
    backupAfterLogin(nullptr, *dm, runDirectly);
    EXPECT_TRUE(QFile::exists(QDir(backupFolderPath(dir.path())).filePath("fw-auto-20260504.jbk")));
    EXPECT_EQ(messages.messages, QStringList{backupFailureMessage({"2026-05-04 08:00:00 自动备份失败：磁盘已满"})});

    // Shown once: the next login of the day says nothing and makes no copy.
    messages.messages.clear();
    // A second login that day shows nothing, because the failure was shown once and is no longer
    // pending.
    backupAfterLogin(nullptr, *dm, runDirectly);
    EXPECT_TRUE(messages.messages.isEmpty());

    // A failing copy the next day is shown at that login.
    ScopedClock nextDay(QDateTime(QDate(2026, 5, 5), QTime(8, 0)));
    QDir(backupFolderPath(dir.path())).removeRecursively();
    // A plain file in the backup folder's place makes the copy fail. That failure is shown at this
    // same login, stamped with the clock, and leaves nothing pending.
    test::writeFile(backupFolderPath(dir.path()), "a file where the folder belongs");
    backupAfterLogin(nullptr, *dm, runDirectly);
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_TRUE(messages.messages[0].contains("2026-05-05 08:00:00 自动备份失败：")) << messages.messages[0].toStdString();
    EXPECT_TRUE(pendingBackupFailures(dir.path()).isEmpty());
}

// --- the program's --backup ---------------------------------------------------------

TEST(BackupCommandLine, ExitCodesTellSuccessUnusableFolderAndFailedBackup)
{
    test::TempDir dir;
    auto run = [](const QStringList &args, QString *out = nullptr) { return test::runProgram(args, out); };
    const QString data = dir.file("data");
    QDir().mkpath(data);
    // A folder without a database, and a missing folder (not made).
    EXPECT_EQ(run({"--data-dir", data, "--backup"}), kBackupNotRun);
    EXPECT_EQ(run({"--data-dir", dir.file("missing"), "--backup"}), kBackupNotRun);
    EXPECT_FALSE(QFile::exists(dir.file("missing")));
    // A database file that is not one.
    test::writeFile(QDir(data).filePath("fw.db"), "not a database");
    EXPECT_EQ(run({"--data-dir", data, "--backup"}), kBackupNotRun);
    QFile::remove(QDir(data).filePath("fw.db"));
    {
        // A real database.
        test::AppStateGuard state;
        appState().dataDir = data;
        TDM dm;
        // The module is connected once in the folder so that a real fw.db is there for the runs
        // below.
        dm.ConnectDatabase();
    }
    QString out;
    EXPECT_EQ(run({"--data-dir", data, "--backup"}, &out), kBackupDone);
    const QString made = QDir(data).filePath("BackUp/" + automaticBackupName(QDate::currentDate()));
    // Without a target the backup goes to BackUp under the data folder, named by
    // automaticBackupName for today. The output gives its native path and zero old backups
    // deleted.
    EXPECT_EQ(out, "备份文件：" + QDir::toNativeSeparators(made) + "，删除旧自动备份0个");
    EXPECT_NO_THROW(dbfile::check(made));
    EXPECT_EQ(run({"--data-dir", data, "--backup", dir.file("chosen.jbk")}, &out), kBackupDone);
    EXPECT_TRUE(QFile::exists(dir.file("chosen.jbk")));
    // An existing file is not overwritten; a backup folder that cannot be made fails.
    EXPECT_EQ(run({"--data-dir", data, "--backup", dir.file("chosen.jbk")}), kBackupFailed);
    QDir(QDir(data).filePath("BackUp")).removeRecursively();
    test::writeFile(QDir(data).filePath("BackUp"), "a file where the folder belongs");
    EXPECT_EQ(run({"--data-dir", data, "--backup"}), kBackupFailed);
    // Every failure in an existing data folder waits for the next login.
    EXPECT_EQ(pendingBackupFailures(data).size(), 4);
}
