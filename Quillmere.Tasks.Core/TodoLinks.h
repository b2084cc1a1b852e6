#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace Quillmere::Tasks::Core {

class TodoLinks {
public:
    // The first web link (an absolute "http" or "https" URI) among the link spans of the title and then
    // of the notes; none when there is none.
    static std::optional<QUrl> FirstWebLink(const QString& title, const QString& notes);
};

} // namespace Quillmere::Tasks::Core
