#pragma once

#include "Quillmere.Tasks.App/Lists/ListDefinition.h"

#include <memory>

namespace Quillmere::Foundation {
class TimeProvider;
}
namespace Quillmere::Tasks::Sync::Client {
class LocalStore;
}

namespace Quillmere::Tasks::App::Views {

// The day groups of the Logbook.
class LogbookGroups {
public:
    // The local date of a completion text, read by the store's own completion rule (a text without
    // offset is UTC); none when it is missing or unreadable. A null provider: ArgumentNullException
    // ("time").
    static std::optional<Foundation::Date> LocalDay(const std::optional<QString>& completion,
                                                    const Foundation::TimeProvider* time);
    // "Logbook_Today", "Logbook_Yesterday", else the short month and day, with the year when it is not
    // today's. A null culture: ArgumentNullException ("culture").
    static QString Title(Foundation::Date day, Foundation::Date today, const Foundation::Culture* culture);
    // "day:" + the day's number since 0001-01-01, or "day:none".
    static QString Key(const std::optional<Foundation::Date>& day);
};

// What was completed or cancelled and has been logged, newest first, under a header per local day:
// to-dos a page at a time (100 more per click on the footer link), logged projects all at once.
class LogbookList final : public ListDefinition {
    Q_OBJECT

public:
    static constexpr int PageStep = 100;

    // A null store or provider: ArgumentNullException ("store", "time").
    LogbookList(std::shared_ptr<Sync::Client::LocalStore> store, std::shared_ptr<Foundation::TimeProvider> time,
                QObject* parent = nullptr);

    static TodoListOptions DefaultOptions();

    TodoListOptions Options() const override { return DefaultOptions(); }
    Views::RowView RowView() const override { return Views::RowView::Logbook; }
    bool CanReorder() const override { return false; }
    bool SupportsTagFilter() const override { return true; }
    std::optional<QString> FooterLinkText() const override;
    void FooterLinkInvoked() override;
    ListEntries Build(Foundation::Date today, const Foundation::Culture* culture) override;

    int PageSize() const { return m_pageSize; }
    bool HasMore() const { return m_hasMore; }

private:
    std::shared_ptr<Sync::Client::LocalStore> m_store;
    std::shared_ptr<Foundation::TimeProvider> m_time;
    int m_pageSize = PageStep;
    bool m_hasMore = false;
};

} // namespace Quillmere::Tasks::App::Views
