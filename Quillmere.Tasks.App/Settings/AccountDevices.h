#pragma once

#include "Quillmere.Tasks.Sync.Client/SyncDevices.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace Quillmere::Tasks::App {

namespace Controls {
class IContentDialogService;
class InfoBar;
} // namespace Controls

// The devices of the sync account, in a collapsible group of the account section: the list is loaded
// from the server each time the group opens (one load at a time), one row per device, and every
// device but this one and those already signed out has a button that signs it out after a
// confirmation. Device names are the server's texts and show as plain text. UI thread only.
class AccountDevices final : public QWidget {
    Q_OBJECT

public:
    explicit AccountDevices(QWidget* parent = nullptr);

    // The confirmation dialogs (the real ones when none).
    void SetDialogService(Controls::IContentDialogService* dialogs) { m_dialogs = dialogs; }

    // Collapses the group, forgets the rows, empties the list, hides the failure panel and closes the
    // revoke-failure notice.
    void Reset();
    // Loads and shows the list; nothing while a load runs or without a sync host.
    QFuture<void> LoadAsync();
    // Signs the device out after the confirmation, then loads the list again.
    QFuture<void> SignOutAsync(const Sync::Client::DeviceRow& device);

    const std::optional<QList<Sync::Client::DeviceRow>>& Rows() const { return m_rows; }
    bool IsLoading() const { return m_loading; }

    QToolButton* Expander() const { return m_expander; }
    QWidget* Content() const { return m_content; }
    QProgressBar* BusyRing() const { return m_busy; }
    QWidget* LoadFailurePanel() const { return m_loadFailure; }
    QPushButton* RetryButton() const { return m_retry; }
    Controls::InfoBar* RevokeFailureNotice() const { return m_revokeFailure; }
    QWidget* RowsPanel() const { return m_rowsPanel; }

    // The text style property of the row texts ("DeviceName", "DeviceNameRevoked", "DeviceCaption",
    // "DeviceCaptionSecondary").
    static constexpr const char* TextStyleProperty = "textStyle";

private:
    void OnExpanding();
    void ShowRows();
    QWidget* Row(const Sync::Client::DeviceRow& device);
    QLabel* Text(const QString& text, const QString& style);

    Controls::IContentDialogService* m_dialogs = nullptr;
    std::optional<QList<Sync::Client::DeviceRow>> m_rows;
    bool m_loading = false;
    bool m_revoking = false;
    QToolButton* m_expander = nullptr;
    QWidget* m_content = nullptr;
    QProgressBar* m_busy = nullptr;
    QWidget* m_loadFailure = nullptr;
    QPushButton* m_retry = nullptr;
    Controls::InfoBar* m_revokeFailure = nullptr;
    QWidget* m_rowsPanel = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
};

} // namespace Quillmere::Tasks::App
