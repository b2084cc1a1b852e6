#pragma once

#include <QIODevice>
#include <QString>

#include <functional>

namespace Quillmere::Tasks::App {

// Replaces a file so that it is never seen half written: the content goes to a temporary file beside
// the target ("<absolute path>.<32 hex digits>.tmp"), which is synced and then moved over the target;
// the temporary file never outlives the call. Failures propagate (IOException for the file system).
class AtomicFile {
public:
    static void Write(const QString& path, const std::function<void(QIODevice& stream)>& writer);
};

} // namespace Quillmere::Tasks::App
