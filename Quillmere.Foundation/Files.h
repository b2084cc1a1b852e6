#pragma once

#include <QByteArray>
#include <QString>

namespace Quillmere::Foundation {

// Writes the bytes to a temporary file beside the target, flushes it and renames it over the
// target, so readers see the old or the new content, never a part. Throws IOException.
// ownerOnly creates the file with mode 0600.
void WriteFileAtomic(const QString& path, const QByteArray& bytes, bool ownerOnly = false);

// Moves a file to a path where nothing may exist yet; fails with IOException (and leaves both
// paths as they were) when the target exists.
void MoveFileWithoutReplace(const QString& from, const QString& to);

// Creates the folder and its parents; the folders this call creates are owner-only (0700) when
// ownerOnly is set. Throws IOException.
void CreateFolder(const QString& path, bool ownerOnly = false);

} // namespace Quillmere::Foundation
