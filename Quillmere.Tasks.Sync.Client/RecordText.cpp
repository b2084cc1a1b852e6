/*
 * Appends members to one growing string, with Start writing the separator and name before an Add
 * overload writes the value. The closing brace is added by Text to a copy, so more members can
 * follow a call to it.
 */
#include "Quillmere.Tasks.Sync.Client/RecordText.h"

namespace Quillmere::Tasks::Sync::Client {

RecordText::RecordText(QStringView typeName) : m_text(typeName.toString() + QStringLiteral(" {")) {}

void RecordText::Start(QStringView name)
{
    // Adding A = 1 and B = 2 to "Name {" gives "Name { A = 1, B = 2".
    m_text += m_first ? QStringLiteral(" ") : QStringLiteral(", ");
    m_first = false;
    m_text += name;
    m_text += QStringLiteral(" = ");
}

RecordText& RecordText::Add(QStringView name, const QString& value)
{
    Start(name);
    m_text += value;
    return *this;
}

RecordText& RecordText::Add(QStringView name, const std::optional<QString>& value)
{
    Start(name);
    // The name stays without a value, so an absent string and an empty one read alike.
    if (value)
        m_text += *value;
    return *this;
}

RecordText& RecordText::Add(QStringView name, bool value)
{
    Start(name);
    m_text += value ? QStringLiteral("True") : QStringLiteral("False");
    return *this;
}

RecordText& RecordText::Add(QStringView name, std::int64_t value)
{
    Start(name);
    m_text += QString::number(value);
    return *this;
}

RecordText& RecordText::Add(QStringView name, const std::optional<std::int64_t>& value)
{
    Start(name);
    if (value)
        m_text += QString::number(*value);
    return *this;
}

} // namespace Quillmere::Tasks::Sync::Client
