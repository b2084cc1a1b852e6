/*
 * Gives Qt's accessibility layer custom interfaces for list rows, the canvas under them, separator
 * lines and icon labels. Install registers Factory, which picks an interface by testing the
 * widget's type, object name, text or frame shape, and returns null for the rest. The interfaces
 * hold no state of their own: each query reads the widget as it is at that moment, so a changed
 * selection or check shows in the next answer.
 */
#include "Quillmere.Tasks.App/Lists/RowAccessibility.h"

#include "Quillmere.Tasks.App/Lists/InboxDepartureNotice.h"
#include "Quillmere.Tasks.App/Lists/RowContainer.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TodoCheck.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"

#include <QAccessibleWidget>
#include <QFrame>
#include <QLabel>

namespace Quillmere::Tasks::App::Views {

namespace {

// Only private-use code points (the icon font's glyphs) and spaces.
bool IsGlyphText(const QString& text)
{
    // Text that is empty or all spaces leaves this false, so a blank label is not taken for a
    // picture.
    bool any = false;
    for (const QChar c : text) {
        if (c.isSpace())
            continue;
        if (c.category() != QChar::Other_PrivateUse)
            return false;
        any = true;
    }
    return any;
}

class AccessibleRow final : public QAccessibleWidget {
public:
    explicit AccessibleRow(RowContainer* container) : QAccessibleWidget(container, QAccessible::ListItem) {}

    // The Inbox's notice row carries no name of its own: it is read by the message it shows, as its
    // count changes.
    QString text(QAccessible::Text t) const override
    {
        // A name set on the container wins; the notice's message only fills in for an empty one.
        const QString own = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && own.isEmpty()) {
            if (const auto* notice =
                    qobject_cast<const InboxDepartureNotice*>(static_cast<const RowContainer*>(widget())->Row()))
                return notice->Message();
        }
        return own;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        const auto* container = static_cast<const RowContainer*>(widget());
        state.selectable = RowContainer::IsSelectableKind(container->RowKind());
        // A container may have no list or no row yet; it then reads as not selected, and the cast
        // below gives null, so no check state is set.
        state.selected = container->List() && container->Row() && container->List()->IsSelected(container->Row());
        if (const auto* todo = qobject_cast<const TodoItem*>(container->Row())) {
            // Every to-do is reported as checkable, even while its box is disabled; only the
            // toggle action depends on CheckEnabled. A completed to-do gives checked without
            // mixed, a canceled one mixed without checked, and any other neither.
            state.checkable = true;
            state.checked = todo->Check() == TodoCheck::Completed;
            state.checkStateMixed = todo->Check() == TodoCheck::Canceled;
        }
        return state;
    }

    // A to-do whose check box works can be toggled from assistive technology as by a click on it
    // (also how a client learns that the item is checkable where the bridge drops that state).
    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (const TodoItem* todo = Todo(); todo && todo->CheckEnabled())
            names.append(toggleAction());
        return names;
    }

    void doAction(const QString& actionName) override
    {
        if (actionName == toggleAction()) {
            // The row is looked up and tested again here because it may have changed since the
            // client asked for the action names. A toggle that no longer applies is dropped, not
            // passed to the base class.
            if (TodoItem* todo = Todo(); todo && todo->CheckEnabled())
                todo->RaiseToggled();
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }

private:
    // Null when the container holds another kind of row or none, so callers test the result before
    // using it.
    TodoItem* Todo() const { return qobject_cast<TodoItem*>(static_cast<const RowContainer*>(widget())->Row()); }
};

class AccessibleRowCanvas final : public QAccessibleWidget {
public:
    explicit AccessibleRowCanvas(QWidget* canvas) : QAccessibleWidget(canvas, QAccessible::List) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            // The list control's name (its header's title) names its rows' list.
            for (const QWidget* w = widget(); w; w = w->parentWidget())
                if (qobject_cast<const SurfaceListView*>(w))
                    return w->accessibleName();
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.multiSelectable = true;
        return state;
    }
};

class AccessibleSeparator final : public QAccessibleWidget {
public:
    explicit AccessibleSeparator(QWidget* line) : QAccessibleWidget(line, QAccessible::Separator) {}
    // Every kind of text is empty, so a name set on the line is not read out either.
    QString text(QAccessible::Text) const override { return {}; }
};

// A label showing icon glyphs: a picture, with the label's own accessible name when it was given one.
class AccessibleGlyph final : public QAccessibleWidget {
public:
    explicit AccessibleGlyph(QWidget* label) : QAccessibleWidget(label, QAccessible::Graphic) {}
    QString text(QAccessible::Text t) const override
    {
        // Only the name and description set on the label are passed on. Other kinds of text stay
        // empty, so the glyph characters themselves are never given as text.
        if (t == QAccessible::Name || t == QAccessible::Description)
            return t == QAccessible::Name ? widget()->accessibleName() : widget()->accessibleDescription();
        return {};
    }
};

// Qt may ask for one object several times, once for each class name up its inheritance chain. The
// class name is ignored because the casts below already settle the type. A null result lets Qt go
// on to its own interfaces.
QAccessibleInterface* Factory(const QString& className, QObject* object)
{
    Q_UNUSED(className);
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (auto* container = qobject_cast<RowContainer*>(widget))
        return new AccessibleRow(container);
    // An object name alone could match an unrelated widget, so the canvas must also sit two levels
    // below a SurfaceListView, with one widget in between.
    if (widget->objectName() == QLatin1String(SurfaceListView::CanvasName) && widget->parentWidget() &&
        qobject_cast<SurfaceListView*>(widget->parentWidget()->parentWidget()))
        return new AccessibleRowCanvas(widget);
    if (auto* label = qobject_cast<QLabel*>(widget); label && IsGlyphText(label->text()))
        return new AccessibleGlyph(widget);
    if (auto* frame = qobject_cast<QFrame*>(widget);
        frame && widget->metaObject() == &QFrame::staticMetaObject &&
        (frame->frameShape() == QFrame::HLine || frame->frameShape() == QFrame::VLine))
        return new AccessibleSeparator(widget);
    return nullptr;
}

} // namespace

void RowAccessibility::Install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(&Factory);
}

} // namespace Quillmere::Tasks::App::Views
