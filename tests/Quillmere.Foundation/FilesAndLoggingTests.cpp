/*
 * Checks two separate things: the byte-array form of WriteFileAtomic with the functions for moving
 * files and creating folders, and the logging layer. The file tests work in a temporary folder and
 * read back content and permissions. For logging, AppLog::For answers a logger for a category,
 * from the installed factory or else the null logger, and FormatLogTemplate turns a message
 * template and its values into text.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Files.h"
#include "Quillmere.Foundation/Logging.h"
#include "tests/common/TestSupport.h"

#include <QFile>
#include <QFileInfo>

using namespace Quillmere::Foundation;
using Quillmere::Testing::TempFolder;

namespace {
QByteArray Read(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
} // namespace

TEST(Files, AtomicWriteReplacesContentAndCanBeOwnerOnly)
{
    TempFolder folder;
    const QString path = folder.File(QStringLiteral("settings.json"));
    WriteFileAtomic(path, "one");
    WriteFileAtomic(path, "two", true);
    EXPECT_EQ(Read(path), QByteArray("two"));
    // Masks out the read bits of group and others; zero means that neither is left, although the
    // first write did not ask for that.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    // Unlike the form that takes a callback, this one does not create missing folders but throws.
    EXPECT_THROW(WriteFileAtomic(folder.File(QStringLiteral("no/such/folder/x")), "x"), IOException);
}

TEST(Files, MoveWithoutReplaceRefusesAnExistingTarget)
{
    TempFolder folder;
    const QString from = folder.File(QStringLiteral("a"));
    const QString to = folder.File(QStringLiteral("b"));
    WriteFileAtomic(from, "a");
    WriteFileAtomic(to, "b");
    EXPECT_THROW(MoveFileWithoutReplace(from, to), IOException);
    EXPECT_EQ(Read(from), QByteArray("a"));
    EXPECT_EQ(Read(to), QByteArray("b"));
    QFile::remove(to);
    MoveFileWithoutReplace(from, to);
    EXPECT_FALSE(QFile::exists(from));
    EXPECT_EQ(Read(to), QByteArray("a"));
}

TEST(Files, CreatesOwnerOnlyFolders)
{
    TempFolder folder;
    const QString path = folder.File(QStringLiteral("x/y/z"));
    CreateFolder(path, true);
    // Folder x is only made on the way to x/y/z, yet it must be as closed as the last one.
    for (const QString& p : {folder.File(QStringLiteral("x")), path}) {
        const auto perms = QFileInfo(p).permissions();
        EXPECT_TRUE(perms & QFileDevice::ExeOwner);
        EXPECT_FALSE(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther));
    }
    CreateFolder(path, true); // already there: fine
}

TEST(Logging, FormatsTemplatesWithNamedPlaceholdersInOrder)
{
    // Values are taken in order, not by name. A placeholder without a value stays as written,
    // doubled braces give one, true reads True and an empty QVariant reads (null).
    struct Case {
        const char16_t* templ;
        QVariantList values;
        const char16_t* expected;
    } cases[] = {
        {u"Opened {Path} in {Ms} ms", {QStringLiteral("/a"), 12}, u"Opened /a in 12 ms"},
        {u"{A}{B}", {true, 1.5}, u"True1.5"},
        {u"Missing {A} and {B}", {QStringLiteral("x")}, u"Missing x and {B}"},
        {u"Braces {{literal}} {V}", {QVariant()}, u"Braces {literal} (null)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatLogTemplate(QString::fromUtf16(c.templ), c.values), QString::fromUtf16(c.expected));
}

TEST(Logging, AppLogAnswersTheNullLoggerUntilInstalled)
{
    EXPECT_TRUE(AppLog::For(QStringLiteral("Store"))->IsNull());
    struct Recorder : ILogger {
        QString category;
        QStringList lines;
        void Log(const LogEvent& e) override { lines << category + u' ' + FormatLogTemplate(e.MessageTemplate, e.Values); }
    };
    // The test keeps its own reference, so the recorded lines can still be read after Uninstall.
    auto recorder = std::make_shared<Recorder>();
    AppLog::Install([recorder](const QString& category) {
        recorder->category = category;
        return recorder;
    });
    AppLog::For(QStringLiteral("Day"))->Log({LogLevel::Information, 7, QStringLiteral("E"), QStringLiteral("n={N}"), {3}, {}});
    // Takes the recorder out of the process-wide AppLog, so that later tests do not log into it.
    AppLog::Uninstall();
    EXPECT_EQ(recorder->lines, QStringList{QStringLiteral("Day n=3")});
    EXPECT_TRUE(AppLog::For(QStringLiteral("Day"))->IsNull());
}

TEST(Logging, ExceptionTextCarriesTheMessage)
{
    const QString text = LogExceptionText(std::make_exception_ptr(IOException(QStringLiteral("disk full"))));
    EXPECT_TRUE(text.endsWith(QStringLiteral(": disk full"))) << text.toStdString();
    EXPECT_TRUE(LogExceptionText({}).isEmpty());
}
