/*
 * Checks that a window's size and splitter positions are remembered by rememberWindowLayout and
 * applied by restoreWindowLayout, separately for each operator, with form code 14 set throughout.
 * AppStateGuard points the program and data folders at a temporary folder and puts the state back
 * afterwards. Nothing is stored at first, so the first window opens at its 640×480 size hint. A
 * second operator also gets the hint, and a window resized past the screen is brought within the
 * available area.
 */
#include "support/AppStateGuard.h"
#include "support/TestSupport.h"

#include "base/AppState.h"
#include "widgets/WindowMemory.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QScreen>
#include <QSplitter>
#include <QVBoxLayout>

using namespace tw;

namespace {

// A window with a list over its entries, as the edit windows are made.
class SplitWindow : public QDialog {
public:
    SplitWindow()
    {
        setObjectName(QStringLiteral("SplitWindow"));
        auto *layout = new QVBoxLayout(this);
        split = new QSplitter(Qt::Vertical, this);
        split->addWidget(new QLabel(QStringLiteral("列表"), split));
        split->addWidget(new QLabel(QStringLiteral("输入框"), split));
        layout->addWidget(split);
    }
    // 640×480 is what restoreWindowLayout yields when nothing has been stored.
    QSize sizeHint() const override { return {640, 480}; }
    QSplitter *split;
};

} // namespace

TEST(WindowMemory, SizeAndSplitAreRememberedPerOperatorAndNeverExceedTheScreen)
{
    test::TempDir dir;
    test::AppStateGuard guard(dir.path(), dir.path());
    appState().currentFormCode = 14;
    appState().currentOperatorCode = QStringLiteral("zhang");

    {
        SplitWindow w;
        restoreWindowLayout(&w);
        EXPECT_EQ(w.size(), QSize(640, 480)) << "the size the window asks for, not two thirds of the screen";
        w.show();
        w.resize(700, 520);
        w.split->setSizes({100, 380});
        // Processing events lets the resize and the splitter sizes take effect before they are
        // remembered.
        QApplication::processEvents();
        rememberWindowLayout(&w);
    }
    {
        SplitWindow w;
        restoreWindowLayout(&w);
        EXPECT_EQ(w.size(), QSize(700, 520));
        w.show();
        QApplication::processEvents();
        // The 10-pixel tolerance allows the splitter to adjust the 100 slightly once the window is
        // shown.
        EXPECT_NEAR(w.split->sizes().value(0), 100, 10) << "the split as it was left, not halves";
    }

    // Another operator starts from the window's own size.
    appState().currentOperatorCode = QStringLiteral("li");
    {
        SplitWindow w;
        restoreWindowLayout(&w);
        EXPECT_EQ(w.size(), QSize(640, 480));
    }

    // However large a window asks to be, it opens within the screen.
    {
        SplitWindow w;
        // The window is made larger than any screen before restoring. The checks are against the
        // screen's available geometry, not its full size.
        w.resize(5000, 4000);
        restoreWindowLayout(&w);
        const QRect area = w.screen()->availableGeometry();
        EXPECT_LE(w.width(), area.width());
        EXPECT_LE(w.height(), area.height());
    }
}
