/*
 * Reads identity cards through the CardReader interface and turns the card's fixed-width record
 * into an IdCard. Two readers sit behind makeConfiguredReader: one forwards each call to functions
 * resolved from a library loaded at run time, the other plays a card back from card.dat and
 * photo.bmp in a folder. ReadCard drives either reader through authenticate, reopen and read, and
 * parseBaseMsg splits the record; composeBaseMsg writes the same layout back for the simulated
 * card. SaveCardClient copies the photo beside the data and inserts the holder as a client in one
 * transaction call.
 */
#include "registry/CardReader.h"

#include "base/AppState.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/IniFile.h"
#include "data/DataModule.h"
#include "domain/OperationLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QStringDecoder>
#include <QStringEncoder>

#ifdef _WIN32
// On Windows the library's functions are called with the stdcall convention; elsewhere the default
// convention is used.
#define TW_READER_CALL __stdcall
#else
#define TW_READER_CALL
#endif

namespace tw {

namespace {

// A byte range of the record: its start and its width in bytes.
struct Field {
    int offset;
    int width;
};
constexpr Field kName{0, 31}, kSex{31, 3}, kEthnic{34, 10}, kBirth{44, 8}, kAddress{53, 71}, kNumber{124, 19},
    kAuthority{143, 31};
// The end of the last field (143 + 31), so every field lies inside a record of this size.
constexpr int kRecordSize = 174;

QString gbkField(const QByteArray &record, Field f)
{
    // mid() returns fewer bytes, or none, when the record is shorter, so a short record yields
    // empty trailing fields instead of failing.
    QByteArray bytes = record.mid(f.offset, f.width);
    // The text ends at the first NUL, e.g. a name written as 4 bytes followed by NULs keeps just
    // those 4 bytes; GB18030 is decoded, which covers GBK.
    const int nul = int(bytes.indexOf('\0'));
    if (nul >= 0)
        bytes.truncate(nul);
    QStringDecoder gbk("GB18030");
    return QString(gbk.decode(bytes)).trimmed();
}

void putField(QByteArray &record, Field f, const QString &text)
{
    QStringEncoder gbk("GB18030");
    QByteArray bytes = gbk.encode(text);
    // Cut at the width without splitting a two-byte character.
    while (bytes.size() > f.width) {
        // Each pass drops the last character and encodes again: 16 Chinese characters give 32
        // bytes, over kName's width of 31, so one pass leaves 15 characters in 30 bytes.
        QString shorter = QStringDecoder("GB18030").decode(bytes);
        shorter.chop(1);
        bytes = gbk.encode(shorter);
    }
    // Only the encoded bytes are replaced; the rest of the field keeps what was there (spaces from
    // composeBaseMsg), which gbkField trims away.
    record.replace(f.offset, int(bytes.size()), bytes);
}

// The vendor's library.
class LibraryReader : public CardReader {
public:
    LibraryReader(const QString &name, QString photoFolder) : library_(name), photo_(std::move(photoFolder))
    {
        // When the library cannot be loaded every function pointer stays null and every call below
        // returns 0, so ReadCard never sees a 1 and returns an empty card.
        if (!library_.load())
            return;
        // A function the library does not export resolves to null, and then only that one call
        // returns 0.
        initComm_ = reinterpret_cast<IntFn>(library_.resolve("InitComm"));
        authenticate_ = reinterpret_cast<VoidFn>(library_.resolve("Authenticate"));
        readBaseMsg_ = reinterpret_cast<BufferFn>(library_.resolve("ReadBaseMsg"));
        readBaseMsgW_ = reinterpret_cast<BufferFn>(library_.resolve("ReadBaseMsgW"));
        readBaseInfos_ = reinterpret_cast<InfosFn>(library_.resolve("ReadBaseInfos"));
        getSamId_ = reinterpret_cast<TextFn>(library_.resolve("GetSAMIDToStr"));
        closeComm_ = reinterpret_cast<VoidFn>(library_.resolve("CloseComm"));
    }
    int InitComm(int port) override { return initComm_ ? initComm_(port) : 0; }
    int Authenticate() override { return authenticate_ ? authenticate_() : 0; }
    int ReadBaseMsg(QByteArray &record) override
    {
        if (!readBaseMsg_)
            return 0;
        // The library writes photo.bmp into the working folder.
        const QString before = QDir::currentPath();
        QDir().mkpath(photo_);
        // The working folder is switched to the photo folder for this call alone and restored
        // right after it, so the photo lands where photoFile() points.
        QDir::setCurrent(photo_);
        QByteArray buffer(1024, '\0');
        int length = 0;
        const int rc = readBaseMsg_(reinterpret_cast<unsigned char *>(buffer.data()), &length);
        QDir::setCurrent(before);
        // At least kRecordSize bytes are kept even when the library reports a shorter length, so
        // every field offset lies inside the record; the unwritten part is zeros, which gbkField
        // cuts off.
        record = buffer.left(std::max(length, kRecordSize));
        return rc;
    }
    int ReadBaseMsgW() override
    {
        if (!readBaseMsgW_)
            return 0;
        // Only the call's result code is returned; the buffer lives just for the call.
        QByteArray buffer(1024, '\0');
        int length = 0;
        return readBaseMsgW_(reinterpret_cast<unsigned char *>(buffer.data()), &length);
    }
    int ReadBaseInfos() override
    {
        if (!readBaseInfos_)
            return 0;
        char b[9][256] = {};
        return readBaseInfos_(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8]);
    }
    int GetSAMIDToStr() override
    {
        if (!getSamId_)
            return 0;
        char id[256] = {};
        return getSamId_(id);
    }
    int CloseComm() override { return closeComm_ ? closeComm_() : 0; }
    QString photoFile() const override { return QDir(photo_).filePath(QStringLiteral("photo.bmp")); }

private:
    using IntFn = int(TW_READER_CALL *)(int);
    using VoidFn = int(TW_READER_CALL *)();
    using BufferFn = int(TW_READER_CALL *)(unsigned char *, int *);
    using InfosFn = int(TW_READER_CALL *)(char *, char *, char *, char *, char *, char *, char *, char *, char *);
    using TextFn = int(TW_READER_CALL *)(char *);

    QLibrary library_;
    QString photo_;
    IntFn initComm_ = nullptr;
    VoidFn authenticate_ = nullptr;
    BufferFn readBaseMsg_ = nullptr;
    BufferFn readBaseMsgW_ = nullptr;
    InfosFn readBaseInfos_ = nullptr;
    TextFn getSamId_ = nullptr;
    VoidFn closeComm_ = nullptr;
};

// A card from files, for demonstrations and tests.
class SimulatedReader : public CardReader {
public:
    SimulatedReader(QString cardFolder, QString photoFolder) : card_(std::move(cardFolder)), photo_(std::move(photoFolder)) {}
    int InitComm(int port) override
    {
        // Only kReaderPort opens the simulated reader; any other port leaves it closed and returns
        // 0.
        open_ = port == kReaderPort;
        return open_ ? 1 : 0;
    }
    // A card counts as present while card.dat exists in the card folder.
    int Authenticate() override { return open_ && QFileInfo::exists(cardFile()) ? 1 : 0; }
    int ReadBaseMsg(QByteArray &record) override
    {
        QFile f(cardFile());
        if (!open_ || !f.open(QIODevice::ReadOnly))
            return 0;
        // card.dat is taken whole as the record, in the layout composeBaseMsg writes.
        record = f.readAll();
        const QString source = QDir(card_).filePath(QStringLiteral("photo.bmp"));
        QDir().mkpath(photo_);
        // The previous photo is removed first, so a card without photo.bmp does not show the photo
        // of the card read before it.
        QFile::remove(photoFile());
        if (QFileInfo::exists(source))
            QFile::copy(source, photoFile());
        return 1;
    }
    int ReadBaseMsgW() override { return open_ ? 1 : 0; }
    int ReadBaseInfos() override { return open_ ? 1 : 0; }
    int GetSAMIDToStr() override { return open_ ? 1 : 0; }
    int CloseComm() override
    {
        // 1 only when the port was open before the call.
        const bool was = open_;
        open_ = false;
        return was ? 1 : 0;
    }
    QString photoFile() const override { return QDir(photo_).filePath(QStringLiteral("photo.bmp")); }

private:
    QString cardFile() const { return QDir(card_).filePath(QStringLiteral("card.dat")); }
    QString card_;
    QString photo_;
    bool open_ = false;
};

} // namespace

QString IdCard::nativePlace() const
{
    // "XX省YY市" gives "XX", the text before the first "省"; an address without "省" gives an empty
    // text.
    const int at = int(address.indexOf(QStringLiteral("省")));
    return at < 0 ? QString() : address.left(at);
}

IdCard parseBaseMsg(const QByteArray &record)
{
    IdCard c;
    c.name = gbkField(record, kName);
    c.sex = gbkField(record, kSex);
    c.ethnic = gbkField(record, kEthnic);
    const QString birth = gbkField(record, kBirth);
    // An eight-character date is split as yyyy-mm-dd, so "19900501" becomes "1990-05-01"; any
    // other length is kept as read.
    c.birth = birth.size() == 8 ? birth.left(4) + QLatin1Char('-') + birth.mid(4, 2) + QLatin1Char('-') + birth.mid(6, 2)
                                : birth;
    c.address = gbkField(record, kAddress);
    c.number = gbkField(record, kNumber);
    c.authority = gbkField(record, kAuthority);
    return c;
}

QByteArray composeBaseMsg(const IdCard &card)
{
    // The record starts as kRecordSize spaces, so fields shorter than their width end in spaces
    // and the gaps between fields stay blank.
    QByteArray record(kRecordSize, ' ');
    putField(record, kName, card.name);
    putField(record, kSex, card.sex);
    putField(record, kEthnic, card.ethnic);
    // The dashes are removed so "1990-05-01" fits kBirth's eight bytes as "19900501", which
    // parseBaseMsg turns back.
    putField(record, kBirth, QString(card.birth).remove(QLatin1Char('-')));
    putField(record, kAddress, card.address);
    putField(record, kNumber, card.number);
    putField(record, kAuthority, card.authority);
    return record;
}

std::unique_ptr<CardReader> makeLibraryReader(const QString &libraryName, const QString &photoFolder)
{
    return std::make_unique<LibraryReader>(libraryName, photoFolder);
}

std::unique_ptr<CardReader> makeSimulatedReader(const QString &cardFolder, const QString &photoFolder)
{
    return std::make_unique<SimulatedReader>(cardFolder, photoFolder);
}

std::unique_ptr<CardReader> makeConfiguredReader()
{
    const AppState &s = appState();
    // Both settings come from section login1 of the login ini file; either reader puts its photos
    // into the data folder.
    const QString ini = s.loginIniPath();
    const QString section = QStringLiteral("login1");
    const QString photos = s.dataDir;
    if (readIni(ini, section, QStringLiteral("card_reader")) == QLatin1String("simulated")) {
        QString folder = readIni(ini, section, QStringLiteral("card_folder"));
        // An empty card_folder falls back to "card" in the data folder, a relative one is taken
        // inside the data folder, an absolute one is used as given.
        if (folder.isEmpty())
            folder = s.dataFile(QStringLiteral("card"));
        else if (QFileInfo(folder).isRelative())
            folder = s.dataFile(folder);
        return makeSimulatedReader(folder, photos);
    }
    QString library = readIni(ini, section, QStringLiteral("card_library"));
    if (library.isEmpty())
        library = QStringLiteral("sdtapi");
    return makeLibraryReader(library, photos);
}

IdCard ReadCard(CardReader &reader)
{
    IdCard card;
    // card is only assigned after a record was read, and the loop stops once it has a name, so a
    // record with an empty name leads to another attempt.
    for (int attempt = 0; attempt < 4 && card.name.isEmpty(); ++attempt) {
        try {
            int rc = reader.Authenticate();
            // A closed port also makes Authenticate give 0, so on a fresh reader the first attempt
            // closes and opens the port here; with the simulated reader InitComm(1001) returns 1
            // and the read goes on without authenticating again.
            if (rc == 0) {
                reader.CloseComm();
                rc = reader.InitComm(kReaderPort);
            }
            // Any result other than 1, from Authenticate or from the reopened port, ends this
            // attempt.
            if (rc != 1)
                continue;
            QByteArray record;
            if (reader.ReadBaseMsg(record) != 1)
                continue;
            // These calls follow the record in this order; their results are not checked.
            reader.ReadBaseMsgW();
            reader.ReadBaseInfos();
            reader.GetSAMIDToStr();
            card = parseBaseMsg(record);
        } catch (...) {
            // A failed attempt is followed by the next one.
        }
    }
    return card;
}

qint64 SaveCardClient(TDM &dm, const IdCard &card, const CardClientExtras &extras, const QString &photoFile,
                      const QString &dataDir)
{
    // A card without a name or without a number is refused before any file is copied or any row
    // written.
    if (card.isEmpty() || card.number.isEmpty())
        throw UserError(QStringLiteral("请先读取身份证!"));
    QString photo;
    // The photo is copied only when the reader left one; otherwise tp is stored as null. An
    // earlier image/<number>.bmp is removed first because QFile::copy does not overwrite an
    // existing file.
    if (QFileInfo::exists(photoFile)) {
        const QString folder = QDir(dataDir).filePath(QStringLiteral("image"));
        QDir().mkpath(folder);
        photo = QDir(folder).filePath(card.number + QStringLiteral(".bmp"));
        QFile::remove(photo);
        if (!QFile::copy(photoFile, photo))
            throw UserError(QStringLiteral("照片保存失败：") + photo);
    }
    qint64 id = 0;
    // The id is taken, and the row inserted and logged, inside one transaction call.
    dm.inTransaction([&] {
        id = dm.NextId(QStringLiteral("baseinfo"));
        // Bindings follow the column list: code is the id as text, expand7 the company from the
        // settings, expand15 today, expand2 the number, expand1 sex, expand9 birth, expand5 native
        // place, expand4 the phone, expand3 the work unit, expand19 the bank account, dxze the
        // tenant type and tp the photo path; an empty birth or photo is bound as null.
        dm.Exec(Statement(QStringLiteral("insert into baseinfo(id, flag, code, expand7, expand8, expand15, name, expand2, "
                                         "expand1, expand9, expand5, expand4, expand3, expand19, dxze, tp, clientflag) "
                                         "values(?, 2, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '6666666666')"),
                          {id, QString::number(id), dm.settings().comp, today(), card.name, card.number, card.sex,
                           card.birth.isEmpty() ? QVariant() : QVariant(card.birth), card.nativePlace(), extras.phone,
                           extras.workUnit, extras.bankAccount, extras.tenantType,
                           photo.isEmpty() ? QVariant() : QVariant(photo)}));
        logOperation(dm, QStringLiteral("客户新增"), QStringLiteral("%1（编号 %2）").arg(card.name).arg(id),
                     ChangeList()
                         .value(QStringLiteral("来源"), QStringLiteral("读取身份证"))
                         .value(QStringLiteral("电话"), extras.phone)
                         .text());
    });
    return id;
}

} // namespace tw
