#pragma once
// 对账单 (TfrmDzd): a let room's statement over a period, found by room
// number or tenant, shown as it prints; printed, saved as PDF, or made a
// picture for the tenant's phone.
#include "print/ReportEngine.h"
#include "reports/TenantStatement.h"
#include "widgets/FormBase.h"

#include <memory>

class QDateEdit;
class QLineEdit;
class QListWidget;
class QStandardItemModel;
class QTextBrowser;

namespace tw {

class TDM;

class TfrmDzd : public TwDialog {
    Q_OBJECT
public:
    explicit TfrmDzd(QWidget *parent = nullptr, TDM *dm = nullptr);
    ~TfrmDzd() override;

    // Lists the let rooms whose number or tenant contains the search text.
    void findRooms();
    // Selects the room, sets the period to its tenancy up to today and shows
    // its statement; false (told) when it has none.
    bool showRoom(qint64 roomId);
    // The statement of the selected room over the period, shown.
    bool refresh();
    // 打印预览: the statement in the preview window (print, PDF from there).
    void preview();
    // 导出PDF: asks where and writes the statement as PDF.
    void savePdf();
    // 生成图片: the statement as a picture for a phone.
    void picture();

    const TenantStatement &statement() const { return statement_; }
    QLineEdit *searchEntry() const { return search_; }
    QListWidget *roomList() const { return rooms_; }
    QDateEdit *fromEdit() const { return from_; }
    QDateEdit *toEdit() const { return to_; }
    QTextBrowser *view() const { return view_; }

private:
    // The print job of the statement shown, its lines in `rows`.
    PrintJob job(QStandardItemModel &rows) const;
    // Prepares the statement shown into `report`; false (told) when it cannot.
    bool prepare(Report &report, QStandardItemModel &rows) const;

    TDM *dm_;
    TenantStatement statement_;
    bool shown_ = false;
    QLineEdit *search_ = nullptr;
    QListWidget *rooms_ = nullptr;
    QDateEdit *from_ = nullptr;
    QDateEdit *to_ = nullptr;
    QTextBrowser *view_ = nullptr;
};

// Opens the statement window on a room (modeless, as the reports are).
void showStatementOf(qint64 roomId, QWidget *parent);

// Registers the window under formcode::TenantStatement.
void registerStatementForms();

} // namespace tw
