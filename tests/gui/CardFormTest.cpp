/*
 * Tests the ID card window Tfrm_sfz with a simulated reader built from files and with a reader
 * whose close fails. simulated writes a card record composed from sampleCard and a 102x126 photo
 * into a card folder, then passes that folder and the test directory to makeSimulatedReader. Each
 * window takes ownership of its reader. readCard fills the fields, saveClient stores the holder
 * and makes it appState's selected client, and reject leaves no client chosen.
 */
#include "registry/forms/CardForm.h"
#include "support/DbFixture.h"
#include "support/SampleCard.h"

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>

using namespace tw;
using tw::test::DbFixture;
using tw::test::sampleCard;

namespace {


// Every call returns a fixed value except CloseComm, which throws. Rejecting the window therefore
// runs its handling of a failed port close, which shows 关闭端口失败！.
class ClosingFails : public CardReader {
public:
    int InitComm(int) override { return 1; }
    int Authenticate() override { return 0; }
    int ReadBaseMsg(QByteArray &) override { return 0; }
    int ReadBaseMsgW() override { return 0; }
    int ReadBaseInfos() override { return 0; }
    int GetSAMIDToStr() override { return 0; }
    int CloseComm() override { throw std::runtime_error("port busy"); }
    QString photoFile() const override { return {}; }
};

} // namespace

class CardWindow : public DbFixture {
protected:
    std::unique_ptr<CardReader> simulated()
    {
        const QString cards = dir.file("card");
        QDir().mkpath(cards);
        test::writeFile(cards + "/card.dat", composeBaseMsg(sampleCard()));
        QImage photo(102, 126, QImage::Format_RGB32);
        photo.fill(Qt::darkCyan);
        photo.save(cards + "/photo.bmp", "BMP");
        return makeSimulatedReader(cards, dir.path());
    }
};

TEST_F(CardWindow, ReadsTheCardAndSavesTheHolderAsTheSelectedClient)
{
    Tfrm_sfz w(*dm, simulated());
    w.show();
    EXPECT_EQ(w.tenantType()->count(), 2); // 个人, 单位
    messages.messages.clear();
    // Saving before any card has been read is refused with a message.
    EXPECT_FALSE(w.saveClient());
    EXPECT_EQ(messages.messages, QStringList{"请先读取身份证!"});

    w.readCard();
    EXPECT_EQ(w.field("name")->text(), "欧阳娜娜");
    EXPECT_EQ(w.field("birth")->text(), "1990-03-07");
    EXPECT_EQ(w.field("native")->text(), "湖北");
    EXPECT_FALSE(w.photo()->pixmap().isNull());
    w.field("phone")->setText("13800000000");
    w.tenantType()->setCurrentIndex(1);
    ASSERT_TRUE(w.saveClient());
    EXPECT_EQ(w.result(), QDialog::Accepted);
    const SelectedClient &chosen = appState().selectedClient;
    EXPECT_GT(chosen.id, 0);
    EXPECT_EQ(chosen.name, "欧阳娜娜");
    EXPECT_EQ(chosen.phone, "13800000000");
    EXPECT_EQ(chosen.idNumber, "42011119900307002X");
    // The saved row takes dxze 单位 from tenant type index 1, and its tp ends with image/ followed
    // by the ID number and .bmp.
    EXPECT_EQ(count(Statement("select * from baseinfo where id = ? and dxze = '单位' and tp like '%image/42011119900307002X.bmp'",
                              {chosen.id})),
              1);
    EXPECT_TRUE(w.field("name")->text().isEmpty()) << "cleared on close";
}

TEST_F(CardWindow, ClosingWithoutSavingChoosesNobody)
{
    Tfrm_sfz w(*dm, simulated());
    w.show();
    w.readCard();
    w.reject();
    // Rejecting after a read leaves no client selected and adds no flag 2 row.
    EXPECT_EQ(appState().selectedClient.id, 0);
    EXPECT_EQ(count("select * from baseinfo where flag = 2"), 0);

    Tfrm_sfz failing(*dm, std::make_unique<ClosingFails>());
    failing.show();
    messages.messages.clear();
    failing.reject();
    EXPECT_EQ(messages.messages, QStringList{"关闭端口失败！"});
}
