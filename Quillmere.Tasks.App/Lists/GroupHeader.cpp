/*
 * Holds the values a group header shows and tells listeners when one of them changes. The setters
 * go through Set, which passes the property's name to propertyChanged, and Update copies a
 * HeaderEntry in through those same setters.
 */
#include "Quillmere.Tasks.App/Lists/GroupHeader.h"

#include "Quillmere.Tasks.App/Lists/ListEntries.h"
#include "Quillmere.Tasks.App/Lists/RowModelSetter.h"

namespace Quillmere::Tasks::App {

GroupHeader::GroupHeader(const QString& key, const QString& title, const std::optional<QString>& glyph, QObject* parent)
    : QObject(parent), m_key(key), m_title(title), m_glyph(glyph)
{
}

GroupHeader::GroupHeader(const HeaderEntry& entry, QObject* parent)
    : GroupHeader(entry.HeaderKey, entry.Title, entry.Glyph, parent)
{
    // The delegated constructor has stored key, title and glyph; this fills the remaining fields.
    // Nothing can be connected yet, so signals raised here reach nobody.
    Update(entry);
}

template <typename T> void GroupHeader::Set(T& field, const T& value, const char* name)
{
    SetNotifying(field, value, name, [this](const QString& n) { Q_EMIT propertyChanged(n); });
}

void GroupHeader::SetTitle(const QString& value)
{
    Set(m_title, value, "Title");
}
void GroupHeader::SetGlyph(const std::optional<QString>& value)
{
    Set(m_glyph, value, "Glyph");
}
void GroupHeader::SetProjectId(const std::optional<QString>& value)
{
    Set(m_projectId, value, "ProjectId");
}
void GroupHeader::SetCaption(const std::optional<QString>& value)
{
    Set(m_caption, value, "Caption");
}
void GroupHeader::SetLink(const std::optional<QString>& value)
{
    Set(m_link, value, "Link");
}
void GroupHeader::SetIcon(const std::optional<QString>& value)
{
    Set(m_icon, value, "Icon");
}
void GroupHeader::SetFraction(const std::optional<double>& value)
{
    Set(m_fraction, value, "Fraction");
}
void GroupHeader::SetCount(const std::optional<int>& value)
{
    Set(m_count, value, "Count");
}

void GroupHeader::Update(const HeaderEntry& entry)
{
    // Each changed value notifies on its own, so a listener can run while later fields still hold
    // the previous entry's values. The key stays as it was constructed.
    SetTitle(entry.Title);
    SetGlyph(entry.Glyph);
    SetIcon(entry.Icon);
    SetFraction(entry.Fraction);
    SetCount(entry.Count);
    SetProjectId(entry.ProjectId);
    SetCaption(entry.Caption);
    SetLink(entry.Link);
}

void GroupHeader::RaiseInvoked()
{
    // An id that is present but empty still counts as a project; only none holds the signal back.
    if (m_projectId)
        Q_EMIT Invoked();
}

} // namespace Quillmere::Tasks::App
