#pragma once

#include "Quillmere.Tasks.Sources.Abstractions/SourceItem.h"
#include "Quillmere.Tasks.Sync.Client/SourceItemPair.h"

#include <QList>

#include <optional>

namespace Quillmere::Tasks::Sync::Client {

// Which of the incoming panel's items the user has selected for accepting or declining, with the
// anchor a Shift click extends from. The owner calls Sync with the list it shows whenever that list
// changes, so the selection never holds an item that is not shown.
class SourceInboxSelection {
public:
    // The current items become the list; selected pairs not among them are dropped. The anchor stays.
    void Sync(const QList<Sources::Abstractions::SourceItem>& items);
    // Selects every current item. The anchor stays.
    void SelectAll();
    // A click on item among the visible items: extend (Shift) selects from a visible anchor to the
    // item; toggle (Ctrl) keeps the selection and flips the item; a plain click selects only the item.
    // Every click but an extending one moves the anchor to the item. An item that is not visible or
    // not current changes nothing.
    void Select(const Sources::Abstractions::SourceItem& item, const QList<Sources::Abstractions::SourceItem>& visible,
                bool extend, bool toggle);
    // The selected current items, in the order of the current items.
    QList<Sources::Abstractions::SourceItem> SelectedItems() const;

    const std::optional<SourceItemPair>& Anchor() const { return m_anchor; }

private:
    SourceItemPairs m_selected;
    QList<Sources::Abstractions::SourceItem> m_items;
    std::optional<SourceItemPair> m_anchor;
};

} // namespace Quillmere::Tasks::Sync::Client
