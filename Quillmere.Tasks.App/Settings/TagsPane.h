#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QTreeView;
class QMessageBox;

namespace Quillmere::Tasks::Sync::Client {
class DeviceClock;
class LocalStore;
class StoreWriter;
} // namespace Quillmere::Tasks::Sync::Client

namespace Quillmere::Tasks::App {
class TagEntry;
}

namespace Quillmere::Tasks::App::Controls {

class InfoBar;

// The tags pane's tree model over TagEntry objects (the pane owns them). Lists change only through
// SetRoots and SetChildren, which reconcile in place (remove, then insert or move) so the view keeps
// its persistent indexes and row widgets. One column; the entry is the index's internal pointer.
class TagTreeModel : public QAbstractItemModel {
    Q_OBJECT

public:
    explicit TagTreeModel(QObject* parent = nullptr);

    const QList<TagEntry*>& Roots() const { return m_roots; }
    void SetRoots(const QList<TagEntry*>& wanted);
    void SetChildren(TagEntry* parent, const QList<TagEntry*>& wanted);

    QModelIndex IndexOf(TagEntry* entry) const;
    static TagEntry* EntryAt(const QModelIndex& index);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The one column's head: the view hides it, but assistive technology still reads it.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<TagEntry*>& ListOf(TagEntry* parent);
    void Sync(TagEntry* parent, const QList<TagEntry*>& wanted);
    void Detach(TagEntry* entry);
    bool IsShown(TagEntry* entry) const;
    void WatchEntry(TagEntry* entry);

    QList<TagEntry*> m_roots;
    QHash<TagEntry*, TagEntry*> m_parents; // shown entry -> its parent (null for roots)
    QSet<TagEntry*> m_watched;
};

// The tag management pane: a tree of all tags where the user creates a tag (New: a draft root entry in
// title edit), renames one (F2 or a tap on the title), gives it a one-key shortcut or deletes it
// (asking first when something carries it; children move to its parent). Reloads whenever the store
// writer settles. Writes go through TagsPaneStore on the writer, without undo. UI thread.
class TagsPane : public QWidget {
    Q_OBJECT

public:
    explicit TagsPane(QWidget* parent = nullptr);
    ~TagsPane() override;

    // Only the first call does anything: keeps store and clock, follows the writer's Settled, reloads.
    // Null store or clock: ArgumentNullException ("store", "clock"). The writer is the application's
    // (OpenData::Writer) unless one is given.
    void Bind(std::shared_ptr<Sync::Client::LocalStore> store, std::shared_ptr<Sync::Client::DeviceClock> clock,
              std::shared_ptr<Sync::Client::StoreWriter> writer = {});

    const QList<TagEntry*>& Roots() const;
    TagEntry* EntryOf(const QString& id) const { return m_entries.value(id); }
    TagEntry* Draft() const { return m_draft; }
    TagEntry* Current() const;

    void Reload();
    void OnNewTag();
    void OnDeleteTag();
    void SelectEntry(TagEntry* entry);

    QTreeView* Tree() const { return m_tree; }
    TagTreeModel* Model() const { return m_model; }
    InfoBar* Notice() const { return m_info; }
    QPushButton* NewButton() const { return m_new; }
    QPushButton* DeleteButton() const { return m_delete; }
    // The heads over the titles and over the shortcut boxes.
    QLabel* TitleHead() const { return m_titleHead; }
    QLabel* ShortcutHead() const { return m_shortcutHead; }
    // The open delete confirmation, if any.
    QMessageBox* Confirmation() const;

Q_SIGNALS:
    // A reload from the store finished (tests wait for it).
    void Reloaded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A notice belongs to the showing it was given in: hiding puts it away, so the pane opens clean.
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* MakeColumnHeads();
    TagEntry* Entry(const QString& id);
    void Wire(TagEntry* entry);
    void CommitTitle(TagEntry* entry, const QString& title);
    void CancelEdit(TagEntry* entry);
    void CommitShortcut(TagEntry* entry, const QString& code);
    void DeleteNow(const QString& tagId);
    void PostJob(std::function<void(Sync::Client::LocalStore&, Sync::Client::DeviceClock&)> job,
                 std::function<void()> after = {});
    void OpenEditors(const QModelIndex& parent, int first, int last);
    std::shared_ptr<Sync::Client::StoreWriter> Writer() const;
    void ShowNotice(const QString& message);

    TagTreeModel* m_model;
    QTreeView* m_tree;
    InfoBar* m_info;
    QPushButton* m_new;
    QPushButton* m_delete;
    QLabel* m_titleHead = nullptr;
    QLabel* m_shortcutHead = nullptr;
    QPointer<QMessageBox> m_confirmation;
    QHash<QString, TagEntry*> m_entries;
    TagEntry* m_draft = nullptr;
    QPointer<TagEntry> m_remembered;
    QString m_rememberedId;
    std::shared_ptr<Sync::Client::LocalStore> m_store;
    std::shared_ptr<Sync::Client::DeviceClock> m_clock;
    std::shared_ptr<Sync::Client::StoreWriter> m_writer;
    std::shared_ptr<bool> m_alive;
    quint64 m_settledToken = 0;
    bool m_bound = false;
};

} // namespace Quillmere::Tasks::App::Controls
