#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>

namespace Quillmere::Foundation {

// Writes the bytes to a temporary file beside the target, flushes it and renames it over the
// target, so readers see the old or the new content, never a part. Throws IOException.
// ownerOnly creates the file with mode 0600.
void WriteFileAtomic(const QString& path, const QByteArray& bytes, bool ownerOnly = false);

// Replaces the file at path with what write puts into the stream it is handed. The path is made
// absolute and its folder (with missing parents) created; the content goes to a new temporary file
// "<absolute path>.<32 hex digits>.tmp" in the same folder, which is flushed and synced to the disk,
// then renamed over the target, and the folder is synced so the rename survives a power cut. The
// temporary file is deleted afterwards in every case. File system failures throw IOException; an
// exception from write propagates as it is.
void WriteFileAtomic(const QString& path, const std::function<void(QIODevice& stream)>& write);

// Moves a file to a path where nothing may exist yet; fails with IOException (and leaves both
// paths as they were) when the target exists.
void MoveFileWithoutReplace(const QString& from, const QString& to);

// Creates the folder and its parents; the folders this call creates are owner-only (0700) when
// ownerOnly is set. Throws IOException.
void CreateFolder(const QString& path, bool ownerOnly = false);

} // namespace Quillmere::Foundation
