#pragma once

#include "Quillmere.Tasks.App/Lists/ListDescriptor.h"

#include <QToolButton>

#include <functional>
#include <optional>

class QMenu;

namespace Quillmere::Tasks::App::Controls {

// The drop-down button in the list header that switches between the temporary views. Its menu is
// journaled as "ViewSwitcher". Hidden until Show gives it a title.
class ViewSwitcher : public QToolButton {
    Q_OBJECT

public:
    using OpenView = std::function<void(const ListDescriptor& view)>;

    explicit ViewSwitcher(QWidget* parent = nullptr);

    // The menu holds the temporary views in their fixed order (text = title, icon = glyph, id
    // "SwitchTo_" + key), filled once when the button is first shown or the menu first asked for;
    // choosing one calls open with its descriptor. An empty callback fails with
    // ArgumentNullException ("open"); a later call changes nothing.
    void Attach(OpenView open);

    // Names the button after the shown view and shows it; none hides it.
    void Show(const std::optional<QString>& title);

    QMenu* Menu() const;

private:
    void Fill();

    QMenu* m_menu;
    OpenView m_open;
    bool m_attached = false;
    bool m_filled = false;
};

} // namespace Quillmere::Tasks::App::Controls
