#pragma once

#include "Quillmere.Foundation/Culture.h"
#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Foundation/Instant.h"
#include "Quillmere.Tasks.App/Lists/TodoCheck.h"
#include "Quillmere.Tasks.Sync.Client/Commands/SeriesSnapshot.h"
#include "Quillmere.Tasks.Sync.Client/Commands/TodoState.h"
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

namespace Quillmere::Foundation {
class TimeProvider;
}
namespace Quillmere::Tasks::Sync::Client {
class LogbookPolicy;
}

namespace Quillmere::Tasks::App::Views {
class ITodoCardHost;
}

namespace Quillmere::Tasks::App {

// The observable row model of one to-do. The list keeps one per to-do entry and updates it in place on
// every refresh, so selection, focus and an open card stay attached to the same object. Every notified
// property is written through one setter that raises propertyChanged(name) only on a real change; the
// tag id list is compared by identity, so it notifies on every Update. UI thread only.
class TodoItem : public QObject {
    Q_OBJECT

public:
    // An empty id fails with ArgumentException ("id").
    explicit TodoItem(const QString& id, QObject* parent = nullptr);

    // A draft for a new to-do: a new entity id, IsNew set, no stored row.
    static std::unique_ptr<TodoItem> New(QObject* parent = nullptr);

    const QString& Id() const { return m_id; }
    // The stored row last applied by Update; none for a draft that was never saved.
    const std::optional<Sync::Client::TodoRow>& Row() const { return m_row; }

    // The open card's host while the row is expanded; set and cleared by the list view. No notification.
    Views::ITodoCardHost* CardHost() const { return m_cardHost; }
    void SetCardHost(Views::ITodoCardHost* host) { m_cardHost = host; }

    // A completion shown before the stored row carries it: (status, completed-at).
    const std::optional<std::pair<QString, QString>>& PendingCompletion() const { return m_pendingCompletion; }

    // Flags without notification, read and cleared by the list view, the drafts and the card.
    bool IsNew() const { return m_isNew; }
    void SetIsNew(bool value) { m_isNew = value; }
    bool StartChecklistOnOpen() const { return m_startChecklistOnOpen; }
    void SetStartChecklistOnOpen(bool value) { m_startChecklistOnOpen = value; }
    bool DropEdits() const { return m_dropEdits; }
    void SetDropEdits(bool value) { m_dropEdits = value; }

    // Notified properties.
    const QString& Title() const { return m_title; }
    void SetTitle(const QString& value);
    const std::optional<QString>& Rank() const { return m_rank; }
    void SetRank(const std::optional<QString>& value);
    const QString& Status() const { return m_status; }
    void SetStatus(const QString& value);
    const std::optional<QString>& CompletedAt() const { return m_completedAt; }
    void SetCompletedAt(const std::optional<QString>& value);
    // Lists compare by identity: any list but the item's own notifies, also an equal one.
    const QStringList& TagIds() const { return m_tagIds; }
    void SetTagIds(const QStringList& value);
    bool HasTags() const { return m_hasTags; }
    void SetHasTags(bool value);
    const std::optional<QString>& WhenDate() const { return m_whenDate; }
    void SetWhenDate(const std::optional<QString>& value);
    bool WhenEvening() const { return m_whenEvening; }
    void SetWhenEvening(bool value);
    bool IsToday() const { return m_isToday; }
    void SetIsToday(bool value);
    const std::optional<QString>& Deadline() const { return m_deadline; }
    void SetDeadline(const std::optional<QString>& value);
    const std::optional<QString>& DeadlineText() const { return m_deadlineText; }
    void SetDeadlineText(const std::optional<QString>& value);
    bool DeadlineIsUrgent() const { return m_deadlineIsUrgent; }
    void SetDeadlineIsUrgent(bool value);
    const std::optional<QString>& Reminder() const { return m_reminder; }
    void SetReminder(const std::optional<QString>& value);
    bool HasReminder() const { return m_hasReminder; }
    void SetHasReminder(bool value);
    const std::optional<QString>& RepeatRule() const { return m_repeatRule; }
    void SetRepeatRule(const std::optional<QString>& value);
    const std::optional<QString>& SeriesId() const { return m_seriesId; }
    void SetSeriesId(const std::optional<QString>& value);
    bool Repeats() const { return m_repeats; }
    void SetRepeats(bool value);
    bool HasNotes() const { return m_hasNotes; }
    void SetHasNotes(bool value);
    bool HasChecklist() const { return m_hasChecklist; }
    void SetHasChecklist(bool value);
    const std::optional<QString>& PersonName() const { return m_personName; }
    void SetPersonName(const std::optional<QString>& value);
    TodoCheck Check() const { return m_check; }
    void SetCheck(TodoCheck value);
    bool CheckEnabled() const { return m_checkEnabled; }
    void SetCheckEnabled(bool value);
    bool FaintCheck() const { return m_faintCheck; }
    void SetFaintCheck(bool value);
    const std::optional<QString>& Subtitle() const { return m_subtitle; }
    void SetSubtitle(const std::optional<QString>& value);
    const std::optional<QString>& Highlight() const { return m_highlight; }
    void SetHighlight(const std::optional<QString>& value);
    const std::optional<QString>& Capsule() const { return m_capsule; }
    void SetCapsule(const std::optional<QString>& value);
    bool HasNewMark() const { return m_hasNewMark; }
    void SetHasNewMark(bool value);
    bool IsExpanded() const { return m_isExpanded; }
    void SetIsExpanded(bool value);
    const std::optional<Sync::Client::Commands::SeriesSnapshot>& Series() const { return m_series; }
    void SetSeries(const std::optional<Sync::Client::Commands::SeriesSnapshot>& value);

    // PersonName + ":", or none without a person.
    std::optional<QString> PersonPrefix() const;

    // Applies a stored row. A null culture fails with ArgumentNullException ("culture"); a row of another
    // to-do with ArgumentException ("row"): "Row <row id> does not belong to item <item id>.".
    void Update(const Sync::Client::TodoRow& row, Foundation::Date today, const Foundation::Culture* culture);

    // The to-do as the command planners see it (a shown completion counts).
    Sync::Client::Commands::TodoState State() const;

    // Shows a completion (or cancellation) before the store has written it.
    void ShowCompletion(bool cancel, const Foundation::OffsetInstant& completedAt);
    // Shows the to-do open again and forgets a shown completion.
    void ShowReopened();
    // None without a shown completion; else whether the logbook policy still shows it in the working
    // lists. A null time provider fails with ArgumentNullException ("time").
    std::optional<bool> DeferredVisibility(const Sync::Client::LogbookPolicy& policy,
                                           const std::shared_ptr<Foundation::TimeProvider>& time) const;

    void RaiseToggled() { Q_EMIT Toggled(); }
    void RaiseRefreshed() { Q_EMIT Refreshed(); }

Q_SIGNALS:
    void propertyChanged(const QString& name);
    // The row's or the card's check box was clicked.
    void Toggled();
    // An open card shall read the row again.
    void Refreshed();

private:
    friend class RowPresentation;

    // What a list's presentation changes in the values Update derives, applied while they are set so
    // that a property notifies only when its final value differs.
    struct Presentation {
        const std::optional<Sync::Client::Commands::SeriesSnapshot>* Series = nullptr;
        bool ShowsTodayMark = true;
    };

    void Apply(const Sync::Client::TodoRow& row, Foundation::Date today, const Foundation::Culture* culture,
               const Presentation* presentation);
    template <typename T> void Set(T& field, const T& value, const char* name);

    QString m_id;
    std::optional<Sync::Client::TodoRow> m_row;
    Views::ITodoCardHost* m_cardHost = nullptr;
    std::optional<std::pair<QString, QString>> m_pendingCompletion;
    bool m_isNew = false;
    bool m_startChecklistOnOpen = false;
    bool m_dropEdits = false;

    QString m_title;
    std::optional<QString> m_rank;
    QString m_status = QStringLiteral("open");
    std::optional<QString> m_completedAt;
    QStringList m_tagIds;
    bool m_hasTags = false;
    std::optional<QString> m_whenDate;
    bool m_whenEvening = false;
    bool m_isToday = false;
    std::optional<QString> m_deadline;
    std::optional<QString> m_deadlineText;
    bool m_deadlineIsUrgent = false;
    std::optional<QString> m_reminder;
    bool m_hasReminder = false;
    std::optional<QString> m_repeatRule;
    std::optional<QString> m_seriesId;
    bool m_repeats = false;
    bool m_hasNotes = false;
    bool m_hasChecklist = false;
    std::optional<QString> m_personName;
    TodoCheck m_check = TodoCheck::Open;
    bool m_checkEnabled = true;
    bool m_faintCheck = false;
    std::optional<QString> m_subtitle;
    std::optional<QString> m_highlight;
    std::optional<QString> m_capsule;
    bool m_hasNewMark = false;
    bool m_isExpanded = false;
    std::optional<Sync::Client::Commands::SeriesSnapshot> m_series;
};

} // namespace Quillmere::Tasks::App
