#include "Quillmere.Foundation/Logging.h"

#include "Quillmere.Foundation/Errors.h"

#include <QDateTime>
#include <QLocale>

#include <mutex>
#include <typeinfo>

namespace Quillmere::Foundation {

std::shared_ptr<ILogger> NullLogger::Instance()
{
    static const std::shared_ptr<ILogger> instance = std::make_shared<NullLogger>();
    return instance;
}

QString LogValueText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("(null)");
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        return QLocale::c().toString(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODateWithMs);
    case QMetaType::QStringList:
        return value.toStringList().join(QStringLiteral(", "));
    default:
        return value.toString();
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
            if (close > i + 1 && next < values.size()) {
                out.append(LogValueText(values[next++]));
                i = close;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

QString LogExceptionText(std::exception_ptr error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return QString::fromLatin1(typeid(e).name()) + QStringLiteral(": ") + e.Message();
    } catch (const std::exception& e) {
        return QString::fromLatin1(typeid(e).name()) + QStringLiteral(": ") + QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

namespace {
std::mutex g_factoryMutex;
AppLog::Factory g_factory;
} // namespace

std::shared_ptr<ILogger> AppLog::For(const QString& category)
{
    std::lock_guard lock(g_factoryMutex);
    if (!g_factory)
        return NullLogger::Instance();
    auto logger = g_factory(category);
    return logger ? logger : NullLogger::Instance();
}

void AppLog::Install(Factory factory)
{
    std::lock_guard lock(g_factoryMutex);
    g_factory = std::move(factory);
}

void AppLog::Uninstall()
{
    std::lock_guard lock(g_factoryMutex);
    g_factory = nullptr;
}

} // namespace Quillmere::Foundation
