/*
 * Keeps a heading's title, rank and editing state and reports changes by property name. Update
 * copies a stored row in and leaves the editing state alone, so a refresh does not by itself end
 * an edit.
 */
#include "Quillmere.Tasks.App/Lists/HeadingItem.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Lists/RowModelSetter.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"

namespace Quillmere::Tasks::App {

HeadingItem::HeadingItem(const QString& id, QObject* parent) : QObject(parent), m_id(id)
{
    if (id.isEmpty())
        throw Foundation::ArgumentException(QStringLiteral("A heading id is required."), QStringLiteral("id"));
}

std::unique_ptr<HeadingItem> HeadingItem::Draft(QObject* parent)
{
    auto item = std::make_unique<HeadingItem>(Sync::Client::DeviceClock::NewEntityId(), parent);
    // Written straight to the field: nobody can be listening to an item that was made a moment
    // ago.
    item->m_isEditing = true;
    return item;
}

template <typename T> void HeadingItem::Set(T& field, const T& value, const char* name)
{
    SetNotifying(field, value, name, [this](const QString& n) { Q_EMIT propertyChanged(n); });
}

void HeadingItem::SetTitle(const QString& value)
{
    Set(m_title, value, "Title");
}
void HeadingItem::SetRank(const std::optional<QString>& value)
{
    Set(m_rank, value, "Rank");
}
void HeadingItem::SetIsEditing(bool value)
{
    Set(m_isEditing, value, "IsEditing");
}

void HeadingItem::Update(const Sync::Client::HeadingRow& row)
{
    // None and empty become the same title, so going from one to the other is no change.
    SetTitle(row.Title.value_or(QStringLiteral("")));
    SetRank(row.Rank);
}

} // namespace Quillmere::Tasks::App
