#pragma once

#include <QWidget>

#include <QString>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace Quillmere::Tasks::App {

class UpdateStatus;

// The update section of the settings page: the program's version, a button that starts a check
// (reporting its failure), and the update host's stage: checking, downloading with its progress,
// failed with the host's error, or ready to apply when the window closes. It never downloads or runs
// anything itself. UI thread only.
class UpdateSettings final : public QWidget {
    Q_OBJECT

public:
    // The update host, read each time (the program's when none).
    using HostSource = std::function<UpdateStatus*()>;

    // What the section shows of the running program: its update host (none without one) and its
    // version. The host hands them in at start; before that there is no host and no version.
    struct Program {
        HostSource Host;
        QString Version;
    };
    static void SetProgram(Program program);

    explicit UpdateSettings(QWidget* parent = nullptr, HostSource host = nullptr);

    // Mirrors the host's stage.
    void Show();
    // One check with its failure reported; nothing without a host.
    void OnCheckNow();

    QLabel* VersionText() const { return m_version; }
    QPushButton* CheckButton() const { return m_check; }
    QProgressBar* CheckingRing() const { return m_checking; }
    QProgressBar* DownloadBar() const { return m_download; }
    QLabel* StatusText() const { return m_status; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    HostSource m_host;
    QMetaObject::Connection m_changed;
    QLabel* m_version = nullptr;
    QPushButton* m_check = nullptr;
    QProgressBar* m_checking = nullptr;
    QProgressBar* m_download = nullptr;
    QLabel* m_status = nullptr;
};

} // namespace Quillmere::Tasks::App
