#pragma once

#include "Quillmere.Tasks.App/Lists/ListDefinition.h"

#include <memory>

namespace Quillmere::Foundation {
class TimeProvider;
}
namespace Quillmere::Tasks::Sync::Client {
class LocalStore;
}
namespace Quillmere::Tasks::App {
class AppSettings;
}

namespace Quillmere::Tasks::App::Views {

class TodayBaseline;
class TodayNewMarks;

// Today: every working to-do whose When date has come, and those without a date or for someday whose
// deadline has come; this evening's to-dos in a part of their own at the end. The day part is grouped by
// project and area when the setting says so. To-dos that reached Today after the acknowledged day carry
// a new mark with a notice; a new to-do goes directly under the selected row.
//
// The marks object is the shell's, kept across list switches; the settings give the grouping and the
// acknowledged day (TodaySeenOn), whose value every Build and a dismissed notice publish to the
// baseline for the writer thread. UI thread only.
class TodayList final : public ListDefinition {
    Q_OBJECT

public:
    // Null arguments fail with ArgumentNullException ("store", "time", "marks", "settings", "baseline").
    TodayList(std::shared_ptr<Sync::Client::LocalStore> store, std::shared_ptr<Foundation::TimeProvider> time,
              std::shared_ptr<TodayNewMarks> marks, AppSettings* settings, std::shared_ptr<TodayBaseline> baseline,
              QObject* parent = nullptr);
    ~TodayList() override;

    static TodoListOptions DefaultOptions();

    TodoListOptions Options() const override { return DefaultOptions(); }
    Views::RowView RowView() const override { return Views::RowView::Today; }
    bool SupportsTagFilter() const override { return true; }
    bool ShowsTodayMark() const override { return false; }
    // Today, in the evening under the "evening" header, with the project or area of a group header.
    Sync::Client::Commands::NewTodoPlace NewTodoPlaceIn(const std::optional<QString>& groupKey) const override;
    std::optional<TodayCreationContext> NewTodoCreation(const QList<QObject*>& items, TodoItem* anchor) override;
    std::optional<TodayCreationRanks> NewTodoCreationRanks(const QList<QObject*>& items, TodoItem* draft,
                                                           TodoItem* rowAbove, QChar rankDigit) override;
    // The number of marked to-dos as text; none when nothing is marked.
    std::optional<QString> NoticeText() const override;
    // Acknowledges today: stores it as TodaySeenOn, saves, publishes it and raises Changed.
    void NoticeDismissed() override;
    bool MarkViewed(const QString& todoId) override;
    // Once built, while the grouping and the acknowledged day are as that Build found them: the entries
    // follow the store (the marks a user action consumes touch their rows, which the list view then dresses
    // again).
    bool EntriesFollowStore() const override;
    bool TextsStayInOwnRow() const override { return true; }
    // Each written to-do read through Today's one-row statement, put at its rank in the day or the evening
    // part, its new mark observed. Grouped, a day row goes to its project's or area's group (the group and
    // its header made when it had no rows), a group left without rows goes, and the project headers take
    // their projects' progress again.
    bool PatchEntries(EntryEdits& edits, const QStringList& todoIds, Foundation::Date today,
                      const Foundation::Culture* culture) override;
    // Stores today as TodaySeenOn on first use (so the first day marks nothing), publishes the baseline,
    // refreshes the marks with every shown to-do and answers the entries with their new marks.
    ListEntries Build(Foundation::Date today, const Foundation::Culture* culture) override;

private:
    std::shared_ptr<Sync::Client::LocalStore> m_store;
    std::shared_ptr<Foundation::TimeProvider> m_time;
    std::shared_ptr<TodayNewMarks> m_marks;
    AppSettings* m_settings;
    std::shared_ptr<TodayBaseline> m_baseline;
    // What the last Build went by.
    bool m_built = false;
    bool m_builtGrouped = false;
    std::optional<QString> m_builtSeenOn;
};

} // namespace Quillmere::Tasks::App::Views
