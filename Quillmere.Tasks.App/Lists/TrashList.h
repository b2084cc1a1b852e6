#pragma once

#include "Quillmere.Tasks.App/Lists/ListDefinition.h"

#include <functional>
#include <memory>
#include <optional>

namespace Quillmere::Tasks::Sync::Client {
class DeviceClock;
class LocalStore;
class StoreWriter;
struct TodoRow;
} // namespace Quillmere::Tasks::Sync::Client

namespace Quillmere::Tasks::App::Views {

// The trashed to-dos, newest first, then the trashed projects; its header command empties it after
// a confirmation.
class TrashList final : public ListDefinition {
    Q_OBJECT

public:
    using ClockSource = std::function<std::shared_ptr<Sync::Client::DeviceClock>()>;

    // A null store or writer: ArgumentNullException ("store", "writer"). The clock is asked for when
    // the trash is emptied (OpenData::Clock when none is given).
    TrashList(std::shared_ptr<Sync::Client::LocalStore> store, std::shared_ptr<Sync::Client::StoreWriter> writer,
              ClockSource clock = {}, QObject* parent = nullptr);

    static TodoListOptions DefaultOptions();

    TodoListOptions Options() const override { return DefaultOptions(); }
    Views::RowView RowView() const override { return Views::RowView::Trash; }
    bool CanReorder() const override { return false; }
    bool SupportsTagFilter() const override { return true; }
    // "Trash_Empty" while the Trash holds a to-do or a project: as the last Build found it, or as the
    // store holds it before the first Build.
    std::optional<QString> HeaderCommandText() const override;
    // Asks first; on the primary button deletes everything in the Trash for good (not undoable). The
    // future ends when the dialog is closed and, after a yes, when the deletion has been written; it
    // fails with the dialog's or the deletion's failure. A null service: ArgumentNullException
    // ("dialogs").
    QFuture<void> HeaderCommandInvokedAsync(Controls::IContentDialogService* dialogs) override;
    ListEntries Build(Foundation::Date today, const Foundation::Culture* culture) override;

    // Completed to-dos over all to-dos of the project, those in the Trash included; 0 without any.
    double ProgressOf(const QString& projectId) const;

private:
    double ProgressOf(const QString& projectId, const QList<Sync::Client::TodoRow>& trashed) const;

    std::shared_ptr<Sync::Client::LocalStore> m_store;
    std::shared_ptr<Sync::Client::StoreWriter> m_writer;
    ClockSource m_clock;
    // Whether the last Build found anything in the Trash; none before the first.
    std::optional<bool> m_holdsItems;
};

} // namespace Quillmere::Tasks::App::Views
