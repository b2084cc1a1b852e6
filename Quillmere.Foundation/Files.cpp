#include "Quillmere.Foundation/Files.h"

#include "Quillmere.Foundation/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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
    if (ownerOnly)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw IOException(QStringLiteral("Cannot write '%1': %2").arg(path, file.errorString()));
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
    if (errno != EINVAL && errno != ENOSYS)
        throw IOException(QStringLiteral("Cannot move '%1' to '%2': %3").arg(from, to, QString::fromLocal8Bit(std::strerror(errno))));
#endif
    if (::link(f.constData(), t.constData()) != 0)
        throw IOException(QStringLiteral("Cannot move '%1' to '%2': %3").arg(from, to, QString::fromLocal8Bit(std::strerror(errno))));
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
    while (!current.isEmpty() && !QFileInfo::exists(current)) {
        missing.prepend(current);
        const QString parent = QFileInfo(current).path();
        if (parent == current)
            break;
        current = parent;
    }
    for (const QString& folder : missing) {
        const QByteArray name = QFile::encodeName(folder);
        if (::mkdir(name.constData(), ownerOnly ? 0700 : 0777) != 0 && errno != EEXIST)
            throw IOException(QStringLiteral("Cannot create the folder '%1': %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
    }
    if (!QFileInfo(absolute).isDir())
        throw IOException(QStringLiteral("'%1' is not a folder.").arg(absolute));
}

} // namespace Quillmere::Foundation
