/*
 * Tests for the TclassFileBase helpers: reading and writing ini values, renaming, taking the file
 * name and extension out of a path, and copying to a name that is still free. Each failure case
 * runs the call inside refusal and compares the text it returns with the message the helper must
 * report. Files live in a test::TempDir, so every case starts from an empty folder.
 */
#include <gtest/gtest.h>

#include "base/FileBase.h"
#include "support/TestSupport.h"

#include <QFileInfo>

using namespace tw;
using tw::test::refusal;

TEST(FileBase, IniRoundTripAndWriteFailure)
{
    test::TempDir dir;
    const QString path = dir.file("login.ini");

    // Reading a key from a file that does not exist yet gives an empty QString, not an error.
    EXPECT_EQ(TclassFileBase::ReadIni(path, "login1", "ip"), QString());
    // The value is non-ASCII text, so the round trip also checks that the encoding survives.
    EXPECT_NO_THROW(TclassFileBase::WriteIni(path, "login1", "ip", QStringLiteral("本机")));
    EXPECT_EQ(TclassFileBase::ReadIni(path, "login1", "ip"), QStringLiteral("本机"));
    EXPECT_EQ(TclassFileBase::ReadIni(path, "login1", "comp"), QString());

    // A folder that does not exist is not created. The write is refused instead.
    EXPECT_EQ(refusal([&] { TclassFileBase::WriteIni(dir.file("missing/folder/a.ini"), "s", "k", "v"); }),
              QStringLiteral("写InI文件错误，请查看输入信息是否正确！"));
}

TEST(FileBase, RenameReported)
{
    test::TempDir dir;
    test::writeFile(dir.file("a.mdb"), "data");
    test::writeFile(dir.file("taken.jbk"), "other");

    EXPECT_NO_THROW(TclassFileBase::RenameReported(dir.file("a.mdb"), dir.file("a.jbk")));
    EXPECT_EQ(test::readFile(dir.file("a.jbk")), QByteArray("data"));

    // An existing target is not replaced.
    EXPECT_EQ(refusal([&] { TclassFileBase::RenameReported(dir.file("a.jbk"), dir.file("taken.jbk")); }),
              QStringLiteral("文件改名失败！") + dir.file("a.jbk") + " To " + dir.file("taken.jbk"));
    // After the refused rename the target still holds its own content.
    EXPECT_EQ(test::readFile(dir.file("taken.jbk")), QByteArray("other"));
    // A missing source gets the same message shape: the prefix, the source, " To ", then the
    // target.
    EXPECT_EQ(refusal([&] { TclassFileBase::RenameReported(dir.file("none.mdb"), dir.file("b.jbk")); }),
              QStringLiteral("文件改名失败！") + dir.file("none.mdb") + " To " + dir.file("b.jbk"));
}

TEST(FileBase, FileNameAndExtension)
{
    EXPECT_EQ(TclassFileBase::FileNameReported("/data/backup/fw.jbk"), QStringLiteral("fw.jbk"));
    // Backslashes are treated as separators as well, so a Windows-style path gives its last part.
    EXPECT_EQ(TclassFileBase::FileNameReported("c:\\backup\\fw.jbk"), QStringLiteral("fw.jbk"));
    EXPECT_EQ(TclassFileBase::FileNameReported("fw.mdb"), QStringLiteral("fw.mdb"));
    // A path that ends in a separator has no file name. The message embeds the path, and for the
    // empty path it has nothing between the words.
    EXPECT_EQ(refusal([] { TclassFileBase::FileNameReported("/data/backup/"); }),
              QStringLiteral("文件路径/data/backup/错误，无法得到改路径下的文件名！"));
    EXPECT_EQ(refusal([] { TclassFileBase::FileNameReported(""); }),
              QStringLiteral("文件路径错误，无法得到改路径下的文件名！"));

    EXPECT_EQ(TclassFileBase::FileExtension("/data/fw.Jbk"), QStringLiteral(".Jbk"));
    // Only the last dot counts, so "b.tar.gz" gives ".gz". A dot inside a folder name is not an
    // extension.
    EXPECT_EQ(TclassFileBase::FileExtension("a/b.tar.gz"), QStringLiteral(".gz"));
    EXPECT_EQ(TclassFileBase::FileExtension("c:\\my.dir\\fw"), QString());
    EXPECT_EQ(TclassFileBase::FileExtension("my.dir/fw"), QString());
    // A trailing dot gives just ".".
    EXPECT_EQ(TclassFileBase::FileExtension("name."), QStringLiteral("."));
    EXPECT_EQ(TclassFileBase::FileExtension(""), QString());
}

TEST(FileBase, CopyFileReportedPicksAFreeNameWhenTheTargetExists)
{
    test::TempDir dir;
    test::writeFile(dir.file("fw.mdb"), "database");
    test::writeFile(dir.file("out/copy.mdb"), "older");
    const auto copy = [&](const QString &target) { return TclassFileBase::CopyFileReported(dir.file("fw.mdb"), target); };

    EXPECT_EQ(copy(dir.file("out/new.mdb")), dir.file("out/new.mdb"));
    // The target exists, so " (2)" goes before the extension. The next copy finds "(2)" taken and
    // uses " (3)".
    EXPECT_EQ(copy(dir.file("out/copy.mdb")), dir.file("out/copy (2).mdb"));
    EXPECT_EQ(copy(dir.file("out/copy.mdb")), dir.file("out/copy (3).mdb"));
    // The existing file is never overwritten.
    EXPECT_EQ(test::readFile(dir.file("out/copy.mdb")), QByteArray("older"));
    EXPECT_EQ(test::readFile(dir.file("out/copy (3).mdb")), QByteArray("database"));

    // Into a folder, under the source's name; a name without extension.
    EXPECT_EQ(copy(dir.file("out")), dir.file("out/fw.mdb"));
    test::writeFile(dir.file("out/plain"), "x");
    // When there is no extension, the number is appended at the end of the name.
    EXPECT_EQ(copy(dir.file("out/plain")), dir.file("out/plain (2)"));

    EXPECT_EQ(refusal([&] { TclassFileBase::CopyFileReported(dir.file("absent.mdb"), dir.file("out/x.mdb")); }),
              QStringLiteral("文件复制失败！") + dir.file("absent.mdb") + " To " + dir.file("out/x.mdb"));
    // A failed copy leaves no target file behind.
    EXPECT_FALSE(QFileInfo::exists(dir.file("out/x.mdb")));
    // A target folder that does not exist is refused, and the message names the real source.
    EXPECT_EQ(refusal([&] { copy(dir.file("no/such/x.mdb")); }),
              QStringLiteral("文件复制失败！") + dir.file("fw.mdb") + " To " + dir.file("no/such/x.mdb"));
}
