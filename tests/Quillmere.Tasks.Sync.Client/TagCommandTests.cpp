/*
 * Checks the commands that turn an edit of tags into a list of field changes. Each takes its rows
 * by pointer and returns the changes without touching a store; every change pairs the new JSON
 * values with the inverse values that restore the old ones. The expected lists are compared whole,
 * so the order of the changes is checked as well as their content. Small builders at the top make
 * the rows and the tag-list changes that the tests share.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/TagCommands.h"

#include "tests/Quillmere.Tasks.Sync.Client/CommandsTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/SidebarTestSupport.h"

namespace {

using namespace Quillmere::Tasks::Sync::Client;
using namespace Quillmere::Tasks::Sync::Client::Commands;
using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Testing::ArgumentFailure;

TodoState Todo(const QString& id, const QStringList& tags)
{
    TodoState state;
    state.Id = id;
    state.TagIds = tags;
    return state;
}

// The title is derived from the id, so Tag("a") is titled "Tag a"; the rename test relies on that.
// The shortcut comes before the parent, so a tag with only a parent has to pass nullopt first.
TagRow Tag(const QString& id, const std::optional<QString>& shortcut = std::nullopt,
           const std::optional<QString>& parent = std::nullopt)
{
    TagRow tag;
    tag.Id = id;
    tag.Title = u"Tag "_qs + id;
    tag.ParentId = parent;
    tag.Shortcut = shortcut;
    return tag;
}

// Takes both lists as JSON text, so the order of the ids and any duplicates are compared too.
FieldChange Tags(const QString& id, const QString& json, const QString& inverse)
{
    return FieldChange{id, {{u"tags"_qs, json}}, {{u"tags"_qs, inverse}}};
}

// One row without the tag is enough to make the toggle add. Here t2 already has g and yields no
// change, while t1 and t3 get it at the end of their lists.
TEST(TagCommands, ToggleAddsToRowsWithoutTheTagOnly)
{
    const QList<TodoState> rows{Todo(u"t1"_qs, {u"x"_qs}), Todo(u"t2"_qs, {u"g"_qs, u"x"_qs}), Todo(u"t3"_qs, {})};
    const QList<FieldChange> expected{
        Tags(u"t1"_qs, u"[\"x\",\"g\"]"_qs, u"[\"x\"]"_qs),
        Tags(u"t3"_qs, u"[\"g\"]"_qs, u"[]"_qs),
    };
    EXPECT_EQ(TagCommands::Toggle(&rows, u"g"_qs), expected);
}

// Both rows carry g, so the toggle removes it. The inverse holds the full old list, duplicates
// included, so undoing restores it exactly.
TEST(TagCommands, ToggleRemovesWhenEveryRowCarriesIt)
{
    const QList<TodoState> rows{Todo(u"t1"_qs, {u"g"_qs, u"x"_qs, u"g"_qs}), Todo(u"t2"_qs, {u"g"_qs})};
    const QList<FieldChange> expected{
        Tags(u"t1"_qs, u"[\"x\",\"g\"]"_qs, u"[\"g\",\"x\",\"g\"]"_qs), // only the first occurrence goes
        Tags(u"t2"_qs, u"[]"_qs, u"[\"g\"]"_qs),
    };
    EXPECT_EQ(TagCommands::Toggle(&rows, u"g"_qs), expected);
}

TEST(TagCommands, ToggleComparesIdsOrdinallyAndIgnoresEmptySelections)
{
    // An empty selection has no row without the tag and none with it; the result is simply no
    // changes.
    const QList<TodoState> none;
    EXPECT_TRUE(TagCommands::Toggle(&none, u"g"_qs).isEmpty());
    // G and g are different tags, so this row counts as not carrying g and gets it beside G.
    const QList<TodoState> rows{Todo(u"t1"_qs, {u"G"_qs})};
    EXPECT_EQ(TagCommands::Toggle(&rows, u"g"_qs),
              QList<FieldChange>{Tags(u"t1"_qs, u"[\"G\",\"g\"]"_qs, u"[\"G\"]"_qs)});
}

TEST(TagCommands, ShortcutValidity)
{
    // The list holds the edited tag itself with its shortcut q. No case may report it as the
    // previous owner, not even Q, which differs only in case.
    const QList<TagRow> tags{Tag(u"a"_qs, u"q"_qs)};
    const TagRow tag = Tag(u"a"_qs, u"q"_qs);
    const struct {
        std::optional<QString> shortcut;
        bool valid;
        QString written; // "" when nothing is written
    } cases[] = {
        {u"7"_qs, true, u"\"7\""_qs},
        {u"0"_qs, true, u"\"0\""_qs},
        {u"Z"_qs, true, u"\"Z\""_qs},
        {u"b"_qs, true, u"\"b\""_qs},
        {u""_qs, true, u"null"_qs},
        {std::nullopt, true, u"null"_qs},
        {u"q"_qs, true, u""_qs},       // its own shortcut again
        {u"Q"_qs, true, u"\"Q\""_qs},  // case-sensitive against its own
        {u"ab"_qs, false, u""_qs},
        {u"\u00e9"_qs, false, u""_qs},
        {u"\uff21"_qs, false, u""_qs},  // full-width A
        {u"!"_qs, false, u""_qs},
        {u" "_qs, false, u""_qs},
        {u"\U0001F600"_qs, false, u""_qs},
    };
    // Valid together with an empty written column means the shortcut is accepted but already in
    // place. Clearing is a real change and is written as JSON null, for an empty string just as
    // for an absent one.
    for (const auto& c : cases) {
        const TagShortcutChange change = TagCommands::SetShortcut(&tag, c.shortcut, &tags);
        const std::string label = c.shortcut ? c.shortcut->toStdString() : "(absent)";
        EXPECT_EQ(change.Valid, c.valid) << label;
        EXPECT_FALSE(change.PreviousOwner.has_value()) << label;
        if (c.written.isEmpty()) {
            EXPECT_TRUE(change.Changes.isEmpty()) << label;
        } else {
            // The inverse is the same in each case that writes, because the tag starts with q
            // every time.
            const QList<FieldChange> expected{FieldChange{u"a"_qs, {{u"shortcut"_qs, c.written}}, {{u"shortcut"_qs, u"\"q\""_qs}}}};
            EXPECT_EQ(change.Changes, expected) << label;
        }
    }
}

TEST(TagCommands, TakingAnotherTagsShortcutClearsItThereFirst)
{
    const TagRow tag = Tag(u"a"_qs);
    // Both c and d match K when case is ignored. The first match in list order is the owner, so c
    // is chosen although d has the exact letter, and d gets no change.
    const QList<TagRow> tags{tag, Tag(u"b"_qs, u"x"_qs), Tag(u"c"_qs, u"k"_qs), Tag(u"d"_qs, u"K"_qs)};
    const TagShortcutChange change = TagCommands::SetShortcut(&tag, u"K"_qs, &tags);
    EXPECT_TRUE(change.Valid);
    EXPECT_EQ(change.PreviousOwner, tags[2]);
    // The owner's change comes before the taker's, so whoever applies the list in order frees c's
    // shortcut before a receives it.
    const QList<FieldChange> expected{
        FieldChange{u"c"_qs, {{u"shortcut"_qs, u"null"_qs}}, {{u"shortcut"_qs, u"\"k\""_qs}}},
        FieldChange{u"a"_qs, {{u"shortcut"_qs, u"\"K\""_qs}}, {{u"shortcut"_qs, u"null"_qs}}},
    };
    EXPECT_EQ(change.Changes, expected);
}

TEST(TagCommands, OwnCaseChangeHasNoPreviousOwnerAndClearingLooksForNone)
{
    const TagRow tag = Tag(u"a"_qs, u"k"_qs);
    const QList<TagRow> tags{tag, Tag(u"b"_qs)};
    // The search ignores case and would find the tag itself, since k matches K. It has to be
    // skipped, or its own shortcut would be cleared before being set.
    const TagShortcutChange upper = TagCommands::SetShortcut(&tag, u"K"_qs, &tags);
    EXPECT_FALSE(upper.PreviousOwner.has_value());
    EXPECT_EQ(upper.Changes.size(), 1);

    // This tag has no shortcut, so clearing it is valid and changes nothing.
    const TagRow bare = Tag(u"b"_qs);
    const TagShortcutChange clear = TagCommands::SetShortcut(&bare, std::nullopt, &tags);
    EXPECT_EQ(clear, (TagShortcutChange{true, {}, std::nullopt}));
}

TEST(TagCommands, RenameUsesTheTitleAsTyped)
{
    const TagRow tag = Tag(u"a"_qs);
    // A title equal to the current one gives no change at all, not a change with equal sides.
    EXPECT_EQ(TagCommands::Rename(&tag, u"Tag a"_qs), std::nullopt);
    // Only an exact match counts as unchanged: a different case, added spaces and an empty title
    // are all written as typed, without trimming.
    const struct {
        QString title;
        QString json;
    } cases[] = {
        {u"tag a"_qs, u"\"tag a\""_qs},
        {u" Tag a "_qs, u"\" Tag a \""_qs},
        {u""_qs, u"\"\""_qs},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TagCommands::Rename(&tag, c.title),
                  (FieldChange{u"a"_qs, {{u"title"_qs, c.json}}, {{u"title"_qs, u"\"Tag a\""_qs}}}))
            << c.title.toStdString();
    }
    // An absent title is not the same as an empty one, so setting it to empty is a change, and its
    // inverse puts null back.
    TagRow untitled = Tag(u"u"_qs);
    untitled.Title.reset();
    EXPECT_EQ(TagCommands::Rename(&untitled, u""_qs),
              (FieldChange{u"u"_qs, {{u"title"_qs, u"\"\""_qs}}, {{u"title"_qs, u"null"_qs}}}));
}

TEST(TagCommands, DeleteLiftsChildrenClearsCarriersAndDeletesOnlyTheTag)
{
    // The tree is p > t > c1 and c2, with g under c1. Only the direct children move up to p; g
    // keeps its parent c1 and so does not appear in the result.
    const TagRow parent = Tag(u"p"_qs);
    const TagRow tag = Tag(u"t"_qs, std::nullopt, u"p"_qs);
    const QList<TagRow> tags{parent, tag, Tag(u"c1"_qs, std::nullopt, u"t"_qs), Tag(u"c2"_qs, std::nullopt, u"t"_qs),
                             Tag(u"g"_qs, std::nullopt, u"c1"_qs), Tag(u"o"_qs)};
    // The project does not carry t and must be left out. Unlike Toggle, deleting removes every
    // occurrence: t, o, t becomes just o.
    const QList<TagCarrier> carriers{
        {u"todo"_qs, u"td"_qs, {u"t"_qs, u"o"_qs, u"t"_qs}},
        {u"project"_qs, u"pr"_qs, {u"o"_qs}},
        {u"area"_qs, u"ar"_qs, {u"t"_qs}},
    };
    // Children come first, then carriers, and the deletion of the tag itself last, so applying the
    // list in order never leaves a link to a tag already deleted.
    const QList<TagEntityChange> expected{
        {u"tag"_qs, {u"c1"_qs, {{u"parent_id"_qs, u"\"p\""_qs}}, {{u"parent_id"_qs, u"\"t\""_qs}}}},
        {u"tag"_qs, {u"c2"_qs, {{u"parent_id"_qs, u"\"p\""_qs}}, {{u"parent_id"_qs, u"\"t\""_qs}}}},
        {u"todo"_qs, Tags(u"td"_qs, u"[\"o\"]"_qs, u"[\"t\",\"o\",\"t\"]"_qs)},
        {u"area"_qs, Tags(u"ar"_qs, u"[]"_qs, u"[\"t\"]"_qs)},
        {u"tag"_qs, {u"t"_qs, {{u"deleted"_qs, u"true"_qs}}, {{u"deleted"_qs, u"false"_qs}}}},
    };
    EXPECT_EQ(TagCommands::Delete(&tag, &tags, &carriers), expected);
}

TEST(TagCommands, DeletingATopLevelTagMakesItsChildrenTopLevel)
{
    // The children take over the deleted tag's parent, and here that is none, so their parent_id
    // becomes null.
    const TagRow tag = Tag(u"t"_qs);
    const QList<TagRow> tags{tag, Tag(u"c"_qs, std::nullopt, u"t"_qs)};
    const QList<TagCarrier> none;
    const QList<TagEntityChange> expected{
        {u"tag"_qs, {u"c"_qs, {{u"parent_id"_qs, u"null"_qs}}, {{u"parent_id"_qs, u"\"t\""_qs}}}},
        {u"tag"_qs, {u"t"_qs, {{u"deleted"_qs, u"true"_qs}}, {{u"deleted"_qs, u"false"_qs}}}},
    };
    EXPECT_EQ(TagCommands::Delete(&tag, &tags, &none), expected);
}

TEST(TagCommands, DeleteInACycleNeverMakesATagItsOwnParent)
{
    // a and b are each other's parent. Deleting a would hand b the parent of a, which is b itself,
    // so b goes to the top level instead.
    const TagRow tag = Tag(u"a"_qs, std::nullopt, u"b"_qs);
    const TagRow self = Tag(u"s"_qs, std::nullopt, u"s"_qs);
    const QList<TagRow> tags{tag, Tag(u"b"_qs, std::nullopt, u"a"_qs), self};
    const QList<TagCarrier> none;
    const QList<TagEntityChange> expected{
        {u"tag"_qs, {u"b"_qs, {{u"parent_id"_qs, u"null"_qs}}, {{u"parent_id"_qs, u"\"a\""_qs}}}},
        {u"tag"_qs, {u"a"_qs, {{u"deleted"_qs, u"true"_qs}}, {{u"deleted"_qs, u"false"_qs}}}},
    };
    EXPECT_EQ(TagCommands::Delete(&tag, &tags, &none), expected);
    // A tag that names itself as parent is not its own child.
    EXPECT_EQ(TagCommands::Delete(&self, &tags, &none),
              (QList<TagEntityChange>{
                  {u"tag"_qs, {u"s"_qs, {{u"deleted"_qs, u"true"_qs}}, {{u"deleted"_qs, u"false"_qs}}}}}));
}

TEST(TagCommands, AbsentArgumentsAreNamed)
{
    const TagRow tag = Tag(u"a"_qs);
    const QList<TagRow> tags;
    // The text after the parameter's name, so the first case expects "rows: Value cannot be null."
    const QString null = u": Value cannot be null."_qs;
    // Where several arguments are null, the case shows which is checked first: Delete with neither
    // tag nor carriers names tag. A null QString is refused even for an empty selection, while the
    // rename test above passes an empty but non-null title and gets a change.
    const QList<std::pair<QString, std::function<void()>>> cases{
        {u"rows"_qs, [] { TagCommands::Toggle(nullptr, u"g"_qs); }},
        {u"tagId"_qs, [] { const QList<TodoState> rows; TagCommands::Toggle(&rows, QString()); }},
        {u"tag"_qs, [&] { TagCommands::SetShortcut(nullptr, u"k"_qs, &tags); }},
        {u"tags"_qs, [&] { TagCommands::SetShortcut(&tag, u"k"_qs, nullptr); }},
        {u"tag"_qs, [&] { TagCommands::Rename(nullptr, u"x"_qs); }},
        {u"title"_qs, [&] { TagCommands::Rename(&tag, QString()); }},
        {u"tag"_qs, [&] { TagCommands::Delete(nullptr, &tags, nullptr); }},
        {u"tags"_qs, [&] { TagCommands::Delete(&tag, nullptr, nullptr); }},
        {u"carrying"_qs, [&] { TagCommands::Delete(&tag, &tags, nullptr); }},
    };
    for (const auto& [name, call] : cases)
        EXPECT_EQ(ArgumentFailure<ArgumentNullException>(call), name + null);
}

} // namespace
