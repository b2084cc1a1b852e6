#pragma once

#include <QString>

namespace Quillmere::Tasks::App {

// The one change-notifying write of the row models: stores the value and reports the property's name
// only when the value really changed (by the value's own equality).
template <typename T, typename Notify> void SetNotifying(T& field, const T& value, const char* name, Notify&& notify)
{
    if (field == value)
        return;
    field = value;
    notify(QString::fromLatin1(name));
}

} // namespace Quillmere::Tasks::App
