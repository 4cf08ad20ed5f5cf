#pragma once
// The client import window "客户资料批量导入": "导入客户资料" reads a workbook
// into the staging list, "审核并保存" checks the staged rows and saves them as
// clients (registry/ClientImport.h), the result box tells what was done.
#include "registry/ClientImport.h"
#include "widgets/FormBase.h"

class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTableView;

namespace tw {

class TDM;

class TfrmClient_dr : public TwDialog {
    Q_OBJECT
public:
    // Without a data module the program's one is used.
    explicit TfrmClient_dr(QWidget *parent = nullptr, TDM *dm = nullptr);
    ~TfrmClient_dr() override;

    // "导入客户资料": asks for a workbook and stages its rows.
    void importClients();
    // "审核并保存": checks and saves the staged rows, shows the result.
    void checkAndSave();

    ClientImport &staging() { return import_; }
    QTableView *listView() const { return view_; }
    QPlainTextEdit *resultBox() const { return result_; }
    QProgressBar *progressBar() const { return progress_; }
    QPushButton *importButton() const { return import_b_; }
    QPushButton *saveButton() const { return save_; }

    // Esc and the close button; not while a workbook is read or rows are saved.
    void reject() override;

private:
    void updateButtons();
    void setBusy(bool busy);
    // The list shows the staged rows afresh.
    void showStaged();
    // The operator corrected a cell: the staged row takes it, trimmed.
    void takeCorrection(QStandardItem *cell);

    TDM *dm_;
    ClientImport import_;
    // The staged rows as the list shows them; the operator may correct a
    // cell before saving.
    QStandardItemModel *model_ = nullptr;
    QTableView *view_ = nullptr;
    QPlainTextEdit *result_ = nullptr;
    QProgressBar *progress_ = nullptr;
    QPushButton *import_b_ = nullptr;
    QPushButton *save_ = nullptr;
    QPushButton *back_ = nullptr;
    bool busy_ = false;
};

// Opens the client import window above parent (modal).
void openClientImport(QWidget *parent);

} // namespace tw
