#include <gtest/gtest.h>

#include "base/FileBase.h"
#include "base/Notifier.h"
#include "support/TestSupport.h"

#include <QFileInfo>

using namespace tw;

TEST(FileBase, IniRoundTripAndWriteFailure)
{
    test::TempDir dir;
    RecordingNotifier rec;
    ScopedNotifier guard(&rec);
    const QString path = dir.file("login.ini");

    EXPECT_EQ(TclassFileBase::ReadIni(path, "login1", "ip"), QString());
    EXPECT_TRUE(TclassFileBase::WriteIni(path, "login1", "ip", QStringLiteral("本机")));
    EXPECT_EQ(TclassFileBase::ReadIni(path, "login1", "ip"), QStringLiteral("本机"));
    EXPECT_EQ(TclassFileBase::ReadIni(path, "login1", "comp"), QString());
    EXPECT_TRUE(rec.messages.isEmpty());

    EXPECT_FALSE(TclassFileBase::WriteIni(dir.file("missing/folder/a.ini"), "s", "k", "v"));
    EXPECT_EQ(rec.messages, QStringList{QStringLiteral("写InI文件错误，请查看输入信息是否正确！")});
}

TEST(FileBase, RenameReported)
{
    test::TempDir dir;
    RecordingNotifier rec;
    ScopedNotifier guard(&rec);
    test::writeFile(dir.file("a.mdb"), "data");
    test::writeFile(dir.file("taken.jbk"), "other");

    EXPECT_TRUE(TclassFileBase::RenameReported(dir.file("a.mdb"), dir.file("a.jbk")));
    EXPECT_EQ(test::readFile(dir.file("a.jbk")), QByteArray("data"));
    EXPECT_TRUE(rec.messages.isEmpty());

    // An existing target is not replaced.
    EXPECT_FALSE(TclassFileBase::RenameReported(dir.file("a.jbk"), dir.file("taken.jbk")));
    EXPECT_EQ(test::readFile(dir.file("taken.jbk")), QByteArray("other"));
    EXPECT_FALSE(TclassFileBase::RenameReported(dir.file("none.mdb"), dir.file("b.jbk")));
    EXPECT_EQ(rec.messages,
              (QStringList{QStringLiteral("文件改名失败！") + dir.file("a.jbk") + " To " + dir.file("taken.jbk"),
                           QStringLiteral("文件改名失败！") + dir.file("none.mdb") + " To " + dir.file("b.jbk")}));
}

TEST(FileBase, FileNameAndExtension)
{
    RecordingNotifier rec;
    ScopedNotifier guard(&rec);
    EXPECT_EQ(TclassFileBase::FileNameReported("/data/backup/fw.jbk"), QStringLiteral("fw.jbk"));
    EXPECT_EQ(TclassFileBase::FileNameReported("c:\\backup\\fw.jbk"), QStringLiteral("fw.jbk"));
    EXPECT_EQ(TclassFileBase::FileNameReported("fw.mdb"), QStringLiteral("fw.mdb"));
    EXPECT_TRUE(rec.messages.isEmpty());
    EXPECT_EQ(TclassFileBase::FileNameReported("/data/backup/"), QString());
    EXPECT_EQ(rec.messages, QStringList{QStringLiteral("文件路径/data/backup/错误，无法得到改路径下的文件名！")});

    EXPECT_EQ(TclassFileBase::FileExtension("/data/fw.Jbk"), QStringLiteral(".Jbk"));
    EXPECT_EQ(TclassFileBase::FileExtension("a/b.tar.gz"), QStringLiteral(".gz"));
    EXPECT_EQ(TclassFileBase::FileExtension("c:\\my.dir\\fw"), QString());
    EXPECT_EQ(TclassFileBase::FileExtension("my.dir/fw"), QString());
    EXPECT_EQ(TclassFileBase::FileExtension("name."), QStringLiteral("."));
    EXPECT_EQ(TclassFileBase::FileExtension(""), QString());
}

TEST(FileBase, CopyFileReportedPicksAFreeNameWhenTheTargetExists)
{
    test::TempDir dir;
    RecordingNotifier rec;
    ScopedNotifier guard(&rec);
    test::writeFile(dir.file("fw.mdb"), "database");
    test::writeFile(dir.file("out/copy.mdb"), "older");

    QString written;
    ASSERT_TRUE(TclassFileBase::CopyFileReported(dir.file("fw.mdb"), dir.file("out/new.mdb"), &written));
    EXPECT_EQ(written, dir.file("out/new.mdb"));

    ASSERT_TRUE(TclassFileBase::CopyFileReported(dir.file("fw.mdb"), dir.file("out/copy.mdb"), &written));
    EXPECT_EQ(written, dir.file("out/copy (2).mdb"));
    ASSERT_TRUE(TclassFileBase::CopyFileReported(dir.file("fw.mdb"), dir.file("out/copy.mdb"), &written));
    EXPECT_EQ(written, dir.file("out/copy (3).mdb"));
    EXPECT_EQ(test::readFile(dir.file("out/copy.mdb")), QByteArray("older"));
    EXPECT_EQ(test::readFile(dir.file("out/copy (3).mdb")), QByteArray("database"));

    // Into a folder, under the source's name; a name without extension.
    ASSERT_TRUE(TclassFileBase::CopyFileReported(dir.file("fw.mdb"), dir.file("out"), &written));
    EXPECT_EQ(written, dir.file("out/fw.mdb"));
    test::writeFile(dir.file("out/plain"), "x");
    ASSERT_TRUE(TclassFileBase::CopyFileReported(dir.file("fw.mdb"), dir.file("out/plain"), &written));
    EXPECT_EQ(written, dir.file("out/plain (2)"));
    EXPECT_TRUE(rec.messages.isEmpty());

    EXPECT_FALSE(TclassFileBase::CopyFileReported(dir.file("absent.mdb"), dir.file("out/x.mdb"), &written));
    EXPECT_EQ(written, QString());
    EXPECT_FALSE(QFileInfo::exists(dir.file("out/x.mdb")));
    EXPECT_FALSE(TclassFileBase::CopyFileReported(dir.file("fw.mdb"), dir.file("no/such/x.mdb")));
    EXPECT_EQ(rec.messages.size(), 2);
}
