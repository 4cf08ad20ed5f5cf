// The identity-card reader: record layout, attempts, simulated reader, and
// saving the card's holder as a client.
#include "base/Clock.h"
#include "base/IniFile.h"
#include "registry/CardReader.h"
#include "support/DbFixture.h"
#include "support/SampleCard.h"

#include <QDir>
#include <QFile>

using namespace tw;
using tw::test::DbFixture;
using tw::test::sampleCard;
using tw::test::refusal;

namespace {


// A reader that answers from a script and records the calls it gets.
class ScriptedReader : public CardReader {
public:
    // The port is logged as part of the call name, so a reconnect on port 1001 shows up as
    // "InitComm1001"; the result is initResult, which defaults to 1.
    int InitComm(int port) override { return log("InitComm" + QString::number(port), initResult); }
    // Answers come from authResults in order, and once the list is used up every answer is 1, so a
    // script only has to list the failures that come before success.
    int Authenticate() override { return log("Authenticate", authResults.isEmpty() ? 1 : authResults.takeFirst()); }
    int ReadBaseMsg(QByteArray &record) override
    {
        calls << "ReadBaseMsg";
        // A post-decrement countdown: with 1, the first read throws and later reads succeed,
        // because the counter then drops to 0 and below.
        if (throwsOnRead-- > 0)
            throw std::runtime_error("reader fault");
        // Every successful read yields the record of the sample card, so ReadCard's result can be
        // checked against that card's fields.
        record = composeBaseMsg(sampleCard());
        return 1;
    }
    // These calls always succeed and only log, so calls ends up holding the full sequence of calls
    // ReadCard made.
    int ReadBaseMsgW() override { return log("ReadBaseMsgW", 1); }
    int ReadBaseInfos() override { return log("ReadBaseInfos", 1); }
    int GetSAMIDToStr() override { return log("GetSAMIDToStr", 1); }
    int CloseComm() override { return log("CloseComm", 1); }
    QString photoFile() const override { return {}; }

    int log(const QString &call, int result)
    {
        calls << call;
        return result;
    }
    // Every call in the order it arrived, compared as a whole in the attempts test.
    QStringList calls;
    QList<int> authResults;
    int initResult = 1;
    int throwsOnRead = 0;
};

} // namespace

TEST(CardRecord, FixedGbkFieldsRoundTrip)
{
    const QByteArray record = composeBaseMsg(sampleCard());
    // The composed record is 174 bytes long, with the 18-character id number at offset 124 and the
    // birth date as yyyyMMdd at offset 44.
    ASSERT_EQ(record.size(), 174);
    EXPECT_EQ(record.mid(124, 18), "42011119900307002X");
    EXPECT_EQ(record.mid(44, 8), "19900307");
    // parseBaseMsg reverses composeBaseMsg and returns the birth date as yyyy-MM-dd; nativePlace
    // comes from the province at the start of the address, and an address with no province gives
    // an empty string.
    const IdCard back = parseBaseMsg(record);
    EXPECT_EQ(back.name, "欧阳娜娜");
    EXPECT_EQ(back.sex, "女");
    EXPECT_EQ(back.birth, "1990-03-07");
    EXPECT_EQ(back.address, "湖北省武汉市洪山区珞喻路1号");
    EXPECT_EQ(back.number, "42011119900307002X");
    EXPECT_EQ(back.authority, "武汉市公安局洪山分局");
    EXPECT_EQ(back.nativePlace(), "湖北");

    IdCard noProvince = sampleCard();
    noProvince.address = "北京市东城区";
    EXPECT_EQ(noProvince.nativePlace(), "");
    // A name longer than its field is cut at a character, never inside one.
    IdCard longName = sampleCard();
    // 20 characters at 2 GBK bytes each make 40 bytes; after the round trip 15 whole characters
    // (30 bytes) remain, so no half character ever reaches the name.
    longName.name = QString(20, QChar(0x738B)); // 王 x 20 = 40 bytes in GBK
    EXPECT_EQ(parseBaseMsg(composeBaseMsg(longName)).name, QString(15, QChar(0x738B)));
}

TEST(CardReading, AttemptsFollowTheReadersOrder)
{
    ScriptedReader reader;
    // Every Authenticate fails and every reconnect returns 0, so ReadCard stops after four
    // Authenticate calls and never reaches ReadBaseMsg.
    reader.authResults = {0, 0, 0, 0}; // never a card
    reader.initResult = 0; // the port does not come back twice
    IdCard card = ReadCard(reader);
    EXPECT_TRUE(card.isEmpty());
    EXPECT_EQ(reader.calls.count("Authenticate"), 4) << "four attempts at most";
    EXPECT_EQ(reader.calls.count("ReadBaseMsg"), 0);

    ScriptedReader second;
    // The logged sequence shows ReadCard's order: a failed Authenticate is followed by CloseComm
    // and InitComm on port 1001; a ReadBaseMsg that throws is retried after another Authenticate
    // without reconnecting; a successful read is followed by ReadBaseMsgW, ReadBaseInfos and
    // GetSAMIDToStr.
    second.authResults = {0};
    second.throwsOnRead = 1;
    card = ReadCard(second);
    EXPECT_EQ(card.name, "欧阳娜娜");
    EXPECT_EQ(second.calls, (QStringList{"Authenticate", "CloseComm", "InitComm1001", "ReadBaseMsg", "Authenticate",
                                         "ReadBaseMsg", "ReadBaseMsgW", "ReadBaseInfos", "GetSAMIDToStr"}));

    // No reader library installed: not connected, no crash.
    auto missing = makeLibraryReader("no-such-reader-library", test::TempDir().path());
    EXPECT_EQ(missing->InitComm(kReaderPort), 0);
    EXPECT_TRUE(ReadCard(*missing).isEmpty());
    EXPECT_EQ(missing->CloseComm(), 0);
}

class CardClient : public DbFixture {};

TEST_F(CardClient, SimulatedReaderFillsAndSavesAClient)
{
    // Fixes the current date, which SaveCardClient stores in expand15.
    ScopedClock clock(QDate(2026, 7, 1));
    // The company name, quote included, is reloaded by OpenSharedQueries and must arrive unchanged
    // in the saved client's expand7.
    dm->Exec("update cs set comp = 'O''Neil物业'");
    dm->OpenSharedQueries();
    // The simulated reader takes its record from card.dat and its photo from photo.bmp in the card
    // directory under the fixture's directory.
    const QString cards = dir.file("card");
    QDir().mkpath(cards);
    test::writeFile(cards + "/card.dat", composeBaseMsg(sampleCard()));
    test::writeFile(cards + "/photo.bmp", "BM-photo");
    // login.ini chooses the simulated reader.
    writeIni(appState().loginIniPath(), "login1", "card_reader", "simulated");
    auto reader = makeConfiguredReader();
    ASSERT_EQ(reader->InitComm(kReaderPort), 1);
    const IdCard card = ReadCard(*reader);
    ASSERT_EQ(card.number, "42011119900307002X");
    EXPECT_EQ(reader->CloseComm(), 1);

    // An empty card is refused before anything is saved, whatever photo or extras are passed.
    EXPECT_EQ(refusal([&] { SaveCardClient(*dm, IdCard(), {}, reader->photoFile(), dir.path()); }), "请先读取身份证!");
    // The four extras are stored in expand4, expand3, expand19 and dxze; the new client row gets
    // flag 2 and its own id as text in code, which the query below checks.
    const qint64 id = SaveCardClient(*dm, card, {"13800000000", "O'Neil公司", "6222 0001", "个人"}, reader->photoFile(),
                                     dir.path());
    // The photo is copied to image/<id number>.bmp under the data directory, and that path is
    // stored in tp.
    const QString photo = dir.file("image/42011119900307002X.bmp");
    EXPECT_EQ(test::readFile(photo), "BM-photo");
    EXPECT_EQ(count(Statement("select * from baseinfo where id = ? and flag = 2 and code = ? and name = '欧阳娜娜' "
                              "and expand1 = '女' and expand9 = '1990-03-07' and expand5 = '湖北' "
                              "and expand4 = '13800000000' and expand3 = 'O''Neil公司' and expand19 = '6222 0001' "
                              "and dxze = '个人' and expand15 = '2026-07-01' and expand7 = 'O''Neil物业' and tp = ?",
                              {id, QString::number(id), photo})),
              1);

    // Read again later: the photo of the same number is replaced.
    test::writeFile(cards + "/photo.bmp", "BM-newer");
    // The reader was closed above, so it is reopened before the second read; saving the same
    // number again overwrites the copied photo with the newer one.
    reader->InitComm(kReaderPort);
    SaveCardClient(*dm, ReadCard(*reader), {}, reader->photoFile(), dir.path());
    EXPECT_EQ(test::readFile(photo), "BM-newer");
}
