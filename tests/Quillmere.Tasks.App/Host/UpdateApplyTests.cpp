/*
 * Runs the last step of an update on disk, with small shell scripts in place of the installed
 * program and its replacement. An Install lays out a temporary folder with a correctly signed
 * package, a test may then spoil one part of it, and ApplyUpdatesAndRestart is called. Which
 * program was started is learned from a record file the script writes, so the tests wait for that
 * record before they look at the files and the log. The last test feeds output of the signing
 * script to ReadFeed and Verify.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/LogRenderer.h"
#include "Quillmere.Foundation/Logging.h"
#include "Quillmere.Tasks.App/Host/FeedUpdateChannel.h"

#include "tests/common/TestSupport.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <sodium.h>

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App::Platform;
using Quillmere::Testing::TempFolder;

namespace {

// Keeps events as flat text such as "303 3 Update 1.3.0 could not be applied", so one comparison
// covers id, level and rendered message.
class Recorder final : public Quillmere::Foundation::ILogger {
public:
    void Log(const Quillmere::Foundation::LogEvent& e) override
    {
        lines.append(QStringLiteral("%1 %2 %3")
                         .arg(e.EventId)
                         .arg(int(e.Level))
                         .arg(Quillmere::Foundation::FormatLogTemplate(e.MessageTemplate, e.Values)));
        // Appended even when the event carries no exception, so errors[i] belongs to lines[i].
        errors.append(e.Error);
    }
    QStringList lines;
    QList<std::exception_ptr> errors;
};

// QString::arg fills only %1 and %2 and leaves the shell's own '%s|' alone. The quoted "$@" keeps
// an argument with a space whole: marker new with --data-path and "a b" gives new|--data-path|a
// b|. The closing mv makes the record appear in one step.
QByteArray Script(const QString& marker, const QString& record)
{
    // Records which program ran and its arguments, written whole before the test reads it.
    return QStringLiteral("#!/bin/sh\nprintf '%1|' > '%2.tmp'\nprintf '%s|' \"$@\" >> '%2.tmp'\nmv '%2.tmp' '%2'\n")
        .arg(marker, record)
        .toUtf8();
}

// Gives an empty array when the file cannot be opened, so a missing file shows up as a failed
// comparison.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    // ASSERT_TRUE needs a function that returns void, and it leaves only this helper, not the
    // calling test.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray WaitForRecord(const QString& path)
{
    // The program runs as a separate process, so its record is polled for. After ten seconds
    // without one the result is empty and the caller's comparison fails instead of hanging.
    QDeadlineTimer deadline(10000);
    while (!QFile::exists(path) && !deadline.hasExpired())
        QThread::msleep(10);
    return ReadFile(path);
}

// Member order matters: folder comes first because the paths are built from it, and the scripts
// are built from record.
struct Install {
    TempFolder folder;
    QString executable = folder.File(QStringLiteral("bin/quillmere-tasks"));
    QString record = folder.File(QStringLiteral("ran"));
    QByteArray oldProgram = Script(QStringLiteral("old"), record);
    QByteArray newProgram = Script(QStringLiteral("new"), record);
    QByteArray publicKey = QByteArray(crypto_sign_PUBLICKEYBYTES, '\0');
    QByteArray secretKey = QByteArray(crypto_sign_SECRETKEYBYTES, '\0');
    std::shared_ptr<Recorder> log = std::make_shared<Recorder>();
    FeedUpdateOptions options;
    UpdateRelease release;

    Install()
    {
        // sodium_init returns 1 when it has already run in this process, so only a negative result
        // is a failure.
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                            reinterpret_cast<unsigned char*>(secretKey.data()));
        QDir(folder.Path()).mkpath(QStringLiteral("bin"));
        QDir(folder.Path()).mkpath(QStringLiteral("cache"));
        WriteFile(executable, oldProgram);
        // Without the execute bit the old script could not be started again after a failed update.
        QFile::setPermissions(executable, QFile::permissions(executable) | QFileDevice::ExeOwner);
        options.ExecutablePath = executable;
        options.InstallFolder = folder.File(QStringLiteral("bin"));
        options.DownloadFolder = folder.File(QStringLiteral("cache"));
        options.PublicKey = publicKey;
        options.Log = log;
        options.Arguments = {QStringLiteral("--data-path"), QStringLiteral("a b")};
        release.Version = QStringLiteral("1.3.0");
        // Size, hash and signature are all taken from newProgram, so the release stays consistent
        // until a test changes a part.
        release.Size = newProgram.size();
        release.Sha256 = QCryptographicHash::hash(newProgram, QCryptographicHash::Sha256);
        release.Signature = Sign(newProgram);
        release.PackagePath = folder.File(QStringLiteral("cache/quillmere-tasks-1.3.0.package"));
        WriteFile(release.PackagePath, newProgram);
    }

    QByteArray Sign(const QByteArray& bytes) const
    {
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size(),
                             reinterpret_cast<const unsigned char*>(secretKey.constData()));
        return signature;
    }
};

} // namespace

TEST(UpdateApply, ReplacesTheProgramAndStartsItWithTheOriginalArguments)
{
    Install install;
    FeedUpdateChannel(install.options).ApplyUpdatesAndRestart(install.release);
    EXPECT_EQ(WaitForRecord(install.record), QByteArray("new|--data-path|a b|"));
    EXPECT_EQ(ReadFile(install.executable), install.newProgram);
    EXPECT_TRUE(QFile::permissions(install.executable) & QFileDevice::ExeOwner);
    EXPECT_FALSE(QFile::exists(install.executable + QStringLiteral(".new")));
    EXPECT_FALSE(QFile::exists(install.release.PackagePath));
    EXPECT_TRUE(install.log->lines.isEmpty());
}

TEST(UpdateApply, AFailedCheckOrSwapKeepsTheOldProgramAndStartsItAgain)
{
    struct Case {
        const char* What;
        std::function<void(Install&)> Spoil;
    };
    // The first two cases replace the closing quote before the final newline, so the length stays
    // right and only the content differs. With the hash recomputed as well, the signature is what
    // still gives the change away. In the last case a folder that is not empty occupies the .new
    // name, so no file can be opened there.
    const Case cases[] = {
        {"package changed after the download",
         [](Install& i) {
             QByteArray bytes = i.newProgram;
             bytes[bytes.size() - 2] = 'x';
             WriteFile(i.release.PackagePath, bytes);
         }},
        {"hash and package both changed",
         [](Install& i) {
             QByteArray bytes = i.newProgram;
             bytes[bytes.size() - 2] = 'x';
             WriteFile(i.release.PackagePath, bytes);
             i.release.Sha256 = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
         }},
        {"no signature", [](Install& i) { i.release.Signature.clear(); }},
        {"package gone", [](Install& i) { QFile::remove(i.release.PackagePath); }},
        {"new file cannot be written",
         [](Install& i) { QDir(i.folder.Path()).mkpath(QStringLiteral("bin/quillmere-tasks.new/inside")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // A fresh install per case, so no record, log line or spoiled file carries over from the
        // one before.
        Install install;
        c.Spoil(install);
        FeedUpdateChannel(install.options).ApplyUpdatesAndRestart(install.release);
        EXPECT_EQ(WaitForRecord(install.record), QByteArray("old|--data-path|a b|"));
        EXPECT_EQ(ReadFile(install.executable), install.oldProgram);
        const QFileInfo leftover(install.executable + QStringLiteral(".new"));
        EXPECT_TRUE(!leftover.exists() || leftover.isDir()); // the injected folder stays; no half-written file
        EXPECT_EQ(install.log->lines, QStringList{QStringLiteral("303 3 Update 1.3.0 could not be applied")});
        // Stops here on a wrong count, because the next line indexes the list.
        ASSERT_EQ(install.log->errors.size(), 1);
        EXPECT_TRUE(install.log->errors[0]);
    }
}

TEST(UpdateApply, SignScriptEntryVerifiesWithTheReleaseKey)
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        GTEST_SKIP() << "openssl is not installed";
    TempFolder folder;
    const QString key = folder.File(QStringLiteral("release-key.pem"));
    const QString package = folder.File(QStringLiteral("package"));
    const QByteArray bytes = QByteArray(70000, 'z') + "end";
    WriteFile(package, bytes);
    auto run = [](const QString& program, const QStringList& arguments) {
        QProcess process;
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return process.readAllStandardOutput();
    };
    run(openssl, {QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("ed25519"),
                  QStringLiteral("-out"), key});
    // An Ed25519 public key in DER form is a short header followed by the 32 raw key bytes, which
    // is why the last 32 bytes are handed to Verify below.
    const QByteArray publicDer =
        run(openssl, {QStringLiteral("pkey"), QStringLiteral("-in"), key, QStringLiteral("-pubout"),
                      QStringLiteral("-outform"), QStringLiteral("DER")});
    ASSERT_GE(publicDer.size(), 32);
    const QString script = QStringLiteral(QUILLMERE_APP_TEST_DATA "/../../../scripts/sign-update");
    const QByteArray entry = run(script, {package, key, QStringLiteral("--version"), QStringLiteral("2.0.0-rc.1"),
                                          QStringLiteral("--url"), QStringLiteral("https://updates.example/p")});

    // ReadFeed gets the script's output directly, so no server is needed. The current version
    // 1.9.0 is below 2.0.0-rc.1, otherwise there would be no update to return.
    FeedUpdateOptions options;
    options.CurrentVersion = QStringLiteral("1.9.0");
    options.ExecutablePath = folder.File(QStringLiteral("quillmere-tasks"));
    options.DownloadFolder = folder.Path();
    const std::optional<UpdateInfo> info = FeedUpdateChannel(options).ReadFeed(entry);
    ASSERT_TRUE(info);
    const UpdateRelease& release = info->TargetFullRelease;
    EXPECT_EQ(release.Version, QStringLiteral("2.0.0-rc.1"));
    EXPECT_EQ(release.Url, QUrl(QStringLiteral("https://updates.example/p")));
    EXPECT_NO_THROW(FeedUpdateChannel::Verify(bytes, release, publicDer.right(32)));
    // The altered copy keeps its length, so the size alone cannot explain the refusal.
    QByteArray changed = bytes;
    changed[5] = 'y';
    EXPECT_THROW(FeedUpdateChannel::Verify(changed, release, publicDer.right(32)), Quillmere::Foundation::Exception);
}
