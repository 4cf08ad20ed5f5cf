#pragma once
// The preview window of printed documents.
#include "print/ReportEngine.h"

#include <QDialog>
#include <QPrinter>

#include <functional>

class QPrintPreviewWidget;
class QToolButton;

namespace tw {

class TFrmPreView : public QDialog {
    Q_OBJECT
public:
    explicit TFrmPreView(QWidget *parent = nullptr);
    ~TFrmPreView() override;

    // The window shared by every print; lives until the application quits.
    static TFrmPreView &instance();

    // Attaches prepared pages to the viewer (the printer takes the report's
    // page layout).
    void setReport(const Report &report);
    const Report &report() const { return report_; }
    // Shows the attached pages maximised and modally.
    int showModal();

    QPrintPreviewWidget *viewer() const { return viewer_; }
    QPrinter *printer() { return &printer_; }

    // Toolbar commands.
    void fitPage();
    void actualSize();
    void fitWidth();
    void firstPage();
    void previousPage();
    void nextPage();
    void lastPage();
    // Opens the print dialog and prints the pages on the chosen printer.
    void printDocument();
    // Asks for a file name and saves the pages as PDF; a file that cannot be
    // written is shown to the operator.
    void saveAsPdf();

protected:
    bool event(QEvent *e) override;

private:
    void showPageTop();
    QToolButton *addButton(const QString &hint, const QIcon &icon, bool checkable = false);
    void updateButtons();

    QPrinter printer_;
    Report report_;
    QPrintPreviewWidget *viewer_ = nullptr;
    QToolButton *fitPageButton_ = nullptr;
    QToolButton *actualSizeButton_ = nullptr;
    QToolButton *fitWidthButton_ = nullptr;
    QToolButton *firstButton_ = nullptr;
    QToolButton *previousButton_ = nullptr;
    QToolButton *nextButton_ = nullptr;
    QToolButton *lastButton_ = nullptr;
    QWidget *toolbar_ = nullptr;
};

} // namespace tw
