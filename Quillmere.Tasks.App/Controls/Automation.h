#pragma once

#include <QString>

class QObject;
class QWidget;

namespace Quillmere::Tasks::App::Controls {

// Automation properties on widgets: the id is the object name, the name and help text are the
// accessible name and description, an item status is the dynamic property "itemStatus".
class Automation {
public:
    static constexpr const char* ItemStatusProperty = "itemStatus";

    static void SetId(QObject* element, const QString& id);
    static QString Id(const QObject* element);
    // Every name that follows what a control shows (a chip's date, a field's value, a row's title) is
    // set here: a name the control already has changes nothing and tells nothing, and a new one is
    // announced to assistive technology that already read the control (the widget's own setter sends
    // the name-change event, one per change). Whether the name changed.
    static bool SetName(QWidget* element, const QString& name);
    // The name the control's accessible interface reports is worked out from what it shows (a
    // notice's message, its list's title), and that changed: the name change is announced while the
    // control is shown.
    static void NameChanged(QWidget* element);
    static QString Name(const QWidget* element);
    static void SetHelpText(QWidget* element, const QString& text);
    static QString HelpText(const QWidget* element);
    static void SetItemStatus(QObject* element, const QString& status);
    static QString ItemStatus(const QObject* element);
};

} // namespace Quillmere::Tasks::App::Controls
