#pragma once

#include "Quillmere.Tasks.App/Shell/ShellSeam.h"

#include <QWidget>

namespace Quillmere::Testing {

// A page with only the product name and the data file, for tests and benchmarks that measure the window
// without the shell. Its pane does nothing; FocusHome focuses the page itself.
class PlaceholderShellPage final : public QWidget, public Tasks::App::IShellPage {
    Q_OBJECT
public:
    explicit PlaceholderShellPage(QWidget* parent = nullptr);

    QWidget* Widget() override { return this; }
    // The stored selected list, else "list:inbox".
    QString CurrentKey() const override;
    void SuspendForRestore() override;
    void SetEnabled(bool enabled) override { setEnabled(enabled); }
    bool IsEnabled() const override { return isEnabled(); }
    bool IsPaneOpen() const override { return false; }
    void SetPaneOpen(bool) override {}
    void FocusHome(const QString& reason) override;
    void SetRestoreCallback(RestoreCallback callback) override { m_restore = std::move(callback); }
    void SetPaneToggle(std::function<bool()> toggle) override { m_toggle = std::move(toggle); }

    const RestoreCallback& Restore() const { return m_restore; }

private:
    RestoreCallback m_restore;
    std::function<bool()> m_toggle;
    QString m_key;
};

} // namespace Quillmere::Testing
