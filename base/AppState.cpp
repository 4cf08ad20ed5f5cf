#include "base/AppState.h"

#include <algorithm>

#include <QUrl>
#include <QUrlQuery>

#include "base/Errors.h"
#include "base/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace tw {

AppState &AppState::instance()
{
    // A function-local static, built on the first call with thread-safe initialisation, so every
    // caller shares one object.
    static AppState state;
    return state;
}

// Nested scopes stack: each constructor raises the depth and its destructor lowers it, so the
// depth stays above zero until the outermost scope ends.
ReadOnlyScope::ReadOnlyScope() { ++AppState::instance().readOnlyDepth; }
ReadOnlyScope::~ReadOnlyScope() { --AppState::instance().readOnlyDepth; }

AppState::AppState()
{
    // Each style pairs its own colour with the same dark red.
    const QColor darkRed(128, 0, 0);
    styleYellow = {QColor(255, 255, 128), darkRed};
    styleGreen = {QColor(192, 220, 192), darkRed};
    stylePink = {QColor(241, 201, 213), darkRed};
    styleWhite = {QColor(255, 255, 255), darkRed};
    styleOrange = {QColor(255, 214, 160), darkRed};
}

QString AppState::dataFile(const QString &name) const { return QDir(dataDir).filePath(name); }
// When neither the path beside the program nor the installed path exists, the path beside the
// program is returned.
QString AppState::programFile(const QString &name) const
{
    // Beside the program in the build tree; under ../share/tenwick once
    // installed (/usr/bin/tenwick, /usr/share/tenwick/report/...).
    const QString beside = QDir(programDir).filePath(name);
    if (QFileInfo::exists(beside))
        return beside;
    const QString installed = QDir(programDir).filePath(QStringLiteral("../share/tenwick/") + name);
    return QFileInfo::exists(installed) ? QDir::cleanPath(installed) : beside;
}

void AppState::loadConfiguration()
{
    const IniFile li = IniFile::load(loginIniPath());
    const QString s1 = QStringLiteral("login1");
    login.ip = li.value(s1, QStringLiteral("ip"));
    login.dy_tf = li.value(s1, QStringLiteral("dy_tf"));
    login.is_dy_tz = li.value(s1, QStringLiteral("is_dy_tz"));
    login.is_dy_sf = li.value(s1, QStringLiteral("is_dy_sf"));
    login.is_sb = li.value(s1, QStringLiteral("is_sb"));
    login.sf_zj = li.value(s1, QStringLiteral("sf_zj"));
    login.comp = li.value(s1, QStringLiteral("comp"));
    login.tel = li.value(s1, QStringLiteral("tel"));
    login.email = li.value(s1, QStringLiteral("email"));
    login.www = li.value(s1, QStringLiteral("www"));
    login.sj = li.value(s1, QStringLiteral("sj"));
    login.sms_host = li.value(s1, QStringLiteral("sms_host"));
    login.sms_path = li.value(s1, QStringLiteral("sms_path"));

    const QString sd = QStringLiteral("database");
    // The settings are reset first, so fields from an earlier call, such as options taken from a
    // previous address, do not survive a reload.
    database = DatabaseSettings();
    bool fromCommandLine = false;
    if (!databaseUrl.isEmpty()) {
        // fromUrl() throws UserError on a bad address; catching it leaves fromCommandLine false,
        // so the code falls back to login.ini.
        try {
            database = DatabaseSettings::fromUrl(databaseUrl);
            fromCommandLine = true;
        } catch (const UserError &) {
            // Not an address: login.ini's choice stands.
        }
    }
    if (!fromCommandLine) {
        // Spellings are normalised, so " PG " becomes "pg" and then "postgresql".
        database.engine = li.value(sd, QStringLiteral("engine")).trimmed().toLower();
        if (database.engine == QLatin1String("postgres") || database.engine == QLatin1String("pg"))
            database.engine = QStringLiteral("postgresql");
        database.host = li.value(sd, QStringLiteral("host")).trimmed();
        database.port = li.value(sd, QStringLiteral("port")).trimmed();
        database.name = li.value(sd, QStringLiteral("database")).trimmed();
        database.role = li.value(sd, QStringLiteral("role")).trimmed();
    }

    const IniFile fi = IniFile::load(fieldsIniPath());
    const QString s2 = QStringLiteral("Ffield");
    fields.field0 = fi.value(s2, QStringLiteral("field0"));
    fields.field01 = fi.value(s2, QStringLiteral("field01"));
    // Keys field1..field6 fill field[0..5], and sb1..sb20 below fill sb[0..19].
    for (int i = 0; i < 6; ++i)
        fields.field[i] = fi.value(s2, QStringLiteral("field%1").arg(i + 1));
    fields.rs = fi.value(s2, QStringLiteral("rs"));
    fields.ls = fi.value(s2, QStringLiteral("ls"));
    fields.db = fi.value(s2, QStringLiteral("db"));
    fields.mq = fi.value(s2, QStringLiteral("mq"));
    for (int i = 0; i < 20; ++i)
        fields.sb[i] = fi.value(s2, QStringLiteral("sb%1").arg(i + 1));
    // Earlier installations shipped one placeholder for every box and every
    // custom fee ("电视柜", "自定义费"); left as shipped, they become the names
    // a landlord knows. Anything a landlord typed stays.
    const FieldCaptions shipped = shippedFieldCaptions();
    const auto allAre = [](const auto &captions, const QString &placeholder) {
        return std::all_of(captions.begin(), captions.end(), [&](const QString &c) { return c == placeholder; });
    };
    const bool boxes = allAre(fields.sb, QStringLiteral("电视柜"));
    const bool fees = allAre(fields.field, QStringLiteral("自定义费"));
    // Boxes and fees are replaced independently. The file is rewritten only when one set was
    // replaced, and after that a later run finds no placeholders and writes nothing.
    if (boxes)
        fields.sb = shipped.sb;
    if (fees)
        fields.field = shipped.field;
    if (boxes || fees)
        saveFieldCaptions(fieldsIniPath(), fields);
}

// Writability is proven by creating a temporary file in the folder; QTemporaryFile deletes the
// probe when it goes out of scope.
static bool isWritableDir(const QString &dir)
{
    if (!QFileInfo(dir).isDir())
        return false;
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".write-test-XXXXXX")));
    return probe.open();
}

QString userDataDir()
{
    // Named here, not by the process's application name, so that the
    // command-line runs (before any name is set) find the same folder.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(QStringLiteral("Tenwick"));
}

// The order of precedence is: an explicit folder, then TENWICK_HOME, then a portable marker, then
// an existing fw.db beside the program, then the user's folder. The last two program-folder
// choices count only if that folder is writable; otherwise the choice falls through to the next
// case.
DataDirChoice chooseDataDirWithReason(const QString &explicitDir, const QString &programDir)
{
    DataDirChoice c;
    if (!explicitDir.isEmpty()) {
        c = {explicitDir, QStringLiteral("命令行 --data-dir 指定")};
    } else if (const QString home = qEnvironmentVariable("TENWICK_HOME"); !home.isEmpty()) {
        c = {home, QStringLiteral("环境变量 TENWICK_HOME 指定")};
    } else if (QFileInfo::exists(QDir(programDir).filePath(kPortableMarker)) && isWritableDir(programDir)) {
        c = {programDir, QStringLiteral("便携安装：程序文件夹中有 %1").arg(kPortableMarker)};
    } else if (QFileInfo::exists(QDir(programDir).filePath(QStringLiteral("fw.db"))) && isWritableDir(programDir)) {
        c = {programDir, QStringLiteral("程序文件夹中已有数据")};
    } else {
        c = {userDataDir(), QStringLiteral("用户的应用数据文件夹")};
    }
    // The chosen folder is created, and a relative choice such as "data" is made absolute against
    // the current working directory.
    QDir().mkpath(c.dir);
    c.dir = QFileInfo(c.dir).absoluteFilePath();
    return c;
}

QString chooseDataDir(const QString &explicitDir, const QString &programDir)
{
    return chooseDataDirWithReason(explicitDir, programDir).dir;
}

// Each file is written only when absent, so existing settings are never overwritten.
void installDefaultConfiguration(const QString &dataDir)
{
    const QDir dir(dataDir);
    const QString loginPath = dir.filePath(QStringLiteral("login.ini"));
    if (!QFileInfo::exists(loginPath)) {
        IniFile ini;
        const QString s = QStringLiteral("login1");
        ini.setValue(s, QStringLiteral("ip"), QStringLiteral("本机"));
        ini.setValue(s, QStringLiteral("dy_tf"), QStringLiteral("0"));
        ini.setValue(s, QStringLiteral("is_dy_tz"), QStringLiteral("0"));
        ini.setValue(s, QStringLiteral("is_dy_sf"), QStringLiteral("0"));
        ini.setValue(s, QStringLiteral("is_sb"), QStringLiteral("1"));
        ini.setValue(s, QStringLiteral("sf_zj"), QStringLiteral("0"));
        ini.setValue(s, QStringLiteral("comp"), QStringLiteral("Tenwick"));
        ini.setValue(s, QStringLiteral("tel"), QString());
        ini.setValue(s, QStringLiteral("email"), QString());
        ini.setValue(s, QStringLiteral("www"), QString());
        ini.setValue(s, QStringLiteral("sj"), QString());
        ini.setValue(s, QStringLiteral("sms_host"), QString());
        ini.setValue(s, QStringLiteral("sms_path"), QStringLiteral("/sms/putMt/"));
        ini.save(loginPath);
    }
    const QString fieldsPath = dir.filePath(QStringLiteral("fields.ini"));
    if (!QFileInfo::exists(fieldsPath)) {
        IniFile ini;
        const QString s = QStringLiteral("Ffield");
        // dx1 and dx2 are saved before saveFieldCaptions() runs. That function reloads the file
        // and keeps these keys while adding the captions.
        ini.setValue(s, QStringLiteral("dx1"), QStringLiteral("尊敬的租户，您本月应交费用"));
        ini.setValue(s, QStringLiteral("dx2"), QStringLiteral("元，请按时交纳。"));
        ini.save(fieldsPath);
        saveFieldCaptions(fieldsPath, shippedFieldCaptions());
    }
}

// The fees table holds 6 entries and the equipment table 20; the loops index them by
// c.field.size() and c.sb.size(), so those arrays must keep these sizes.
FieldCaptions shippedFieldCaptions()
{
    FieldCaptions c;
    c.field0 = QStringLiteral("管理费");
    c.field01 = QStringLiteral("卫生费");
    const char *const fees[6] = {"网费", "停车费", "电梯费", "垃圾费", "有线电视费", "其他费"};
    for (size_t i = 0; i < c.field.size(); ++i)
        c.field[i] = QString::fromUtf8(fees[i]);
    c.rs = QStringLiteral("热水");
    c.ls = QStringLiteral("冷水");
    c.db = QStringLiteral("电表");
    c.mq = QStringLiteral("煤气");
    const char *const equipment[20] = {"空调", "热水器", "洗衣机", "冰箱", "电视",   "床",   "衣柜",
                                       "书桌", "宽带",   "燃气灶", "油烟机", "沙发", "椅子", "窗帘",
                                       "微波炉", "饮水机", "电磁炉", "鞋柜", "台灯", "其他设备"};
    for (size_t i = 0; i < c.sb.size(); ++i)
        c.sb[i] = QString::fromUtf8(equipment[i]);
    return c;
}

bool saveFieldCaptions(const QString &fieldsIni, const FieldCaptions &c)
{
    // The existing file is loaded first, so keys other than the captions, such as dx1 and dx2, are
    // kept. Captions are stored trimmed, and the result is whatever ini.save() returns.
    IniFile ini = IniFile::load(fieldsIni);
    const QString s = QStringLiteral("Ffield");
    ini.setValue(s, QStringLiteral("field0"), c.field0.trimmed());
    ini.setValue(s, QStringLiteral("field01"), c.field01.trimmed());
    for (size_t i = 0; i < c.field.size(); ++i)
        ini.setValue(s, QStringLiteral("field%1").arg(i + 1), c.field[i].trimmed());
    ini.setValue(s, QStringLiteral("rs"), c.rs.trimmed());
    ini.setValue(s, QStringLiteral("ls"), c.ls.trimmed());
    ini.setValue(s, QStringLiteral("db"), c.db.trimmed());
    ini.setValue(s, QStringLiteral("mq"), c.mq.trimmed());
    for (size_t i = 0; i < c.sb.size(); ++i)
        ini.setValue(s, QStringLiteral("sb%1").arg(i + 1), c.sb[i].trimmed());
    return ini.save(fieldsIni);
}

} // namespace tw

namespace tw {

DatabaseSettings DatabaseSettings::fromUrl(const QString &text)
{
    // Strict mode makes malformed text invalid instead of silently corrected. Both spellings of
    // the scheme are accepted, and engine is always stored as "postgresql".
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("postgresql") && scheme != QLatin1String("postgres")))
        throw UserError(QStringLiteral("这不是数据库地址（应为 postgresql://用户@主机:端口/数据库）：") + text);
    // Any password in the address is refused.
    if (!url.password().isEmpty())
        throw UserError(QStringLiteral("密码不能写在数据库地址里，请写在密码文件（~/.pgpass）中"));
    DatabaseSettings s;
    s.engine = QStringLiteral("postgresql");
    s.host = url.host();
    // QUrl::port() gives -1 when no port is written, which becomes the empty text here.
    s.port = url.port() > 0 ? QString::number(url.port()) : QString();
    // The path "/rent" yields "rent": mid(1) drops the leading slash.
    s.name = url.path().mid(1);
    s.role = url.userName();
    const QUrlQuery query(url);
    s.options = query.queryItemValue(QStringLiteral("options"), QUrl::FullyDecoded);
    // "?host=/var/run/postgresql": the directory of the server's socket, for
    // a workstation on the server's own machine (no network in between).
    if (query.hasQueryItem(QStringLiteral("host"))) {
        // A host= item overrides the host written in the address. The value must pass isSocket(),
        // otherwise the address is rejected.
        s.host = query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded).trimmed();
        if (!s.isSocket())
            throw UserError(QStringLiteral("数据库地址里的 host= 只能写服务器套接字所在的目录（以 / 开头）：") + text);
    }
    if (s.name.isEmpty())
        throw UserError(QStringLiteral("数据库地址里没有数据库名：") + text);
    return s;
}

QString DatabaseSettings::url() const
{
    // Anything other than PostgreSQL is written as the bare word "sqlite", which fromUrl() would
    // reject.
    if (!isPostgres())
        return QStringLiteral("sqlite");
    QUrl u;
    u.setScheme(QStringLiteral("postgresql"));
    // A socket's directory goes as "?host=", the machine as localhost.
    u.setHost(host.isEmpty() || isSocket() ? QStringLiteral("localhost") : host);
    // A non-numeric port text converts to 0 through toInt().
    if (!port.isEmpty())
        u.setPort(port.toInt());
    u.setUserName(role);
    u.setPath(QLatin1Char('/') + name);
    // Two schemas of one database are two databases to the program.
    QUrlQuery query;
    if (!options.isEmpty())
        query.addQueryItem(QStringLiteral("options"), options);
    if (isSocket())
        query.addQueryItem(QStringLiteral("host"), host);
    if (!query.isEmpty())
        u.setQuery(query);
    // Spaces stay encoded, so that fromUrl() reads the text back.
    return u.toString(QUrl::EncodeSpaces);
}

} // namespace tw
