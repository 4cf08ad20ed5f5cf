#pragma once
// Importing clients from a workbook ("客户资料批量导入"): the rows of the first
// worksheet (row 1 holds the headings; columns A client name, B contact
// person, C phone) are staged in the import object, then checked and saved
// as clients in one go. The staging belongs to this object alone, so two
// workstations importing at the same time never see each other's rows.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace tw {

class TDM;

struct StagedClient {
    QString name;    // 客户名称
    QString contact; // 联系人
    QString phone;   // 联系电话
    bool operator==(const StagedClient &) const = default;
};

struct ClientImportResult {
    QStringList lines; // the report, ending with "处理完毕！"
    int saved = 0;
    int skipped = 0;
};

inline const QString kNotAWorkbookMessage = QStringLiteral("请选择EXCEL数据表格！");
inline const QString kNoClientRowsMessage = QStringLiteral("表格中没有可导入的客户资料！");
inline const QString kNothingStagedMessage = QStringLiteral("没有需要保存的客户资料！");
inline const QString kImportDoneMessage = QStringLiteral("处理完毕！");

class ClientImport {
public:
    // Rows 2 .. kLastRow of the sheet are read.
    static constexpr int kLastRow = 1000;

    explicit ClientImport(TDM &dm);

    // Reads a workbook (.xlsx, .xls or .csv) and stages its rows in place of
    // those staged before; rows whose client name is empty are left out, the
    // texts are trimmed. progress is told each row number as it is read.
    // Returns how many rows were staged. A file that cannot be read throws
    // UserError(kNotAWorkbookMessage), one without rows to import
    // UserError(kNoClientRowsMessage); the staging is unchanged then.
    int load(const QString &path, const std::function<void(int row)> &progress = {});

    const std::vector<StagedClient> &rows() const { return rows_; }
    bool hasRows() const { return !rows_.empty(); }
    // Corrects a staged row (the operator's edit in the list).
    void setRow(int index, const StagedClient &row);
    void stage(std::vector<StagedClient> rows) { rows_ = std::move(rows); }
    void clear() { rows_.clear(); }

    // Checks the staged rows in their order n = 1, 2, ... and saves those
    // with a name and a phone as clients, all in one transaction. A row
    // without name or phone is reported ("第n条数据，客户名称不能为空！",
    // "第n条数据，联系电话不能为空！") and skipped. Afterwards the staging is
    // empty. Throws UserError(kNothingStagedMessage) when nothing is staged
    // and DbError when the database refuses (nothing is saved then and the
    // rows stay staged). progress is told (done, total) after each row.
    ClientImportResult checkAndSave(const std::function<void(int done, int total)> &progress = {});

private:
    TDM &dm_;
    std::vector<StagedClient> rows_;
};

} // namespace tw
