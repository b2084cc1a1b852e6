/*
 * Works out the row menu as a flat list of plain values: no widget is touched and nothing is kept
 * between calls. RowMenuEntries appends the entries from top to bottom, so the order of its
 * statements is the order of the menu. Only Check and AllowPutBack decide which entries are
 * present; the other facts change texts and enabled states.
 */
#include "Quillmere.Tasks.App/Lists/RowMenuEntries.h"

#include "Quillmere.Tasks.App/Controls/Strings.h"

namespace Quillmere::Tasks::App::Views {

using Keyboard::ShortcutCommand;

namespace {

// Picks the plain text for a count of 0 or 1 and fills the number into the counted one from 2 up:
// a count of 3 formats 3 into it.
QString CountText(const QString& single, const QString& counted, int count)
{
    return count >= 2 ? Strings::Format(counted, {count}) : Strings::Get(single);
}

} // namespace

QString RowMenuPurgeText(int count)
{
    // Unlike CountText, only exactly 1 takes the single text here, so a count of 0 gets the
    // counted text with a 0 in it.
    return count == 1 ? Strings::Get(QStringLiteral("Trash_DeleteTodo"))
                      : Strings::Format(QStringLiteral("Trash_DeleteTodos"), {count});
}

QList<RowMenuEntry> RowMenuEntries(const RowMenuFacts& facts)
{
    using Kind = RowMenuEntry::Kind;
    const int n = facts.Count;
    QList<RowMenuEntry> entries;
    // A child entry must be added directly after its submenu with depth 1, since its position and
    // depth are all that tie it to that submenu.
    const auto add = [&](const QString& id, const QString& text, std::optional<char16_t> glyph,
                         std::optional<ShortcutCommand> shortcut, bool enabled, int depth = 0,
                         Kind kind = Kind::Action) {
        entries.append(RowMenuEntry{kind, id, text, glyph, shortcut, depth, enabled});
    };
    const auto separator = [&] { entries.append(RowMenuEntry{Kind::Separator, {}, {}, {}, {}, 0, true}); };
    const auto text = [](const char* key) { return Strings::Get(QString::fromLatin1(key)); };

    if (facts.Check == CheckMode::Reopen)
        add(u"RowReactivate"_qs, text("RowMenu_Reactivate"), u'\xE7A7', {}, true);
    if (facts.AllowPutBack)
        add(u"PutBack"_qs, text("RowMenu_PutBack"), u'\xE7A7', {}, true);
    add(u"RowWhen"_qs, text("RowMenu_When"), u'\xE787', ShortcutCommand::WhenPicker, true);
    add(u"RowMove"_qs, CountText(u"RowMenu_Move"_qs, u"RowMenu_MoveCount"_qs, n), u'\xE8DE', ShortcutCommand::Move,
        facts.AllowTrash);
    add(u"RowTags"_qs, text("RowMenu_Tags"), u'\xE8EC', ShortcutCommand::Tags, true);
    add(u"RowPerson"_qs, text("RowMenu_Person"), u'\xE77B', ShortcutCommand::Person, true);
    add(u"RowDeadline"_qs, text("RowMenu_Deadline"), u'\xE7BA', ShortcutCommand::DeadlinePicker, true);

    // The submenu and both its children share this flag, so they cannot disagree. One closed
    // target among several, or a list whose check reopens, disables all three.
    const bool completable = facts.Check == CheckMode::Complete && facts.AllOpen;
    add(u"RowComplete"_qs, text("RowMenu_Complete"), {}, {}, completable, 0, Kind::Submenu);
    add(u"RowMarkCompleted"_qs, text("RowMenu_MarkCompleted"), {}, ShortcutCommand::Complete, completable, 1);
    add(u"RowMarkCanceled"_qs, text("RowMenu_MarkCanceled"), {}, ShortcutCommand::Cancel, completable, 1);

    add(u"RowShortcuts"_qs, text("RowMenu_Shortcuts"), {}, {}, true, 0, Kind::Submenu);
    add(u"RowToday"_qs, text("RowMenu_Today"), {}, ShortcutCommand::Today, true, 1);
    add(u"RowEvening"_qs, text("RowMenu_Evening"), {}, ShortcutCommand::Evening, true, 1);
    add(u"RowSomeday"_qs, text("RowMenu_Someday"), {}, ShortcutCommand::Someday, true, 1);
    add(u"RowClear"_qs, text("RowMenu_Clear"), {}, ShortcutCommand::Anytime, true, 1);
    separator();

    add(u"RowRepeat"_qs, text("RowMenu_Repeat"), u'\xE8EE', ShortcutCommand::Repeat, n == 1);
    add(u"RowDuplicate"_qs, CountText(u"RowMenu_Duplicate"_qs, u"RowMenu_DuplicateCount"_qs, n), u'\xE8C8',
        ShortcutCommand::Duplicate, facts.AllowCreate);
    // Exactly one of the two deletions is in the list, under different ids: where rows can be put
    // back it is the permanent one, which has no shortcut.
    if (facts.AllowPutBack)
        add(u"RowPurge"_qs, RowMenuPurgeText(n), u'\xE74D', {}, true);
    else
        add(u"RowDelete"_qs, CountText(u"Dialog_Delete"_qs, u"Shell_DeleteCount"_qs, n), u'\xE74D',
            ShortcutCommand::Delete, facts.AllowTrash);
    separator();

    // The specific texts need every target to be of that kind. With 3 targets, 3 in projects name
    // the project, while 2 in projects and 1 in an area fall to the general text. The test for n >
    // 0 keeps 0 == 0 from matching when there are no targets.
    const QString removeText = facts.InProject == n && n > 0    ? text("RowMenu_RemoveProject")
                               : facts.InAreaOnly == n && n > 0 ? text("RowMenu_RemoveArea")
                                                                : text("RowMenu_RemoveParent");
    // One target with a parent is enough to enable the entry, even when the others have none.
    add(u"RowRemoveParent"_qs, removeText, u'\xE8B9', {}, facts.InProject + facts.InAreaOnly > 0);
    separator();

    // The parent entry has this one path for its text and enabled state.
    add(u"RowParentList"_qs, facts.ParentTitle.value_or(text("RowMenu_ShowInArea")), u'\xE8DE',
        ShortcutCommand::ParentList, n == 1 && facts.ParentTitle.has_value());
    add(u"RowLogCompleted"_qs, text("RowMenu_LogCompleted"), u'\xE73E', ShortcutCommand::LogCompleted, true);

    // Runs after all entries are added, so it overrides every enabled state set above, including
    // those that are otherwise fixed to true. Separators are disabled too.
    if (facts.IsDraft)
        for (RowMenuEntry& entry : entries)
            entry.Enabled = false;
    return entries;
}

} // namespace Quillmere::Tasks::App::Views
