/*
 * Keeps a to-do's notes and checklist in memory and answers the card's calls on them, so that
 * tests can compare rows and recorded writes. A checklist edit copies the rows, changes them and
 * passes the copy to Record, which must run after the change because it takes the present rows as
 * the result. The entries it makes move between undoStack and redoStack when ReplayChecklistPaste
 * puts back one of their two row lists. Operations that can be told to fail call Fail before they
 * change anything, and moves and splits answer through Finish.
 */
#pragma once

#include "Quillmere.Tasks.App/Lists/ChecklistStructuralEdit.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Cards/TodoCardHost.h"
#include "Quillmere.Tasks.Sync.Core/Rank.h"

#include <QCoreApplication>
#include <QFuture>
#include <QList>
#include <QPromise>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

namespace Quillmere::Testing {

// An in-memory card host for the card's tests, in two flavours:
// - Stored: like the host of a stored to-do. A title that is empty or equal to the model's is not
//   written; every checklist write is one entry of a history, and only a paste's entry carries a
//   replay token (so a later write hides an earlier paste from replay).
// - Draft: like the card of a new to-do. Any title is kept (an empty one too); pastes, moves and
//   splits with changes are remembered as snapshots under a token, replayable while the list still
//   equals the snapshot.
// It records every write, can throw from chosen operations, and answers MoveChecklistItem and
// SplitChecklist through futures finished at once or (Deferred) in a later turn of the event loop.
class CardHostDouble final : public Tasks::App::Views::ITodoCardHost {
public:
    enum class Flavour { Stored, Draft };
    using Row = Tasks::Sync::Client::ChecklistRow;

    explicit CardHostDouble(Flavour flavour, QString todoId = QStringLiteral("todo1"))
        : flavour(flavour), todoId(std::move(todoId))
    {
    }

    // The checklist as titles (a leading "x:" marks a checked line).
    void SetLines(const QStringList& lines)
    {
        // Only the rows are replaced; history, token and recorded writes stay as they are.
        items.clear();
        QString rank;
        int n = 0;
        for (const QString& line : lines) {
            rank = Tasks::Sync::Core::Rank::Between(rank, QString(), u'1');
            const bool checked = line.startsWith(QStringLiteral("x:"));
            // The lines "milk" and "x:eggs" give c1 "milk", unchecked, and c2 "eggs", checked. Ids
            // from NewId start with n and so cannot meet these.
            items.append(Row{QStringLiteral("c%1").arg(++n), todoId, rank, checked ? line.mid(2) : line, checked});
        }
    }
    QStringList Lines() const
    {
        QStringList lines;
        for (const Row& row : items)
            lines.append((row.Checked ? QStringLiteral("x:") : QString()) + row.Title);
        return lines;
    }

    // ---- title, notes, tags ----
    std::optional<QString> Notes(Tasks::App::TodoItem*) const override { return notes; }
    void SetNotes(Tasks::App::TodoItem*, const QString& value) override
    {
        Fail(QStringLiteral("notes"));
        notesWrites.append(value);
        notes = value;
    }
    // Fail comes before the Stored check, so a listed "title" throws even for a title that would
    // not be written.
    void SetTitle(Tasks::App::TodoItem* item, const QString& title) override
    {
        Fail(QStringLiteral("title"));
        if (flavour == Flavour::Stored && (title.isEmpty() || title == item->Title()))
            return;
        titleWrites.append(title);
        item->SetTitle(title);
    }
    QStringList TagTitles(Tasks::App::TodoItem*) const override { return tags; }

    // ---- fields ----
    Tasks::App::Controls::PopupHost* OpenProperty(Tasks::App::TodoItem*, Tasks::App::Views::CardProperty property,
                                                  QWidget* anchor) override
    {
        opened.append({property, anchor});
        return popup;
    }
    void ClearProperty(Tasks::App::TodoItem*, Tasks::App::Views::CardProperty property) override
    {
        cleared.append(property);
    }
    void Collapse(Tasks::App::TodoItem*) override { ++collapses; }

    // ---- checklist ----
    QList<Row> Checklist(Tasks::App::TodoItem*) const override { return items; }
    // Inserts behind afterId, or at the top without one. With rows c1 and c2 and afterId c1, at is
    // 1 and the new rank falls between the two. RankAt runs before the insert, while items[at] is
    // still the following row.
    QString AddChecklistItem(Tasks::App::TodoItem*, const QString& title,
                             const std::optional<QString>& afterId) override
    {
        Fail(QStringLiteral("add"));
        const QList<Row> before = items;
        const QString id = NewId();
        const int at = afterId ? IndexOf(*afterId) + 1 : 0;
        items.insert(at, Row{id, todoId, RankAt(at), title, false});
        writes.append(QStringLiteral("add ") + title);
        Record(before, false);
        return id;
    }
    void RenameChecklistItem(Tasks::App::TodoItem*, const QString& id, const QString& title) override
    {
        Fail(QStringLiteral("rename"));
        const QList<Row> before = items;
        items[IndexOf(id)].Title = title;
        writes.append(QStringLiteral("rename ") + title);
        Record(before, false);
    }
    // Does not ask Fail, so throwing has no effect here, nor in DeleteChecklistItem; an unknown id
    // still throws from IndexOf.
    void CheckChecklistItem(Tasks::App::TodoItem*, const QString& id, bool checked) override
    {
        const QList<Row> before = items;
        items[IndexOf(id)].Checked = checked;
        writes.append(QStringLiteral("check ") + id);
        Record(before, false);
    }
    void DeleteChecklistItem(Tasks::App::TodoItem*, const QString& id) override
    {
        const QList<Row> before = items;
        items.removeAt(IndexOf(id));
        writes.append(QStringLiteral("delete ") + id);
        Record(before, false);
    }

    // Takes the row's text along, so one history entry covers both the edit and the move. A move
    // past either end writes nothing, not even the text, and answers false. With "move" in
    // throwing the call itself throws; with "move later" the future fails.
    QFuture<bool> MoveChecklistItem(Tasks::App::TodoItem*, const QString& id, const QString& text, bool down) override
    {
        Fail(QStringLiteral("move"));
        if (throwing.contains(QStringLiteral("move later"))) // the writer fails: nothing written
            return Finish(false, QStringLiteral("move"));
        const QList<Row> before = items;
        const int from = IndexOf(id);
        const int to = from + (down ? 1 : -1);
        bool moved = false;
        if (from >= 0 && to >= 0 && to < items.size()) {
            Row row = items.takeAt(from);
            row.Title = text;
            items.insert(to, row);
            // The row is already in its new place, so its neighbours are to - 1 and to + 1, unlike
            // in RankAt. Moving a down in a, b, c makes b, a, c with to at 1, and a gets a rank
            // between b and c.
            items[to].Rank =
                Tasks::Sync::Core::Rank::Between(to > 0 ? *items[to - 1].Rank : QString(),
                                                 to + 1 < items.size() ? *items[to + 1].Rank : QString(), u'1');
            writes.append(QStringLiteral("move ") + id);
            moved = true;
            Record(before, flavour == Flavour::Draft);
        }
        return Finish(moved, QStringLiteral("move"));
    }

    QFuture<Tasks::Sync::Client::Commands::ChecklistSplitResult>
    SplitChecklist(Tasks::App::TodoItem*, const std::optional<QString>& itemId, const QString& text, qsizetype start,
                   qsizetype length, Tasks::Sync::Client::Commands::ChecklistSplitKey key,
                   const std::optional<QString>& afterId) override
    {
        Fail(QStringLiteral("split"));
        if (throwing.contains(QStringLiteral("split later")))
            return Finish(Tasks::Sync::Client::Commands::ChecklistSplitResult{}, QStringLiteral("split"));
        const QList<Row> before = items;
        const auto result = Tasks::App::ChecklistStructuralEdit::Create(items, todoId, itemId, afterId, text, start,
                                                                        length, key, u'1', [this] { return NewId(); });
        items = result.Rows;
        // A split without changes adds no entry and leaves the redo stack alone.
        if (!result.Changes.isEmpty()) {
            writes.append(QStringLiteral("split"));
            Record(before, flavour == Flavour::Draft);
        }
        return Finish(result, QStringLiteral("split"));
    }

    // The first line overwrites the row existingId, if given, and the others follow below it;
    // otherwise new rows go in behind afterId or at the top. In a new double, three lines pasted
    // into c1 at index 0 fill c1 and insert n1 at 1 and n2 at 2. An empty list still makes an
    // entry and returns an empty id.
    QString PasteChecklist(Tasks::App::TodoItem*, const std::optional<QString>& existingId,
                           const std::optional<QString>& afterId,
                           const QList<Tasks::Sync::Client::Commands::NewChecklistItem>& lines) override
    {
        Fail(QStringLiteral("paste"));
        const QList<Row> before = items;
        QString firstId;
        int at = 0;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i == 0 && existingId) {
                at = IndexOf(*existingId);
                items[at].Title = lines[0].Title;
                items[at].Checked = lines[0].Checked;
                firstId = *existingId;
                continue;
            }
            // Starts at -1 for the top because at is raised before the insert, which puts the
            // first row at 0.
            if (i == 0)
                at = afterId ? IndexOf(*afterId) : -1;
            ++at;
            const QString id = NewId();
            if (i == 0)
                firstId = id;
            items.insert(at, Row{id, todoId, RankAt(at), lines[i].Title, lines[i].Checked});
        }
        writes.append(QStringLiteral("paste %1").arg(lines.size()));
        Record(before, true);
        return firstId;
    }

    // Later writes without a token and replays leave this value in place, so having it does not
    // mean it can be replayed; CanReplayChecklistPaste decides that.
    Tasks::App::Views::ChecklistPasteToken CurrentPasteToken() const override { return currentToken; }
    bool CanReplayChecklistPaste(const Tasks::App::Views::ChecklistPasteToken& token, bool redo) const override
    {
        const QList<Entry>& stack = redo ? redoStack : undoStack;
        // A null token is refused first, because entries of plain Stored writes hold a null one
        // too and would compare equal. Only the top entry is looked at, so a newer one blocks an
        // older paste.
        if (!token || stack.isEmpty() || stack.last().Token != token)
            return false;
        // An undo needs the rows the write left, a redo the rows from before it. The Draft has to
        // compare them because its unremembered writes leave no entry on the stack.
        return flavour == Flavour::Stored || items == (redo ? stack.last().Before : stack.last().After);
    }
    bool ReplayChecklistPaste(const Tasks::App::Views::ChecklistPasteToken& token, bool redo) override
    {
        if (!CanReplayChecklistPaste(token, redo))
            return false;
        QList<Entry>& from = redo ? redoStack : undoStack;
        // The entry keeps its token when it changes stacks, so the same token serves undo and redo
        // in turn.
        const Entry entry = from.takeLast();
        items = redo ? entry.After : entry.Before;
        (redo ? undoStack : redoStack).append(entry);
        ++replays;
        return true;
    }

    // ---- the double's state ----
    Flavour flavour;
    QString todoId;
    std::optional<QString> notes;
    QStringList tags;
    QList<Row> items;
    QStringList titleWrites;
    QStringList notesWrites;
    QStringList writes;
    QList<std::pair<Tasks::App::Views::CardProperty, QWidget*>> opened;
    QList<Tasks::App::Views::CardProperty> cleared;
    Tasks::App::Controls::PopupHost* popup = nullptr;
    int collapses = 0;
    int replays = 0;
    // operations that throw ("split", "move", "paste", "add", "rename", "title", "notes")
    QStringList throwing;
    // futures finish in a later turn of the event loop
    bool deferred = false;

private:
    // Whole row lists from both sides of one write; Token stays null when the write cannot be
    // replayed.
    struct Entry {
        Tasks::App::Views::ChecklistPasteToken Token;
        QList<Row> Before;
        QList<Row> After;
    };

    void Fail(const QString& operation) const
    {
        if (throwing.contains(operation))
            throw std::runtime_error(("New checklist id already exists (" + operation + ")").toStdString());
    }

    // Throws instead of answering -1, so callers can use the result as an index unchecked.
    int IndexOf(const QString& id) const
    {
        for (int i = 0; i < items.size(); ++i)
            if (items[i].Id == id)
                return i;
        throw std::runtime_error("Unknown checklist item");
    }

    // For a row about to go in at this index, between the present items[at - 1] and items[at]; an
    // end without a neighbour is passed as an empty string. The neighbours must have a rank, as it
    // is read unchecked.
    QString RankAt(int at) const
    {
        return Tasks::Sync::Core::Rank::Between(at > 0 ? *items[at - 1].Rank : QString(),
                                                at < items.size() ? *items[at].Rank : QString(), u'1');
    }

    QString NewId() { return QStringLiteral("n%1").arg(++m_next); }

    // One write: the stored host records every write as an entry (a token only for replayable ones);
    // the draft remembers only replayable ones.
    void Record(const QList<Row>& before, bool replayable)
    {
        // Comes before the early return, so a write ends redo even when the Draft does not
        // remember it.
        redoStack.clear();
        if (!replayable && flavour == Flavour::Draft)
            return;
        Tasks::App::Views::ChecklistPasteToken token;
        if (replayable) {
            // Tokens are told apart by the object they point to, so two moves made at the same
            // m_next still differ.
            token = std::make_shared<int>(m_next);
            currentToken = token;
        }
        undoStack.append(Entry{token, before, items});
    }

    template <typename T> QFuture<T> Finish(const T& value, const QString& operation)
    {
        // Shared because QPromise cannot be copied, while the lambda below can be, and has to keep
        // the promise alive until it runs.
        auto promise = std::make_shared<QPromise<T>>();
        QFuture<T> future = promise->future();
        promise->start();
        // Reads throwing when it runs. In the deferred case that is a later turn, so "move later"
        // added after the call fails the future although the rows have already moved. It also uses
        // this, so the double has to live until then.
        auto finish = [promise, value, operation, this] {
            if (throwing.contains(operation + QStringLiteral(" later")))
                promise->setException(std::make_exception_ptr(std::runtime_error("The store writer has stopped.")));
            else
                promise->addResult(value);
            promise->finish();
        };
        // The queued call runs only when events are processed, so until then a test sees an
        // unfinished future, while the rows are already changed.
        if (deferred)
            QMetaObject::invokeMethod(QCoreApplication::instance(), finish, Qt::QueuedConnection);
        else
            finish();
        return future;
    }

    QList<Entry> undoStack;
    QList<Entry> redoStack;
    Tasks::App::Views::ChecklistPasteToken currentToken;
    int m_next = 0;
};

} // namespace Quillmere::Testing
