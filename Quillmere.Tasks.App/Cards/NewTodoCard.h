#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.Core/WhenValue.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Cards/TodoCardHost.h"
#include "Quillmere.Tasks.Sync.Client/Commands/NewTodoBatch.h"
#include "Quillmere.Tasks.Sync.Client/Commands/NewTodoContent.h"
#include "Quillmere.Tasks.Sync.Client/Commands/NewTodoPlace.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace Quillmere::Foundation {
class TimeProvider;
}
namespace Quillmere::Tasks::Sync::Client {
class DeviceClock;
class LocalStore;
} // namespace Quillmere::Tasks::Sync::Client
namespace Quillmere::Tasks::App {
class QuickEntryChoices;
}

namespace Quillmere::Tasks::App::Views {

class ListDefinition;

// The card host of a new to-do: everything the card edits stays in memory (title, notes, checklist,
// When, reminder, deadline, tags, person) until the list stores the draft with Build. The draft row shows
// the choices at once. Checklist edits made while the card is open can be undone and redone inside the
// card (pastes, moves and line splits, each under a token of its own). UI thread only.
class NewTodoCard : public ITodoCardHost {
public:
    // One remembered checklist step: the checklist before and after it, under its token.
    struct DraftPaste {
        ChecklistPasteToken Token;
        QList<Sync::Client::ChecklistRow> Before;
        QList<Sync::Client::ChecklistRow> After;
    };

    // store: contacts for the person; clock: new ids and the rank digit; collapse: closes the draft's card
    // (the list view's Collapse); forgetRedo: the list's undo log's ForgetRedo. A missing store, clock, time
    // or draft fails with ArgumentNullException.
    NewTodoCard(std::shared_ptr<Sync::Client::LocalStore> store, std::shared_ptr<Sync::Client::DeviceClock> clock,
                std::shared_ptr<Foundation::TimeProvider> time, TodoItem* draft,
                Sync::Client::Commands::NewTodoPlace place, std::function<void(TodoItem*)> collapse,
                std::function<void()> forgetRedo);
    ~NewTodoCard() override;
    NewTodoCard(const NewTodoCard&) = delete;
    NewTodoCard& operator=(const NewTodoCard&) = delete;

    // The place a list gives a new row in the group (definition's NewTodoPlaceIn; without a definition an
    // empty place), with the heading when the place is in a project.
    static Sync::Client::Commands::NewTodoPlace PlaceOf(const ListDefinition* definition,
                                                        const std::optional<QString>& groupKey,
                                                        const std::optional<QString>& headingId);
    // The When a place starts with: Someday for "someday", a "yyyy-MM-dd" day with the place's evening,
    // else none.
    static std::optional<Core::WhenValue> WhenOf(const Sync::Client::Commands::NewTodoPlace& place);

    const Sync::Client::Commands::NewTodoPlace& Place() const { return m_place; }
    TodoItem* Row() const { return m_draft; }
    QuickEntryChoices& Choices() const { return *m_choices; }
    const std::optional<QString>& ContactId() const { return m_contactId; }
    // Sets or clears the person (the row shows the contact's title).
    void SetPerson(const std::optional<QString>& contactId, const std::optional<QString>& title);
    // What the draft holds now.
    Sync::Client::Commands::NewTodoContent Content() const;
    // The to-do to store at the rank, or none when the draft holds nothing beyond its place.
    std::optional<Sync::Client::Commands::NewTodoBatch> Build(const std::optional<QString>& rank) const;
    // Shows the choices on the draft row.
    void Show();
    // Moves the draft onto another row object (the draft's row was dropped while its write was checked):
    // the row shows the title, person and choices.
    void Rebind(TodoItem* row);

    // ---- ITodoCardHost ----
    std::optional<QString> Notes(TodoItem* item) const override;
    void SetNotes(TodoItem* item, const QString& notes) override;
    void SetTitle(TodoItem* item, const QString& title) override;
    QStringList TagTitles(TodoItem* item) const override;
    Controls::PopupHost* OpenProperty(TodoItem* item, CardProperty property, QWidget* anchor) override;
    void ClearProperty(TodoItem* item, CardProperty property) override;
    void Collapse(TodoItem* item) override;
    QList<Sync::Client::ChecklistRow> Checklist(TodoItem* item) const override;
    QString AddChecklistItem(TodoItem* item, const QString& title, const std::optional<QString>& afterId) override;
    void RenameChecklistItem(TodoItem* item, const QString& id, const QString& title) override;
    void CheckChecklistItem(TodoItem* item, const QString& id, bool checked) override;
    void DeleteChecklistItem(TodoItem* item, const QString& id) override;
    QFuture<bool> MoveChecklistItem(TodoItem* item, const QString& id, const QString& text, bool down) override;
    QFuture<Sync::Client::Commands::ChecklistSplitResult>
    SplitChecklist(TodoItem* item, const std::optional<QString>& itemId, const QString& text, qsizetype selectionStart,
                   qsizetype selectionLength, Sync::Client::Commands::ChecklistSplitKey key,
                   const std::optional<QString>& afterId) override;
    QString PasteChecklist(TodoItem* item, const std::optional<QString>& existingId,
                           const std::optional<QString>& afterId,
                           const QList<Sync::Client::Commands::NewChecklistItem>& lines) override;
    ChecklistPasteToken CurrentPasteToken() const override;
    bool CanReplayChecklistPaste(const ChecklistPasteToken& token, bool redo) const override;
    bool ReplayChecklistPaste(const ChecklistPasteToken& token, bool redo) override;

private:
    void Require(const TodoItem* item) const;
    Foundation::Date Today() const;
    QChar RankDigit() const;
    QString NewId() const;
    void Remember(const QList<Sync::Client::ChecklistRow>& before);
    Controls::PopupHost* OpenPerson(QWidget* anchor);

    std::shared_ptr<Sync::Client::LocalStore> m_store;
    std::shared_ptr<Sync::Client::DeviceClock> m_clock;
    std::shared_ptr<Foundation::TimeProvider> m_time;
    QPointer<TodoItem> m_draft;
    Sync::Client::Commands::NewTodoPlace m_place;
    std::function<void(TodoItem*)> m_collapse;
    std::function<void()> m_forgetRedo;
    std::unique_ptr<QuickEntryChoices> m_choices;

    QString m_title;
    QString m_notes;
    std::optional<QString> m_contactId;
    std::optional<QString> m_personTitle;
    QList<Sync::Client::ChecklistRow> m_checklist;
    QList<DraftPaste> m_undo;
    QList<DraftPaste> m_redo;
    ChecklistPasteToken m_lastToken;
};

} // namespace Quillmere::Tasks::App::Views
