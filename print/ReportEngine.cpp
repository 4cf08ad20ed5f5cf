/*
 * Turns HTML report templates that use mustache tags into printable documents. load finds a
 * template (data folder first, then the program folder), inlines its partials, records every tag
 * name as an object, and reads the page layout from its meta tags. setText, setLink and setImage
 * then collect values; setText requires the object to exist. prepare renders everything into HTML,
 * and print or exportPdf lay it out through createDocument. prepareDocument runs that order for a
 * PrintJob, including the empty-rows check and the notice prompt.
 */
#include "print/ReportEngine.h"
#include "base/Log.h"

#include "base/AmountInWords.h"
#include "base/AppState.h"

#include <QAbstractItemModel>
#include <QAbstractTextDocumentLayout>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextFrameFormat>
#include <QUrl>
#include <QVariant>

#include <kainjow/mustache.hpp>

namespace tw {

namespace mst = kainjow::mustache;

namespace {

// Example: "contract" gives "report/contract.html", which appState resolves against either the
// data folder or the program folder.
QString reportFile(const QString &name) { return QStringLiteral("report/%1.html").arg(name); }

// Escapes a value for HTML and keeps its line breaks.
std::string escapeForHtml(const std::string &s)
{
    QString t = QString::fromUtf8(s).toHtmlEscaped();
    // CRLF is collapsed first so that a Windows line break yields one <br/> and no stray carriage
    // return.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\n'), QLatin1String("<br/>"));
    return t.toStdString();
}

// Names of the mustache tags of a template with the default delimiters:
// variables {{x}}, {{{x}}}, {{&x}} and sections {{#x}}, {{^x}}.
QStringList tagNames(const QString &source)
{
    // Group 1 is the sigil and group 2 the name. A name may not start with / ! > = so closing
    // tags, comments, partials and delimiter changes are not counted. Example:
    // "{{#rows}}{{x}}{{/rows}}" yields rows and x.
    static const QRegularExpression re(
        QStringLiteral("\\{\\{\\s*([#^&{]?)\\s*([^\\s{}#^/!>=&][^{}]*?)\\s*\\}?\\}\\}"));
    QStringList names;
    auto it = re.globalMatch(source);
    while (it.hasNext()) {
        const QString n = it.next().captured(2);
        // Duplicates are dropped, and the order of first appearance is kept.
        if (!names.contains(n))
            names << n;
    }
    return names;
}

// Puts the text of each partial {{>name}} in its place: the template
// report/{name}.html, looked up as any template is. Partials may use
// partials, to a small depth.
QString withPartials(const QString &source, int depth = 0)
{
    // The output is assembled from the text between matches plus each partial's expanded text. At
    // depth 4 any further partial is refused with the same not-found message, which also stops a
    // partial that includes itself.
    static const QRegularExpression re(QStringLiteral("\\{\\{\\s*>\\s*([^{}\\s]+)\\s*\\}\\}"));
    QString out;
    qsizetype from = 0;
    auto it = re.globalMatch(source);
    while (it.hasNext()) {
        const auto m = it.next();
        out += source.mid(from, m.capturedStart() - from);
        from = m.capturedEnd();
        const QString name = m.captured(1);
        const QString path = Report::findTemplate(name);
        if (path.isEmpty() || depth >= 4)
            throw UserError(QStringLiteral("找不到报表模板文件“%1”，无法打印。")
                                .arg(QDir::toNativeSeparators(Report::deliveredTemplatePath(name))));
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw UserError(QStringLiteral("无法读取报表模板文件“%1”：%2")
                                .arg(QDir::toNativeSeparators(path), FileProblem(f)));
        out += withPartials(QString::fromUtf8(f.readAll()), depth + 1);
    }
    out += source.mid(from);
    return out;
}

QString metaContent(const QString &source, const QString &metaName)
{
    // The pattern is built per call from the escaped meta name. It needs name= before content= in
    // the tag and ignores case, e.g. <meta name="page-size" content="A5 landscape">.
    const QRegularExpression re(
        QStringLiteral("<meta\\s+[^>]*name\\s*=\\s*[\"']%1[\"'][^>]*content\\s*=\\s*[\"']([^\"']*)[\"']")
            .arg(QRegularExpression::escape(metaName)),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(source);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

QPageLayout pageLayoutOf(const QString &source)
{
    QPageSize size(QPageSize::A4);
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    const QStringList words = metaContent(source, QStringLiteral("page-size"))
                                  .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    static const QMap<QString, QPageSize::PageSizeId> named{
        {QStringLiteral("a3"), QPageSize::A3}, {QStringLiteral("a4"), QPageSize::A4},
        {QStringLiteral("a5"), QPageSize::A5}, {QStringLiteral("a6"), QPageSize::A6},
        {QStringLiteral("b5"), QPageSize::B5}, {QStringLiteral("letter"), QPageSize::Letter}};
    // Example: "148x210mm" or "148x210" gives an exact 148 by 210 millimetre page instead of the
    // nearest standard size.
    static const QRegularExpression custom(QStringLiteral("^(\\d+(?:\\.\\d+)?)x(\\d+(?:\\.\\d+)?)(?:mm)?$"));
    // Words are applied in order, so a later size or orientation overrides an earlier one; unknown
    // words are ignored. A page with no meta stays A4 portrait.
    for (const QString &w : words) {
        const QString lw = w.toLower();
        if (named.contains(lw)) {
            size = QPageSize(named.value(lw));
        } else if (lw == QLatin1String("landscape")) {
            orientation = QPageLayout::Landscape;
        } else if (lw == QLatin1String("portrait")) {
            orientation = QPageLayout::Portrait;
        } else if (const auto m = custom.match(lw); m.hasMatch()) {
            size = QPageSize(QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                             QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
        }
    }
    // Margins default to 10 mm. One value sets all four sides, and four values go left, top,
    // right, bottom. Negative or unreadable values are dropped before counting, so "5 x" sets 5 mm
    // all round, while two or three values keep the default.
    QMarginsF margins(10, 10, 10, 10);
    QList<double> mm;
    const QString marginText = metaContent(source, QStringLiteral("page-margins"));
    for (QString w : marginText.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        w.remove(QLatin1String("mm"));
        bool ok = false;
        const double v = w.toDouble(&ok);
        if (ok && v >= 0)
            mm << v;
    }
    if (mm.size() == 1)
        margins = QMarginsF(mm[0], mm[0], mm[0], mm[0]);
    else if (mm.size() == 4)
        margins = QMarginsF(mm[0], mm[1], mm[2], mm[3]);
    return QPageLayout(size, orientation, margins, QPageLayout::Millimeter);
}

// A text as mustache data: an empty text is false, so that a section around
// it ({{#x}}...{{/x}}) disappears and an inverted one ({{^x}}) shows.
mst::data textData(const QString &text)
{
    if (text.isEmpty())
        return mst::data(mst::data::type::bool_false);
    return mst::data(text.toStdString());
}

// Only stored numeric types count, and a null number does not; this decides whether a column gets
// its nz_ and dx_ keys.
bool isNumber(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return !value.isNull();
    default:
        return false;
    }
}

// The rows of a query as a mustache list of objects keyed by column name.
mst::data rowsOf(QAbstractItemModel *model)
{
    // A missing model yields an empty list, so a section over this link shows nothing.
    mst::data list{mst::data::type::list};
    if (!model)
        return list;
    // The model is fetched to the end so that rowCount, and therefore _last, covers the whole
    // query and not just the first batch.
    while (model->canFetchMore(QModelIndex()))
        model->fetchMore(QModelIndex());
    const int columns = model->columnCount();
    std::vector<std::string> names;
    names.reserve(columns);
    // The horizontal header text is the key each cell is stored under; columns whose header is
    // empty are skipped below.
    for (int c = 0; c < columns; ++c)
        names.push_back(model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toStdString());
    const int count = model->rowCount();
    const auto flag = [](bool on) {
        return mst::data(on ? mst::data::type::bool_true : mst::data::type::bool_false);
    };
    for (int r = 0; r < count; ++r) {
        mst::data row;
        // _row counts from 1. Example with three rows: the third row has _row "3", _first false
        // and _last true.
        row.set("_row", std::to_string(r + 1));
        row.set("_first", flag(r == 0));
        row.set("_last", flag(r == count - 1));
        for (int c = 0; c < columns; ++c) {
            if (names[c].empty())
                continue;
            const QModelIndex at = model->index(r, c);
            const QVariant value = model->data(at, Qt::DisplayRole);
            // Cells without a kValueFormatRole value are printed in the Money format.
            const QVariant format = model->data(at, kValueFormatRole);
            row.set(names[c], textData(printText(value, format.isValid() ? ValueFormat(format.toInt()) : ValueFormat::Money)));
            // The edit value is the stored value. nz_ is true only for a nonzero number, so
            // {{#nz_x}} hides zeros; dx_ is set only for doubles and holds AmountInWords of the
            // value.
            const QVariant stored = model->data(at, Qt::EditRole);
            if (isNumber(stored)) {
                row.set("nz_" + names[c], flag(stored.toDouble() != 0));
                if (stored.typeId() == QMetaType::Double)
                    row.set("dx_" + names[c], textData(AmountInWords(stored.toDouble())));
            }
        }
        list.push_back(row);
    }
    return list;
}

// A Song (Ming) face as on printed Chinese forms. AR PL UMing comes first:
// its digits keep their plain glyphs after Latin letters and its ideographs
// share no glyphs with the Kangxi radicals, so the text of a saved PDF reads
// back as printed (with Noto CJK "A101" and "日" may not). Noto CJK is the
// fallback.
QFont defaultPrintFont()
{
    QFont f;
    f.setFamilies({QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Serif CJK SC"),
                   QStringLiteral("Noto Sans CJK SC")});
    f.setPointSizeF(10.5);
    return f;
}

} // namespace

// Invalid or null values print as empty text. Doubles and floats go through numberShown with the
// column's format, booleans print as "1" or "0", and dates and datetimes print in ISO order.
QString printText(const QVariant &value, ValueFormat format)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return numberShown(value.toDouble(), format);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    default:
        break;
    }
    QString s = value.toString();
    // "yyyy-mm-ddThh:mm:ss" as written by date conversions prints with a blank.
    static const QRegularExpression isoT(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}"));
    // Only the 'T' at index 10 is replaced; the rest of the text is kept.
    if (isoT.match(s).hasMatch())
        s[10] = QLatin1Char(' ');
    return s;
}

// The login's web address is appended after two spaces only when it is not blank.
QString vendorFooter()
{
    QString line = QStringLiteral("Tenwick 出租屋管理系列软件");
    const QString www = appState().login.www.trimmed();
    if (!www.isEmpty())
        line += QStringLiteral("  ") + www;
    return line;
}

QString Report::deliveredTemplatePath(const QString &name)
{
    return appState().programFile(reportFile(name));
}

// The data-folder copy is checked first, so a customised template there overrides the delivered
// one. The result is empty when neither path is a file.
QString Report::findTemplate(const QString &name)
{
    const QStringList candidates{appState().dataFile(reportFile(name)), deliveredTemplatePath(name)};
    for (const QString &path : candidates) {
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

// Assigning a default Report resets every member, including texts, links, images and the prepared
// flag.
void Report::clear()
{
    *this = Report();
}

// The error names the delivered path even though the data folder was searched too. name_ is set
// after loadFromFile, because that call clears the report and sets name_ to the file's base name.
void Report::load(const QString &name)
{
    clear();
    const QString path = findTemplate(name);
    if (path.isEmpty())
        throw UserError(QStringLiteral("找不到报表模板文件“%1”，无法打印。")
                            .arg(QDir::toNativeSeparators(deliveredTemplatePath(name))));
    loadFromFile(path);
    name_ = name;
}

void Report::loadFromFile(const QString &path)
{
    // Partials are expanded before tags are collected, so objects used only inside a partial still
    // count. loaded_ is set last, so a throw leaves the report cleared and unloaded.
    clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw UserError(QStringLiteral("无法读取报表模板文件“%1”：%2")
                            .arg(QDir::toNativeSeparators(path), FileProblem(f)));
    source_ = withPartials(QString::fromUtf8(f.readAll()));
    file_ = QFileInfo(path).absoluteFilePath();
    name_ = QFileInfo(path).completeBaseName();
    objects_ = tagNames(source_);
    layout_ = pageLayoutOf(source_);
    loaded_ = true;
}

// An unknown object throws rather than being ignored. Any change clears prepared_, so print and
// exportPdf refuse until prepare runs again.
void Report::setText(const QString &objectName, const QString &text)
{
    if (!hasObject(objectName))
        throw UserError(QStringLiteral("报表模板“%1”中没有名为“%2”的对象，无法打印。")
                            .arg(name_.isEmpty() ? file_ : name_, objectName));
    texts_.insert(objectName, text);
    prepared_ = false;
}

// A link name already present gets its model replaced; otherwise a new link is appended. Either
// way the report must be prepared again.
void Report::setLink(const QString &linkName, QAbstractItemModel *model)
{
    for (ReportLink &l : links_) {
        if (l.name == linkName) {
            l.model = model;
            prepared_ = false;
            return;
        }
    }
    links_.append({linkName, model});
    prepared_ = false;
}

// prepared_ and html_ are cleared first so a failed prepare leaves nothing printable. Validity is
// checked after parsing and again after rendering, since either step can fail. Links are set after
// texts, so a link wins over a text with the same name.
void Report::prepare()
{
    prepared_ = false;
    html_.clear();
    if (!loaded_)
        throw UserError(QStringLiteral("没有载入报表模板，无法打印。"));
    const auto templateError = [this](const mst::mustache &tmpl) {
        return UserError(QStringLiteral("报表模板“%1”有错误：%2")
                             .arg(name_, QString::fromStdString(tmpl.error_message())));
    };
    mst::mustache tmpl{source_.toStdString()};
    if (!tmpl.is_valid())
        throw templateError(tmpl);
    tmpl.set_custom_escape(escapeForHtml);
    mst::data data;
    for (auto it = texts_.cbegin(); it != texts_.cend(); ++it)
        data.set(it.key().toStdString(), textData(it.value()));
    for (const ReportLink &l : links_)
        data.set(l.name.toStdString(), rowsOf(l.model));
    const std::string out = tmpl.render(data);
    if (!tmpl.is_valid())
        throw templateError(tmpl);
    html_ = QString::fromStdString(out);
    prepared_ = true;
}

// Images are registered as resources before setHtml, so an <img> whose source is a resource key
// finds its data. With a device, the page size is set in the device's own units.
std::unique_ptr<QTextDocument> Report::createDocument(QPagedPaintDevice *device) const
{
    auto doc = std::make_unique<QTextDocument>();
    doc->setDefaultFont(defaultPrintFont());
    doc->setDocumentMargin(0);
    if (device)
        doc->documentLayout()->setPaintDevice(device);
    for (auto it = images_.cbegin(); it != images_.cend(); ++it)
        doc->addResource(QTextDocument::ImageResource, QUrl(it.key()), it.value());
    doc->setHtml(html_);
    if (device)
        doc->setPageSize(QSizeF(device->width(), device->height()));
    return doc;
}

// Returns false without painting when the report is unprepared or no device is given.
bool Report::print(QPagedPaintDevice *device) const
{
    if (!prepared_ || !device)
        return false;
    // The document is laid out in the device's own units, so the page size is
    // the device's printable area and QTextDocument::print paints 1:1 without
    // adding page numbers.
    const auto doc = createDocument(device);
    doc->print(device);
    return true;
}

// The probe open turns an unwritable path into a UserError with the system's reason before
// QPdfWriter is created. Opening it write-only also empties an existing file. The PDF uses 300 DPI
// and the template's page layout.
bool Report::exportPdf(const QString &path) const
{
    if (!prepared_)
        return false;
    {
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly))
            throw UserError(QStringLiteral("无法写入文件“%1”：%2")
                                .arg(QDir::toNativeSeparators(path), FileProblem(probe)));
    }
    QPdfWriter writer(path);
    writer.setResolution(300);
    writer.setTitle(name_);
    writer.setCreator(QStringLiteral("Tenwick"));
    writer.setPageLayout(layout_);
    return print(&writer);
}

// A blank memo gives no notice; otherwise the prefix is added to the memo as typed, untrimmed.
QString noticeFromMemo(const QString &memo)
{
    return memo.trimmed().isEmpty() ? QString() : kNoticePrefix + memo;
}

void applyNoticeMemo(const QString &memo)
{
    appState().printNotice = noticeFromMemo(memo);
}

// The dialog runs only when the template has the notice object, the login asks for notices and a
// dialog is given. The result is whatever appState holds after that.
QString askPrintNotice(const Report &report, const NoticeDialog &dialog)
{
    if (report.hasObject(kMemoNotice) && appState().login.askNotice() && dialog)
        dialog();
    return appState().printNotice;
}

// Example: three custom field captions add cap_field1 to cap_field3 next to the fixed keys,
// including cap_field0 and cap_field01.
QMap<QString, QString> captionTexts(const FieldCaptions &captions)
{
    QMap<QString, QString> texts{{QStringLiteral("cap_field0"), captions.field0},
                                 {QStringLiteral("cap_field01"), captions.field01},
                                 {QStringLiteral("cap_ls"), captions.ls},
                                 {QStringLiteral("cap_rs"), captions.rs},
                                 {QStringLiteral("cap_db"), captions.db},
                                 {QStringLiteral("cap_mq"), captions.mq}};
    for (int i = 0; i < int(captions.field.size()); ++i)
        texts.insert(QStringLiteral("cap_field%1").arg(i + 1), captions.field[size_t(i)]);
    return texts;
}

// The four listed templates read their rows under kLinkPrint; every other template reads them
// under kLinkTzd.
QString documentLink(const QString &templateName)
{
    static const QStringList printLinked{QStringLiteral("contract"), QStringLiteral("receipt"), QStringLiteral("yajin"),
                                         QStringLiteral("bfy")};
    return printLinked.contains(templateName) ? kLinkPrint : kLinkTzd;
}

PrintJob documentJob(const QString &templateName, QAbstractItemModel *rows, const QString &company,
                     EmptyRows emptyRows)
{
    PrintJob job;
    job.templateName = templateName;
    job.links = {{documentLink(templateName), rows}};
    job.emptyRows = emptyRows;
    job.optionalTexts = captionTexts(appState().fields);
    job.optionalTexts.insert(QStringLiteral("Memocz"), company);
    job.optionalTexts.insert(QStringLiteral("memo_kdr"), appState().currentOperator);
    return job;
}

// Unless empty rows are printed, the first link's model is fetched completely and must have rows.
// If it has none, Message throws NoDataToPrint and any other setting returns false without loading
// the template.
bool prepareDocument(const PrintJob &job, Report &report, const NoticeDialog &dialog)
{
    if (job.emptyRows != EmptyRows::Print) {
        QAbstractItemModel *rows = job.links.isEmpty() ? nullptr : job.links.first().model;
        if (rows) {
            while (rows->canFetchMore(QModelIndex()))
                rows->fetchMore(QModelIndex());
        }
        if (!rows || rows->rowCount() == 0) {
            if (job.emptyRows == EmptyRows::Message)
                throw NoDataToPrint();
            return false;
        }
    }

    report.load(job.templateName);

    // Every object the command writes must exist before anyone is asked for a notice.
    QStringList required = job.texts.keys();
    if (job.writeNotice)
        required << kMemoNotice;
    if (job.writeFooter)
        required << kMemoFooter;
    for (const QString &object : required)
        report.setText(object, QString());

    const QString notice = job.writeNotice ? askPrintNotice(report, dialog) : QString();
    for (auto it = job.texts.cbegin(); it != job.texts.cend(); ++it)
        report.setText(it.key(), it.value());
    // Optional texts are written only into templates that have the object, so one job can serve
    // templates with fewer fields.
    for (auto it = job.optionalTexts.cbegin(); it != job.optionalTexts.cend(); ++it)
        if (report.hasObject(it.key()))
            report.setText(it.key(), it.value());
    if (job.writeNotice)
        report.setText(kMemoNotice, notice);
    if (job.writeFooter)
        report.setText(kMemoFooter, vendorFooter());
    for (const ReportLink &l : job.links)
        report.setLink(l.name, l.model);
    for (auto it = job.images.cbegin(); it != job.images.cend(); ++it)
        report.setImage(it.key(), it.value());
    // Texts, links and images are all set before rendering; true means the report is ready for
    // print or exportPdf.
    report.prepare();
    return true;
}

} // namespace tw
