#pragma once

#include "Quillmere.Tasks.App/Platform/PointerMonitor.h"

#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace Quillmere::Tasks::App {

// The one window that lists the keyboard shortcuts by section, with the user's own Quick Entry hot
// key. Opened by F1, from the settings page and the diagnostics help, always through Show; Esc
// closes it, and the control that had the keyboard when it opened has it again. It closes with the main
// window and never keeps the program running. UI thread only.
class KeyboardHelpWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int Width = 640;
    static constexpr int Height = 720;

    // Opens the window (created and placed on the pointer's display when there is none), renders it
    // and activates it. An open window keeps its place and size.
    static KeyboardHelpWindow* Show();
    // The open window, or none.
    static KeyboardHelpWindow* Current();
    static void CloseIfOpen();

    // The rectangle cut to the work area and moved inside it.
    static QRect FitInto(const QRect& rect, const QRect& workArea);
    // The screens the placement reads (the Qt screens when none).
    static void SetScreensForTesting(const PointerMonitor::IScreens* screens);

    // Rebuilds the sections from the shortcut table and the Quick Entry chord.
    void Render();
    QWidget* SectionsPanel() const { return m_sections; }

protected:
    void closeEvent(QCloseEvent* event) override;

public:
    ~KeyboardHelpWindow() override;

private:
    KeyboardHelpWindow();
    void Place();

    QScrollArea* m_scroll = nullptr;
    QWidget* m_sections = nullptr;
    QVBoxLayout* m_sectionsLayout = nullptr;
    int m_routerId = 0;
};

} // namespace Quillmere::Tasks::App
