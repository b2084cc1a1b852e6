#pragma once

#include "Quillmere.Tasks.App/Keyboard/ShortcutCommand.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

class QWidget;

namespace Quillmere::Tasks::App {

// Arrow keys on the settings page: a fixed table of which named control an arrow leads to from which
// ("GeneralTab" Down leads to the selected option of "ThemeChoice", for example). The candidates are
// recomputed on every key, so shown, hidden and disabled controls are followed. UI thread.
class SettingsNeighbours {
public:
    // Moves the focus for the key from the element; whether it moved.
    static bool Move(QWidget* root, QWidget* element, std::int32_t key);
    // The name the table leads to, or none.
    static std::optional<QString> Target(const QString& name, Keyboard::ShortcutCommand command);
    static bool Visible(const QWidget* control);
    // The element, then the descendants of each child in child order (parents before children).
    static QList<QWidget*> Descendants(QWidget* element);
};

} // namespace Quillmere::Tasks::App
