#pragma once

#include "Quillmere.Foundation/Instant.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace Quillmere::Tasks::Integrations::ToDo {

// The signed-in account and its tokens: what the sign-in blob holds.
struct ToDoAccountTokens {
    QString HomeAccountId;
    QString UserName;
    QString AccessToken;
    Foundation::Instant ExpiresOn;
    QString RefreshToken; // empty when the service gave none

    bool operator==(const ToDoAccountTokens&) const = default;
};

// The sign-in blob: our own versioned JSON, {"version":1,"accounts":[...]}, opaque to the rest of
// the program. Holds at most one account (one interactive sign-in fills it).
namespace ToDoTokenCache {

// None for a cache without an account; FormatException for bytes that are not such a cache;
// InvalidOperationException for a cache with more than one account.
std::optional<ToDoAccountTokens> Read(const QByteArray& blob);
QByteArray Write(const ToDoAccountTokens& account);

} // namespace ToDoTokenCache

} // namespace Quillmere::Tasks::Integrations::ToDo
