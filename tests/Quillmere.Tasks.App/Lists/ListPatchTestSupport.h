// What the list patch tests compare: every property a row shows, the list's chrome, and the rows a full
// read of the list makes; and the list view over a real store and writer they compare it in.
#pragma once

#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.App/Lists/GroupHeader.h"
#include "Quillmere.Tasks.App/Lists/HeadingItem.h"
#include "Quillmere.Tasks.App/Lists/InboxDepartureNotice.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/ListActions.h"
#include "Quillmere.Tasks.App/Lists/ListDefinition.h"
#include "Quillmere.Tasks.App/Lists/ListRows.h"
#include "Quillmere.Tasks.App/Lists/ProjectItem.h"
#include "Quillmere.Tasks.App/Lists/TagFilterBar.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.Sync.Client/Commands/SeriesSnapshot.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"
#include "tests/Quillmere.Tasks.App/Lists/ListViewTestSupport.h"
#include "tests/Quillmere.Tasks.App/Lists/SteppedPauseTimers.h"
#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"

#include <QCoreApplication>
#include <QList>
#include <QMenu>
#include <QString>
#include <QStringList>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace Quillmere::Testing {

inline QString Text(const std::optional<QString>& text)
{
    return text ? u'"' + *text + u'"' : QStringLiteral("-");
}
inline QString Flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// The repeat state a row shows.
inline QString Describe(const std::optional<Tasks::Sync::Client::Commands::SeriesSnapshot>& series)
{
    if (!series)
        return QStringLiteral("-");
    return series->TemplateId + u' ' + series->Role + u' ' + series->Rule + u" paused "_qs + Flag(series->Paused) +
           u" ended "_qs + Flag(series->Ended) + u" previous "_qs + Text(series->PreviousCopyId) + u" next "_qs +
           Flag(series->CanCreateNext) + u" deadline "_qs + Flag(series->DeadlineWaiting);
}

// A row's kind, key and every property it shows.
inline QString Describe(const QObject* row)
{
    using namespace Tasks::App;
    using namespace Tasks::App::Views;
    if (const auto* todo = qobject_cast<const TodoItem*>(row)) {
        return u"todo "_qs + todo->Id() + u" title "_qs + Text(todo->Title()) + u" rank "_qs + Text(todo->Rank()) +
               u" status "_qs + todo->Status() + u" completed "_qs + Text(todo->CompletedAt()) + u" check "_qs +
               QString::number(int(todo->Check())) + Flag(todo->CheckEnabled()) + Flag(todo->FaintCheck()) +
               u" tags "_qs + todo->TagIds().join(u',') + Flag(todo->HasTags()) + u" when "_qs +
               Text(todo->WhenDate()) + Flag(todo->WhenEvening()) + u" today "_qs + Flag(todo->IsToday()) +
               u" deadline "_qs + Text(todo->Deadline()) + Text(todo->DeadlineText()) + Flag(todo->DeadlineIsUrgent()) +
               u" reminder "_qs + Text(todo->Reminder()) + Flag(todo->HasReminder()) + u" repeat "_qs +
               Text(todo->RepeatRule()) + Text(todo->SeriesId()) + Flag(todo->Repeats()) + u" series "_qs +
               Describe(todo->Series()) + u" notes "_qs + Flag(todo->HasNotes()) + u" checklist "_qs +
               Flag(todo->HasChecklist()) + u" person "_qs + Text(todo->PersonName()) + u" subtitle "_qs +
               Text(todo->Subtitle()) + u" highlight "_qs + Text(todo->Highlight()) + u" capsule "_qs +
               Text(todo->Capsule()) + u" new "_qs + Flag(todo->HasNewMark()) + u" expanded "_qs +
               Flag(todo->IsExpanded());
    }
    if (const auto* header = qobject_cast<const GroupHeader*>(row))
        return u"header "_qs + header->Key() + u" title "_qs + Text(header->Title()) + u" glyph "_qs +
               Text(header->Glyph()) + u" project "_qs + Text(header->ProjectId()) + u" caption "_qs +
               Text(header->Caption()) + u" link "_qs + Text(header->Link()) + u" icon "_qs + Text(header->Icon()) +
               u" fraction "_qs + (header->Fraction() ? QString::number(*header->Fraction()) : u"-"_qs) +
               u" count "_qs + (header->Count() ? QString::number(*header->Count()) : u"-"_qs);
    if (const auto* heading = qobject_cast<const HeadingItem*>(row))
        return u"heading "_qs + heading->Id() + u" title "_qs + Text(heading->Title()) + u" rank "_qs +
               Text(heading->Rank());
    if (const auto* project = qobject_cast<const ProjectItem*>(row))
        return u"project "_qs + project->Id() + u" title "_qs + Text(project->Title()) + u" subtitle "_qs +
               Text(project->Subtitle()) + u" fraction "_qs + QString::number(project->Fraction()) + u" count "_qs +
               (project->Count() ? QString::number(*project->Count()) : u"-"_qs);
    if (const auto* notice = qobject_cast<const InboxDepartureNotice*>(row))
        return u"departures "_qs + notice->Message();
    return u"row"_qs;
}

// Every row the view shows, in order, then what the list shows around them: its footer link, notice,
// the Log completed button and the rows its tag filter offers tags of.
inline QStringList Describe(Tasks::App::Views::TodoListView& view, Tasks::App::Views::ListDefinition& list)
{
    QStringList shown;
    for (const QObject* row : view.Items().Rows())
        shown.append(Describe(row));
    shown.append(u"footer "_qs + Text(list.FooterLinkText()));
    shown.append(u"notice "_qs + Text(list.NoticeText()));
    shown.append(u"log completed "_qs + Flag(view.Rows().LogCompletedShown()));
    QStringList tagged;
    for (const auto& row : list.TagSourceRows({}))
        tagged.append(row.Id + u' ' + row.Tags.value_or(u"-"_qs));
    shown.append(u"tag rows "_qs + tagged.join(u", "_qs));
    // The tag filter bar: collapsed, or its chips (checked marked) and the More menu's tags.
    const Tasks::App::Controls::TagFilterBar* bar = view.TagFilter();
    QStringList chips;
    if (!bar->isHidden()) {
        for (const QToolButton* chip : bar->Chips())
            chips.append(chip->objectName() + (chip->isChecked() ? u"*"_qs : QString()));
        if (bar->MoreMenu())
            for (const QAction* action : bar->MoreMenu()->actions())
                chips.append(action->objectName() + (action->isChecked() ? u"*"_qs : QString()));
    }
    shown.append(u"tag bar "_qs + (bar->isHidden() ? u"collapsed"_qs : chips.join(u' ')));
    return shown;
}

// Reads the list whole and answers whether that changed nothing the view shows: the same row objects
// in the same order, each showing the same, and the same chrome.
inline ::testing::AssertionResult FullReadAgrees(Tasks::App::Views::TodoListView& view,
                                                 Tasks::App::Views::ListDefinition& list)
{
    const QList<QObject*> rows = view.Items().Rows();
    const QStringList shown = Describe(view, list);
    view.Rows().ForgetEntries();
    view.Refresh();
    const QStringList whole = Describe(view, list);
    if (view.Items().Rows() == rows && whole == shown)
        return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    if (view.Items().Rows() != rows)
        failure << "other row objects. ";
    failure << "shown:\n"
            << shown.join(u'\n').toStdString() << "\n--- read whole ---\n"
            << whole.join(u'\n').toStdString();
    return failure;
}

// The order the lists give rows of one place: two open to-do rows next to each other with the same
// project, heading and area stand by rank (none first), then id. A row shown done keeps the place it
// had (its completion pause, a completion the logbook still holds back) and is passed over; rows below
// the Inbox's departure notice are not in the list's order.
inline ::testing::AssertionResult SamePlaceRowsByRank(const Tasks::App::Views::TodoListView& view)
{
    using Tasks::App::TodoItem;
    const Tasks::App::TodoItem* previous = nullptr;
    for (const QObject* row : view.Items().Rows()) {
        if (qobject_cast<const Tasks::App::Views::InboxDepartureNotice*>(row))
            break;
        const auto* todo = qobject_cast<const TodoItem*>(row);
        if (todo && todo->Check() != Tasks::App::TodoCheck::Open)
            continue;
        if (todo && previous && todo->Row() && previous->Row()) {
            const auto& a = *previous->Row();
            const auto& b = *todo->Row();
            if (a.ProjectId == b.ProjectId && a.HeadingId == b.HeadingId && a.AreaId == b.AreaId) {
                const int byRank = !a.Rank || !b.Rank ? int(b.Rank.has_value()) - int(a.Rank.has_value())
                                                      : QString::compare(*b.Rank, *a.Rank, Qt::CaseSensitive);
                if (byRank < 0 || (byRank == 0 && QString::compare(b.Id, a.Id, Qt::CaseSensitive) < 0))
                    return ::testing::AssertionFailure()
                           << a.Id.toStdString() << " (" << a.Rank.value_or(u"-"_qs).toStdString() << ") stands before "
                           << b.Id.toStdString() << " (" << b.Rank.value_or(u"-"_qs).toStdString() << ")";
            }
        }
        previous = todo;
    }
    return ::testing::AssertionSuccess();
}

// A list view over a real store and writer, completion pauses on a stepped clock. The store is seeded
// before Start; later writes go through the writer as a sync's do, and Write waits until the view
// refreshed after them.
template <typename Base = ::testing::Test> class ListPatchFixture : public Base {
protected:
    void TearDown() override
    {
        view.reset();
        list.reset();
        if (writer)
            writer->Dispose();
        writer.reset();
    }

    // Shows the list; through the writer the test made for it, else a new one.
    void Start(std::unique_ptr<Tasks::App::Views::ListDefinition> shown)
    {
        using namespace std::chrono_literals;
        if (!writer)
            writer = std::make_shared<Tasks::Sync::Client::StoreWriter>(Q().store);
        view = std::make_unique<Tasks::App::Views::TodoListView>(Q().store, writer, Q().time);
        view->resize(480, 640);
        view->Actions().UsePauseTimers(timers.Factory(), 1000ms);
        settled.Follow(*writer, Q().store.get());
        list = std::move(shown);
        view->Bind(list.get(), QStringLiteral("list:test"));
    }

    // Writes on the writer thread; with a day change, the clock passes midnight after the write and
    // before the refresh it causes.
    void Write(const std::function<void(QueryStore&)>& write, bool dayChanges = false)
    {
        using namespace std::chrono_literals;
        const int before = settled.Seen();
        writer->Post([this, write](Tasks::Sync::Client::LocalStore&) { write(Q()); });
        if (dayChanges) {
            writer->Flush().waitForFinished();
            Q().time->Advance(24h);
        }
        ASSERT_TRUE(settled.WaitPast(before));
        QCoreApplication::processEvents();
    }

    // Waits until everything a list action posted is written (a command may post more than one job) and
    // the view refreshed after it.
    void Settle()
    {
        for (int round = 0; round < 2; ++round) {
            writer->Flush().waitForFinished();
            EXPECT_TRUE(settled.WaitAnswered()) << "the writer never told the view of its changes";
            QCoreApplication::processEvents();
        }
    }

    QueryStore& Q() const { return *store; }

    LanguageScope language;
    std::unique_ptr<QueryStore> store = std::make_unique<QueryStore>();
    SteppedTimers timers;
    Tasks::App::AppSettings settings;
    std::shared_ptr<Tasks::Sync::Client::StoreWriter> writer;
    std::unique_ptr<Tasks::App::Views::ListDefinition> list;
    std::unique_ptr<Tasks::App::Views::TodoListView> view;
    SettledMarks settled;
};

} // namespace Quillmere::Testing
