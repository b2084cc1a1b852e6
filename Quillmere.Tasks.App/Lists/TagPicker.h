#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QScrollArea;
class QVBoxLayout;

namespace Quillmere::Tasks::Sync::Client {
class DeviceClock;
class LocalStore;
class StoreWriter;
} // namespace Quillmere::Tasks::Sync::Client

namespace Quillmere::Tasks::App {
struct FilterPick;
}

namespace Quillmere::Tasks::App::Controls {

class FilterList;

// Assigns tags: for one entity (Bind), for several at once with a three-state box per tag (BindMany),
// or for a draft of a new to-do (BindDraft: reports the tag ids, writes no assignment). Typing a name
// that matches no tag offers a create row; picking it reuses a tag of that title (ignoring case) or
// creates a root tag after the last one. The filter box keeps the keyboard: a click on an assigned
// tag's remove button (or on a tag's box with several to-dos) leaves it there, so the next name typed
// lands in the box. Tag writes go straight to the journal as single operations on the store writer and
// make no undo entry; the picker renders again once they have run.
//
// A pick or a removal writes that one tag's change, not the list the picker shows: one writer job reads
// the entities' tags as stored when it runs and adds or removes the tag there (AssignMany), so a tag
// that another device added or removed, and that this device applied while the picker was open, stays
// as that device left it; a tag deleted meanwhile is not added. Bound to stored entities, the picker
// follows their tags: once the writer has settled (a pull, another window's edit) after a commit that
// touched a bound entity or the tags, and none of its own writes is still under way, it reads them
// again and shows what is stored, its highlighted row, filter text and keyboard as the user left them.
// The picker is as wide as its filter
// list whatever the tags' titles: an assigned tag's title, like an offered one's, is cut with "…" where
// it is wider than that, its whole title the row's tooltip. UI thread.
class TagPicker : public QWidget {
    Q_OBJECT

public:
    // An entity's id and its tag ids (several-entity mode).
    using Carrier = std::pair<QString, QStringList>;

    explicit TagPicker(QWidget* parent = nullptr);
    ~TagPicker() override;

    // A writer job's body: in one store transaction, reads each entity's stored tags and appends for
    // it one stamped "tags" operation with the tag added at their end (add) or taken out (!add);
    // appends nothing for an entity whose stored tags already are so, and adds nothing when the tag
    // is not in the store (deleted meanwhile). Writer thread.
    static void AssignMany(Sync::Client::LocalStore& store, Sync::Client::DeviceClock& clock, const QString& entityType,
                           const QStringList& entityIds, const QString& tagId, bool add);
    static void AssignOne(Sync::Client::LocalStore& store, Sync::Client::DeviceClock& clock, const QString& entityType,
                          const QString& entityId, const QString& tagId, bool add)
    {
        AssignMany(store, clock, entityType, {entityId}, tagId, add);
    }
    // The entity's stored tag ids, in their order, without repeats.
    static QStringList StoredTags(Sync::Client::LocalStore& store, const QString& entityType, const QString& entityId);

    // Null store or clock: ArgumentNullException ("store", "clock"); empty entity type or id:
    // ArgumentException ("entityType", "entityId").
    void Bind(std::shared_ptr<Sync::Client::LocalStore> store, std::shared_ptr<Sync::Client::DeviceClock> clock,
              const QString& entityType, const QString& entityId, const QStringList& tagIds);
    void BindMany(std::shared_ptr<Sync::Client::LocalStore> store, std::shared_ptr<Sync::Client::DeviceClock> clock,
                  const QString& entityType, const QList<Carrier>& entities);
    void BindDraft(std::shared_ptr<Sync::Client::LocalStore> store, std::shared_ptr<Sync::Client::DeviceClock> clock,
                   const QStringList& tagIds);

    // The writer the picker posts to; the application's (OpenData::Writer) when none is set.
    void SetWriter(std::shared_ptr<Sync::Client::StoreWriter> writer) { m_writer = std::move(writer); }

    const QStringList& TagIds() const { return m_tagIds; }
    // Several-entity mode's carriers (none in the other modes).
    const std::optional<QList<Carrier>>& Carriers() const { return m_carriers; }
    bool IsDraft() const { return m_draft; }

    FilterList* Filter() const { return m_filter; }
    // The automation id of an assigned tag's remove button.
    static QString RemoveButtonId(const QString& tagId) { return QStringLiteral("RemoveTag_") + tagId; }
    // The title the assigned tag's row shows at its width: whole, or cut with "…" where the picker is
    // narrower than it (its whole title is then the row's tooltip). Empty for a tag not shown assigned.
    QString ShownTitle(const QString& tagId) const;
    // Rebuilds the assigned-tags panel and the offered tags from the store; the filter list keeps its
    // highlighted row where that row is still offered.
    void Render();

Q_SIGNALS:
    void TagsChanged();
    void TagCreated();
    void Dismissed();
    // The re-render after the writer has run (tests wait for it).
    void Rendered();

protected:
    void changeEvent(QEvent* event) override;

private:
    // The remove button's cross, drawn in the text colour of the picker's palette.
    QIcon RemoveIcon() const;
    // Render, with the filter list's highlight kept (keepHighlight) or on its default row (a new binding).
    void RenderRows(bool keepHighlight);
    void Offer(const QHash<QString, QString>& titles, const QList<QString>& order, bool keepHighlight);
    void RenderMany(const QHash<QString, QString>& titles);
    void OnPicked(const FilterPick& pick);
    void OnRemove(const QString& id);
    // Gives the filter box the keyboard while the picker shows (a removal or a toggle from a click).
    void KeepKeyboard();
    void OnManyToggled(const QString& id);
    QString CreateTag(const QString& title);
    // Posts the one tag's change for the bound entity (none in draft mode), then re-renders.
    void WriteTags(const QString& tagId, bool add);
    void WriteMany(const QStringList& entityIds, const QString& tagId, bool add);
    void PostAssignment(const QStringList& entityIds, const QString& tagId, bool add);
    void RenderWhenWritten();
    // Follows the bound entities' stored tags: notes the store's commits that touch them or the tags,
    // and subscribes to the writer's Settled (none in draft mode).
    void Follow();
    void StopFollowing();
    // Reads the bound entities' tags from the store into TagIds and the carriers.
    void ReadStored();
    // After the writer settled: when a commit since the last read touched a bound entity or the tags,
    // reads the stored tags and renders when they, or the tags' titles, changed, unless a write of the
    // picker's own is still under way (its own re-render follows).
    void OnSettled();
    void Post(const QString& operation, std::function<void(Sync::Client::LocalStore&)> job);
    std::shared_ptr<Sync::Client::StoreWriter> Writer() const;
    void ClearAssigned();
    void FitAssigned();

    FilterList* m_filter;
    QScrollArea* m_assignedArea;
    QWidget* m_assigned;
    QVBoxLayout* m_assignedLayout;
    std::shared_ptr<Sync::Client::LocalStore> m_store;
    std::shared_ptr<Sync::Client::DeviceClock> m_clock;
    std::shared_ptr<Sync::Client::StoreWriter> m_writer;
    QString m_entityType = QStringLiteral("todo");
    QString m_entityId;
    QStringList m_tagIds;
    std::optional<QList<Carrier>> m_carriers;
    bool m_draft = false;
    quint64 m_generation = 0;
    // The picker's own writes posted and not yet finished.
    int m_writesUnderWay = 0;
    // What the last Render showed of the store's tags (id and title), to tell a settle that changed
    // nothing the picker shows.
    QList<std::pair<QString, QString>> m_shownTags;
    std::shared_ptr<Sync::Client::StoreWriter> m_followed;
    std::uint64_t m_settledToken = 0;
    // What the store's commits touched of the bound entities, noted on the writing thread.
    struct Touches;
    std::shared_ptr<Touches> m_touches;
    std::shared_ptr<Sync::Client::LocalStore> m_committedStore;
    std::uint64_t m_committedToken = 0;
};

} // namespace Quillmere::Tasks::App::Controls
