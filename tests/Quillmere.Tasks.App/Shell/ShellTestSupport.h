/*
 * Gives shell tests a store they can fill row by row and settings that start and end without a
 * selected list, collapsed areas or a Today baseline. The row helpers turn plain values into
 * LocalField entries and hand them to Write, which sends them through the store writer as one
 * local action and returns once it has run, so the next statement of a test can rely on the row.
 * Text has to wrap plain strings on the way, because field values are JSON. The trace helpers only
 * read what the log provider holds.
 */
#pragma once

// Shared by the shell's tests: an open AppData store in a temporary folder with a fixed local day,
// writes through the store writer as the user's local actions, the focus trace, and fresh settings.

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.App/Host/AppData.h"
#include "Quillmere.Tasks.App/Host/SettingsFile.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Logging/FileLoggerProvider.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ContactCommands.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/LocalActions.h"
#include "Quillmere.Tasks.Sync.Client/Placements.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include "tests/Quillmere.Tasks.App/Host/HostTestSupport.h"
#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"

#include <QFile>
#include <QTimeZone>

#include <memory>
#include <optional>

namespace Quillmere::Testing {

class ShellFixture : public OpenStoreFixture {
protected:
    using LocalField = Tasks::Sync::Client::LocalField;

    // AppSettings::Current() is shared by all tests of the process, so what an earlier test left
    // there would otherwise decide what this one shows. Only these three settings are reset here;
    // a test that changes another one has to put it back itself.
    void SetUp() override
    {
        OpenStoreFixture::SetUp();
        Tasks::App::AppSettings& current = Tasks::App::AppSettings::Current();
        current.SelectedList.reset();
        current.CollapsedAreas = QStringList();
        current.TodaySeenOn.reset();
        current.Save();
    }
    // Resets the settings before the base fixture goes down, the reverse of the order in SetUp.
    void TearDown() override
    {
        Tasks::App::AppSettings& current = Tasks::App::AppSettings::Current();
        current.SelectedList.reset();
        current.CollapsedAreas = QStringList();
        current.TodaySeenOn.reset();
        current.Save();
        OpenStoreFixture::TearDown();
    }

    // Makes the JSON string that a LocalField value needs. A value that is JSON already, such as
    // the true in InboxTodo, goes in without it.
    static QString Text(const QString& text) { return Tasks::Sync::Client::FieldJson::Of(text); }

    // One user local action through the writer; waits until it has run.
    void Write(const QList<LocalField>& fields)
    {
        const auto clock = Tasks::App::AppData::Clock();
        // The lambda runs on the writer, not here, so it takes its own copies of the clock and the
        // fields.
        const QFuture<int> done =
            Tasks::App::AppData::Writer()->Run<int>([clock, fields](Tasks::Sync::Client::LocalStore& store) {
                Tasks::Sync::Client::LocalActions::WriteLocalAction(&store, clock.get(), fields, {});
                return 0;
            });
        Pumped(nullptr, done);
    }
    void Set(const QString& type, const QString& id, const QString& field, const QString& json)
    {
        Write({LocalField{type, id, field, json}});
    }
    // An argument left out writes no field at all, rather than an empty one. The last value of the
    // placement joins M and the id, so t1 gives Mt1 and two to-dos of one project never share it.
    void Todo(const QString& id, const QString& title, const std::optional<QString>& when = std::nullopt,
              const std::optional<QString>& deadline = std::nullopt, const std::optional<QString>& project = std::nullopt)
    {
        QList<LocalField> fields{{u"todo"_qs, id, u"title"_qs, Text(title)}};
        if (when)
            fields.append({u"todo"_qs, id, u"when_date"_qs, Text(*when)});
        if (deadline)
            fields.append({u"todo"_qs, id, u"deadline"_qs, Text(*deadline)});
        if (project)
            fields.append({u"todo"_qs, id, u"placement"_qs,
                           Tasks::Sync::Client::FieldJson::Of(
                               Tasks::Sync::Client::TodoPlacement{project, std::nullopt, std::nullopt, u"M"_qs + id})});
        Write(fields);
    }
    // A to-do in the Inbox.
    void InboxTodo(const QString& id, const QString& title)
    {
        Write({{u"todo"_qs, id, u"title"_qs, Text(title)}, {u"todo"_qs, id, u"inbox"_qs, u"true"_qs}});
    }
    // Status and time go in one action, so nothing sees a completed to-do without its time. The
    // time is 10:00 UTC on the fixture's own day, two hours before its noon.
    void Complete(const QString& id)
    {
        Write({{u"todo"_qs, id, u"status"_qs, Text(u"completed"_qs)},
               {u"todo"_qs, id, u"completed_at"_qs, Text(u"2024-05-01T10:00:00.0000000Z"_qs)}});
    }
    // Projects written without a rank all share M; a test that depends on their order has to pass
    // ranks of its own.
    void Project(const QString& id, const QString& title, const std::optional<QString>& area = std::nullopt,
                 const QString& rank = u"M"_qs)
    {
        Write({{u"project"_qs, id, u"title"_qs, Text(title)},
               {u"project"_qs, id, u"project_placement"_qs,
                Tasks::Sync::Client::FieldJson::Of(Tasks::Sync::Client::ProjectPlacement{area, rank})}});
    }
    void Area(const QString& id, const QString& title, const QString& rank = u"M"_qs)
    {
        Write({{u"area"_qs, id, u"title"_qs, Text(title)}, {u"area"_qs, id, u"rank"_qs, Text(rank)}});
    }
    // Takes the fields from the app's own create command, so a test contact has what a contact
    // made by that command has.
    void Person(const QString& id, const QString& title)
    {
        QList<LocalField> fields;
        for (const auto& [field, value] : Tasks::Sync::Client::Commands::ContactCommands::Create(id, title).Fields)
            fields.append({u"contact"_qs, id, field, value});
        Write(fields);
    }

    // The focus trace lines written so far.
    static QStringList Trace()
    {
        const auto provider = Tasks::App::Logging::AppLog::Provider();
        // Without a provider there is no trace, and the callers get an empty list.
        return provider ? provider->FocusHistory() : QStringList();
    }
    // Counts lines, not matches: a line that holds the phase twice adds one. The match is on any
    // part of the line, so a short phase also counts lines where it is part of a longer word.
    static int TraceCount(const QString& phase)
    {
        int count = 0;
        for (const QString& line : Trace())
            count += line.contains(phase) ? 1 : 0;
        return count;
    }

    // As a member it is in place before SetUp runs and stays until after TearDown.
    LanguageScope language;
    // Wednesday 1 May 2024, noon UTC, in UTC.
    std::shared_ptr<Foundation::FakeTimeProvider> time = std::make_shared<Foundation::FakeTimeProvider>(
        Foundation::Instant::FromDateAndTime(Foundation::Date::FromYmd(2024, 5, 1), 12, 0, 0), QTimeZone("UTC"));
};

} // namespace Quillmere::Testing
