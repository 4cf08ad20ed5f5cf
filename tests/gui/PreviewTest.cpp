/*
 * Tests the print preview window and the PrintDocument entry point by driving their widgets. A
 * template is filled from a model of other-income rows built by fillOtherIncome and prepared into
 * a Report. The Report is then shown in TFrmPreView, whose tool buttons are located by tooltip.
 * Notifications go to recording notifiers installed for the scope of each test, and previews and
 * file choices go to test captures, so the tests assert exactly which information and warning
 * texts appear. Each test points the app state at the source tree and a temporary data directory
 * before preparing any document.
 */
#include "support/AppStateGuard.h"
#include "support/Desktop.h"
#include "support/TestSupport.h"

#include "base/AppState.h"
#include "base/Notifier.h"
#include "print/forms/NoticeDialog.h"
#include "print/forms/PreviewWindow.h"
#include "print/forms/PrintDocument.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>

using namespace tw;
using tw::test::AppStateGuard;

namespace {

// findChildren searches recursively, so buttons at any depth are checked, hidden ones included;
// the first button whose tooltip equals hint exactly is returned, and nullptr when none matches.
QToolButton *buttonWithHint(QWidget *w, const QString &hint)
{
    for (QToolButton *b : w->findChildren<QToolButton *>()) {
        if (b->toolTip() == hint)
            return b;
    }
    return nullptr;
}

// Keeps warnings apart from informations, as the message boxes show them.
class KindNotifier : public RecordingNotifier {
public:
    // The title argument is ignored. Any notifier call not overridden here falls through to
    // RecordingNotifier, so informations still land in messages and a test can assert the two
    // lists separately.
    void warn(const QString &text, const QString & = kMessageTitle) override { warnings << text; }
    // Filled only by warn, in call order.
    QStringList warnings;
};

// Rows of the other-income query, `count` of them.
void fillOtherIncome(QStandardItemModel &m, int count)
{
    // Eight columns; each row below supplies its values in this same order.
    m.setHorizontalHeaderLabels({"id", "code", "expand3", "expand2", "expand12", "expand9", "expand20", "dxze"});
    for (int i = 0; i < count; ++i) {
        QList<QStandardItem *> row;
        // Only id and code differ per row: row i gets id 100+i and code "A10" followed by i, so
        // row 2 gets 102 and "A102". The other six values are identical in every row.
        for (const QVariant &v : {QVariant(qint64(100 + i)), QVariant(QStringLiteral("A10%1").arg(i)),
                                  QVariant(QStringLiteral("王小明")), QVariant(QStringLiteral("停车费")),
                                  QVariant(150.0), QVariant(QStringLiteral("2024-03-05")),
                                  QVariant(QStringLiteral("三月份车位")), QVariant(QStringLiteral("壹佰伍拾元整"))}) {
            auto *it = new QStandardItem;
            // Stored under DisplayRole, which is what data() returns when no role is given.
            it->setData(v, Qt::DisplayRole);
            row << it;
        }
        m.appendRow(row);
    }
}

} // namespace

TEST(PreviewTest, ToolbarZoomAndPages)
{
    tw::test::TempDir data;
    AppStateGuard state(tw::test::sourceDir(), data.path());
    QStandardItemModel rows;
    fillOtherIncome(rows, 3); // a page for each receipt

    PrintJob job;
    job.templateName = QStringLiteral("Other");
    job.texts = {{QStringLiteral("memo_kdr"), QStringLiteral("李会计")}};
    job.links = {{kLinkTzd, &rows}};
    Report report;
    // Asserted because every later check needs the prepared pages.
    ASSERT_TRUE(prepareDocument(job, report, {}));

    // The window is built before any report is set, so the toolbar is checked on its own.
    TFrmPreView w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("打印预览"));
    QStringList shown;
    // Tooltips of visible buttons are collected in findChildren order; every button, hidden or
    // not, must be auto-raise.
    for (QToolButton *b : w.findChildren<QToolButton *>()) {
        if (!b->isHidden())
            shown << b->toolTip();
        EXPECT_TRUE(b->autoRaise()) << b->toolTip().toStdString();
    }
    // The list is compared in order, so reordering the toolbar buttons breaks this expectation.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("适合窗口"), QStringLiteral("实际大小"), QStringLiteral("第一页"),
                                  QStringLiteral("上一页"), QStringLiteral("下一页"), QStringLiteral("最后一页"),
                                  QStringLiteral("打印"), QStringLiteral("保存为PDF文件"), QStringLiteral("关闭")}));
    // The "适合宽度" button exists but stays hidden, which is why it is missing from shown.
    ASSERT_NE(buttonWithHint(&w, QStringLiteral("适合宽度")), nullptr);
    EXPECT_TRUE(buttonWithHint(&w, QStringLiteral("适合宽度"))->isHidden());

    w.setReport(report);
    // Three rows give three pages, one per receipt.
    const int pages = w.viewer()->pageCount();
    EXPECT_EQ(pages, 3);
    // Pages are numbered from 1, so the last page equals pageCount, and "下一页" is disabled there.
    buttonWithHint(&w, QStringLiteral("最后一页"))->click();
    EXPECT_EQ(w.viewer()->currentPage(), pages);
    EXPECT_FALSE(buttonWithHint(&w, QStringLiteral("下一页"))->isEnabled());
    buttonWithHint(&w, QStringLiteral("上一页"))->click();
    EXPECT_EQ(w.viewer()->currentPage(), pages - 1);
    buttonWithHint(&w, QStringLiteral("第一页"))->click();
    EXPECT_EQ(w.viewer()->currentPage(), 1);
    // Leaves the viewer on page 2, so the activation check below can show that the current page
    // survives the zoom reset.
    buttonWithHint(&w, QStringLiteral("下一页"))->click();

    QToolButton *fit = buttonWithHint(&w, QStringLiteral("适合窗口"));
    QToolButton *actual = buttonWithHint(&w, QStringLiteral("实际大小"));
    // The fit and actual-size buttons act as an exclusive checked pair.
    fit->click();
    EXPECT_TRUE(fit->isChecked());
    EXPECT_FALSE(actual->isChecked());
    EXPECT_EQ(w.viewer()->zoomMode(), QPrintPreviewWidget::FitInView);
    // Activating the window goes back to actual size.
    QEvent activate(QEvent::WindowActivate);
    // sendEvent delivers synchronously, so the effects can be checked right after.
    QApplication::sendEvent(&w, &activate);
    EXPECT_TRUE(actual->isChecked());
    EXPECT_FALSE(fit->isChecked());
    EXPECT_DOUBLE_EQ(w.viewer()->zoomFactor(), 1.0);
    // ... on the page shown, with the page buttons to match.
    EXPECT_EQ(w.viewer()->currentPage(), 2);
    EXPECT_TRUE(buttonWithHint(&w, QStringLiteral("上一页"))->isEnabled());
    EXPECT_TRUE(buttonWithHint(&w, QStringLiteral("下一页"))->isEnabled());
}

TEST(PreviewTest, PrintDocumentShowsThePreviewModally)
{
    tw::test::TempDir data;
    AppStateGuard state(tw::test::sourceDir(), data.path());
    RecordingNotifier rec;
    ScopedNotifier n(&rec);
    QStandardItemModel rows;
    fillOtherIncome(rows, 1);

    bool wasShown = false;
    Qt::WindowStates states;
    // The zero timer fires from the event loop that runs while PrintDocument shows the preview
    // modally. The lambda records the window's state and then clicks close, which ends the modal
    // display so the call can return.
    QTimer::singleShot(0, [&] {
        // instance() returns one shared window, so its report can still be read after
        // PrintDocument returns.
        TFrmPreView &w = TFrmPreView::instance();
        wasShown = w.isVisible() && w.isModal();
        states = w.windowState();
        buttonWithHint(&w, QStringLiteral("关闭"))->click();
    });
    EXPECT_TRUE(PrintDocument(QStringLiteral("Other"), {{QStringLiteral("memo_kdr"), QStringLiteral("李会计")}},
                              {{kLinkTzd, &rows}}));
    EXPECT_TRUE(wasShown);
    EXPECT_TRUE(states.testFlag(Qt::WindowMaximized));
    EXPECT_FALSE(TFrmPreView::instance().isVisible());
    EXPECT_TRUE(TFrmPreView::instance().report().html().contains(QStringLiteral("李会计")));
    // A successful print adds no information message.
    EXPECT_TRUE(rec.messages.isEmpty());

    // Nothing to print: the message and no preview.
    QStandardItemModel empty;
    // No timer is armed here, so a preview appearing would block the test; the empty model must
    // stop the call before any preview.
    EXPECT_FALSE(PrintDocument(QStringLiteral("Other"), {}, {{kLinkTzd, &empty}}));
    // The whole list is compared, which works because the successful call above added nothing.
    EXPECT_EQ(rec.messages, QStringList{QStringLiteral("没有数据打印")});
}

TEST(PreviewTest, PrintFailuresAreShownWithTheirKindAndNothingIsPreviewed)
{
    tw::test::TempDir data;
    AppStateGuard state(tw::test::sourceDir(), data.path());
    QStandardItemModel rows;
    fillOtherIncome(rows, 1);
    QStandardItemModel empty;

    // Each case pairs a job with the single information text expected, or none, and the expected
    // opening of the one warning, or none.
    const struct {
        const char *templateName;
        QStandardItemModel *rows;
        EmptyRows emptyRows;
        const char *text; // a named object the command writes
        QString information;
        QString warningStart;
    } cases[] = {
        {"Other", &empty, EmptyRows::Message, "memo_kdr", QStringLiteral("没有数据打印"), {}},
        {"Other", &empty, EmptyRows::Silent, "memo_kdr", {}, {}},
        {"Missing", &rows, EmptyRows::Message, "memo_kdr", {}, QStringLiteral("找不到报表模板文件")},
        {"Other", &rows, EmptyRows::Message, "Memo_unknown", {},
         QStringLiteral("报表模板“Other”中没有名为“Memo_unknown”的对象")},
    };
    // Each iteration installs a fresh KindNotifier, so no messages carry over from one case to the
    // next.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.templateName);
        KindNotifier rec;
        ScopedNotifier n(&rec);
        PrintJob job;
        job.templateName = QString::fromUtf8(c.templateName);
        job.texts = {{QString::fromUtf8(c.text), QStringLiteral("李会计")}};
        job.links = {{kLinkTzd, c.rows}};
        job.emptyRows = c.emptyRows;
        int shown = 0;
        // Counts any preview the call would show; no failing case may show one.
        test::CapturedPreviews previews([&](const Report &) { ++shown; });
        EXPECT_FALSE(PrintDocument(job, [] {}));
        EXPECT_EQ(shown, 0);
        // Only empty rows in Message mode yield the information text; in Silent mode the same
        // empty rows yield nothing.
        EXPECT_EQ(rec.messages, c.information.isEmpty() ? QStringList() : QStringList{c.information});
        if (c.warningStart.isEmpty()) {
            EXPECT_TRUE(rec.warnings.isEmpty()) << rec.warnings.join('\n').toStdString();
        } else {
            // ASSERT so that indexing warnings[0] below is valid.
            ASSERT_EQ(rec.warnings.size(), 1);
            // Only the start of the warning is fixed, so any detail after it may vary.
            EXPECT_TRUE(rec.warnings[0].startsWith(c.warningStart)) << rec.warnings[0].toStdString();
        }
    }
}

TEST(PreviewTest, SaveAsPdfWritesTheFileOrWarns)
{
    tw::test::TempDir data;
    AppStateGuard state(tw::test::sourceDir(), data.path());
    KindNotifier rec;
    ScopedNotifier n(&rec);
    QStandardItemModel rows;
    fillOtherIncome(rows, 1);
    PrintJob job;
    job.templateName = QStringLiteral("Other");
    job.texts = {{QStringLiteral("memo_kdr"), QStringLiteral("李会计")}};
    job.links = {{kLinkTzd, &rows}};
    Report report;
    ASSERT_TRUE(prepareDocument(job, report, {}));

    TFrmPreView w;
    w.setReport(report);
    QString suggested;
    // Replaces the save dialog: choose receives the suggested path and returns the path to write.
    test::CapturedFiles files;
    files.choose = [&](const QString &s) {
        suggested = s;
        return data.file(QStringLiteral("receipt.pdf"));
    };
    w.saveAsPdf();
    // The suggested name comes from the template name, so "Other" becomes "Other.pdf".
    EXPECT_EQ(QFileInfo(suggested).fileName(), QStringLiteral("Other.pdf"));
    EXPECT_GT(QFileInfo(data.file(QStringLiteral("receipt.pdf"))).size(), 0);
    EXPECT_TRUE(rec.warnings.isEmpty());

    // The parent folders are never created, so the write fails.
    const QString unwritable = data.file(QStringLiteral("missing/folder/receipt.pdf"));
    files.choose = [&](const QString &) { return unwritable; };
    w.saveAsPdf();
    ASSERT_EQ(rec.warnings.size(), 1);
    // The warning quotes the path with native separators.
    EXPECT_TRUE(rec.warnings[0].startsWith(QStringLiteral("无法写入文件“%1”").arg(QDir::toNativeSeparators(unwritable))))
        << rec.warnings[0].toStdString();
    // A failed write is reported as a warning, never as information.
    EXPECT_TRUE(rec.messages.isEmpty());
}

TEST(PreviewTest, NoticeDialogBothButtonsSetTheNotice)
{
    // Built from the directories already set, so no paths change for this test.
    AppStateGuard state(appState().programDir, appState().dataDir);
    {
        // Scoped so that this dialog is destroyed before the cases below build their own.
        TfrmPrint_Tz d;
        EXPECT_EQ(d.windowTitle(), QStringLiteral("打印单据通知输入框"));
        QStringList labels;
        for (QLabel *l : d.findChildren<QLabel *>())
            labels << l->text();
        EXPECT_TRUE(labels.contains(QStringLiteral("要在打印单上显示的通知内容：")));
        EXPECT_TRUE(labels.contains(QStringLiteral("说明：如果想在单据上面附加通知内容告诉各租户的话，请在这里输入通知内容。")));
        EXPECT_EQ(d.okButton()->text(), QStringLiteral("确定"));
        EXPECT_EQ(d.exitButton()->text(), QStringLiteral("退出"));
    }

    const struct {
        const char *memo;
        bool viaExit;
        QString notice;
    } cases[] = {
        {"本月起水费上调", false, QStringLiteral("公告：本月起水费上调")},
        {"本月起水费上调", true, QStringLiteral("公告：本月起水费上调")},
        {"  ", false, QString()},
        {"", true, QString()},
    };
    for (const auto &c : cases) {
        // An old notice is set first, so every case shows the dialog replacing it rather than
        // leaving it as it was.
        appState().printNotice = QStringLiteral("公告：旧通知");
        TfrmPrint_Tz d;
        // The memo starts empty even though a notice is already set.
        EXPECT_TRUE(d.memo()->toPlainText().isEmpty());
        d.memo()->setPlainText(QString::fromUtf8(c.memo));
        // Shown first, so that the isVisible check after the click proves the click closed it.
        d.show();
        (c.viaExit ? d.exitButton() : d.okButton())->click();
        EXPECT_FALSE(d.isVisible());
        // Either button gives the same result: text gets the "公告：" prefix, while blank or
        // whitespace-only text leaves an empty notice.
        EXPECT_EQ(appState().printNotice, c.notice) << c.memo << (c.viaExit ? " via 退出" : " via 确定");
    }
}
