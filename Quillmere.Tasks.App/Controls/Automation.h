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
    static void SetName(QWidget* element, const QString& name);
    static QString Name(const QWidget* element);
    static void SetHelpText(QWidget* element, const QString& text);
    static QString HelpText(const QWidget* element);
    static void SetItemStatus(QObject* element, const QString& status);
    static QString ItemStatus(const QObject* element);
};

} // namespace Quillmere::Tasks::App::Controls
