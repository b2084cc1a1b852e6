#pragma once

#include <QFuture>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace Quillmere::Tasks::App {

// What the sources section reads and drives of the running external source: the program's one is the
// view of OpenData::Sources; tests give a fake. Changed may be raised on any thread.
class SourceSettingsSource {
public:
    virtual ~SourceSettingsSource() = default;
    // Whether a source lifetime runs.
    virtual bool Exists() const = 0;
    // The lifetime's error code and the diagnostic text of its last failed connection change.
    virtual std::optional<QString> ErrorCode() const = 0;
    virtual std::optional<QString> DiagnosticCode() const = 0;
    // The connected account's name, or none when no account is connected.
    virtual std::optional<QString> AccountName() const = 0;
    // Whether the program is stopping its sources.
    virtual bool Stopping() const = 0;
    // Connects interactively over the window (done at once without a lifetime), or disconnects.
    virtual QFuture<void> ConnectAsync(QWidget* window) = 0;
    virtual QFuture<void> DisconnectAsync() = 0;
    // Calls changed on every change, from any thread, until the answered action is called.
    virtual std::function<void()> Subscribe(std::function<void()> changed) = 0;

    // The view of OpenData::Sources.
    static std::shared_ptr<SourceSettingsSource> Running();
};

// The sources section of the settings page: whether the external task source is connected and under
// which account, with the buttons that connect (or sign in again) and disconnect it. One connection
// change at a time; follows the source while shown. UI thread only.
class SourceSettings final : public QWidget {
    Q_OBJECT

public:
    explicit SourceSettings(QWidget* parent = nullptr, std::shared_ptr<SourceSettingsSource> source = nullptr);
    ~SourceSettings() override;

    void Refresh();
    // Runs one connection change; nothing while one runs. The future ends when it has ended.
    QFuture<void> ChangeConnectionAsync(std::function<QFuture<void>()> change, bool disconnecting);
    QFuture<void> OnConnect();
    QFuture<void> OnDisconnect();

    bool IsBusy() const { return m_busy; }
    bool IsFailed() const { return m_failed; }
    QLabel* StatusText() const { return m_status; }
    QLabel* ActionText() const { return m_action; }
    QPushButton* ConnectButton() const { return m_connect; }
    QPushButton* DisconnectButton() const { return m_disconnect; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Relay;

    void OnLoaded();
    void OnUnloaded();

    std::shared_ptr<SourceSettingsSource> m_source;
    std::shared_ptr<Relay> m_relay;
    std::function<void()> m_unsubscribe;
    bool m_loaded = false;
    bool m_busy = false;
    bool m_disconnecting = false;
    bool m_failed = false;
    QLabel* m_status = nullptr;
    QLabel* m_action = nullptr;
    QPushButton* m_connect = nullptr;
    QPushButton* m_disconnect = nullptr;
};

} // namespace Quillmere::Tasks::App
