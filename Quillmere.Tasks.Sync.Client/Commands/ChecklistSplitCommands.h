#pragma once

#include "Quillmere.Tasks.Sync.Client/ChecklistRow.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ChecklistDraft.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ChecklistSplitKey.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ChecklistSplitResult.h"
#include "Quillmere.Tasks.Sync.Client/Commands/FieldChange.h"

#include <QChar>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace Quillmere::Tasks::Sync::Client::Commands {

// Plans the checklist editor's line edits: Enter splits a line (or drafts a new empty one), Backspace
// at the start of a line joins it to the line above or deletes an empty line, Delete at the end of a
// line joins the line below, and Backspace or Delete remove a selection. Rows are given in display
// order; positions are UTF-16 code units. Nothing is written.
class ChecklistSplitCommands {
public:
    // text: what the line's text field holds now. Null text: ArgumentNullException("text"); empty id
    // source: ArgumentNullException("newId"); an undefined key: ArgumentOutOfRangeException("key"); an
    // item not among the rows: ArgumentException "Unknown checklist item" ("itemId"); a bad selection:
    // see ValidateSelection. New ids are checked as by NewId.
    static ChecklistSplitResult Create(const QList<ChecklistRow>& current, const QString& itemId, const QString& text,
                                       qsizetype selectionStart, qsizetype selectionLength, ChecklistSplitKey key,
                                       QChar rankDigit, const std::function<QString()>& newId, bool draftsAllowed);

    // Stores a drafted line once it has text; with empty text the draft stays pending. When the
    // draft's key no longer fits right after its item, the line still lands there (with fresh keys
    // made with the draft key's device digit). Null draft, text or id source:
    // ArgumentNullException("draft", "text" or "newId").
    static ChecklistSplitResult CommitDraft(const QList<ChecklistRow>& current, const ChecklistDraft* draft,
                                            const QString& text, const std::function<QString()>& newId);

    // ArgumentOutOfRangeException("start") with "Selection is outside the text" or "Selection splits a
    // UTF-16 surrogate pair".
    static void ValidateSelection(const QString& text, qsizetype start, qsizetype length);

    // A new id from the source: a null one fails with ArgumentNullException("id"), an empty one with
    // ArgumentException ("id"), one already among the rows or taken with ArgumentException
    // "New checklist id already exists" ("newId").
    static QString NewId(const QList<ChecklistRow>& current, const std::function<QString()>& newId,
                         const QStringList& taken = {});

    // The change shapes.
    static FieldChange CreateItem(const QString& id, const QString& todoId, const QString& rank, const QString& title,
                                  bool checked = false);
    static std::optional<FieldChange> Rename(const ChecklistRow& row, const QString& title);
    static FieldChange Delete(const ChecklistRow& row);
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
