#pragma once

#include "Quillmere.Tasks.App/Keyboard/KeyDecision.h"
#include "Quillmere.Tasks.App/Keyboard/KeyDispatcher.h"
#include "Quillmere.Tasks.App/Keyboard/KeyFocus.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <cstdint>

class QWidget;

namespace Quillmere::Tasks::App {

class ShellPage;

// The regions of the main window's page (sidebar, settings entry, header, incoming panel, tag filter,
// list, card, actions bar) and the keys that move focus between and within them: F6 and Shift+F6,
// Tab and Shift+Tab, the arrows at a region's edges and Esc. It captures the KeyFocus of a key, and
// remembers per region the widget that last had focus there (weakly: a widget that went is not used).
// UI thread.
class ShellRegionNavigation final : public QObject {
    Q_OBJECT

public:
    explicit ShellRegionNavigation(ShellPage* page);
    ~ShellRegionNavigation() override;

    // The region of a widget, in this order: Card, Settings, Sidebar, TagFilter, Sources, List, Actions,
    // Header, else None.
    Keyboard::ShellFocusRegion RegionOf(const QWidget* element) const;
    // The KeyFocus of a key sent to the input's widget.
    Keyboard::KeyFocus Capture(const Keyboard::KeyInput& input) const;
    // The Preview phase of a Region decision: answers whether it handled the key.
    bool Preview(const Keyboard::KeyInput& input, const Keyboard::KeyDecision& decision);
    // The Bubble phase: a Region decision the focused widget left returns focus to the list.
    bool Bubble(const Keyboard::KeyInput& input, const Keyboard::KeyDecision& decision);
    // Whether the focused widget of the page's window lies in the List region.
    bool FocusIsInList() const;

    // The regions F6 and Tab may reach now, in cycle order.
    QList<Keyboard::ShellFocusRegion> AvailableRegions() const;
    // The visible header stops, in the header's order: title editor, notes box, search field, list menu button.
    QList<QWidget*> HeaderStops() const;
    // The visible buttons of the actions bar.
    QList<QWidget*> ActionStops() const;
    // Moves focus to the next available region (by the policy) and answers whether focus moved.
    bool Move(Keyboard::ShellFocusRegion region, bool backwards, bool f6);
    bool FocusRegion(Keyboard::ShellFocusRegion region, bool backwards, bool f6);
    // The widget remembered for the region when it is still there and still in that region.
    QWidget* Remembered(Keyboard::ShellFocusRegion region) const;
    void Remember(Keyboard::ShellFocusRegion region, QWidget* element);

    // The shown list key begins "project:" or "area:".
    bool HasEditableHeader() const;
    bool AtVerticalBoundary(Keyboard::ShellFocusRegion region, const QWidget* focused) const;
    // The page is in a window, its list area shows and no open popup blocks arrows.
    bool Available() const;

    // A widget that may take focus here: enabled, and nothing on the way up to its window hidden.
    static bool Visible(const QWidget* element);
    // Gives keyboard focus to a visible widget; answers whether it has it.
    static bool Focus(QWidget* element);

    // Forgets the remembered widgets; later keys do nothing.
    void Dispose();

private:
    QWidget* FocusedWidget() const;
    bool ListVisible() const;
    QWidget* PaneToggle() const;
    QWidget* FooterButton() const;
    QWidget* SourcesPanel() const;
    QWidget* OpenCard() const;
    QWidget* TitleStop() const;
    QWidget* NotesStop() const;
    QWidget* ListFooter() const;
    bool BeginTitleEdit();
    bool MoveFooterTab(QWidget* focused, Keyboard::ShellFocusRegion region, std::int32_t key,
                       Keyboard::ShortcutModifiers modifiers);
    bool MoveSidebar(QWidget* focused, std::int32_t key, Keyboard::ShortcutModifiers modifiers);
    bool MoveWithinList(QWidget* focused, bool backwards);
    bool MoveWithinHeader(QWidget* focused, bool backwards);
    bool HandleArrow(QWidget* focused, Keyboard::ShellFocusRegion region, Keyboard::ShortcutModifiers modifiers,
                     const Keyboard::KeyInput& input);
    bool MoveMasterDetail(std::int32_t key, Keyboard::ShortcutModifiers modifiers);
    bool FocusHeaderEnd();
    bool FocusListEntry(bool up, const QString& reason);

    QPointer<ShellPage> m_page;
    QHash<int, QPointer<QWidget>> m_remembered;
    bool m_disposed = false;
};

} // namespace Quillmere::Tasks::App
