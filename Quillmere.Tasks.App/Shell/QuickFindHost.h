#pragma once

#include "Quillmere.Tasks.App/Shell/QuickFindResults.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace Quillmere::Foundation {
class TimeProvider;
}
namespace Quillmere::Tasks::Sync::Client {
class LocalStore;
}

namespace Quillmere::Tasks::App {

namespace Controls {
class PopupHost;
class QuickFind;
} // namespace Controls

// Quick find for the shell page: opens the popup when a letter or digit is typed in a list, binds its
// rows to the store, and turns a chosen row into a QuickFindNavigation raised after the popup has
// closed (closing without a choice raises nothing). The targets, the project and area maps and
// today's counts are read once per opening; the to-do search runs per query. UI thread only.
class QuickFindHost : public QObject {
    Q_OBJECT

public:
    // A null store: ArgumentNullException ("store"). Today comes from the time provider (the store's
    // when none).
    explicit QuickFindHost(std::shared_ptr<Sync::Client::LocalStore> store,
                           std::shared_ptr<Foundation::TimeProvider> time = nullptr, QObject* parent = nullptr);
    ~QuickFindHost() override;

    // Opens quick find on a typed character the key tables give to it (the QuickFindCharacter command)
    // while canOpen answers true and the popup is not open: open gets the character as the first text.
    // Null arguments: ArgumentNullException ("page", "canOpen", "open").
    void Attach(QWidget* page, std::function<bool()> canOpen, std::function<void(const QString&)> open);

    // Shows the popup under the anchor with the text in the query box. history: the keys visited
    // before, oldest first; currentKey: the key shown now. A null anchor: ArgumentNullException
    // ("anchor").
    void Open(QWidget* anchor, const QString& text, const QStringList& history, const QString& currentKey);

    // The list that holds the to-do (never empty): its project or area, the Logbook for closed ones,
    // else the first of Inbox, Today, Upcoming and Someday that shows it, else Anytime.
    QString OwnerKey(const Sync::Client::TodoRow& todo);

    // The rows of one opening, as Open gives them to the popup.
    std::function<QList<QuickFindEntry>(const QString&)> Results(const QStringList& history, const QString& currentKey);
    // Where a chosen row leads.
    QuickFindNavigation Destination(const QuickFindEntry& entry);

    Controls::PopupHost* Popup() const;
    Controls::QuickFind* Content() const { return m_content; }
    bool IsOpen() const;

Q_SIGNALS:
    void Navigation(const Quillmere::Tasks::App::QuickFindNavigation& navigation);

private:
    void EnsurePopup();

    std::shared_ptr<Sync::Client::LocalStore> m_store;
    std::shared_ptr<Foundation::TimeProvider> m_time;
    QPointer<Controls::PopupHost> m_popup;
    Controls::QuickFind* m_content = nullptr;
    std::optional<QuickFindNavigation> m_pending;
    QHash<QString, Sync::Client::TodoRow> m_todos;
    int m_router = 0;
};

} // namespace Quillmere::Tasks::App
