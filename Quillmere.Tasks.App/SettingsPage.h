#pragma once

#include <QWidget>

namespace Quillmere::Tasks::App {

// The settings page the shell shows for the key "settings". Empty for now: the sections come later.
class SettingsPage : public QWidget {
    Q_OBJECT

public:
    explicit SettingsPage(QWidget* parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("SettingsPage"));
    }
};

} // namespace Quillmere::Tasks::App
