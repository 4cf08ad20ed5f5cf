/*
 * Turns the first worksheet of a workbook into staged client rows and later writes the valid ones
 * to baseinfo as clients inside one transaction call. load replaces rows_ only when reading
 * succeeds with at least one named row, setRow lets the operator correct a row, and checkAndSave
 * consumes the rows and clears them.
 */
#include "registry/ClientImport.h"

#include "base/Clock.h"
#include "base/Errors.h"
#include "data/DataModule.h"
#include "domain/OperationLog.h"
#include "registry/Workbook.h"

namespace tw {

namespace {

// Clients are baseinfo rows with flag 2.
constexpr int kClientFlag = 2;

QString cell(const QStringList &cells, int column)
{
    // A row with fewer cells than the column asked for gives an empty text instead of failing.
    return column < cells.size() ? cells[column].trimmed() : QString();
}

} // namespace

ClientImport::ClientImport(TDM &dm) : dm_(dm) {}

int ClientImport::load(const QString &path, const std::function<void(int row)> &progress)
{
    SheetReadOptions options;
    options.lastRow = kLastRow;
    options.columns = 3;
    options.progress = progress;
    std::vector<QStringList> sheet;
    try {
        sheet = readFirstSheet(path, options);
    } catch (const WorkbookError &) {
        // Any workbook read error becomes the same user message; rows_ is untouched, since it is
        // only assigned after the rows were read.
        throw UserError(kNotAWorkbookMessage);
    }

    std::vector<StagedClient> staged;
    for (size_t i = 1; i < sheet.size(); ++i) { // row 1: the headings
        // Columns A, B and C map to name, contact and phone, in the order of StagedClient's
        // members.
        StagedClient c{cell(sheet[i], 0), cell(sheet[i], 1), cell(sheet[i], 2)};
        if (!c.name.isEmpty())
            staged.push_back(std::move(c));
    }
    if (staged.empty())
        throw UserError(kNoClientRowsMessage);
    rows_ = std::move(staged);
    return int(rows_.size());
}

void ClientImport::setRow(int index, const StagedClient &row)
{
    // An index outside the staged rows is ignored.
    if (index >= 0 && index < int(rows_.size()))
        rows_[size_t(index)] = row;
}

ClientImportResult ClientImport::checkAndSave(const std::function<void(int done, int total)> &progress)
{
    if (rows_.empty())
        throw UserError(kNothingStagedMessage);

    ClientImportResult result;
    const QString day = today().toString(QStringLiteral("yyyy-MM-dd"));
    const QString company = dm_.settings().comp;
    const int total = int(rows_.size());
    dm_.inTransaction([&] {
        // Counts and report start empty at the beginning of each run of the lambda.
        result = {};
        // n counts from 1 so the report names rows as the operator sees them; progress is told
        // after skipped rows too.
        for (int n = 1; n <= total; ++n) {
            const StagedClient &c = rows_[size_t(n - 1)];
            const QString name = c.name.trimmed();
            const QString phone = c.phone.trimmed();
            if (name.isEmpty()) {
                result.lines << QStringLiteral("第%1条数据，客户名称不能为空！").arg(n);
                ++result.skipped;
            } else if (phone.isEmpty()) {
                result.lines << QStringLiteral("第%1条数据，联系电话不能为空！").arg(n);
                ++result.skipped;
            } else {
                const qint64 id = dm_.NextId(QStringLiteral("baseinfo"));
                // code is the id as text, expand15 today's date as yyyy-MM-dd, expand4 the phone,
                // expand3 the trimmed contact, expand7 the company, and expand8 is fixed at 1.
                dm_.Exec(Statement(QStringLiteral("insert into baseinfo(id, flag, code, expand15, name, expand4, "
                                                  "expand3, expand7, expand8) values(?, ?, ?, ?, ?, ?, ?, ?, 1)"),
                                   {id, kClientFlag, QString::number(id), day, name, phone, c.contact.trimmed(),
                                    company}));
                logOperation(dm_, QStringLiteral("客户导入"), QStringLiteral("%1（编号 %2）").arg(name).arg(id),
                             ChangeList().value(QStringLiteral("电话"), phone).value(QStringLiteral("联系人"), c.contact).text());
                ++result.saved;
            }
            if (progress)
                progress(n, total);
        }
    });
    // Reached only when the transaction call returned; when it throws, rows_ keeps the staged
    // rows.
    result.lines << kImportDoneMessage;
    rows_.clear();
    return result;
}

} // namespace tw
