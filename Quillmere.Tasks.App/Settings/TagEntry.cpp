/*
 * Holds one tag's editable values and announces changes by property name. Each setter compares
 * first and emits PropertyChanged only for a real difference, after storing the value, so Update
 * can copy a whole row and listeners hear just what changed.
 */
#include "Quillmere.Tasks.App/Settings/TagEntry.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/TagRow.h"

namespace Quillmere::Tasks::App {

TagEntry::TagEntry(const QString& id, QObject* parent) : QObject(parent), m_id(id) {}

TagEntry* TagEntry::Draft(QObject* parent)
{
    auto* entry = new TagEntry(Sync::Client::DeviceClock::NewEntityId(), parent);
    // Set directly, without a signal: nothing can be connected to the new entry yet.
    entry->m_editing = true;
    return entry;
}

void TagEntry::SetTitle(const QString& title)
{
    if (m_title == title)
        return;
    m_title = title;
    Q_EMIT PropertyChanged(QStringLiteral("Title"));
}

void TagEntry::SetShortcut(const std::optional<QString>& shortcut)
{
    if (m_shortcut == shortcut)
        return;
    m_shortcut = shortcut;
    Q_EMIT PropertyChanged(QStringLiteral("Shortcut"));
}

void TagEntry::SetParentId(const std::optional<QString>& parentId)
{
    if (m_parentId == parentId)
        return;
    m_parentId = parentId;
    Q_EMIT PropertyChanged(QStringLiteral("ParentId"));
}

void TagEntry::SetRank(const std::optional<QString>& rank)
{
    if (m_rank == rank)
        return;
    m_rank = rank;
    Q_EMIT PropertyChanged(QStringLiteral("Rank"));
}

void TagEntry::SetIsEditing(bool editing)
{
    if (m_editing == editing)
        return;
    m_editing = editing;
    Q_EMIT PropertyChanged(QStringLiteral("IsEditing"));
}

void TagEntry::Update(const Sync::Client::TagRow* row)
{
    if (!row)
        throw Foundation::ArgumentNullException(QStringLiteral("row"));
    // A missing title becomes empty text, while the other three stay unset. The id and the editing
    // state are untouched. If only the rank differs, "Rank" is the single signal; if several
    // differ, a directly connected listener to the first still sees the later fields' old values.
    SetTitle(row->Title.value_or(QString()));
    SetShortcut(row->Shortcut);
    SetParentId(row->ParentId);
    SetRank(row->Rank);
}

} // namespace Quillmere::Tasks::App
