#pragma once

#include "Quillmere.Foundation/Culture.h"
#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.Core/ClipboardTask.h"
#include "Quillmere.Tasks.Core/WhenValue.h"
#include "Quillmere.Tasks.Sync.Client/Commands/DraftDates.h"
#include "Quillmere.Tasks.Sync.Client/Commands/MoveTarget.h"
#include "Quillmere.Tasks.Sync.Client/Commands/QuickEntryDraft.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace Quillmere::Foundation {
class TimeProvider;
}

namespace Quillmere::Tasks::Sync::Client {
class DeviceClock;
class LocalStore;
} // namespace Quillmere::Tasks::Sync::Client

namespace Quillmere::Tasks::App {

namespace Controls {
class PopupHost;
}

// Everything about a to-do that does not exist yet apart from its title, notes and checklist: its
// destination, When value with reminder, deadline and tags. It opens the pickers that change them (each
// in its own light-dismiss popup, registered with the popup journal as "QuickEntryChoices." + the
// picker's class), answers the keyboard date changes through the command planners and builds the draft
// the saver writes. It writes nothing itself: the date planners run on the state of a to-do without id,
// and the tag picker in draft mode only reports ids. One instance per Quick Entry window and per new
// to-do card; never reset. UI thread only.
class QuickEntryChoices : public QObject {
    Q_OBJECT

public:
    using MoveTarget = Sync::Client::Commands::MoveTarget;
    using WhenValue = Tasks::Core::WhenValue;

    // The badge of the chosen When value.
    struct WhenBadge {
        bool Shown = false;
        QString Glyph;
        QString Text;
        bool operator==(const WhenBadge&) const = default;
    };

    // The store and clock serve the tag and destination pickers and TagTitles; without a store those
    // pickers fail with the store-not-open error and TagTitles is empty. Without a time provider
    // "today" of SetWhen comes from the application's.
    QuickEntryChoices(std::shared_ptr<Sync::Client::LocalStore> store,
                      std::shared_ptr<Sync::Client::DeviceClock> clock,
                      std::shared_ptr<Foundation::TimeProvider> time = nullptr, QObject* parent = nullptr);

    const std::optional<WhenValue>& ChosenWhen() const { return m_when; }
    const std::optional<QString>& Reminder() const { return m_reminder; }
    const std::optional<Foundation::Date>& Deadline() const { return m_deadline; }
    const QStringList& TagIds() const { return m_tagIds; }
    // At first the Inbox, titled as the built-in list.
    const MoveTarget& Destination() const { return m_destination; }
    // The icon-font glyph of the destination's kind.
    QString DestinationGlyph() const;

    // The badge of the When value: Someday, today (evening), or the date ("ddd, d MMM" in the culture;
    // the evening of another day and a past day show as the date). Not shown without a value.
    WhenBadge When(Foundation::Date today, const Foundation::Culture& culture) const;
    WhenBadge When(Foundation::Date today) const;

    // No When value and no reminder; no deadline. Each raises Changed.
    void ClearWhen();
    void ClearDeadline();

    // The keyboard date changes, planned as for a to-do without id; each raises Changed only when
    // something changed. SetWhen keeps the reminder only with a dated value.
    void SetWhen(const std::optional<WhenValue>& value);
    // 4 today, 5 this evening, 7 Someday; 6 (Anytime) and any other code no When value.
    void SetWhenShortcut(int code, Foundation::Date today);
    // A shift past the last representable day changes nothing (a held key must not stop the program).
    void ShiftWhen(int days, Foundation::Date today);
    void ShiftDeadline(int days, Foundation::Date today);

    // The chosen tags' titles in tag-tree order (an absent title as ""); ids of tags that no longer
    // exist are skipped.
    QStringList TagTitles() const;

    // The pickers, each in a new popup at the anchor (the destination picker above it, the others
    // below), focused on its text box. The popup deletes itself when it closes.
    Controls::PopupHost* ChooseDestination(QWidget* anchor);
    Controls::PopupHost* ChooseWhen(QWidget* anchor, Foundation::Date today);
    Controls::PopupHost* ChooseDeadline(QWidget* anchor, Foundation::Date today);
    // The handler hears of tags the picker created.
    Controls::PopupHost* ChooseTags(QWidget* anchor, std::function<void()> tagCreated = {});

    // The draft of the given (trimmed) title, notes and checklist with these choices.
    Sync::Client::Commands::QuickEntryDraft Draft(const QString& title, const QString& notes,
                                                  const QList<Core::ClipboardChecklistItem>& checklist) const;

    // Takes over the choices of a draft that could not be saved (the destination with its title);
    // raises DestinationChanged and Changed.
    void Restore(const Sync::Client::Commands::QuickEntryDraft& draft, const QString& destinationTitle);

    // The destinations the picker offers: Inbox, Today, the open projects without an area, then each
    // area followed by its open projects.
    static QList<MoveTarget> Destinations(Sync::Client::LocalStore* store);

Q_SIGNALS:
    void DestinationChanged();
    void Changed();

private:
    Sync::Client::Commands::DraftDates Dates() const;
    void ApplyDates(const Sync::Client::Commands::DraftDates& dates);
    Sync::Client::LocalStore* RequireStore() const;
    Controls::PopupHost* Popup(const QString& pickerType, QWidget* anchor, QWidget* content);

    std::shared_ptr<Sync::Client::LocalStore> m_store;
    std::shared_ptr<Sync::Client::DeviceClock> m_clock;
    std::shared_ptr<Foundation::TimeProvider> m_time;
    std::optional<WhenValue> m_when;
    std::optional<QString> m_reminder;
    std::optional<Foundation::Date> m_deadline;
    QStringList m_tagIds;
    MoveTarget m_destination;
};

} // namespace Quillmere::Tasks::App
