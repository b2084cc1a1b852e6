#pragma once

#include "Quillmere.Tasks.Sync.Client/BackupEntry.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

namespace Quillmere::Tasks::App {

namespace Controls {
class IContentDialogService;
}

// The backup section of the settings page: one button that lists the daily backups (on a worker
// thread: every copy is opened to count its to-dos), lets the user choose one, confirms the choice
// and hands its path to the host's restore procedure, which restarts the program. Also the error
// dialog of that procedure. UI thread, except the listing.
class BackupSettings final : public QWidget {
    Q_OBJECT

public:
    // The host's restore procedure: the backup's full path in, done when the attempt has ended.
    using RestoreCallback = std::function<QFuture<void>(const QString& backupPath)>;
    // The daily backups, newest first; called on a worker thread.
    using BackupList = std::function<QList<Sync::Client::BackupEntry>()>;

    explicit BackupSettings(QWidget* parent = nullptr);

    void SetRestore(RestoreCallback restore) { m_restore = std::move(restore); }
    // The backups of the open store (OpenData::Backups) when none.
    void SetBackupList(BackupList list) { m_list = std::move(list); }
    // The confirmation dialog (the real one when none).
    void SetDialogService(Controls::IContentDialogService* dialogs) { m_dialogs = dialogs; }

    // The restore button's whole flow; nothing while one runs or without a restore procedure. The
    // future ends when the section is idle again.
    QFuture<void> OnRestore();
    // The choice of a backup: the chosen entry, or none when cancelled.
    QFuture<std::optional<Sync::Client::BackupEntry>> ChooseAsync(const QList<Sync::Client::BackupEntry>& entries);
    // True when the user confirmed the restore of the entry.
    QFuture<bool> ConfirmAsync(const Sync::Client::BackupEntry& entry);
    // A message over the root's window with one "OK" button; done when closed.
    static QFuture<void> ShowErrorAsync(QWidget* root, const QString& message);

    // The backup's date in the long form of the current culture.
    static QString LongDate(const Sync::Client::BackupEntry& entry);

    bool IsBusy() const { return m_busy; }
    QPushButton* RestoreButton() const { return m_button; }

private:
    void Fail(std::exception_ptr error, const std::function<void()>& finish);

    QPushButton* m_button = nullptr;
    RestoreCallback m_restore;
    BackupList m_list;
    Controls::IContentDialogService* m_dialogs = nullptr;
    bool m_busy = false;
};

} // namespace Quillmere::Tasks::App
