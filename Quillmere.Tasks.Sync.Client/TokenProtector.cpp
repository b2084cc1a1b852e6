/*
 * Encrypts and decrypts small secrets with a per-user key kept in a file. Protect checks the
 * folder, loads the key or creates it on first use, and writes version, nonce and ciphertext into
 * one array; Unprotect takes that layout apart again with the same key. The key is read from disk
 * for each call and is not kept in the protector, whose only state is the folder path. The file
 * helpers check owner, type and permissions before a key is used, and report failures as
 * CryptographicException.
 */
#include "Quillmere.Tasks.Sync.Client/TokenProtector.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Files.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sodium.h>

#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quillmere::Tasks::Sync::Client {

using Foundation::ArgumentNullException;
using Foundation::CryptographicException;

namespace {

constexpr const char* KeyFileName = "token-protection.key";
// The header states these sizes as plain numbers, so that it needs no libsodium include; the build
// stops here if they ever differ from the library's.
static_assert(crypto_aead_xchacha20poly1305_ietf_KEYBYTES == SodiumTokenProtector::KeySize);
static_assert(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES == SodiumTokenProtector::NonceSize);
static_assert(crypto_aead_xchacha20poly1305_ietf_ABYTES == SodiumTokenProtector::TagSize);

// The key only ever lives in this buffer, which wipes itself.
struct Key {
    std::array<unsigned char, SodiumTokenProtector::KeySize> Bytes{};
    // sodium_memzero is used because a compiler may drop an ordinary memset on memory that is
    // about to go away.
    ~Key() { sodium_memzero(Bytes.data(), Bytes.size()); }
};

// Reads errno, so it must run before any other call that could change it.
QString ErrnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

void EnsureSodium()
{
    // sodium_init returns 1 when the library is already set up, so calling this before every
    // operation is fine; only a negative result is a failure.
    if (sodium_init() < 0)
        throw CryptographicException(QStringLiteral("The cryptographic library could not be initialised."));
}

// Owns one file descriptor and closes it on scope exit; a negative value means there is nothing to
// close. Copying is disabled because two owners would close the same number twice.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int Get() const { return m_fd; }
    int Close()
    {
        const int result = ::close(m_fd);
        // Cleared even when close reports an error, so the destructor does not close a number that
        // may by then belong to another file.
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

// The folder exists, is a folder of this user and is owner-only.
void PrepareFolder(const QString& folder)
{
    try {
        Foundation::CreateFolder(folder, true);
    } catch (const Foundation::IOException& e) {
        throw CryptographicException(QStringLiteral("The key folder could not be created: %1").arg(e.Message()));
    }
    const QByteArray path = QFile::encodeName(folder);
    struct stat info {};
    // lstat looks at the path itself, so a symbolic link in place of the folder is refused even
    // when it points to a folder.
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        throw CryptographicException(QStringLiteral("The key folder is not a folder of this user: %1").arg(folder));
    // The mask 077 picks out the group and other bits: 0755 leaves 055 and is tightened to 0700,
    // while 0700 leaves 0 and is not touched.
    if ((info.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0)
        throw CryptographicException(QStringLiteral("The key folder could not be made private: %1").arg(ErrnoText()));
}

// Reads the key file; false when it does not exist. Any other problem fails.
bool ReadKey(const QString& file, Key& key)
{
    const QByteArray path = QFile::encodeName(file);
    // O_NOFOLLOW makes the open fail on a symbolic link, which ends in the exception below and not
    // in a missing key.
    Fd fd(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.Get() < 0) {
        if (errno == ENOENT)
            return false;
        throw CryptographicException(QStringLiteral("The key file could not be opened: %1").arg(ErrnoText()));
    }
    struct stat info {};
    // The checks use the open descriptor, so they describe the very file that is read even if the
    // name is changed meanwhile.
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid())
        throw CryptographicException(QStringLiteral("The key file is not a file of this user: %1").arg(file));
    // Unlike the folder, a key file with loose permissions is refused and not tightened, since
    // others may already have read it.
    if ((info.st_mode & 077) != 0)
        throw CryptographicException(QStringLiteral("The key file is open to other users: %1").arg(file));
    if (info.st_size != SodiumTokenProtector::KeySize)
        throw CryptographicException(QStringLiteral("The key file has the wrong size: %1").arg(file));
    std::size_t done = 0;
    // read may return fewer bytes than asked for, so it repeats until the buffer is full. An
    // interrupted call is retried; an early end of file counts as a failure.
    while (done < key.Bytes.size()) {
        const ssize_t n = ::read(fd.Get(), key.Bytes.data() + done, key.Bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw CryptographicException(QStringLiteral("The key file could not be read: %1").arg(file));
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Repeats after short writes and interruptions until all bytes are written. A result of 0 is
// treated as an error, so the loop cannot spin without progress.
void WriteAll(int fd, const unsigned char* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw CryptographicException(QStringLiteral("The key file could not be written: %1").arg(ErrnoText()));
        done += static_cast<std::size_t>(n);
    }
}

// Makes a new key file without ever replacing one: the key is written whole to a private
// temporary file, which is then linked under the key's name; when another process got there
// first, its key is used.
void CreateKey(const QString& folder, const QString& file, Key& key)
{
    randombytes_buf(key.Bytes.data(), key.Bytes.size());
    // The random number becomes eight hex digits, so 255 gives the suffix ".000000ff.tmp". Should
    // the name exist already, O_EXCL makes the open fail.
    const QByteArray temporary =
        QFile::encodeName(file + QStringLiteral(".%1.tmp").arg(randombytes_random(), 8, 16, QLatin1Char('0')));
    {
        Fd fd(::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.Get() < 0)
            throw CryptographicException(QStringLiteral("The key file could not be created: %1").arg(ErrnoText()));
        try {
            WriteAll(fd.Get(), key.Bytes.data(), key.Bytes.size());
            // The bytes are flushed to disk before the file gets its final name, so a crash should
            // not leave the key's name on incomplete contents. Closing explicitly lets a late
            // write error be seen.
            if (::fsync(fd.Get()) != 0 || fd.Close() != 0)
                throw CryptographicException(QStringLiteral("The key file could not be written: %1").arg(ErrnoText()));
        } catch (...) {
            ::unlink(temporary.constData());
            throw;
        }
    }
    const QByteArray path = QFile::encodeName(file);
    // link fails when the name exists, whereas rename would replace the other key and make data
    // protected with it unreadable.
    const int linked = ::link(temporary.constData(), path.constData());
    // Saved because the unlink that follows may change errno.
    const int linkError = errno;
    ::unlink(temporary.constData());
    if (linked != 0) {
        // ReadKey overwrites the key generated above with the one already on disk, so both
        // processes go on with the same key.
        if (linkError == EEXIST && ReadKey(file, key))
            return;
        errno = linkError;
        throw CryptographicException(QStringLiteral("The key file could not be created: %1").arg(ErrnoText()));
    }
    // Flushes the folder entry, so that the new name also survives a crash. The key is already
    // usable, so a folder that cannot be opened is no error.
    Fd dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0)
        ::fsync(dir.Get());
}

// One text for a bad length, an unknown version and a failed authentication, so the caller is not
// told which it was.
QString InvalidData()
{
    return QStringLiteral("The protected data is damaged or was not protected with this user's key.");
}

} // namespace

std::shared_ptr<ITokenProtector> TokenProtector::ForCurrentPlatform()
{
    return std::make_shared<SodiumTokenProtector>();
}

SodiumTokenProtector::SodiumTokenProtector(QString keyFolder)
    : m_keyFolder(keyFolder.isEmpty() ? DefaultKeyFolder() : std::move(keyFolder))
{
}

QString SodiumTokenProtector::KeyFile() const
{
    return QDir(m_keyFolder).filePath(QString::fromLatin1(KeyFileName));
}

QString SodiumTokenProtector::DefaultKeyFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Quillmere/Tasks");
}

const QByteArray& SodiumTokenProtector::AssociatedData()
{
    // Binds protected data to this program's use; the same for the sync token and the sources'
    // sign-in. It is no secret: the key file is.
    static const QByteArray data("Quillmere Tasks protected token, version 1.");
    // The subtraction leaves out the terminating zero. Changing this text makes everything
    // protected with the old one fail to unprotect.
    static_assert(sizeof("Quillmere Tasks protected token, version 1.") - 1 == 43);
    return data;
}

QByteArray SodiumTokenProtector::Protect(const QByteArray& plaintext)
{
    return Protect(plaintext, AssociatedData());
}

QByteArray SodiumTokenProtector::Unprotect(const QByteArray& protectedData)
{
    return Unprotect(protectedData, AssociatedData());
}

QByteArray SodiumTokenProtector::Protect(const QByteArray& plaintext, const QByteArray& associatedData)
{
    if (plaintext.isNull())
        throw ArgumentNullException(QStringLiteral("plaintext"));
    EnsureSodium();
    PrepareFolder(m_keyFolder);
    Key key;
    // The folder must have been prepared by now, as CreateKey puts its temporary file there.
    if (!ReadKey(KeyFile(), key))
        CreateKey(m_keyFolder, KeyFile(), key);

    // For a 5-byte plaintext this is 1 + 24 + 5 + 16 = 46 bytes. An empty but non-null plaintext
    // is allowed and gives 41.
    QByteArray output(1 + NonceSize + plaintext.size() + TagSize, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    out[0] = static_cast<unsigned char>(Version);
    // The nonce is drawn straight into the output, where the encryption below reads it. It must be
    // new for each call, because reusing one under the same key breaks the cipher's protection.
    randombytes_buf(out + 1, NonceSize);
    unsigned long long written = 0;
    if (crypto_aead_xchacha20poly1305_ietf_encrypt(
            out + 1 + NonceSize, &written, reinterpret_cast<const unsigned char*>(plaintext.constData()),
            static_cast<unsigned long long>(plaintext.size()),
            reinterpret_cast<const unsigned char*>(associatedData.constData()),
            static_cast<unsigned long long>(associatedData.size()), nullptr, out + 1, key.Bytes.data()) != 0)
        throw CryptographicException(QStringLiteral("The data could not be protected."));
    return output;
}

QByteArray SodiumTokenProtector::Unprotect(const QByteArray& protectedData, const QByteArray& associatedData)
{
    if (protectedData.isNull())
        throw ArgumentNullException(QStringLiteral("protectedData"));
    EnsureSodium();
    // The shortest valid input is 41 bytes, an empty plaintext. Checking this first keeps the
    // sizes below from going negative.
    if (protectedData.size() < 1 + NonceSize + TagSize || protectedData[0] != Version)
        throw CryptographicException(InvalidData());
    Key key;
    // A newly made key could not open existing data, so a missing key is an error here.
    if (!ReadKey(KeyFile(), key))
        throw CryptographicException(QStringLiteral("There is no key to unprotect the data with: %1").arg(KeyFile()));

    const auto* in = reinterpret_cast<const unsigned char*>(protectedData.constData());
    // Counts ciphertext and tag together: 46 bytes in gives 21, and taking off the tag leaves 5
    // bytes of plaintext.
    const qsizetype cipherSize = protectedData.size() - 1 - NonceSize;
    QByteArray plaintext(cipherSize - TagSize, Qt::Uninitialized);
    unsigned long long read = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(plaintext.data()), &read, nullptr,
                                                   in + 1 + NonceSize, static_cast<unsigned long long>(cipherSize),
                                                   reinterpret_cast<const unsigned char*>(associatedData.constData()),
                                                   static_cast<unsigned long long>(associatedData.size()), in + 1,
                                                   key.Bytes.data()) != 0) {
        sodium_memzero(plaintext.data(), static_cast<std::size_t>(plaintext.size()));
        throw CryptographicException(InvalidData());
    }
    return plaintext;
}

} // namespace Quillmere::Tasks::Sync::Client
