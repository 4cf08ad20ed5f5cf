#pragma once
// Printed documents: report templates filled with query rows and named texts.
//
// A report template is an HTML file report/{name}.html, looked up first in the
// data folder (so an installation can override a delivered template) and then
// beside the program. It is a mustache template:
//  - a named text object is a tag {{Name}}: the print writes its whole text
//    (HTML-escaped, line breaks kept); a section {{#Name}}...{{/Name}} around
//    it shows a part only when the text is not empty ({{^Name}} when it is);
//    empty column values behave the same way;
//  - the rows of a linked query are the section of the link's name, e.g.
//    {{#frDBDataSet1}}<tr><td>{{code}}</td></tr>{{/frDBDataSet1}}; inside it
//    every column is a tag of the column's name, and names the row lacks fall
//    back to the named texts; {{_row}} is the row's number (from 1) and the
//    sections {{#_first}}, {{^_first}}, {{#_last}}, {{^_last}} tell the first
//    and last row apart, {{#nz_x}}...{{/nz_x}} shows a part only when the
//    number in column x is not zero, {{dx_x}} is the amount in column x in
//    capital numerals, e.g. to start every record but the first on a new
//    page with <p style="page-break-before: always"></p>;
//  - {{>name}} puts the template report/{name}.html in its place (parts
//    several documents share);
//  - an image the print supplies (Report::setImage) is shown by its name,
//    e.g. <img src="{{paycode}}" width="110" height="110"> where the named
//    text paycode holds the image's name; the size is in 1/96 inch;
//  - optional page settings in the head:
//      <meta name="page-size" content="A5 landscape">   (A3..A6, B5, Letter, or 241x140mm)
//      <meta name="page-margins" content="10mm">        (one value or left top right bottom, mm)
//    The default page is A4 portrait with 10 mm margins.
// Values are printed as: amounts with two decimals and thousands separators
// (readings and prices as their column reads, see ValueFormat), dates "yyyy-mm-dd",
// date-times "yyyy-mm-dd hh:mm:ss", other values as their text.
// The template is read afresh for every print.
//
// Nothing here talks to the operator: a failure throws UserError with the
// operator's message, and the printing window shows it.
#include "base/Numbers.h"
#include "base/AppState.h"
#include "base/Errors.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QPageLayout>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QAbstractItemModel;
class QPagedPaintDevice;
class QTextDocument;
class QVariant;

namespace tw {

// Link names under which the templates meet the printing forms' queries.
inline const QString kLinkTzd = QStringLiteral("frDBDataSet1");
inline const QString kLinkPrint = QStringLiteral("frDBDataSet2");

// The link under which a template meets its rows, the same whichever window
// prints it: kLinkPrint for the contract, the receipt, the deposit slip
// (yajin) and the supplementary-charge bill (bfy); kLinkTzd for the bills,
// notices, check-out statements and vouchers.
QString documentLink(const QString &templateName);

// Named text objects the commands write.
inline const QString kMemoNotice = QStringLiteral("Memo_tz");
inline const QString kMemoFooter = QStringLiteral("Memo_sys");

inline const QString kNoDataToPrint = QStringLiteral("没有数据打印");
inline const QString kNoticePrefix = QStringLiteral("公告：");

// The document's query has no row and the command asked to be told
// ("没有数据打印"). Only an information, unlike the other print failures.
class NoDataToPrint : public UserError {
public:
    NoDataToPrint() : UserError(kNoDataToPrint) {}
};

// A query exposed to a template under a link name.
struct ReportLink {
    QString name;
    QAbstractItemModel *model = nullptr; // rows = records, header = column names
};

// A value as it is printed: numbers as the list's column reads (money,
// readings, prices; see ValueFormat), dates as yyyy-mm-dd.
QString printText(const QVariant &value, ValueFormat format = ValueFormat::Money);

// The vendor line written into Memo_sys.
QString vendorFooter();

class Report {
public:
    // The template file of a report name: the data folder's report/{name}.html
    // when present, else the one beside the program. Empty when neither exists.
    static QString findTemplate(const QString &name);
    // Where a template of that name is expected beside the program.
    static QString deliveredTemplatePath(const QString &name);

    // Forgets the template, texts, links and prepared pages.
    void clear();
    // Clears the report and loads the template of `name`. Throws UserError
    // when the file is missing ("找不到报表模板文件…") or unreadable
    // ("无法读取报表模板文件…"); the report stays empty then.
    void load(const QString &name);
    void loadFromFile(const QString &path);

    bool isLoaded() const { return loaded_; }
    QString name() const { return name_; }
    QString fileName() const { return file_; }
    // Names of the template's tags (named texts, sections, columns).
    QStringList objectNames() const { return objects_; }
    bool hasObject(const QString &objectName) const { return objects_.contains(objectName); }

    // Writes the text of a named object. Throws UserError ("报表模板…中没有名为…
    // 的对象，无法打印。") when the template has no such object.
    void setText(const QString &objectName, const QString &text);
    QString text(const QString &objectName) const { return texts_.value(objectName); }
    // Links a query under a name (replacing an earlier link of that name).
    void setLink(const QString &linkName, QAbstractItemModel *model);
    // An image the template shows as <img src="name">.
    void setImage(const QString &name, const QImage &image) { images_.insert(name, image); }

    // Fills the template with the texts and the rows of the links as they are
    // now. Throws UserError when nothing is loaded or the template has an
    // error; nothing is prepared then.
    void prepare();
    bool isPrepared() const { return prepared_; }
    // The filled HTML.
    QString html() const { return html_; }
    // The page the template asks for.
    QPageLayout pageLayout() const { return layout_; }

    // A document of the prepared pages laid out for `device` (nullptr: screen).
    std::unique_ptr<QTextDocument> createDocument(QPagedPaintDevice *device = nullptr) const;
    // Paints the prepared pages on a printer or PDF writer, whose page layout
    // the caller has set. False when nothing is prepared or painting fails.
    bool print(QPagedPaintDevice *device) const;
    // Writes the prepared pages to a PDF file in the template's page layout.
    // False when nothing is prepared or painting fails; throws UserError
    // ("无法写入文件…") when the file cannot be written.
    bool exportPdf(const QString &path) const;

private:
    QString name_;
    QString file_;
    QString source_;
    QStringList objects_;
    QMap<QString, QString> texts_;
    QList<ReportLink> links_;
    QMap<QString, QImage> images_;
    QString html_;
    QPageLayout layout_;
    bool loaded_ = false;
    bool prepared_ = false;
};

// What to do when the document's query (the first link) has no row.
enum class EmptyRows {
    Message, // throw NoDataToPrint ("没有数据打印") and print nothing
    Silent,  // print nothing, without a message
    Print,   // print the template anyway
};

// One print command: template, named texts, linked queries, options.
struct PrintJob {
    QString templateName;
    QMap<QString, QString> texts; // named object -> text
    QList<ReportLink> links;
    EmptyRows emptyRows = EmptyRows::Message;
    bool writeNotice = false; // writes the print notice into Memo_tz
    bool writeFooter = false; // writes the vendor footer into Memo_sys
    // Texts a template may show or leave out (such as the configured fee
    // captions): written only into the objects the template carries.
    QMap<QString, QString> optionalTexts;
    // Images the template may show, by name (see Report::setImage).
    QMap<QString, QImage> images;
};

// The captions of fields.ini as optional texts of a document: cap_field0 and
// cap_field01 (the two fixed fees), cap_field1..cap_field6 (the custom fees,
// empty when not in use) and cap_ls, cap_rs, cap_db, cap_mq (the meters).
QMap<QString, QString> captionTexts(const FieldCaptions &captions);

// A print of the rows of one query: the rows under the template's link, and
// as optional texts the captions of fields.ini, the landlord's name (Memocz)
// and the operator (memo_kdr).
PrintJob documentJob(const QString &templateName, QAbstractItemModel *rows, const QString &company,
                     EmptyRows emptyRows = EmptyRows::Message);

// The notice dialog's rule: "公告：" + memo when the trimmed memo is not
// empty, else no notice.
QString noticeFromMemo(const QString &memo);
// Leaves the dialog with that memo: sets the run-wide print notice.
void applyNoticeMemo(const QString &memo);

// Opens the notice dialog modally; the dialog sets the run-wide print notice.
using NoticeDialog = std::function<void()>;

// Before printing a template that carries Memo_tz, opens the notice dialog
// when the settings ask for it (is_dy_tz "1"). Returns the notice in force.
QString askPrintNotice(const Report &report, const NoticeDialog &dialog);

// Runs a print command up to the prepared pages: checks the rows, loads the
// template, asks for the notice, writes the named texts and prepares. True
// when the pages are prepared; false when the query is empty and the command
// prints nothing silently. Throws NoDataToPrint when the query is empty and
// the command asks for the message, and UserError for a template that is
// missing, unreadable, lacks an object the command writes, or has an error.
bool prepareDocument(const PrintJob &job, Report &report, const NoticeDialog &dialog);

} // namespace tw
