#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class QWidget;

namespace Quillmere::Navigation {
class NavigationSession;
}

namespace Quillmere::Tasks::App {

// Arrow keys in the Quick Entry window: four fixed groups of named widgets, rebuilt on every key from
// the window's content root (0: "TitleBox", "NotesBox" and the title box of every checklist line in the
// panel "ChecklistItems"; 1: "WhenRow", "DeadlineRow", "TagChips"; 2: "AddWhen", "AddTags",
// "AddChecklist", "AddDeadline"; 3: "Destination", "CancelButton", "SaveButton"). Missing, hidden,
// disabled and unfocusable widgets are skipped. UI thread.
class QuickEntryNeighbours {
public:
    // Moves the focus for the key from the element; whether it moved.
    static bool Move(QWidget* root, QWidget* element, std::int32_t key);
    static QList<QList<QWidget*>> Groups(QWidget* root);
    // The widgets found by name (in name order) that take focus and are visible.
    static QList<QWidget*> Named(QWidget* root, const QStringList& names);
    // Enabled, and neither it nor any of its parents hidden.
    static bool Visible(const QWidget* control);
    static bool Within(const QWidget* element, const QWidget* ancestor);
};

class QuickEntryCursorNavigation {
public:
    // The navigation session of the window's content root, moving through QuickEntryNeighbours.
    static std::unique_ptr<Navigation::NavigationSession> Attach(QWidget* root);
    // Whether an open popup (not a tooltip) owns the keys now.
    static bool PickerOwnsInput(QWidget* root, QWidget* keySource);
};

} // namespace Quillmere::Tasks::App
