/*
 * Turns log values, message templates and exceptions into invariant text. FormatLogTemplate walks
 * a template once and hands each placeholder's value to LogValueText, which picks a renderer by
 * the value's type and calls itself for the items of a variant list. Exceptions take a separate
 * path: LogExceptionText collects one line per nesting level, with type names demangled through
 * the C++ ABI. Text values and exception messages pass through SingleLine, and nothing is kept
 * between calls.
 */
#include "Quillmere.Foundation/LogRenderer.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Instant.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace Quillmere::Foundation {

namespace {

QString Demangled(const char* mangled)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
    // The ABI allocates the result with malloc, so it is released with free, which accepts the
    // null of a failed call; the name has been copied by now.
    std::free(demangled);
    // std::throw_with_nested wraps the thrown type; the wrapper is no part of the failure's kind
    const QString nested = QStringLiteral("std::_Nested_exception<");
    // Keeps what stands between the 23-character prefix and the closing bracket:
    // "std::_Nested_exception<A::B>" has 28 characters, so 4 remain, "A::B".
    if (name.startsWith(nested) && name.endsWith(u'>'))
        name = name.mid(nested.size(), name.size() - nested.size() - 1);
    return name;
}

QString Shortened(const QString& qualified, bool qualifiedWanted)
{
    if (qualifiedWanted)
        return qualified;
    const qsizetype colon = qualified.lastIndexOf(QStringLiteral("::"));
    return colon < 0 ? qualified : qualified.mid(colon + 2);
}

QString TwoDigits(std::int64_t v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QChar(u'0'));
}

// The round-trip form of a UTC date-time: "yyyy-MM-ddTHH:mm:ss.fffffffZ".
QString UtcRoundTrip(Instant instant)
{
    // An offset of zero is cut off first, so that the "Z" replaces it instead of following it.
    QString text = instant.ToRoundTripText();
    if (text.endsWith(QStringLiteral("+00:00")))
        text.chop(6);
    return text + u'Z';
}

QString HexText(const QVariant& value, int digits, bool upper)
{
    quint64 bits = 0;
    switch (value.typeId()) {
    case QMetaType::Int:
        // Going through 32 bits keeps a negative value at eight digits: -1 gives "ffffffff", where
        // sign extension to 64 bits would give sixteen.
        bits = quint32(value.toInt());
        break;
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        bits = quint32(value.toInt());
        break;
    case QMetaType::Long:
    case QMetaType::LongLong:
        bits = quint64(value.toLongLong());
        break;
    default:
        bits = value.toULongLong();
        break;
    }
    QString text = QString::number(bits, 16);
    if (upper)
        text = text.toUpper();
    // The width is a minimum, so longer text is not cut: 255 at width 4 gives "00ff", 4096 at
    // width 2 stays "1000".
    if (text.size() < digits)
        text.prepend(QString(digits - text.size(), u'0'));
    return text;
}

} // namespace

// Each character is replaced on its own, so the length stays the same and "\r\n" becomes two
// spaces.
QString SingleLine(QString text)
{
    for (QChar& c : text)
        if (c == u'\r' || c == u'\n')
            c = u' ';
    return text;
}

QString LogRealText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("\u221E") : QStringLiteral("-\u221E");
    // Negative zero compares equal too, so it is written without a sign.
    if (value == 0)
        return QStringLiteral("0");
    // Shortest round-trip digits in scientific form: "-d.dddde+XX".
    char buffer[64];
    // Without a precision, to_chars writes the fewest digits that read back to the same double;
    // even the longest fit well within the buffer.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view text(buffer, std::size_t(result.ptr - buffer));
    const std::size_t e = text.find('e');
    const bool negative = text.front() == '-';
    std::string digits;
    // Leaves the bare digits, from which each layout below is built: 1234.5 arrives as
    // "1.2345e+03" and gives "12345" with exponent 3.
    for (char c : text.substr(negative ? 1 : 0, e - (negative ? 1 : 0)))
        if (c != '.')
            digits += c;
    const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    std::string out = negative ? "-" : "";
    // The exponent gets at least two digits: 0.000015 has digits "15" and exponent -5, which gives
    // "1.5E-05".
    if (exponent >= 15 || exponent < -4) {
        out += digits.substr(0, 1);
        if (digits.size() > 1)
            out += '.' + digits.substr(1);
        out += exponent < 0 ? "E-" : "E+";
        const int magnitude = std::abs(exponent);
        if (magnitude < 10)
            out += '0';
        out += std::to_string(magnitude);
    } else if (exponent < 0) {
        // For 0.05, digits "5" and exponent -2 put one zero after the point.
        out += "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
    } else if (std::size_t(exponent) + 1 >= digits.size()) {
        // A whole number: 1200 has digits "12" and exponent 3, so 3 + 1 - 2 = 2 zeros are added.
        out += digits + std::string(std::size_t(exponent) + 1 - digits.size(), '0');
    } else {
        out += digits.substr(0, std::size_t(exponent) + 1) + '.' + digits.substr(std::size_t(exponent) + 1);
    }
    return QString::fromLatin1(out);
}

QString LogDurationText(LogDuration span)
{
    std::int64_t ticks = span.count();
    QString text;
    // Negating as unsigned is defined even for the smallest 64-bit value, whose magnitude a signed
    // one cannot hold.
    quint64 magnitude = ticks < 0 ? quint64(0) - quint64(ticks) : quint64(ticks);
    if (ticks < 0)
        text += u'-';
    const quint64 perSecond = 10'000'000;
    const quint64 perDay = 86'400 * perSecond;
    // For example, 90061.5 seconds are one day and 3661.5 seconds, written "1.01:01:01.5000000".
    const quint64 days = magnitude / perDay;
    magnitude %= perDay;
    if (days > 0)
        text += QString::number(days) + u'.';
    const quint64 seconds = magnitude / perSecond;
    text += TwoDigits(std::int64_t(seconds / 3600)) + u':' + TwoDigits(std::int64_t(seconds / 60 % 60)) + u':' +
            TwoDigits(std::int64_t(seconds % 60));
    if (const quint64 fraction = magnitude % perSecond; fraction != 0)
        text += u'.' + QStringLiteral("%1").arg(fraction, 7, 10, QChar(u'0'));
    return text;
}

QString LogValueText(const QVariant& value, QStringView format)
{
    // The second test catches a variant that has a type but no value, which counts as valid.
    if (!value.isValid() || value.isNull())
        return QStringLiteral("(null)");
    const QMetaType type = value.metaType();
    // These types have no constant id to serve as a case label, so they are compared ahead of the
    // switch.
    if (type == QMetaType::fromType<LogDuration>())
        return LogDurationText(value.value<LogDuration>());
    if (type == QMetaType::fromType<Instant>())
        return UtcRoundTrip(value.value<Instant>());
    if (type == QMetaType::fromType<OffsetInstant>())
        return value.value<OffsetInstant>().ToRoundTripText();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        return LogRealText(value.toDouble());
    case QMetaType::QDateTime:
        return UtcRoundTrip(Instant::FromQDateTime(value.toDateTime()));
    case QMetaType::QStringList: {
        QStringList items = value.toStringList();
        for (QString& item : items)
            item = item.isNull() ? QStringLiteral("(null)") : SingleLine(item);
        return items.join(QStringLiteral(", "));
    }
    case QMetaType::QVariantList: {
        QStringList items;
        // Items are rendered without the format, and an inner list runs into the outer one: 1 and
        // (2, 3) give "1, 2, 3".
        for (const QVariant& item : value.toList())
            items.append(LogValueText(item));
        return items.join(QStringLiteral(", "));
    }
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        // The letter's case sets the case of the digits. A bare "X" or an unreadable width means
        // no padding, and another format leaves the number decimal.
        if (format.size() >= 1 && (format[0] == u'X' || format[0] == u'x')) {
            bool ok = false;
            const int digits = format.size() > 1 ? format.mid(1).toInt(&ok) : 0;
            return HexText(value, ok ? digits : 0, format[0] == u'X');
        }
        return value.toString();
    default:
        return SingleLine(value.toString());
    }
}

QString FormatLogTemplate(QStringView messageTemplate, const QVariantList& values)
{
    QString out;
    out.reserve(messageTemplate.size() + 16);
    qsizetype next = 0;
    const qsizetype n = messageTemplate.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = messageTemplate[i];
        // Doubled braces are tested before placeholders, so "{{Name}}" becomes "{Name}" and uses
        // up no value.
        if (c == u'{' && i + 1 < n && messageTemplate[i + 1] == u'{') {
            out.append(u'{');
            ++i;
            continue;
        }
        if (c == u'}' && i + 1 < n && messageTemplate[i + 1] == u'}') {
            out.append(u'}');
            ++i;
            continue;
        }
        if (c == u'{') {
            const qsizetype close = messageTemplate.indexOf(u'}', i + 1);
            // Needs a closing brace, something between the braces and a value left; otherwise the
            // brace is copied like other text. "{A} and {B}" with the single value 7 gives "7 and
            // {B}".
            if (close > i + 1 && next < values.size()) {
                const QStringView inside = messageTemplate.mid(i + 1, close - i - 1);
                const qsizetype colon = inside.indexOf(u':');
                out.append(LogValueText(values[next++], colon < 0 ? QStringView() : inside.mid(colon + 1)));
                i = close;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

QString ErrorTypeName(const std::exception& error, bool qualified)
{
    // typeid on a polymorphic reference gives the dynamic type, so the name is that of the object
    // thrown, not of the base caught.
    return Shortened(Demangled(typeid(error).name()), qualified);
}

QString ErrorTypeName(std::exception_ptr error, bool qualified)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return ErrorTypeName(e, qualified);
    } catch (...) {
        // Answers only while a handler is active, hence the call inside the catch; a thrown int is
        // named "int".
        const std::type_info* type = abi::__cxa_current_exception_type();
        return type ? Shortened(Demangled(type->name()), qualified) : QStringLiteral("unknown");
    }
}

namespace {

void AppendExceptionLines(std::exception_ptr error, QStringList& lines)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        const auto* exception = dynamic_cast<const Exception*>(&e);
        const QString message = exception ? exception->Message() : QString::fromUtf8(e.what());
        lines.append(ErrorTypeName(e, true) + QStringLiteral(": ") + SingleLine(message));
        // The nested pointer is null when nothing was being handled as the exception was made; the
        // recursion must stop there, since rethrowing null is undefined.
        if (const auto* nested = dynamic_cast<const std::nested_exception*>(&e); nested && nested->nested_ptr())
            AppendExceptionLines(nested->nested_ptr(), lines);
    } catch (...) {
        lines.append(ErrorTypeName(std::current_exception(), true) + QStringLiteral(": unknown exception"));
    }
}

} // namespace

QString LogExceptionText(std::exception_ptr error)
{
    // AppendExceptionLines rethrows its argument at once, so null must not reach it.
    if (!error)
        return {};
    QStringList lines;
    AppendExceptionLines(error, lines);
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace Quillmere::Foundation
