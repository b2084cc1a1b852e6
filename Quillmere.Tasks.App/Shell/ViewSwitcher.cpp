#include "Quillmere.Tasks.App/Shell/ViewSwitcher.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Controls/Glyphs.h"
#include "Quillmere.Tasks.App/Controls/FocusPopupJournal.h"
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
    hide();
    Logging::FocusPopupJournal::Attach(m_menu, QStringLiteral("ViewSwitcher"));
}

void ViewSwitcher::Attach(OpenView open)
{
    if (!open)
        throw Foundation::ArgumentNullException(QStringLiteral("open"));
    if (m_attached)
        return;
    m_attached = true;
    const QColor ink = palette().color(QPalette::Text);
    for (const ListDescriptor& view : TemporaryViews::All()) {
        QAction* action = m_menu->addAction(view.Title);
        QIcon icon;
        for (const qreal ratio : {1.0, 2.0})
            icon.addPixmap(Glyphs::Pixmap(view.Glyph, 16, ink, ratio));
        action->setIcon(icon);
        action->setObjectName(QStringLiteral("SwitchTo_") + view.Key);
        connect(action, &QAction::triggered, this, [open, view] { open(view); });
    }
}

void ViewSwitcher::Show(const std::optional<QString>& title)
{
    setAccessibleName(title.value_or(QString()));
    setVisible(title.has_value());
}

} // namespace Quillmere::Tasks::App::Controls
