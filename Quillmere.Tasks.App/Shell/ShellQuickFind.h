#pragma once

#include "Quillmere.Tasks.App/Shell/QuickFindResults.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace Quillmere::Tasks::App {

class QuickFindHost;
class ShellPage;
class TodoItem;

// Quick find on the shell page: opens the popup (a typed character in the list, or the quick-find
// shortcut with an empty query), goes to the list a chosen result names, and shows a selected to-do in
// its project or area (the More menu's entry, the row menu's hook and the parent-list shortcut). The
// host is made over the open store on first use. UI thread only.
class ShellQuickFind final : public QObject {
    Q_OBJECT

public:
    explicit ShellQuickFind(ShellPage* page);
    ~ShellQuickFind() override;

    // Once, from the page: the typed-character opening, the list actions' parent-list hooks and the
    // More menu's show-in-parent entry.
    void Attach();

    // Made over the open store on first use (OpenData::NotOpen without one).
    QuickFindHost& Host();
    bool IsOpen() const;
    // The popup under the content side with the text in its query box, the back stack as history.
    void Open(const QString& text);

    // Shows the list view's selected to-do in the list that holds it; false without a stored one.
    bool RevealParent();
    // Closes an open card, selects the to-do's owner list and reveals the to-do there; false for an
    // item without a stored row.
    bool RevealParent(TodoItem* item);
    // "Show in Project" or "Show in Area" for a stored to-do in an open project or an area; none for
    // any other (new, Inbox, Logbook).
    std::optional<QString> ParentListText(TodoItem* item);
    // Selects the key, then, once the selection has settled, focuses the search box or reveals the
    // to-do (else the row list).
    void OnNavigate(const QuickFindNavigation& navigation);

private:
    void OnMoreMenuShowing();

    QPointer<ShellPage> m_page;
    std::unique_ptr<QuickFindHost> m_host;
};

} // namespace Quillmere::Tasks::App
