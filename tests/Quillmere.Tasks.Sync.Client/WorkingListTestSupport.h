/*
 * Opens a store in a temporary folder and fills it by appending one operation per field, so tests
 * read their lists back through the store's own queries. The short writers build on Put, which
 * stamps operations from a private counter. That counter is separate from the fake time provider:
 * SetNow moves the store's idea of now and leaves the stamps alone.
 */
#pragma once

#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include "tests/Quillmere.Tasks.Sync.Client/StoreTestSupport.h"
#include "tests/common/TestSupport.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

#include <memory>

namespace Quillmere::Testing {

// A real store on a fake clock, with short writers for the projection fields the read queries use.
class QueryStore {
public:
    // The starting instant is the same for every zone; the zone only changes which local day and
    // wall time it falls on.
    explicit QueryStore(const QByteArray& zone = "UTC")
        : time(std::make_shared<Foundation::FakeTimeProvider>(
              Foundation::Instant::FromDateAndTime(Foundation::Date::FromYmd(2024, 5, 1), 12, 0, 0),
              QTimeZone(zone)))
    {
        store = OpenStore(folder.File(QStringLiteral("queries.db")), time);
    }

    // The instant of a local wall time in the fake clock's zone.
    Foundation::Instant Local(int y, int m, int d, int hh, int mm, int ss = 0) const
    {
        // The zone's offset on that very date applies: in Berlin, 20:00 on 2024-10-27 is 19:00Z,
        // while 00:00 the same day is 22:00Z of the day before.
        return Foundation::Instant::FromQDateTime(QDateTime(QDate(y, m, d), QTime(hh, mm, ss), time->LocalTimeZone()));
    }
    void SetNow(Foundation::Instant now) { time->SetUtcNow(now); }

    void Put(const QString& type, const QString& id, const QString& field, const QString& json)
    {
        // The counter goes up before each write, so a second Put to the same field carries the
        // greater stamp. The json argument must already be JSON, with text in quotes.
        store->AppendLocal(MakeOp(type, id, field, json, Stamp(++clock)));
    }
    static QString Text(const QString& text) { return Tasks::Sync::Client::FieldJson::Of(text); }

    void Todo(const QString& id, const QString& title, const QString& rank = QString())
    {
        Put(QStringLiteral("todo"), id, QStringLiteral("title"), Text(title));
        // Without a rank no placement is written at all, which leaves it absent until the test
        // calls Place.
        if (!rank.isEmpty())
            Place(id, {}, {}, {}, rank);
    }
    void Place(const QString& id, const std::optional<QString>& project, const std::optional<QString>& heading,
               const std::optional<QString>& area, const std::optional<QString>& rank)
    {
        // Project, heading, area and rank travel in one field, so a second Place replaces all
        // four, including those passed as empty.
        Put(QStringLiteral("todo"), id, QStringLiteral("placement"),
            Tasks::Sync::Client::FieldJson::Of(Tasks::Sync::Client::TodoPlacement{project, heading, area, rank}));
    }
    void Field(const QString& id, const QString& field, const QString& json) { Put(QStringLiteral("todo"), id, field, json); }
    void Finish(const QString& id, const QString& status, const QString& completedAt)
    {
        // The time is taken as plain text so that a test can store one that cannot be parsed.
        Field(id, QStringLiteral("status"), Text(status));
        Field(id, QStringLiteral("completed_at"), Text(completedAt));
    }
    void Finish(const QString& id, Foundation::Instant at) { Finish(id, QStringLiteral("completed"), at.ToUtcText()); }
    void Project(const QString& id, const QString& title, const std::optional<QString>& area = std::nullopt,
                 const QString& rank = QStringLiteral("M"))
    {
        Put(QStringLiteral("project"), id, QStringLiteral("title"), Text(title));
        Put(QStringLiteral("project"), id, QStringLiteral("project_placement"),
            Tasks::Sync::Client::FieldJson::Of(Tasks::Sync::Client::ProjectPlacement{area, rank}));
    }
    void Area(const QString& id, const QString& title, const QString& rank = QStringLiteral("M"))
    {
        Put(QStringLiteral("area"), id, QStringLiteral("title"), Text(title));
        Put(QStringLiteral("area"), id, QStringLiteral("rank"), Text(rank));
    }
    void Heading(const QString& id, const QString& project, const QString& rank)
    {
        Put(QStringLiteral("heading"), id, QStringLiteral("title"), Text(id));
        Put(QStringLiteral("heading"), id, QStringLiteral("heading_placement"),
            Tasks::Sync::Client::FieldJson::Of(Tasks::Sync::Client::HeadingPlacement{project, rank}));
    }
    void Flag(const QString& type, const QString& id, const QString& field, bool on = true)
    {
        Put(type, id, field, on ? QStringLiteral("true") : QStringLiteral("false"));
    }

    void UseMode(const QString& mode, std::optional<Foundation::Instant> through = std::nullopt)
    {
        // Without a cutoff the policy gets an empty one, so nothing carries over from an earlier
        // call's argument.
        std::optional<Foundation::OffsetInstant> logged;
        if (through)
            logged = Foundation::OffsetInstant{*through, 0};
        store->SetLogbookPolicy(Tasks::Sync::Client::LogbookPolicy(mode, logged));
    }

    template <typename Row>
    static QStringList Ids(const QList<Row>& rows)
    {
        // Row order is kept, so comparing the result with a list checks the order as well as the
        // contents.
        QStringList ids;
        for (const auto& row : rows)
            ids.append(row.Id);
        return ids;
    }

    // Members are destroyed in reverse order, so this store reference is released before the
    // folder that holds its database file.
    TempFolder folder;
    std::shared_ptr<Foundation::FakeTimeProvider> time;
    std::shared_ptr<Tasks::Sync::Client::LocalStore> store;
    qint64 clock = 1'700'000'000'000;
};

} // namespace Quillmere::Testing
