#pragma once

#include <QString>
#include <QStringView>
#include <QVariant>

#include <chrono>
#include <cstdint>
#include <exception>
#include <ratio>

namespace Quillmere::Foundation {

// A log value that is a span of time, in 100-nanosecond ticks; written in the constant form
// "[-][d.]hh:mm:ss[.fffffff]". Other durations convert to it.
using LogDuration = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;

// Renders a message template: each placeholder "{Name}" or "{Name:Format}", in order, takes the next
// value; "{{" and "}}" stand for braces; a placeholder without a value stays as written.
QString FormatLogTemplate(QStringView messageTemplate, const QVariantList& values);

// The invariant text of one log value, with an optional format ("X8": upper-case hexadecimal with at
// least that many digits; "O": the round-trip form of a date-time). An absent value is "(null)", a
// flag "True" or "False", a list its items joined by ", ". A carriage return or line feed inside a
// text becomes a space, so no value can start a line of its own in a log file.
QString LogValueText(const QVariant& value, QStringView format = {});

// A real number as the shortest text that reads back to it: plain digits for exponents from -4 to
// 14, "1E+15" and "1E-05" style beyond.
QString LogRealText(double value);

// A span of time in the constant form.
QString LogDurationText(LogDuration span);

// The text of an exception: "type: message", then each nested exception on a line of its own
// (lines joined by "\r\n"). Types are qualified; line breaks inside a message become spaces.
QString LogExceptionText(std::exception_ptr error);

// The name of an exception's type: short ("IOException") or qualified
// ("Quillmere::Foundation::IOException").
QString ErrorTypeName(const std::exception& error, bool qualified = false);
QString ErrorTypeName(std::exception_ptr error, bool qualified = false);

// Text with every carriage return and line feed turned into a space.
QString SingleLine(QString text);

} // namespace Quillmere::Foundation
