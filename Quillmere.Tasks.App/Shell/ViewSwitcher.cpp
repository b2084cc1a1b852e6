/*
 * Offers the temporary views in a drop-down menu and hands the chosen one to the callback given to
 * Attach. The menu is filled lazily by Fill, reached from Show, from Menu or from the menu's
 * aboutToShow signal, whichever comes first. Attach must have run before any of these can add
 * entries.
 */
#include "Quillmere.Tasks.App/Shell/ViewSwitcher.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Controls/Automation.h"
#include "Quillmere.Tasks.App/Controls/FocusPopupJournal.h"
#include "Quillmere.Tasks.App/Controls/Glyphs.h"
#include "Quillmere.Tasks.App/Controls/MenuPlacement.h"
#include "Quillmere.Tasks.App/Lists/TemporaryViews.h"

#include <QIcon>
#include <QMenu>

namespace Quillmere::Tasks::App::Controls {

ViewSwitcher::ViewSwitcher(QWidget* parent) : QToolButton(parent), m_menu(new QMenu(this))
{
    setPopupMode(QToolButton::InstantPopup);
    setArrowType(Qt::DownArrow);
    setAutoRaise(true);
    setMenu(m_menu);
    MenuPlacement::KeepInside(m_menu, this);
    connect(m_menu, &QMenu::aboutToShow, this, [this] { Fill(); });
    hide();
    Logging::FocusPopupJournal::Attach(m_menu, QStringLiteral("ViewSwitcher"));
}

void ViewSwitcher::Attach(OpenView open)
{
    // Checked before the repeat test, so an empty callback throws even when one is already
    // attached.
    if (!open)
        throw Foundation::ArgumentNullException(QStringLiteral("open"));
    if (m_attached)
        return;
    m_attached = true;
    m_open = std::move(open);
}

// The entries' icons are drawings rendered for the palette: made when the menu is first needed (the
// button is shown only on a temporary view, and most sessions never show one).
void ViewSwitcher::Fill()
{
    // Without a callback m_filled stays false, so a call made before Attach does not block a later
    // fill.
    if (!m_open || m_filled)
        return;
    m_filled = true;
    const QColor ink = palette().color(QPalette::Text);
    for (const ListDescriptor& view : TemporaryViews::All()) {
        QAction* action = m_menu->addAction(view.Title);
        QIcon icon;
        // One drawing each for normal and doubled pixel density lets QIcon pick the sharper match.
        for (const qreal ratio : {1.0, 2.0})
            icon.addPixmap(Glyphs::Pixmap(view.Glyph, 16, ink, ratio));
        action->setIcon(icon);
        action->setObjectName(QStringLiteral("SwitchTo_") + view.Key);
        // Both captures are copies, so the action does not depend on the loop's reference.
        connect(action, &QAction::triggered, this, [open = m_open, view] { open(view); });
    }
}

QMenu* ViewSwitcher::Menu() const
{
    const_cast<ViewSwitcher*>(this)->Fill();
    return m_menu;
}

void ViewSwitcher::Show(const std::optional<QString>& title)
{
    if (title)
        Fill();
    Automation::SetName(this, title.value_or(QString()));
    setVisible(title.has_value());
}

} // namespace Quillmere::Tasks::App::Controls
