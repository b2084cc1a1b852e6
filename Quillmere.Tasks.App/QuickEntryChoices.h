#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.Sync.Client/Commands/QuickEntryDraft.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace Quillmere::Tasks::App {

// The choices of a to-do that does not exist yet, as far as the Quick Entry window uses them now:
// destination, When (a date or Someday, with the evening flag), reminder, deadline and tags, the
// keyboard date changes and the draft. A narrow version: the pickers that change these choices and
// the planners behind the date changes come with the full choices class, which replaces this one
// (same name and members). UI thread only.
class QuickEntryChoices : public QObject {
    Q_OBJECT

public:
    using Place = Sync::Client::Commands::QuickEntryPlace;

    struct Destination {
        Place Kind = Place::Inbox;
        std::optional<QString> Id;
        QString Title;
        bool operator==(const Destination&) const = default;
    };

    struct WhenBadge {
        bool Shown = false;
        QString Glyph;
        QString Text;
    };

    explicit QuickEntryChoices(QObject* parent = nullptr);

    const Destination& GetDestination() const { return m_destination; }
    // The icon of the destination's kind.
    QString DestinationGlyph() const;
    void SetDestination(Destination destination);

    // The When value: a date text "yyyy-MM-dd" or "someday", or none.
    const std::optional<QString>& ChosenWhen() const { return m_when; }
    bool Evening() const { return m_evening; }
    const std::optional<QString>& Reminder() const { return m_reminder; }
    const std::optional<Foundation::Date>& Deadline() const { return m_deadline; }
    const QStringList& TagIds() const { return m_tagIds; }
    // The chosen tags' titles in the order they were given.
    const QStringList& TagTitles() const { return m_tagTitles; }

    // The badge of the When value: Today (evening "Card_ThisEvening"), Someday, or the date.
    WhenBadge When(Foundation::Date today) const;

    // Setters; each raises Changed only when something changed. A reminder needs a dated When.
    void SetWhen(const std::optional<QString>& when, bool evening = false);
    void SetReminder(const std::optional<QString>& reminder);
    void SetDeadline(const std::optional<Foundation::Date>& deadline);
    void SetTags(const QStringList& ids, const QStringList& titles);
    void ClearWhen() { SetWhen(std::nullopt); }
    void ClearDeadline() { SetDeadline(std::nullopt); }

    // The Quick Entry keys: 4 today, 5 this evening, 7 Someday, 6 and anything else no When.
    void SetWhenShortcut(int code, Foundation::Date today);
    // Moves a dated When by days (none or Someday start from today; never before today).
    void ShiftWhen(int days, Foundation::Date today);
    // Moves the deadline by days; without one, a later shift starts from today and an earlier one does nothing.
    void ShiftDeadline(int days, Foundation::Date today);

    Sync::Client::Commands::QuickEntryDraft Draft(const QString& title, const QString& notes,
                                                  const QList<Core::ClipboardChecklistItem>& checklist) const;

Q_SIGNALS:
    void DestinationChanged();
    void Changed();

private:
    Destination m_destination;
    std::optional<QString> m_when;
    bool m_evening = false;
    std::optional<QString> m_reminder;
    std::optional<Foundation::Date> m_deadline;
    QStringList m_tagIds;
    QStringList m_tagTitles;
};

} // namespace Quillmere::Tasks::App
