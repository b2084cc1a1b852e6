#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace Quillmere::Foundation {

// UTF-16 to UTF-8, writing U+FFFD (EF BF BD) for every lone surrogate.
QByteArray ToUtf8(QStringView text);
// The same into out, reusing its storage (for hot paths that encode again and again).
void ToUtf8(QStringView text, QByteArray& out);
// Strict UTF-8 to UTF-16: none for any invalid, overlong or surrogate sequence.
std::optional<QString> FromUtf8Strict(QByteArrayView bytes);
// Lenient UTF-8 to UTF-16: every maximal invalid subsequence becomes one U+FFFD.
QString FromUtf8Lenient(QByteArrayView bytes);
// True when the text holds no lone surrogate.
bool IsWellFormedUtf16(QStringView text);

} // namespace Quillmere::Foundation
