#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace Quillmere::Tasks::Sync::Client {
struct TagRow;
}

namespace Quillmere::Tasks::App {

// One tag as the tags pane's tree shows it: an observable object the tree's rows bind to. Every setter
// emits PropertyChanged with the property's name only when the value changes. The row control raises
// Committed and ShortcutChanged; CancelEdit raises EditCanceled. The entry owns nothing of its
// children: Children lists entries the pane owns. UI thread.
class TagEntry : public QObject {
    Q_OBJECT

public:
    explicit TagEntry(const QString& id, QObject* parent = nullptr);

    // A new entry with a new entity id (32 lower-case hexadecimal digits), in title edit.
    static TagEntry* Draft(QObject* parent = nullptr);

    const QString& Id() const { return m_id; }
    // "Tag_" + Id: the tree item's automation id.
    QString AutomationId() const { return QStringLiteral("Tag_") + m_id; }

    const QString& Title() const { return m_title; }
    void SetTitle(const QString& title);
    const std::optional<QString>& Shortcut() const { return m_shortcut; }
    void SetShortcut(const std::optional<QString>& shortcut);
    const std::optional<QString>& ParentId() const { return m_parentId; }
    void SetParentId(const std::optional<QString>& parentId);
    const std::optional<QString>& Rank() const { return m_rank; }
    void SetRank(const std::optional<QString>& rank);
    bool IsEditing() const { return m_editing; }
    void SetIsEditing(bool editing);

    // The child entries in tree order (the pane reconciles it).
    QList<TagEntry*>& Children() { return m_children; }
    const QList<TagEntry*>& Children() const { return m_children; }

    // Title (none becomes ""), Shortcut, ParentId and Rank from the row, in this order. A null row:
    // ArgumentNullException ("row").
    void Update(const Sync::Client::TagRow* row);

    void CancelEdit() { Q_EMIT EditCanceled(this); }
    void RaiseCommitted(const QString& title) { Q_EMIT Committed(this, title); }
    void RaiseShortcutChanged(const QString& code) { Q_EMIT ShortcutChanged(this, code); }
    // Asks the rows to show the stored shortcut again, also where the user is typing (after a
    // shortcut was refused).
    void RevertShortcut() { Q_EMIT ShortcutReverted(); }

Q_SIGNALS:
    void PropertyChanged(const QString& name);
    void Committed(TagEntry* entry, const QString& title);
    void EditCanceled(TagEntry* entry);
    void ShortcutChanged(TagEntry* entry, const QString& code);
    void ShortcutReverted();

private:
    QString m_id;
    QString m_title;
    std::optional<QString> m_shortcut;
    std::optional<QString> m_parentId;
    std::optional<QString> m_rank;
    bool m_editing = false;
    QList<TagEntry*> m_children;
};

} // namespace Quillmere::Tasks::App
