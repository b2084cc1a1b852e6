/*
 * Holds the displayed values of one project row and announces each change by property name, so a
 * view such as ProjectRow can follow the item without knowing where its entries come from.
 */
#include "Quillmere.Tasks.App/Lists/ProjectItem.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Lists/ListEntries.h"
#include "Quillmere.Tasks.App/Lists/RowModelSetter.h"

namespace Quillmere::Tasks::App {

ProjectItem::ProjectItem(const QString& id, QObject* parent) : QObject(parent), m_id(id)
{
    if (id.isEmpty())
        throw Foundation::ArgumentException(QStringLiteral("A project id is required."), QStringLiteral("id"));
}

// The template can stay in this source file because its only callers are the setters below.
template <typename T> void ProjectItem::Set(T& field, const T& value, const char* name)
{
    SetNotifying(field, value, name, [this](const QString& n) { Q_EMIT propertyChanged(n); });
}

void ProjectItem::SetTitle(const QString& value)
{
    Set(m_title, value, "Title");
}
void ProjectItem::SetSubtitle(const std::optional<QString>& value)
{
    Set(m_subtitle, value, "Subtitle");
}
void ProjectItem::SetFraction(double value)
{
    Set(m_fraction, value, "Fraction");
}
void ProjectItem::SetCount(const std::optional<int>& value)
{
    Set(m_count, value, "Count");
}

// Each setter signals by itself, so a listener that reacts to Title still reads the previous
// fraction, subtitle and count.
void ProjectItem::Update(const ProjectEntry& entry)
{
    SetTitle(entry.Row.Title.value_or(QStringLiteral("")));
    SetFraction(entry.Fraction);
    SetSubtitle(entry.Subtitle);
    SetCount(entry.Count);
}

} // namespace Quillmere::Tasks::App
