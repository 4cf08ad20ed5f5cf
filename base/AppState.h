#pragma once
// Process-wide state: folders, the current login and form, the values of the
// two INI files and the grid cell styles. One instance for the whole run.
#include <QColor>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>

namespace tw {

// login.ini, section "login1".
struct LoginSettings {
    QString ip;       // server label shown in the status bar
    QString dy_tf;    // "1": print the check-out statement after a check-out
    QString is_dy_tz; // "1": ask for a notice before printing bills
    QString is_dy_sf; // "1": print the receipt after a payment
    QString is_sb;    // "0": room forms hide their equipment group
    QString sf_zj;    // "0": charge rent every period by the payment cycle
    QString comp, tel, email, www, sj; // supplier data of the about box
    // The SMS gateway: host (with ":port" when not 80) and the path of its
    // form post ("/sms/putMt/" when not set).
    QString sms_host, sms_path;

    bool printCheckOut() const { return dy_tf == QLatin1String("1"); }
    bool askNotice() const { return is_dy_tz == QLatin1String("1"); }
    bool printReceipt() const { return is_dy_sf == QLatin1String("1"); }
    bool showEquipment() const { return is_sb != QLatin1String("0"); }
    bool rentOnlyInValidityMonth() const { return sf_zj != QLatin1String("0"); }
};

// The database the program works on: login.ini, section "database", or
// "--database postgresql://role@host:port/name" on the command line. Without
// either, the SQLite file fw.db in the data folder. The role's password is
// never read from or written to login.ini: libpq takes it from the password
// file (~/.pgpass or PGPASSFILE), or the operator types it at start.
struct DatabaseSettings {
    QString engine; // "sqlite" (empty) or "postgresql"
    QString host;   // the server's machine, or the directory of its socket ("/...")
    QString port;
    QString name;   // database name
    QString role;
    QString password; // typed at start; held for this run only
    QString options;  // further libpq options ("-c search_path=..."), for tools

    bool isPostgres() const { return engine == QLatin1String("postgresql"); }
    // The host is the directory of the server's socket, on this machine.
    bool isSocket() const { return host.startsWith(QLatin1Char('/')); }
    // The settings of "postgresql://role@host:port/name", with "?options=..."
    // for further libpq options and "?host=/directory" for the server's
    // socket on this machine (url() writes them back). Anything else
    // throws UserError saying what is wrong with the address. The password
    // part of a URL is refused: it belongs in the password file, not on a
    // command line that others can read.
    static DatabaseSettings fromUrl(const QString &url);
    QString url() const;
};

// fields.ini, section "Ffield": captions of configurable fees, meters, equipment.
struct FieldCaptions {
    QString field0;               // first fixed monthly fee
    QString field01;              // second fixed monthly fee
    std::array<QString, 6> field; // custom fees field1..field6
    QString rs, ls, db, mq;       // hot water, cold water, electricity, gas
    std::array<QString, 20> sb;   // equipment items sb1..sb20

    // Label texts: caption + "：", unit price labels caption + "单价：".
    static QString label(const QString &caption) { return caption + QStringLiteral("："); }
    static QString priceLabel(const QString &caption) { return caption + QStringLiteral("单价："); }
};

// The room the room window or the room board has chosen for the tenancy and
// charging windows they open; those windows read it.
struct SelectedRoom {
    qint64 id = 0;
    QString code;         // room number ("A1#101")
    QString internalCode; // dxze
    QString office;       // management office (expand30)
    QString waterMeter;   // master water meter (expand6)
    QString powerMeter;   // master electricity meter (zdb)
    double balance = 0;   // outstanding balance (yskye)
};

// The client the client picker or the card reader has chosen for the
// check-in and booking windows; id 0 when none was chosen.
struct SelectedClient {
    qint64 id = 0;
    QString name;
    QString phone;
    QString idNumber;
};

struct CellStyle {
    QColor background;
    QColor text;
};

enum class Role { None = -1, Employee = 0, Administrator = 1, Leader = 2 };

class AppState;

// What a window opened from a read-only page says when asked to change.
inline const QString kReadOnlyMessage = QStringLiteral("这里只能查看，不能修改数据!");

// Windows opened while one is alive are read-only (the leader's board).
class ReadOnlyScope {
public:
    ReadOnlyScope();
    ~ReadOnlyScope();
    ReadOnlyScope(const ReadOnlyScope &) = delete;
    ReadOnlyScope &operator=(const ReadOnlyScope &) = delete;
};

class AppState {
public:
    static AppState &instance();

    // Folder of the executable, and the folder holding the database, INI
    // files, logs, backups and exports.
    QString programDir;
    QString dataDir;
    QString dataDirReason; // why dataDir was chosen (DataDirChoice)
    QString dataFile(const QString &name) const;
    // A file delivered with the program (templates, the region table): beside
    // it, else in ../share/tenwick where it is installed; the path beside it
    // when neither holds it.
    QString programFile(const QString &name) const;

    QString currentOperator;
    QString currentOperatorCode;
    qint64 currentOperatorId = 0;
    Role role = Role::None;
    QDateTime loginTime;
    // The rights of the logged-in operator (columns of the operator record
    // that are set). Only enforced once an operator logged in: a database
    // without any operator record lets anyone work, as before login.
    bool rightsEnforced = false;
    QSet<QString> rights;
    // Windows opened while a read-only page asks for them show, and change,
    // nothing (see ReadOnlyScope).
    int readOnlyDepth = 0;
    bool readOnly() const { return readOnlyDepth > 0; }

    int currentFormCode = 0;
    int previousFormCode = 0;
    QString currentFormCaption;

    LoginSettings login;
    FieldCaptions fields;
    DatabaseSettings database;
    // --database of the command line: takes the place of login.ini's choice.
    QString databaseUrl;

    SelectedRoom selectedRoom;
    SelectedClient selectedClient;

    // Notice printed on bills; set by the notice dialog, empty at start.
    QString printNotice;

    // Light yellow, pale green (highlight), pale pink and white; dark red text.
    CellStyle styleYellow, styleGreen, stylePink, styleWhite, styleOrange;

    // Reads login.ini and fields.ini from the data folder.
    void loadConfiguration();
    QString loginIniPath() const { return dataFile(QStringLiteral("login.ini")); }
    QString fieldsIniPath() const { return dataFile(QStringLiteral("fields.ini")); }

    // Puts the previous form code back (done by generic forms when they close).
    void restorePreviousFormCode() { currentFormCode = previousFormCode; }

private:
    AppState();
};

inline AppState &appState() { return AppState::instance(); }

// Picks the data folder: an explicit choice (--data-dir or TENWICK_HOME);
// else the program's folder when it already holds the program's database or
// the marker of a portable installation (kept for existing installations);
// else the user's application-data folder (userDataDir). Creates the
// folder. Returns the absolute path, and why it was chosen.
inline const QString kPortableMarker = QStringLiteral("tenwick-portable");
struct DataDirChoice {
    QString dir;
    QString reason; // said in the log and in 关于
};
DataDirChoice chooseDataDirWithReason(const QString &explicitDir, const QString &programDir);
QString chooseDataDir(const QString &explicitDir, const QString &programDir);
// ~/.local/share/Tenwick (the desktop's data folder + Tenwick).
QString userDataDir();

// Writes the delivered login.ini and fields.ini into the data folder when
// they are missing. Existing files are left alone.
void installDefaultConfiguration(const QString &dataDir);

// The captions a new data folder starts with: fees, meters and equipment a
// landlord recognises.
FieldCaptions shippedFieldCaptions();
// Writes the captions of fees, meters and equipment into fields.ini, keeping
// its other entries; false when the file cannot be written.
bool saveFieldCaptions(const QString &fieldsIni, const FieldCaptions &captions);

} // namespace tw
