/*
 * Replaces, moves and creates files and folders so that a failure is reported as IOException with
 * the system's reason. The byte-array writer leaves the temporary file and the rename to
 * QSaveFile. The callback writer does these steps itself, because it also syncs the folder:
 * WriteTemporary fills and syncs the new file, rename puts it in place, and SyncFolder makes the
 * new name durable. That order matters, since a rename ahead of the file's sync could leave a name
 * pointing at incomplete content after a power cut.
 */
#include "Quillmere.Foundation/Files.h"

#include "Quillmere.Foundation/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quillmere::Foundation {

void WriteFileAtomic(const QString& path, const QByteArray& bytes, bool ownerOnly)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw IOException(QStringLiteral("Cannot write '%1': %2").arg(path, file.errorString()));
    // Narrowed before the first byte is written, so the content is not put into a file with wider
    // permissions.
    if (ownerOnly)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Until commit succeeds the target keeps its old content; a QSaveFile destroyed without a
    // commit discards its temporary file.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw IOException(QStringLiteral("Cannot write '%1': %2").arg(path, file.errorString()));
}

namespace {

QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Deletes the file when it exists; failures are left alone (the caller is already done or failing).
void RemoveQuietly(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    ::unlink(name.constData());
}

// Syncing a file does not cover its directory entry, so the folder needs an fsync of its own after
// a rename.
void SyncFolder(const QString& folder)
{
    const QByteArray name = QFile::encodeName(folder);
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw IOException(QStringLiteral("Cannot open the folder '%1': %2").arg(folder, ErrnoText(errno)));
    // Some file systems cannot sync a folder at all (EINVAL); the rename is then as durable as they allow.
    const int result = ::fsync(fd);
    // Kept before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (result != 0 && error != EINVAL)
        throw IOException(QStringLiteral("Cannot sync the folder '%1': %2").arg(folder, ErrnoText(error)));
}

void WriteTemporary(const QString& temporary, const std::function<void(QIODevice&)>& write)
{
    QFile file(temporary);
    // NewOnly makes the open fail if the name already exists, so no other file is overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw IOException(QStringLiteral("Cannot create '%1': %2").arg(temporary, file.errorString()));
    // QFile closes itself when this scope ends by an exception from write.
    write(file);
    // The error check catches failed writes that the callback ignored. The flush must come before
    // fsync, which only covers what has left QFile's own buffer.
    if (file.error() != QFileDevice::NoError || !file.flush())
        throw IOException(QStringLiteral("Cannot write '%1': %2").arg(temporary, file.errorString()));
    if (::fsync(file.handle()) != 0)
        throw IOException(QStringLiteral("Cannot sync '%1': %2").arg(temporary, ErrnoText(errno)));
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw IOException(QStringLiteral("Cannot write '%1': %2").arg(temporary, file.errorString()));
}

} // namespace

void WriteFileAtomic(const QString& path, const std::function<void(QIODevice&)>& write)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString folder = QFileInfo(absolute).path();
    CreateFolder(folder);
    // The temporary file sits beside the target because rename cannot cross file systems; the
    // random part keeps concurrent writers of one target apart.
    const QString temporary = absolute + u'.' + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".tmp");
    try {
        WriteTemporary(temporary, write);
        const QByteArray from = QFile::encodeName(temporary);
        const QByteArray to = QFile::encodeName(absolute);
        if (::rename(from.constData(), to.constData()) != 0)
            throw IOException(QStringLiteral("Cannot replace '%1': %2").arg(absolute, ErrnoText(errno)));
        // A failure here still throws, although the target already holds the new content.
        SyncFolder(folder);
    } catch (...) {
        // After a successful rename the temporary name is gone, and the unlink simply finds
        // nothing.
        RemoveQuietly(temporary);
        throw;
    }
}

void MoveFileWithoutReplace(const QString& from, const QString& to)
{
    const QByteArray f = QFile::encodeName(from);
    const QByteArray t = QFile::encodeName(to);
    // renameat2 with RENAME_NOREPLACE is atomic; where the file system lacks it, a hard link
    // (which also refuses an existing target) followed by removing the source does the same.
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return;
    // Only these two codes, meaning the flag or the call is unsupported, lead on to the hard link;
    // others, such as EEXIST for an existing target, are final.
    if (errno != EINVAL && errno != ENOSYS)
        throw IOException(QStringLiteral("Cannot move '%1' to '%2': %3").arg(from, to, QString::fromLocal8Bit(std::strerror(errno))));
#endif
    if (::link(f.constData(), t.constData()) != 0)
        throw IOException(QStringLiteral("Cannot move '%1' to '%2': %3").arg(from, to, QString::fromLocal8Bit(std::strerror(errno))));
    // When the source cannot be removed, the new link is taken back so that the file keeps only
    // its old name. errno is saved first because the second unlink may change it.
    if (::unlink(f.constData()) != 0) {
        const int error = errno;
        ::unlink(t.constData());
        throw IOException(QStringLiteral("Cannot move '%1' to '%2': %3").arg(from, to, QString::fromLocal8Bit(std::strerror(error))));
    }
}

void CreateFolder(const QString& path, bool ownerOnly)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList missing;
    QString current = absolute;
    // Walks up to the nearest existing ancestor, prepending so that parents come first: with only
    // /a present, /a/b/c gives /a/b, then /a/b/c.
    while (!current.isEmpty() && !QFileInfo::exists(current)) {
        missing.prepend(current);
        const QString parent = QFileInfo(current).path();
        // The root is its own parent, which ends the walk.
        if (parent == current)
            break;
        current = parent;
    }
    for (const QString& folder : missing) {
        const QByteArray name = QFile::encodeName(folder);
        // EEXIST is accepted because another process may create the folder between the check above
        // and this call. The mode is further reduced by the process's umask.
        if (::mkdir(name.constData(), ownerOnly ? 0700 : 0777) != 0 && errno != EEXIST)
            throw IOException(QStringLiteral("Cannot create the folder '%1': %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
    }
    // Catches a plain file at the path, whether it was there from the start or was let through as
    // EEXIST.
    if (!QFileInfo(absolute).isDir())
        throw IOException(QStringLiteral("'%1' is not a folder.").arg(absolute));
}

} // namespace Quillmere::Foundation
