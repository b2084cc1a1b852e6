/*
 * Writes QStrings in quotes for test output, and makes temporary folders or throws.
 */
#include "tests/common/TestSupport.h"

QT_BEGIN_NAMESPACE
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace Quillmere::Testing {

TempFolder::TempFolder()
{
    // QTemporaryDir doesn't throw when creation fails; only isValid() tells.
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

} // namespace Quillmere::Testing
