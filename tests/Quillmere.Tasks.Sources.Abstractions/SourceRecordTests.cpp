/*
 * Checks how the source record types compare and what SourceException carries. Items compare by
 * value, where a different instant counts but a different offset does not, while a connection's
 * area list compares by identity. Sample builds the reference item that the item tests copy and
 * alter.
 */
#include "Quillmere.Tasks.Sources.Abstractions/SourceConnection.h"
#include "Quillmere.Tasks.Sources.Abstractions/SourceException.h"
#include "Quillmere.Tasks.Sources.Abstractions/SourceItem.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Quillmere::Tasks::Sources::Abstractions;
using Quillmere::Foundation::Date;
using Quillmere::Foundation::OffsetInstant;

namespace {

// The text must be a valid timestamp, because the parse result is dereferenced without a check.
OffsetInstant At(const char* text)
{
    return *OffsetInstant::Parse(QString::fromLatin1(text));
}

SourceItem Sample()
{
    return SourceItem{QStringLiteral("list-1"),        QStringLiteral("task-1"),
                      QStringLiteral("Buy milk"),      QUrl(QStringLiteral("https://example.com/tasks/1")),
                      QStringLiteral("T-1"),           QStringLiteral("open"),
                      Date::FromYmd(2024, 5, 2),       QStringLiteral("Errands"),
                      At("2024-05-01T10:00:00+02:00"), QStringLiteral("two litres"),
                      QStringLiteral("Not started"),   QStringLiteral("open")};
}

} // namespace

TEST(SourceItemTest, EqualWhenBuiltFromTheSameMembers)
{
    EXPECT_EQ(Sample(), Sample());
}

TEST(SourceItemTest, DiffersWhenAnyOneMemberDiffers)
{
    // Several changes are near misses that a loose comparison would let pass: a different case in
    // AreaId, Title and Status, a trailing space in Description, and a ChangedAt later by
    // 0.0000001 s, which is 100 ns.
    const std::vector<std::pair<const char*, std::function<void(SourceItem&)>>> changes = {
        {"AreaId", [](SourceItem& i) { i.AreaId = QStringLiteral("List-1"); }},
        {"Id", [](SourceItem& i) { i.Id = QStringLiteral("task-2"); }},
        {"Title", [](SourceItem& i) { i.Title = QStringLiteral("buy milk"); }},
        {"Url", [](SourceItem& i) { i.Url = QUrl(QStringLiteral("https://example.com/tasks/2")); }},
        {"Key", [](SourceItem& i) { i.Key = std::nullopt; }},
        {"Status", [](SourceItem& i) { i.Status = QStringLiteral("Open"); }},
        {"Due", [](SourceItem& i) { i.Due = std::nullopt; }},
        {"Group", [](SourceItem& i) { i.Group = QString(); }},
        {"ChangedAt", [](SourceItem& i) { i.ChangedAt = At("2024-05-01T10:00:00.0000001+02:00"); }},
        {"Description", [](SourceItem& i) { i.Description = QStringLiteral("two litres "); }},
        {"StatusName", [](SourceItem& i) { i.StatusName = std::nullopt; }},
        {"Category", [](SourceItem& i) { i.Category = QStringLiteral("done"); }},
    };
    for (const auto& [member, change] : changes) {
        // Starting from a fresh sample keeps earlier changes out, so a failure points to the named
        // member.
        SourceItem other = Sample();
        change(other);
        EXPECT_NE(Sample(), other) << member;
    }
}

TEST(SourceItemTest, ChangedAtComparesByInstantNotOffset)
{
    // 10:00 at +02:00 and 08:00 at +00:00 are the same instant.
    SourceItem utc = Sample();
    utc.ChangedAt = At("2024-05-01T08:00:00+00:00");
    EXPECT_EQ(Sample(), utc);
}

// Two MakeAreas calls on the same input give lists that count as different, so equal contents do
// not make connections equal; sharing one list does, as long as the other members match.
TEST(SourceConnectionTest, AreaListsCompareByIdentity)
{
    const QList<SourceArea> areas{{QStringLiteral("a"), QStringLiteral("Work")}};
    const SourceAreaList shared = SourceConnection::MakeAreas(areas);
    const SourceConnection first{QStringLiteral("acc"), QStringLiteral("me@example.com"), shared};
    const SourceConnection sameList{QStringLiteral("acc"), QStringLiteral("me@example.com"), shared};
    const SourceConnection equalList{QStringLiteral("acc"), QStringLiteral("me@example.com"),
                                     SourceConnection::MakeAreas(areas)};
    EXPECT_EQ(first, sameList);
    EXPECT_NE(first, equalList);
    // The inner parentheses keep the macro from splitting the braces at their commas.
    EXPECT_NE(first, (SourceConnection{QStringLiteral("acc"), QStringLiteral("other"), shared}));
}

TEST(SourceExceptionTest, DiagnosticCodeIsNoneUntilSetAndLeavesTheRestAlone)
{
    SourceException error(SourceException::Unreachable, QStringLiteral("Could not reach the service."));
    EXPECT_FALSE(error.DiagnosticCode().has_value());
    EXPECT_FALSE(error.Inner());
    // Sets the code on the existing object; the error code and message must read the same
    // afterwards.
    error.SetDiagnosticCode(QStringLiteral("AADSTS700082"));
    EXPECT_EQ(error.DiagnosticCode(), QStringLiteral("AADSTS700082"));
    EXPECT_EQ(error.Code(), QStringLiteral("unreachable"));
    EXPECT_EQ(error.Message(), QStringLiteral("Could not reach the service."));
}
