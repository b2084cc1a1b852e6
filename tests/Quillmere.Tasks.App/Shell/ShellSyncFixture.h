#pragma once

// The shell in a shown window with the sync host running, an account created through the settings
// page against our sync server on a loopback port, and a second device of the account whose edits the
// sync pulls in. Keys go to the main window as the window system sends them: to the window, which
// hands them to its focused control, whether or not Qt counts the window active.

#include "Quillmere.Tasks.App/Host/AppData.h"
#include "Quillmere.Tasks.App/Host/Launch.h"
#include "Quillmere.Tasks.App/Host/SyncHost.h"
#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.App/Platform/UiDispatcher.h"
#include "Quillmere.Tasks.App/Settings/AccountDialogs.h"
#include "Quillmere.Tasks.App/Settings/AccountForm.h"
#include "Quillmere.Tasks.App/Settings/AccountSettings.h"
#include "Quillmere.Tasks.App/Settings/SettingsPage.h"
#include "Quillmere.Tasks.App/Settings/SettingsSections.h"
#include "Quillmere.Tasks.Sync.Client/SyncClient.h"
#include "Quillmere.Tasks.SyncServer/SqliteServerStore.h"
#include "Quillmere.Tasks.SyncServer/SyncHttpServer.h"
#include "Quillmere.Tasks.SyncServer/SyncServerCore.h"
#include "Quillmere.Tasks.SyncServer/SyncServerOptions.h"

#include "tests/Quillmere.Tasks.App/Shell/ShownShellFixture.h"
#include "tests/Quillmere.Tasks.SyncServer/SyncDeviceSupport.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace Quillmere::Testing {

namespace ShellSync {

using namespace Quillmere::Tasks::App;
using Quillmere::Tasks::Sync::Client::SyncStatus;
namespace Server = Quillmere::Tasks::SyncServer;
using namespace std::chrono_literals;

inline const QString Email = u"sync@example.com"_qs;
inline const QString Password = u"correct horse 1"_qs;

class ShellSyncFixture : public ShownShellFixture {
protected:
    void SetUp() override
    {
        // The platform token key goes into the test's folder, not the user's.
        m_config = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", folder.File(u"config"_qs).toUtf8());
        qunsetenv("QUILLMERE_SYNC_SERVER");
        Launch::SetArguments({u"quillmere"_qs});
        AppSettings::Current().SyncServer.reset();
        ShownShellFixture::SetUp();
        serverStore = std::make_shared<Server::SqliteServerStore>(folder.File(u"server/sync.db"_qs));
        core = std::make_shared<Server::SyncServerCore>(serverStore, Server::SyncServerOptions::ForTests());
        server = std::make_unique<Server::SyncServerHost>(core);
        url = u"http://127.0.0.1:%1"_qs.arg(server->Port());
    }
    void TearDown() override
    {
        if (window)
            for (QDialog* dialog : window->findChildren<QDialog*>())
                delete dialog;
        other.reset();
        if (host) {
            const QFuture<void> stopped = host->StopAsync();
            RunUntil(nullptr, [&] { return stopped.isFinished(); });
            host->Dispose();
            host.reset();
        }
        ShownShellFixture::TearDown();
        server.reset();
        Launch::SetArguments({});
        AppSettings::Current().SyncServer.reset();
        if (m_config.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_config);
    }

    // The shell with the main window's own keys (Ctrl+1 to Ctrl+6) and the sync host started.
    ShellPage& Start()
    {
        ShellPage& shell = Show([this](QWidget* shown) { AttachWindowKeys(shown); });
        host = SyncHost::Prepare(&dispatcher, nullptr, nullptr);
        host->StartTransport();
        return shell;
    }

    // A key as the window system sends it: to the window, which hands it to its focused control.
    void Key(QWidget* to, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        held.clear();
        if (modifiers & Qt::ControlModifier)
            held.insert(17);
        if (modifiers & Qt::ShiftModifier)
            held.insert(16);
        if (modifiers & Qt::AltModifier)
            held.insert(18);
        QTest::keyClick(to->window()->windowHandle(), key, modifiers);
        held.clear();
        QCoreApplication::processEvents();
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { Key(window, key, modifiers); }
    void Keys(QWidget* to, const QString& text)
    {
        for (const QChar c : text)
            QTest::keyClick(to->window()->windowHandle(), c.toLatin1());
        QCoreApplication::processEvents();
    }

    AccountSettings* AccountSection()
    {
        SettingsPage* settings = page->Settings();
        return settings ? SettingsSections::Of(*settings).Account : nullptr;
    }
    // The sign-in or create-account dialog once it shows and has the keyboard.
    static AccountDialogs::Session* OpenedSession(QWidget* root)
    {
        AccountDialogs::Session* session = nullptr;
        RunUntil(nullptr, [&] {
            session = root->window()->findChild<AccountDialogs::Session*>();
            return session && session->Dialog()->isVisible() && QApplication::activeWindow() == session->Dialog();
        });
        return session;
    }
    // Waits until the dialog has gone, the host is signed in and its first synchronisation is over.
    bool SignedInAndSynced()
    {
        return RunUntil(
            nullptr,
            [&] {
                return !window->findChild<AccountDialogs::Session*>() && host->IsSignedIn() &&
                       host->State().Status == SyncStatus::Idle && AppData::Store()->PendingCount() == 0;
            },
            30s);
    }

    // Settings, Account, the server's address, Create account: the e-mail, the password twice, Return.
    void CreateAccount()
    {
        page->Select(u"settings"_qs);
        ASSERT_TRUE(RunUntil(nullptr, [&] { return page->Settings() && page->Settings()->isVisible(); }));
        page->Settings()->SelectSection(SettingsPage::Section::Account);
        AccountSettings* account = AccountSection();
        ASSERT_NE(account, nullptr);
        ASSERT_TRUE(RunUntil(nullptr, [&] { return account->ServerBox()->isVisible(); }));
        QTest::mouseClick(account->ServerBox(), Qt::LeftButton);
        account->ServerBox()->selectAll();
        Keys(account->ServerBox(), url);
        ASSERT_EQ(account->ServerBox()->text(), url);
        ASSERT_TRUE(RunUntil(nullptr, [&] { return account->CreateButton()->isEnabled(); }));
        QTest::mouseClick(account->CreateButton(), Qt::LeftButton);

        AccountDialogs::Session* session = OpenedSession(account);
        ASSERT_NE(session, nullptr);
        QDialog* dialog = session->Dialog();
        QTest::mouseClick(session->Form()->EmailBox(), Qt::LeftButton);
        Keys(dialog, Email);
        QTest::mouseClick(session->Form()->PasswordBox(), Qt::LeftButton);
        Keys(dialog, Password);
        QTest::mouseClick(session->Form()->ConfirmationBox(), Qt::LeftButton);
        Keys(dialog, Password);
        Key(dialog, Qt::Key_Return);
        ASSERT_TRUE(SignedInAndSynced()) << "status " << int(host->State().Status);
        ASSERT_TRUE(RunUntil(nullptr, [&] { return account->SignedInPanel()->isVisible(); }));
    }

    // A second device of the account, signed in and syncing.
    Quillmere::Testing::SyncDevice& OtherDevice()
    {
        if (!other) {
            other = std::make_unique<Quillmere::Testing::SyncDevice>(u"other"_qs, QUrl(url));
            other->SignIn(Email, Password);
            other->client->Start();
        }
        return *other;
    }

    QObject context;
    Platform::QtUiDispatcher dispatcher{&context};
    std::shared_ptr<Server::SqliteServerStore> serverStore;
    std::shared_ptr<Server::SyncServerCore> core;
    std::unique_ptr<Server::SyncServerHost> server;
    std::unique_ptr<SyncHost> host;
    std::unique_ptr<SyncDevice> other;
    QString url;

private:
    QByteArray m_config;
};

} // namespace ShellSync

using ShellSync::ShellSyncFixture;

} // namespace Quillmere::Testing
