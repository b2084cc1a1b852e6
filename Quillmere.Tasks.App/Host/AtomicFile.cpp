/*
 * Hands the path and the content writer to the shared atomic write in Foundation.
 */
#include "Quillmere.Tasks.App/Host/AtomicFile.h"

#include "Quillmere.Foundation/Files.h"

namespace Quillmere::Tasks::App {

void AtomicFile::Write(const QString& path, const std::function<void(QIODevice&)>& writer)
{
    Foundation::WriteFileAtomic(path, writer);
}

} // namespace Quillmere::Tasks::App
