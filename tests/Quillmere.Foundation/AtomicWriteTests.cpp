/*
 * Runs the callback form of WriteFileAtomic against real temporary folders and checks what is left
 * on disk. The callback writes to a stream on a temporary file beside the target, and the target
 * takes the new content only after the callback has returned. The tests therefore read back the
 * target's bytes and, where something could be left behind, list the folder as well, since a
 * leftover temporary file would show up there.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Files.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <stdexcept>

using namespace Quillmere::Foundation;
using Quillmere::Testing::TempFolder;

namespace {

// Gives an empty array when the file cannot be opened, so a missing file fails a comparison with
// expected content instead of stopping the test.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Hidden entries are listed too, so a leftover temporary file counts whatever its name.
QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TEST(AtomicStreamWrite, ReplacesTheFileThroughATemporaryFileBesideIt)
{
    TempFolder folder;
    const QString path = folder.File(QStringLiteral("settings.json"));
    QString seenTemporary;
    WriteFileAtomic(path, [&](QIODevice& stream) {
        auto* file = qobject_cast<QFile*>(&stream);
        // On failure this returns from the callback alone, before the null pointer is used; the
        // test body then goes on.
        ASSERT_NE(file, nullptr);
        seenTemporary = file->fileName();
        stream.write("first");
    });
    EXPECT_EQ(ReadAll(path), QByteArray("first"));
    // The expected name is the full target path, a dot, 32 lowercase hex digits and .tmp. The path
    // is escaped because its dots would otherwise match any character.
    const QRegularExpression name(QStringLiteral("^") + QRegularExpression::escape(QFileInfo(path).absoluteFilePath()) +
                                  QStringLiteral("\\.[0-9a-f]{32}\\.tmp$"));
    EXPECT_TRUE(name.match(seenTemporary).hasMatch()) << seenTemporary.toStdString();

    WriteFileAtomic(path, [](QIODevice& stream) { stream.write("second, longer"); });
    EXPECT_EQ(ReadAll(path), QByteArray("second, longer"));
    EXPECT_EQ(Entries(folder.Path()), QStringList{QStringLiteral("settings.json")});
}

TEST(AtomicStreamWrite, CreatesMissingFoldersAndTakesRelativePaths)
{
    TempFolder folder;
    WriteFileAtomic(folder.File(QStringLiteral("a/b/c.json")), [](QIODevice& stream) { stream.write("x"); });
    EXPECT_EQ(ReadAll(folder.File(QStringLiteral("a/b/c.json"))), QByteArray("x"));

    // The current folder belongs to the whole process, so it is put back before the check for the
    // sake of later tests.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.Path()));
    WriteFileAtomic(QStringLiteral("rel/d.json"), [](QIODevice& stream) { stream.write("y"); });
    QDir::setCurrent(previous);
    EXPECT_EQ(ReadAll(folder.File(QStringLiteral("rel/d.json"))), QByteArray("y"));
}

TEST(AtomicStreamWrite, AFailingWriterLeavesTheOldFileAndNoTemporaryFile)
{
    TempFolder folder;
    const QString path = folder.File(QStringLiteral("settings.json"));
    WriteFileAtomic(path, [](QIODevice& stream) { stream.write("old"); });
    // The callback fails after part of the content is written, and its exception must reach the
    // caller with its own type.
    EXPECT_THROW(WriteFileAtomic(path,
                                 [](QIODevice& stream) {
                                     stream.write("half");
                                     throw std::runtime_error("serialiser failed");
                                 }),
                 std::runtime_error);
    EXPECT_EQ(ReadAll(path), QByteArray("old"));
    EXPECT_EQ(Entries(folder.Path()), QStringList{QStringLiteral("settings.json")});
}

TEST(AtomicStreamWrite, AFailingMoveThrowsAnInputOutputErrorAndRemovesTheTemporaryFile)
{
    TempFolder folder;
    // A non-empty folder where the file should be: the rename cannot replace it.
    const QString path = folder.File(QStringLiteral("target"));
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside")));
    EXPECT_THROW(WriteFileAtomic(path, [](QIODevice& stream) { stream.write("x"); }), IOException);
    EXPECT_EQ(Entries(folder.Path()), QStringList{QStringLiteral("target")});

    // A file where the folder should be.
    QFile blocker(folder.File(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(WriteFileAtomic(folder.File(QStringLiteral("file/x.json")), [](QIODevice&) {}), IOException);
}
