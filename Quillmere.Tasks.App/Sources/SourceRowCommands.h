#pragma once

#include "Quillmere.Tasks.Sources.Abstractions/SourceItem.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace Quillmere::Tasks::Sync::Client::History {
class UndoLog;
}

namespace Quillmere::Tasks::App {

// Accepting waiting source items as Inbox to-dos and declining them, each as one store-writer job and
// one undo entry whose local steps (SourceAcceptanceUndo, SourceDeclineUndo) the writer job fills. The
// commands are issued on the UI thread; the jobs and both callbacks run on the writer thread.
class SourceRowCommands {
public:
    // Receives the ids of the new to-dos, in receipt order (writer thread).
    using AcceptedCallback = std::function<void(const QStringList& todoIds)>;
    // Called after a decline job (writer thread).
    using DoneCallback = std::function<void()>;

    // A missing undo log fails with ArgumentNullException ("undo").
    explicit SourceRowCommands(std::shared_ptr<Sync::Client::History::UndoLog> undo);

    // Provider, account and untitled must be given (null: ArgumentNullException, empty:
    // ArgumentException, named "provider", "account", "untitled"), items too ("items"). No items:
    // nothing posted, nothing recorded.
    void Accept(const QString& provider, const QString& account, const QList<Sources::Abstractions::SourceItem>* items,
                const QString& untitled, AcceptedCallback onAccepted = {});
    // The same checks ("provider", "account", "items"); each (area id, id) is declined once, the first
    // occurrence winning.
    void Decline(const QString& provider, const QString& account, const QList<Sources::Abstractions::SourceItem>* items,
                 DoneCallback done = {});

    const std::shared_ptr<Sync::Client::History::UndoLog>& Undo() const { return m_undo; }

private:
    std::shared_ptr<Sync::Client::History::UndoLog> m_undo;
};

} // namespace Quillmere::Tasks::App
