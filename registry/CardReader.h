#pragma once
// The identity-card reader: the calls of the reader's vendor library behind
// an interface, the library loaded at run time when it is installed, a
// simulated reader that reads a card from files (for demonstrations and
// tests), reading a card with its attempts, and saving its holder as a new
// client. Widget-free.
#include <QByteArray>
#include <QString>
#include <memory>

namespace tw {

class TDM;

// The first USB port of the reader.
inline constexpr int kReaderPort = 1001;

// The reader library's calls; each returns the library's integer result
// (1 is success for InitComm, 0 from Authenticate means no card).
class CardReader {
public:
    virtual ~CardReader() = default;
    virtual int InitComm(int port) = 0;
    virtual int Authenticate() = 0;
    // Fills `record` with the card text in fixed GBK fields and writes the
    // holder's photo as photo.bmp into the reader's photo folder.
    virtual int ReadBaseMsg(QByteArray &record) = 0;
    virtual int ReadBaseMsgW() = 0;
    virtual int ReadBaseInfos() = 0;
    virtual int GetSAMIDToStr() = 0;
    virtual int CloseComm() = 0;
    // Where ReadBaseMsg writes photo.bmp.
    virtual QString photoFile() const = 0;
};

// The card's fields as read.
struct IdCard {
    QString name;
    QString sex;       // "男" / "女" as the card writes it
    QString ethnic;
    QString birth;     // "yyyy-mm-dd"
    QString address;
    QString number;
    QString authority;

    bool isEmpty() const { return name.isEmpty(); }
    // The address up to the first "省"; empty when there is none.
    QString nativePlace() const;
};

// The fixed fields of a ReadBaseMsg record (GBK): name 0/31, sex 31/3,
// ethnic group 34/10, birth date 44/8 (yyyymmdd), address 53/71, number
// 124/19, authority 143/31; each trimmed.
IdCard parseBaseMsg(const QByteArray &record);
// The record of a card, as the reader writes it (for the simulated reader).
QByteArray composeBaseMsg(const IdCard &card);

// The vendor's library, loaded at run time. When it is not installed every
// call fails and the reader counts as not connected.
std::unique_ptr<CardReader> makeLibraryReader(const QString &libraryName, const QString &photoFolder);
// A reader whose card is the file card.dat (a ReadBaseMsg record) with its
// photo photo.bmp in `cardFolder`; no card when the files are missing.
std::unique_ptr<CardReader> makeSimulatedReader(const QString &cardFolder, const QString &photoFolder);

// The reader chosen in login.ini: card_reader "simulated" takes the card
// from the folder card_folder (default "card" in the data folder); anything
// else loads the library card_library (default "sdtapi").
std::unique_ptr<CardReader> makeConfiguredReader();

// Reads a card: up to four attempts while no name has been read. An
// attempt authenticates (reopening the port when no card was selected) and,
// when the port answers 1, reads the record and the other blocks in the
// library's order. Errors end an attempt silently. An empty card when
// nothing could be read.
IdCard ReadCard(CardReader &reader);

// What the operator adds to the card before saving.
struct CardClientExtras {
    QString phone;
    QString workUnit;
    QString bankAccount;
    QString tenantType;
};

// Saves the card's holder as a new client (one transaction) and copies the
// photo to image/<number>.bmp in dataDir (replacing an older one); returns
// the new client's id. Throws UserError("请先读取身份证!") when no card was
// read.
qint64 SaveCardClient(TDM &dm, const IdCard &card, const CardClientExtras &extras, const QString &photoFile,
                      const QString &dataDir);

} // namespace tw
