#pragma once

#include "Quillmere.Tasks.Sources.Abstractions/SourceItem.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <cstdint>

namespace Quillmere::Tasks::App::Views {
class Items;
}

namespace Quillmere::Tasks::App {

// A row of the incoming panel. Rows compare by identity; a change of a shown member raises
// PropertyChanged with the member's name. Remote texts are shown as plain text only.
class SourceInboxEntry : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    const QString& Title() const { return m_title; }

Q_SIGNALS:
    void PropertyChanged(const QString& name);

protected:
    void Notify(const QString& name) { Q_EMIT PropertyChanged(name); }
    QString m_title;
};

// One waiting item.
class SourceIncomingRow final : public SourceInboxEntry {
    Q_OBJECT

public:
    explicit SourceIncomingRow(Sources::Abstractions::SourceItem item, QObject* parent = nullptr);

    const Sources::Abstractions::SourceItem& Item() const { return m_item; }
    // The item's address when it is absolute and HTTPS, else an empty URL.
    QUrl Url() const;
    // "SourceInbox_Due" with the group and the due date, or the group alone (empty when none).
    QString Subtitle() const;
    bool IsSelected() const { return m_selected; }
    double SelectionOpacity() const { return m_selected ? 1.0 : 0.0; }
    // Raises SelectionOpacity when the value changes.
    void SetSelected(bool selected);

    // The HTTPS address of an item, or an empty URL for any other (relative, http, other schemes).
    static QUrl SafeUrl(const QUrl& url);

private:
    Sources::Abstractions::SourceItem m_item;
    bool m_selected = false;
};

// The header of one source list.
class SourceIncomingGroup final : public SourceInboxEntry {
    Q_OBJECT

public:
    explicit SourceIncomingGroup(QString id, QObject* parent = nullptr);

    const QString& Id() const { return m_id; }
    const QString& CountText() const { return m_countText; }
    std::int32_t SelectedCount() const { return m_selectedCount; }
    bool Expanded() const { return m_expanded; }
    // U+E70D expanded, U+E76C collapsed.
    QString Glyph() const;

    // Count text "SourceInbox_GroupCount" (name, count); on a change stores it with the flag, runs
    // UpdateTitle and raises Glyph.
    void Update(const QString& name, std::int32_t count, bool expanded);
    void SetSelectedCount(std::int32_t count) { m_selectedCount = count; }
    // Title: "SourceInbox_GroupSelectedCount" (count text, selected) while any is selected, else the
    // count text; raises Title on a change.
    void UpdateTitle();

private:
    QString m_id;
    QString m_countText;
    std::int32_t m_selectedCount = 0;
    bool m_expanded = false;
    bool m_updated = false;
};

// The show-more row of a group.
class SourceIncomingMore final : public SourceInboxEntry {
    Q_OBJECT

public:
    explicit SourceIncomingMore(QString groupId, QObject* parent = nullptr);

    const QString& GroupId() const { return m_groupId; }
    std::int32_t HiddenCount() const { return m_hidden; }
    // Sets the count and "SourceInbox_ShowMore" as the title, raising Title on a change.
    void SetHiddenCount(std::int32_t hidden);

private:
    QString m_groupId;
    std::int32_t m_hidden = -1;
};

// Rebuilds the panel's row collection in place from the shown items. UI thread only.
class SourceIncomingRows {
public:
    // Headers (grouping on, more than one group), each group's items (3 unless expanded, none when
    // collapsed) and its show-more row, reusing row objects of rows by key: an item row only while its
    // item is unchanged. New rows are children of owner; rows that leave are deleted later.
    static void Sync(Views::Items& rows, QObject* owner, const QList<Sources::Abstractions::SourceItem>& items,
                     bool grouping, const QSet<QString>& expanded, const QSet<QString>& collapsed);
    // Edits rows into the new list with removals (last first), moves and insertions only.
    static void Reconcile(Views::Items& rows, const QList<QObject*>& newRows);
};

} // namespace Quillmere::Tasks::App
