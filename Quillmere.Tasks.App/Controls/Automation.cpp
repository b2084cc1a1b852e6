/*
 * Keeps automation values in the properties of the Qt objects themselves, so nothing is stored
 * here. Each function accepts a null element: a setter then does nothing and a reader answers an
 * empty string.
 */
#include "Quillmere.Tasks.App/Controls/Automation.h"

#include <QAccessible>
#include <QVariant>
#include <QWidget>

namespace Quillmere::Tasks::App::Controls {

void Automation::SetId(QObject* element, const QString& id)
{
    if (element && element->objectName() != id)
        element->setObjectName(id);
}

QString Automation::Id(const QObject* element)
{
    return element ? element->objectName() : QString();
}

bool Automation::SetName(QWidget* element, const QString& name)
{
    // False covers both a missing element and an unchanged name.
    if (!element || element->accessibleName() == name)
        return false;
    element->setAccessibleName(name);
    return true;
}

void Automation::NameChanged(QWidget* element)
{
    if (!element || !element->isVisible())
        return;
    // The accessible name property has not changed here, so no setter sends this event and it is
    // sent by hand. It can live on the stack because updateAccessibility is done with it on
    // return.
    QAccessibleEvent event(element, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

QString Automation::Name(const QWidget* element)
{
    return element ? element->accessibleName() : QString();
}

void Automation::SetHelpText(QWidget* element, const QString& text)
{
    if (element && element->accessibleDescription() != text)
        element->setAccessibleDescription(text);
}

QString Automation::HelpText(const QWidget* element)
{
    return element ? element->accessibleDescription() : QString();
}

void Automation::SetItemStatus(QObject* element, const QString& status)
{
    if (element)
        element->setProperty(ItemStatusProperty, status);
}

QString Automation::ItemStatus(const QObject* element)
{
    // An element without a status yields an invalid QVariant, which reads as an empty string.
    return element ? element->property(ItemStatusProperty).toString() : QString();
}

} // namespace Quillmere::Tasks::App::Controls
