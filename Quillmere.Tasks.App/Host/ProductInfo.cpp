#include "Quillmere.Tasks.App/Host/ProductInfo.h"

#include <QStringList>

#include <utility>

#ifndef QUILLMERE_PRODUCT_DISPLAY_NAME
#define QUILLMERE_PRODUCT_DISPLAY_NAME ""
#endif
#ifndef QUILLMERE_PRODUCT_VERSION
#define QUILLMERE_PRODUCT_VERSION ""
#endif

namespace Quillmere::Tasks::App {

namespace {

// The key and value pairs stamped into the build; an empty value means the build carries no entry.
const std::pair<const char*, const char*> Metadata[] = {
    {"ProductDisplayName", QUILLMERE_PRODUCT_DISPLAY_NAME},
};

} // namespace

std::optional<QString> ProductInfo::ReadMetadata(const QString& key)
{
    for (const auto& [name, value] : Metadata) {
        if (*value != '\0' && key == QLatin1StringView(name))
            return QString::fromUtf8(value);
    }
    return std::nullopt;
}

QString ProductInfo::DisplayName()
{
    static const QString name = ReadMetadata(QStringLiteral("ProductDisplayName")).value_or(QStringLiteral("Tasks"));
    return name;
}

std::optional<QString> ProductInfo::StampedVersion()
{
    const QString stamped = QString::fromUtf8(QUILLMERE_PRODUCT_VERSION).trimmed();
    if (stamped.isEmpty())
        return std::nullopt;
    return stamped;
}

QString ProductInfo::Version()
{
    const auto stamped = StampedVersion();
    if (!stamped)
        return QStringLiteral("1.0.0");
    // Three numeric parts: missing ones are 0, a fourth is dropped; a malformed stamp counts as none.
    const QStringList parts = stamped->split(u'.');
    QStringList three;
    for (int i = 0; i < 3; ++i) {
        if (i >= parts.size()) {
            three.append(QStringLiteral("0"));
            continue;
        }
        bool ok = false;
        const uint number = parts[i].toUInt(&ok);
        if (!ok)
            return QStringLiteral("1.0.0");
        three.append(QString::number(number));
    }
    return three.join(u'.');
}

} // namespace Quillmere::Tasks::App
