/*
 * Makes combo boxes readable to assistive technology through an interface that stores nothing of
 * its own and asks the live widget on each call. Install registers Factory with Qt; Factory then
 * turns a QComboBox into an AccessibleChoiceBox. The text queries share one helper for the current
 * entry, and the child queries share one numbering.
 */
#include "Quillmere.Tasks.App/Controls/ChoiceBoxAccessibility.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QKeySequence>
#include <QLineEdit>

namespace Quillmere::Tasks::App::Controls {

namespace {

class AccessibleChoiceBox final : public QAccessibleWidget {
public:
    explicit AccessibleChoiceBox(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    // The cast holds because the constructor accepts only a QComboBox.
    QComboBox* Box() const { return static_cast<QComboBox*>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: {
            const QString own = Box()->accessibleName();
            return own.isEmpty() ? Current() : own;
        }
        case QAccessible::Value:
            return Current();
        case QAccessible::Accelerator:
            return QKeySequence(Qt::Key_Down).toString(QKeySequence::NativeText);
        default:
            return QAccessibleWidget::text(t);
        }
    }

    // The list of entries, then the text box of an editable box.
    int childCount() const override { return Box()->isEditable() ? 2 : 1; }
    // Index 0 is the list and 1 the text box; childCount and indexOfChild must keep the same
    // numbering.
    QAccessibleInterface* child(int index) const override
    {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(Box()->view());
        if (index == 1 && Box()->isEditable())
            return QAccessible::queryAccessibleInterface(Box()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        if (child->object() == Box()->view())
            return 0;
        if (Box()->isEditable() && child->object() == Box()->lineEdit())
            return 1;
        return -1;
    }
    // Takes screen coordinates, so the text box's rectangle is mapped to the screen first. Null
    // means that no child lies there, as for a point on the arrow.
    QAccessibleInterface* childAt(int x, int y) const override
    {
        if (!Box()->isEditable())
            return nullptr;
        const QLineEdit* edit = Box()->lineEdit();
        const QRect area(edit->mapToGlobal(QPoint(0, 0)), edit->size());
        return area.contains(x, y) ? child(1) : nullptr;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& action) override
    {
        // Both actions toggle the list, and an unknown name does nothing.
        if (action != showMenuAction() && action != pressAction())
            return;
        if (Box()->view()->isVisible())
            Box()->hidePopup();
        else
            Box()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // An editable box answers with what is typed, even when it matches no entry.
    QString Current() const { return Box()->isEditable() ? Box()->lineEdit()->text() : Box()->currentText(); }
};

QAccessibleInterface* Factory(const QString& className, QObject* object)
{
    Q_UNUSED(className);
    // The cast also accepts subclasses of QComboBox, which a comparison with className would miss.
    // Null leaves the object to other factories.
    if (auto* box = qobject_cast<QComboBox*>(object))
        return new AccessibleChoiceBox(box);
    return nullptr;
}

} // namespace

void ChoiceBoxAccessibility::Install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(&Factory);
}

} // namespace Quillmere::Tasks::App::Controls
