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

    // Fills the menu once with the temporary views in their fixed order (text = title, icon = glyph,
    // id "SwitchTo_" + key); choosing one calls open with its descriptor. An empty callback fails
    // with ArgumentNullException ("open"); a later call adds nothing.
    void Attach(OpenView open);

    // Names the button after the shown view and shows it; none hides it.
    void Show(const std::optional<QString>& title);

    QMenu* Menu() const { return m_menu; }

private:
    QMenu* m_menu;
    bool m_attached = false;
};

} // namespace Quillmere::Tasks::App::Controls
