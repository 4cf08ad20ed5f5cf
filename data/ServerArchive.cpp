#include "data/ServerArchive.h"

#include "base/Log.h"

#include "base/Errors.h"
#include "data/DataModule.h"
#include "data/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUuid>
#include <algorithm>

namespace tw::serverarchive {
namespace {

// A tool of the PostgreSQL client: on the search path, else in Debian's
// versioned folders (newest first).
QString toolPath(const QString &name)
{
    QString found = QStandardPaths::findExecutable(name);
    if (!found.isEmpty())
        return found;
    QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(versions.begin(), versions.end(),
              [](const QString &a, const QString &b) { return a.toDouble() > b.toDouble(); });
    for (const QString &v : std::as_const(versions)) {
        const QString candidate = QStringLiteral("/usr/lib/postgresql/%1/bin/%2").arg(v, name);
        if (QFileInfo(candidate).isExecutable())
            return candidate;
    }
    return {};
}

QString missingTool(const QString &name)
{
    return QStringLiteral("找不到 PostgreSQL 的工具 %1，请安装 postgresql-client。").arg(name);
}

// The connection of the settings as arguments and environment of a tool.
// The password goes through the environment of the child only.
QStringList connectionArguments(const DatabaseSettings &s)
{
    QStringList args;
    if (!s.host.isEmpty())
        args << QStringLiteral("-h") << s.host;
    if (!s.port.isEmpty())
        args << QStringLiteral("-p") << s.port;
    if (!s.role.isEmpty())
        args << QStringLiteral("-U") << s.role;
    args << QStringLiteral("-d") << s.name;
    return args;
}

void prepare(QProcess &p, const DatabaseSettings *s)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("10"));
    env.insert(QStringLiteral("PGAPPNAME"), QStringLiteral("tenwick"));
    if (s) {
        if (!s->password.isEmpty())
            env.insert(QStringLiteral("PGPASSWORD"), s->password);
        if (!s->options.isEmpty())
            env.insert(QStringLiteral("PGOPTIONS"), s->options);
    }
    p.setProcessEnvironment(env);
}

// The tool's own words on a failure: its error output, or how it ended.
// The tool's own words go to the log; the operator is told what failed.
QString toolFailure(QProcess &p, const QString &name)
{
    if (p.error() == QProcess::FailedToStart)
        return missingTool(name);
    QString text = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    if (text.isEmpty())
        text = p.errorString();
    LogDetail(name, text);
    return QStringLiteral("执行失败（详细原因已记入日志），请检查数据库服务器的连接和权限!");
}

bool finished(QProcess &p)
{
    if (!p.waitForStarted(-1))
        return false;
    p.closeWriteChannel();
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Runs a tool and returns its output. A failure throws UserError: failure,
// then what went wrong.
QByteArray run(const QString &name, const QStringList &args, const DatabaseSettings *s, const QString &failure = {},
               bool discardOutput = false)
{
    const QString program = toolPath(name);
    if (program.isEmpty())
        throw UserError(failure + missingTool(name));
    QProcess p;
    prepare(p, s);
    if (discardOutput)
        p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    if (!finished(p))
        throw UserError(failure + name + QStringLiteral("：") + toolFailure(p, name));
    return discardOutput ? QByteArray() : p.readAllStandardOutput();
}

// A name as pg_dump's patterns take it literally.
QString quotedName(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// Runs a query on a short connection of its own and returns the first
// column of its rows.
QStringList catalogue(const DatabaseSettings &s, const QString &statement)
{
    // Declared first, so that it goes last: the connection's name is given
    // up once nothing uses it.
    struct Name {
        QString text = QStringLiteral("tw-archive-") + QUuid::createUuid().toString(QUuid::Id128);
        ~Name() { QSqlDatabase::removeDatabase(text); }
    } name;
    QSqlDatabase db = openDatabase(s, QString(), name.text);
    QSqlQuery q(db);
    if (!q.exec(statement))
        throw DbError(statement, q.lastError().text());
    QStringList rows;
    while (q.next())
        rows.append(q.value(0).toString());
    return rows;
}

// One entry of an archive's table of contents: "12; 1259 16391 TABLE public cb owner".
struct Entry {
    QString type;
    QString schema;
    QString name;
    QString line;
};

// Kinds of entries the program's own schema gives an archive; the longer
// names first, as they begin like the shorter ones.
const QStringList &knownKinds()
{
    static const QStringList kinds = {
        QStringLiteral("SEQUENCE OWNED BY"), QStringLiteral("SEQUENCE SET"), QStringLiteral("TABLE DATA"),
        QStringLiteral("SEQUENCE"),          QStringLiteral("TABLE"),        QStringLiteral("DEFAULT"),
        QStringLiteral("INDEX"),             QStringLiteral("CONSTRAINT"),   QStringLiteral("SCHEMA"),
        QStringLiteral("COMMENT"),
    };
    return kinds;
}

QList<Entry> parseContents(const QByteArray &listing)
{
    QList<Entry> entries;
    for (const QByteArray &raw : listing.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        // "id; tableoid oid " then the kind, the schema ("-" for none), the name.
        const qsizetype semicolon = line.indexOf(QLatin1Char(';'));
        const QStringList head = line.mid(semicolon + 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (semicolon < 0 || head.size() < 3)
            throw UserError(QStringLiteral("备份目录无法识别：") + line);
        const QString rest = head.mid(2).join(QLatin1Char(' '));
        Entry e;
        e.line = rest;
        for (const QString &kind : knownKinds())
            if (rest.startsWith(kind + QLatin1Char(' '))) {
                e.type = kind;
                break;
            }
        if (e.type.isEmpty())
            throw UserError(QStringLiteral("备份中含有本系统没有的对象：") + rest);
        const QStringList words = rest.mid(e.type.size() + 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        e.schema = words.value(0);
        e.name = words.value(1);
        // A comment is allowed on the schema only (the server's own text).
        if (e.type == QLatin1String("COMMENT") && e.name != QLatin1String("SCHEMA"))
            throw UserError(QStringLiteral("备份中含有本系统没有的对象：") + rest);
        entries.append(e);
    }
    return entries;
}

// The version row of schema_info from the archive's data of that table.
int storedVersion(const QByteArray &copyText)
{
    bool inData = false;
    for (const QByteArray &raw : copyText.split('\n')) {
        if (!inData) {
            inData = raw.startsWith("COPY ");
            continue;
        }
        if (raw == "\\.")
            break;
        const QList<QByteArray> fields = raw.split('\t');
        if (fields.value(0) == "Tenwick")
            return fields.value(1).toInt();
    }
    return 0;
}

QStringList differences(const QString &what, const QSet<QString> &expected, const QSet<QString> &actual)
{
    QStringList lines;
    QStringList missing = QStringList(expected.cbegin(), expected.cend());
    missing.removeIf([&](const QString &n) { return actual.contains(n); });
    QStringList foreign = QStringList(actual.cbegin(), actual.cend());
    foreign.removeIf([&](const QString &n) { return expected.contains(n); });
    missing.sort();
    foreign.sort();
    if (!missing.isEmpty())
        lines << QStringLiteral("缺少%1 %2").arg(what, missing.join(QStringLiteral(", ")));
    if (!foreign.isEmpty())
        lines << QStringLiteral("多出%1 %2").arg(what, foreign.join(QStringLiteral(", ")));
    return lines;
}

} // namespace

QString currentSchema(const DatabaseSettings &s)
{
    const QString schema = catalogue(s, QStringLiteral("SELECT current_schema()")).value(0);
    if (schema.isEmpty())
        throw UserError(QStringLiteral("数据库连接没有可用的模式（search_path）。"));
    return schema;
}

void dump(const DatabaseSettings &s, const QString &target)
{
    if (QFileInfo::exists(target))
        throw UserError(QStringLiteral("该文件已经存在：") + target);
    const QString schema = currentSchema(s);
    QStringList args = {QStringLiteral("-Fc"), QStringLiteral("--no-owner"), QStringLiteral("--no-privileges"),
                        QStringLiteral("-n"), quotedName(schema), QStringLiteral("-f"), target};
    args << connectionArguments(s);
    try {
        run(QStringLiteral("pg_dump"), args, &s);
    } catch (...) {
        QFile::remove(target);
        throw;
    }
}

ArchiveInfo check(const QString &path)
{
    const QFileInfo file(path);
    if (!file.isFile() || !file.isReadable())
        throw UserError(QStringLiteral("文件不存在或无法读取：") + path);
    const QByteArray listing = run(QStringLiteral("pg_restore"), {QStringLiteral("-l"), path}, nullptr,
                                   QStringLiteral("该文件不是有效的备份文件："));
    const QList<Entry> entries = parseContents(listing);

    ArchiveInfo found;
    QSet<QString> tables, indexes, schemas;
    for (const Entry &e : entries) {
        if (e.type == QLatin1String("SCHEMA") || e.type == QLatin1String("COMMENT"))
            continue;
        schemas.insert(e.schema);
        if (e.type == QLatin1String("TABLE"))
            tables.insert(e.name);
        else if (e.type == QLatin1String("INDEX"))
            indexes.insert(e.name);
    }
    if (schemas.size() != 1)
        throw UserError(QStringLiteral("该文件不是本系统的数据库备份。"));
    found.schema = *schemas.cbegin();

    // Reading every block shows that the archive is complete.
    const QString damaged = QStringLiteral("备份文件已损坏：");
    run(QStringLiteral("pg_restore"), {QStringLiteral("-f"), QStringLiteral("-"), path}, nullptr, damaged, true);

    if (tables.contains(QStringLiteral("schema_info")))
        found.version =
            storedVersion(run(QStringLiteral("pg_restore"),
                              {QStringLiteral("-a"), QStringLiteral("-n"), found.schema, QStringLiteral("-t"),
                               QStringLiteral("schema_info"), QStringLiteral("-f"), QStringLiteral("-"), path},
                              nullptr, damaged));
    if (found.version < 1)
        throw UserError(QStringLiteral("该文件不是本系统的数据库。"));
    if (found.version > schema::currentVersion())
        throw UserError(QStringLiteral("该文件由更新版本的本系统生成，本版本无法使用。"));

    const schema::Layout expected = schema::layoutOfVersion(found.version);
    QSet<QString> expectedTables, expectedIndexes;
    for (const schema::Layout::Table &t : expected.tables)
        expectedTables.insert(t.name);
    for (auto it = expected.indexes.cbegin(); it != expected.indexes.cend(); ++it)
        expectedIndexes.insert(it.key());
    const QStringList lines = differences(QStringLiteral("表"), expectedTables, tables)
                              + differences(QStringLiteral("索引"), expectedIndexes, indexes);
    if (!lines.isEmpty())
        throw UserError(QStringLiteral("该文件的数据结构与本系统（第 %1 版）不符：").arg(found.version)
                        + lines.join(QStringLiteral("；")));
    return found;
}

QString checkForRestore(const DatabaseSettings &s, const QString &archive)
{
    const ArchiveInfo info = check(archive);
    const QString current = currentSchema(s);
    if (current != info.schema)
        throw UserError(QStringLiteral("该备份取自数据库模式“%1”，当前数据库使用模式“%2”。").arg(info.schema, current));
    return current;
}

void restore(const DatabaseSettings &s, const QString &archive)
{
    const QString schema = checkForRestore(s, archive);

    // The archive's statements, complete, before anything changes: a script
    // cut short would otherwise be committed as far as it got.
    QTemporaryFile script(QDir(QDir::tempPath()).filePath(QStringLiteral("tenwick-restore-XXXXXX.sql")));
    if (!script.open())
        throw UserError(QStringLiteral("无法建立临时文件：") + FileProblem(script));
    script.close();
    // pg_restore takes names as they are; pg_dump takes patterns.
    run(QStringLiteral("pg_restore"),
        {QStringLiteral("--no-owner"), QStringLiteral("--no-privileges"), QStringLiteral("-n"), schema,
         QStringLiteral("-f"), script.fileName(), archive},
        nullptr, QStringLiteral("备份文件无法读取，数据库未改动："));

    // What the schema holds now goes, in the same transaction as the
    // archive's objects come. Other workstations' open transactions are
    // waited for a while, not for ever.
    const QString clear = QStringLiteral(
        "SET lock_timeout = '15s'; DO $$ DECLARE r record; BEGIN "
        "FOR r IN SELECT table_name AS n FROM information_schema.tables WHERE table_schema = current_schema() "
        "AND table_type = 'BASE TABLE' LOOP EXECUTE format('DROP TABLE IF EXISTS %I CASCADE', r.n); END LOOP; "
        "FOR r IN SELECT sequence_name AS n FROM information_schema.sequences WHERE sequence_schema = "
        "current_schema() LOOP EXECUTE format('DROP SEQUENCE IF EXISTS %I CASCADE', r.n); END LOOP; END $$");
    QStringList args = {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                        QStringLiteral("--single-transaction"), QStringLiteral("-c"), clear, QStringLiteral("-f"),
                        script.fileName()};
    args << connectionArguments(s);
    run(QStringLiteral("psql"), args, &s, QStringLiteral("恢复失败，数据库未改动："), true);
}

} // namespace tw::serverarchive
