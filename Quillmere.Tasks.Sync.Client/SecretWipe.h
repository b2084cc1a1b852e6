#pragma once

#include <sodium.h>

#include <QByteArray>
#include <QString>

#include <cstddef>

namespace Quillmere::Tasks::Sync::Client {

// Overwrites a buffer that held a password or a token with zeros, in a way the compiler keeps.
inline void Wipe(QByteArray& bytes)
{
    if (!bytes.isEmpty())
        sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
}

inline void Wipe(QString& text)
{
    if (!text.isEmpty())
        sodium_memzero(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
}

} // namespace Quillmere::Tasks::Sync::Client
