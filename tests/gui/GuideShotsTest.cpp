// The pictures of the windows: the picture program run as the build runs it,
// on a fresh data folder, takes one picture of every window of the form
// catalog and every picture the guide's pages show.
#include "shell/forms/FormRegistry.h"
#include "shell/forms/RoomWindows.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace tw;

namespace {

constexpr RoomWindow kRoomWindows[] = {
    RoomWindow::CheckIn,      RoomWindow::CheckOut,           RoomWindow::SettleAndCollect, RoomWindow::Supplementary,
    RoomWindow::Booking,      RoomWindow::CheckInCorrection,  RoomWindow::ForcedChange,     RoomWindow::BatchRooms,
    RoomWindow::LedgerDetail, RoomWindow::CollectFirstCharge,
};

// The codes of the program's catalog; nothing of it stays registered.
QList<int> catalogCodes()
{
    registerProgramForms();
    const QList<int> codes = registeredFormCodes();
    for (int code : codes)
        unregisterForm(code);
    for (RoomWindow w : kRoomWindows)
        unregisterRoomWindow(w);
    return codes;
}

TEST(GuideShots, EveryWindowAndEveryPictureOfTheGuideIsTaken)
{
    test::TempDir dir;
    const QString out = dir.file(QStringLiteral("shots"));
    QProcess shots;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    shots.setProcessEnvironment(env);
    shots.start(QStringLiteral(TENWICK_SHOTS_PROGRAM),
                {QStringLiteral("--size"), QStringLiteral("1280x800"), QStringLiteral("--out"), out,
                 QStringLiteral("--data-dir"), dir.file(QStringLiteral("data")), QStringLiteral("--timeout"),
                 QStringLiteral("100")});
    ASSERT_TRUE(shots.waitForFinished(120000));
    const QString printed = QString::fromUtf8(shots.readAllStandardOutput());
    EXPECT_EQ(shots.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(shots.exitCode(), 0) << printed.toStdString();
    EXPECT_TRUE(printed.startsWith(QStringLiteral("screen 1280x800, "))) << printed.toStdString();

    const QDir pictures(out);
    const QStringList taken = pictures.entryList({QStringLiteral("*.png")}, QDir::Files);
    for (int code : catalogCodes()) {
        const QString prefix = QStringLiteral("%1-").arg(code, 4, 10, QLatin1Char('0'));
        const QStringList of = taken.filter(QRegularExpression(QStringLiteral("^") + prefix));
        EXPECT_EQ(of.size(), 1) << "window " << code;
        if (of.size() == 1) {
            const QImage image(pictures.filePath(of[0]));
            EXPECT_GT(image.width(), 100) << of[0].toStdString();
            EXPECT_GT(image.height(), 40) << of[0].toStdString();
        }
    }
    // Every picture the pages show, and the list of all of them.
    static const QRegularExpression picture(QStringLiteral("<img src=\"shots/([^\"]+)\""));
    const QDir guide(test::sourceDir() + QStringLiteral("/guide"));
    int shown = 0;
    for (const QString &page : guide.entryList({QStringLiteral("*.html")}, QDir::Files)) {
        const QString html = QString::fromUtf8(test::readFile(guide.filePath(page)));
        for (auto it = picture.globalMatch(html); it.hasNext(); ++shown) {
            const QString name = it.next().captured(1);
            EXPECT_TRUE(taken.contains(name)) << page.toStdString() << " shows " << name.toStdString();
        }
    }
    EXPECT_GT(shown, 20);
    const QString index = QString::fromUtf8(test::readFile(pictures.filePath(QStringLiteral("index.html"))));
    for (const QString &name : taken)
        EXPECT_TRUE(index.contains(QStringLiteral("src=\"%1\"").arg(name))) << name.toStdString();
    // The main window fills the screen asked for.
    EXPECT_EQ(QImage(pictures.filePath(QStringLiteral("main-admin.png"))).size(), QSize(1280, 800));
    // Nothing larger than the screen, no raw code in any list or choice.
    const QString report = QString::fromUtf8(test::readFile(pictures.filePath(QStringLiteral("report.txt"))));
    EXPECT_FALSE(report.contains(QStringLiteral("larger than the screen"))) << report.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral("raw code"))) << report.toStdString();
}

} // namespace
