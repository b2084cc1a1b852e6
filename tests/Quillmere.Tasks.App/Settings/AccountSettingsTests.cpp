/*
 * Drives the account part of the settings through its widgets: the sign-in and create dialogs, the
 * device list, the account section and the settings page that holds the sections. The tests but
 * one use a fake account host whose requests stay unanswered until the test resolves them, so the
 * busy state can be looked at before the outcome. The fake's state is set directly, and its
 * Changed signal is emitted by the tests to make the widgets read it again. Results travel through
 * the event loop, which is why many checks first pump events until a condition holds. The
 * remaining test signs in over HTTP to a sync server run by its fixture.
 */
#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/HttpClient.h"
#include "Quillmere.Foundation/QtHttpTransport.h"
#include "Quillmere.Tasks.App/Host/AppData.h"
#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.App/Controls/InfoBar.h"
#include "Quillmere.Tasks.App/Controls/LinkButton.h"
#include "Quillmere.Tasks.App/Host/Launch.h"
#include "Quillmere.Tasks.App/Platform/UiDispatcher.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Host/SyncHost.h"
#include "Quillmere.Tasks.App/Controls/SyncTexts.h"
#include "Quillmere.Tasks.App/Settings/AccountDevices.h"
#include "Quillmere.Tasks.App/Settings/AccountDialogs.h"
#include "Quillmere.Tasks.App/Settings/AccountForm.h"
#include "Quillmere.Tasks.App/Settings/AccountSettings.h"
#include "Quillmere.Tasks.App/Settings/AccountSyncHost.h"
#include "Quillmere.Tasks.App/Settings/BackupSettings.h"
#include "Quillmere.Tasks.App/Settings/SettingsPage.h"
#include "Quillmere.Tasks.App/Settings/SettingsSections.h"
#include "Quillmere.Tasks.App/Settings/SourceSettings.h"
#include "Quillmere.Tasks.App/Settings/UpdateSettings.h"
#include "Quillmere.Tasks.App/Shell/SyncFooterIndicator.h"
#include "Quillmere.Tasks.Sync.Core/SyncJsonContext.h"
#include "Quillmere.Tasks.SyncServer/SqliteServerStore.h"
#include "Quillmere.Tasks.SyncServer/SyncHttpServer.h"
#include "Quillmere.Tasks.SyncServer/SyncServerCore.h"
#include "Quillmere.Tasks.SyncServer/SyncServerOptions.h"

#include "tests/Quillmere.Tasks.App/Host/HostTestSupport.h"
#include "tests/Quillmere.Tasks.App/Controls/ScriptedDialogs.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace Quillmere::Tasks::App;
using Quillmere::Tasks::Sync::Client::DeviceLine;
using Quillmere::Tasks::Sync::Client::DeviceRow;
using Quillmere::Tasks::Sync::Client::SignInFailure;
using Quillmere::Tasks::Sync::Client::SyncFooter;
using Quillmere::Tasks::Sync::Client::SyncBanner;
using Quillmere::Tasks::Sync::Client::SyncIndicatorView;
using Quillmere::Tasks::Sync::Client::SyncLine;
using Quillmere::Tasks::Sync::Client::SyncStatus;
using Quillmere::Testing::RunUntil;
using Quillmere::Testing::ScriptedDialogs;
using Result = Quillmere::Tasks::App::Controls::ContentDialogResult;
using Quillmere::Tasks::App::Controls::ContentDialogButton;
namespace Async = Quillmere::Foundation::Async;
namespace Server = Quillmere::Tasks::SyncServer;

namespace {

// The promise is started but not finished, so its future counts as running until Resolve answers
// it. The pointer is shared because the fake hands out the future while the test keeps the means
// to answer. If the last pointer goes before that, Qt cancels the future.
template <typename T> std::shared_ptr<QPromise<T>> Started()
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    return promise;
}

// The result goes in before finish, since a finished promise takes no more results and whoever
// waits would find none. Each promise can be answered once.
template <typename T> void Resolve(const std::shared_ptr<QPromise<T>>& promise, T value)
{
    promise->addResult(std::move(value));
    promise->finish();
}

// A sync host whose requests wait until the test answers them.
class FakeAccountHost final : public AccountSyncHost {
public:
    // One recorded sign-in or create call. Ask fills it by position, so a change in the order of
    // these members has to be made there too.
    struct Request {
        bool Register = false;
        QString Email;
        QString Password;
        // The callback the dialog handed over. A test calls it to play a host that has to ask
        // whether to merge.
        SyncHost::ConfirmMerge Merge;
        std::shared_ptr<QPromise<SignInResult>> Answer;
    };

    // The tests write these fields directly. Nothing in this class emits Changed, so a test that
    // wants the widgets to take up a new state at once has to emit it.
    bool signedIn = false;
    SyncIndicatorView indicator;
    SyncStatus status = SyncStatus::Idle;
    std::optional<QUrl> server;
    QString serverText;
    bool fromLaunch = false;
    // The texts as they arrived, before trimming, so a test can tell exactly what the section
    // passed on.
    QStringList setServer;
    QList<Request> requests;
    int devicesCalls = 0;
    // Belongs to the latest DevicesAsync call and is null before the first. The next call replaces
    // it, so a load has to be answered before another one starts.
    std::shared_ptr<QPromise<std::optional<QList<DeviceRow>>>> devices;
    QStringList revoked;
    std::shared_ptr<QPromise<bool>> revoke;
    int syncRequests = 0;
    int signOuts = 0;
    std::optional<QString> email;
    std::int64_t pending = 0;

    // Matches signedIn being false at the start; the section looks at both.
    FakeAccountHost() { indicator.Line = SyncLine::NotSignedIn; }

    // Sets the credentials, the address and the line together, as the section shows an account as
    // signed in only when credentials and line agree.
    void SignIn(const QString& account)
    {
        signedIn = true;
        email = account;
        indicator.Line = SyncLine::Active;
    }

    bool IsSignedIn() const override { return signedIn; }
    SyncIndicatorView Indicator() const override { return indicator; }
    SyncStatus Status() const override { return status; }
    std::optional<QUrl> Server() const override { return server; }
    QString ServerText() const override { return serverText; }
    bool ServerFromLaunch() const override { return fromLaunch; }
    // Accepts any text. The current text is kept trimmed while the list keeps the raw one; the
    // parsed server address is left as it was.
    bool SetServer(const QString& text) override
    {
        setServer.append(text);
        serverText = text.trimmed();
        return true;
    }
    QFuture<SignInResult> SignInAsync(const QString& e, const QString& p, SyncHost::ConfirmMerge merge) override
    {
        return Ask(false, e, p, std::move(merge));
    }
    QFuture<SignInResult> RegisterAsync(const QString& e, const QString& p, SyncHost::ConfirmMerge merge) override
    {
        return Ask(true, e, p, std::move(merge));
    }
    // Finishes at once, so a test needs no answer of its own for it. The e-mail stays remembered,
    // and no Changed follows.
    QFuture<void> SignOutAsync() override
    {
        ++signOuts;
        signedIn = false;
        indicator.Line = SyncLine::NotSignedIn;
        return Async::Completed();
    }
    // Counting the calls lets the tests tell one load shared by two openings from two loads.
    QFuture<std::optional<QList<DeviceRow>>> DevicesAsync() override
    {
        ++devicesCalls;
        devices = Started<std::optional<QList<DeviceRow>>>();
        return devices->future();
    }
    QFuture<bool> RevokeDeviceAsync(const QString& deviceId) override
    {
        revoked.append(deviceId);
        revoke = Started<bool>();
        return revoke->future();
    }
    void RequestSync() override { ++syncRequests; }
    std::optional<QString> AccountEmail() const override { return email; }
    std::int64_t PendingCount() const override { return pending; }

private:
    // Both kinds of request end up in one list in the order they were made, so a test finds the
    // first at index 0. The future returned belongs to the promise just stored there.
    QFuture<SignInResult> Ask(bool create, const QString& e, const QString& p, SyncHost::ConfirmMerge merge)
    {
        requests.append({create, e, p, std::move(merge), Started<SignInResult>()});
        return requests.last().Answer->future();
    }
};

DeviceRow Device(const QString& id, const QString& name, bool current, DeviceLine line, bool canSignOut)
{
    DeviceRow row;
    row.DeviceId = id;
    row.Name = name;
    row.IsCurrent = current;
    row.Line = line;
    row.CanSignOut = canSignOut;
    // A device that was never seen has no time to show. The others get one fixed instant, so the
    // rows are the same in every run.
    if (line != DeviceLine::NeverSeen)
        row.When = Quillmere::Foundation::OffsetInstant{
            Quillmere::Foundation::Instant::FromUnixMilliseconds(1'700'000'000'000), 0};
    return row;
}

class AccountTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The strings and the fake host are in place before any widget is built. The root is shown
        // because a child's isVisible is true only when its parents are shown as well.
        Strings::Use(Strings::EmbeddedLookup(QStringLiteral("en-US")));
        AccountSyncHost::SetCurrentForTesting(&host);
        root.resize(600, 400);
        root.show();
    }
    void TearDown() override
    {
        // Removes dialogs that a test left open while the host is still the current one. The loop
        // runs over a list made before the first delete.
        for (QDialog* dialog : root.findChildren<QDialog*>())
            delete dialog;
        AccountSyncHost::SetCurrentForTesting(nullptr);
        Strings::ResetForTesting();
    }

    // The sign-in dialog shown over the root, once it is up.
    AccountDialogs::Session* Session()
    {
        // Stays null when no dialog comes up within five seconds, so callers assert the result
        // before they use it.
        AccountDialogs::Session* found = nullptr;
        RunUntil(
            nullptr,
            [&] {
                // A dialog that was closed may still be a child of the root, so only a visible one
                // counts.
                for (auto* session : root.findChildren<AccountDialogs::Session*>())
                    if (session->Dialog()->isVisible())
                        found = session;
                return found != nullptr;
            },
            std::chrono::seconds(5));
        return found;
    }
    // Sends key events instead of setting the text, so the box sees input as from a user. Keys are
    // added to what is there, hence the clear.
    static void Type(QLineEdit* box, const QString& text)
    {
        box->clear();
        QTest::keyClicks(box, text);
    }
    // Gives false after five seconds instead of hanging. Callers assert it before they read the
    // result, because result() on an unanswered future blocks.
    static bool Done(const QFuture<bool>& future)
    {
        return RunUntil(
            nullptr, [&] { return future.isFinished(); }, std::chrono::seconds(5));
    }

    // Declared before the root and therefore destroyed after it, so the widgets under the root go
    // while the host they followed still exists.
    FakeAccountHost host;
    QWidget root;
};

// ---- dialogs ----

TEST_F(AccountTest, WithoutASyncHostTheDialogAnswersFalseAndShowsNothing)
{
    AccountSyncHost::SetCurrentForTesting(nullptr);
    // A real sync host left over from elsewhere would make this another case, so its absence is
    // checked first.
    ASSERT_EQ(SyncHost::Current(), nullptr);
    const QFuture<bool> shown = AccountDialogs::ShowAsync(&root, false, std::nullopt);
    // No events are pumped in between: the answer has to be there when the call returns.
    ASSERT_TRUE(shown.isFinished());
    EXPECT_FALSE(shown.result());
    EXPECT_TRUE(root.findChildren<QDialog*>().isEmpty());
}

TEST_F(AccountTest, TheSidebarFooterFollowsTheAccountHostOnlyWhileShown)
{
    // Set before the footer is shown and without a signal, so the text checked below comes from
    // the footer reading the host by itself.
    host.indicator.Footer = SyncFooter::Offline;
    auto* footer = new Controls::SyncFooterIndicator(&root);
    footer->show();
    EXPECT_TRUE(footer->IsShowing());
    EXPECT_EQ(footer->Text(), Strings::Get(u"Sync_Offline"_qs));

    host.indicator.Footer = SyncFooter::Problem;
    Q_EMIT host.Changed();
    EXPECT_EQ(footer->Glyph(), QString(QChar(0xE7BA)));

    footer->hide();
    // The state changes while the footer is hidden. The old glyph staying shows that the signal
    // was not followed, and the right text after the next show means that showing reads the state
    // afresh.
    host.indicator.Footer = SyncFooter::Offline;
    Q_EMIT host.Changed();
    EXPECT_EQ(footer->Glyph(), QString(QChar(0xE7BA))) << "a hidden footer follows no host";
    footer->show();
    EXPECT_EQ(footer->Text(), Strings::Get(u"Sync_Offline"_qs));
    delete footer;
}

TEST_F(AccountTest, CreatingNeedsEightEqualCharacters)
{
    AccountDialogs::ShowAsync(&root, true, std::nullopt);
    AccountDialogs::Session* session = Session();
    ASSERT_NE(session, nullptr);
    AccountForm* form = session->Form();
    EXPECT_TRUE(form->ConfirmationBox()->isVisibleTo(form));
    EXPECT_EQ(session->PrimaryButton()->text(), Strings::Get(u"Account_Create"_qs));
    EXPECT_TRUE(session->PrimaryButton()->isDefault());
    // With the e-mail in place from the start, only the two password boxes differ between the
    // cases.
    Type(form->EmailBox(), u"me@example.com"_qs);
    struct Case {
        QString Password, Confirmation;
        bool Enabled;
    };
    // Seven equal characters are one too few and eight equal ones are enough. The last pair has
    // the length but differs in its final character, 8 against 9, so it fails on the comparison
    // alone.
    for (const Case& c : {Case{u"1234567"_qs, u"1234567"_qs, false}, Case{u"12345678"_qs, u"12345678"_qs, true},
                          Case{u"12345678"_qs, u"12345679"_qs, false}}) {
        Type(form->PasswordBox(), c.Password);
        Type(form->ConfirmationBox(), c.Confirmation);
        EXPECT_EQ(session->PrimaryButton()->isEnabled(), c.Enabled) << c.Password.toStdString();
    }
    EXPECT_EQ(form->PasswordBox()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form->ConfirmationBox()->echoMode(), QLineEdit::Password);
}

TEST_F(AccountTest, TheEmailIsSentTrimmedAndThePasswordAsTyped)
{
    const QFuture<bool> shown = AccountDialogs::ShowAsync(&root, false, std::nullopt);
    AccountDialogs::Session* session = Session();
    ASSERT_NE(session, nullptr);
    EXPECT_FALSE(session->Form()->ConfirmationBox()->isVisibleTo(session->Form()));
    EXPECT_FALSE(session->PrimaryButton()->isEnabled());
    // Both texts carry outer blanks. They are dropped from the address, but in a password they are
    // characters like any other and have to reach the host.
    Type(session->Form()->EmailBox(), u"  me@example.com  "_qs);
    Type(session->Form()->PasswordBox(), u" pass word "_qs);
    ASSERT_TRUE(session->PrimaryButton()->isEnabled());
    QTest::mouseClick(session->PrimaryButton(), Qt::LeftButton);
    // The click calls the host directly, so the request is there without events being pumped.
    ASSERT_EQ(host.requests.size(), 1);
    EXPECT_FALSE(host.requests[0].Register);
    EXPECT_EQ(host.requests[0].Email, u"me@example.com"_qs);
    EXPECT_EQ(host.requests[0].Password, u" pass word "_qs);
    // The request is still unanswered here, so this is the state a user sees while waiting:
    // neither a second send nor an edit of the password is possible.
    EXPECT_TRUE(session->IsBusy());
    EXPECT_FALSE(session->PrimaryButton()->isEnabled());
    EXPECT_FALSE(session->Form()->PasswordBox()->isEnabled());

    Resolve(host.requests[0].Answer, SignInResult{SignInOutcome::Done, std::nullopt});
    ASSERT_TRUE(Done(shown));
    EXPECT_TRUE(shown.result());
}

TEST_F(AccountTest, EscapeDoesNotCloseTheDialogWhileARequestRuns)
{
    const QFuture<bool> shown = AccountDialogs::ShowAsync(&root, false, u"me@example.com"_qs);
    // Guarded, so that the check further down sees null and not a dangling pointer if the dialog
    // was destroyed after all.
    QPointer<AccountDialogs::Session> session = Session();
    ASSERT_NE(session, nullptr);
    // The e-mail came filled in: the password box takes the focus.
    EXPECT_EQ(session->Dialog()->focusWidget(), session->Form()->PasswordBox());
    Type(session->Form()->PasswordBox(), u"secret"_qs);
    QTest::mouseClick(session->PrimaryButton(), Qt::LeftButton);
    ASSERT_EQ(host.requests.size(), 1);

    // Tries both ways out, the key and the window's own close, then lets posted events run so that
    // a close which merely comes late would show as well.
    QTest::keyClick(session->Dialog(), Qt::Key_Escape);
    session->Dialog()->close();
    QCoreApplication::processEvents();
    ASSERT_TRUE(session);
    EXPECT_TRUE(session->Dialog()->isVisible());
    EXPECT_FALSE(shown.isFinished());

    // Once the request has failed the dialog may close: cancelling answers false.
    Resolve(host.requests[0].Answer, SignInResult{SignInOutcome::Failed, SignInFailure::Network});
    // The failure reaches the dialog through the event loop. Escape sent before the busy state has
    // ended would be refused like the one above.
    ASSERT_TRUE(RunUntil(
        nullptr, [&] { return !session->IsBusy(); }, std::chrono::seconds(5)));
    QTest::keyClick(session->Dialog(), Qt::Key_Escape);
    ASSERT_TRUE(Done(shown));
    EXPECT_FALSE(shown.result());
}

TEST_F(AccountTest, AFailureShowsItsTextEmptiesThePasswordsAndOffersSignInOnlyForATakenEmail)
{
    for (const auto& [failure, link] :
         {std::pair{SignInFailure::EmailTaken, true}, std::pair{SignInFailure::InvalidCredentials, false},
          std::pair{SignInFailure::TooManyAttempts, false}}) {
        SCOPED_TRACE(int(failure));
        // Keeps index 0 the request of the current round.
        host.requests.clear();
        AccountDialogs::ShowAsync(&root, true, std::nullopt);
        AccountDialogs::Session* session = Session();
        ASSERT_NE(session, nullptr);
        AccountForm* form = session->Form();
        Type(form->EmailBox(), u"me@example.com"_qs);
        Type(form->PasswordBox(), u"12345678"_qs);
        Type(form->ConfirmationBox(), u"12345678"_qs);
        QTest::mouseClick(session->PrimaryButton(), Qt::LeftButton);
        ASSERT_EQ(host.requests.size(), 1);
        EXPECT_TRUE(host.requests[0].Register);
        Resolve(host.requests[0].Answer, SignInResult{SignInOutcome::Failed, failure});
        ASSERT_TRUE(RunUntil(
            nullptr, [&] { return form->FailureNotice()->IsOpen(); }, std::chrono::seconds(5)));
        // The wait above is for the notice, as the failure is handled later than Resolve returns;
        // the boxes and the focus are looked at only after that.
        EXPECT_EQ(form->FailureNotice()->Message(), SyncTexts::Failure(failure));
        EXPECT_EQ(form->SignInInsteadLink()->isVisibleTo(form), link);
        EXPECT_TRUE(form->PasswordBox()->text().isEmpty());
        EXPECT_TRUE(form->ConfirmationBox()->text().isEmpty());
        EXPECT_EQ(session->Dialog()->focusWidget(), form->PasswordBox());
        EXPECT_FALSE(session->PrimaryButton()->isEnabled()); // the passwords are gone
        EXPECT_TRUE(session->Dialog()->isVisible());
        // Closes the dialog before the next round, where Session would otherwise find this one
        // still visible.
        session->Dialog()->reject();
        QCoreApplication::processEvents();
    }
}

TEST_F(AccountTest, AResultWithoutAFailureShowsAsOther)
{
    AccountDialogs::ShowAsync(&root, false, u"me@example.com"_qs);
    AccountDialogs::Session* session = Session();
    ASSERT_NE(session, nullptr);
    Type(session->Form()->PasswordBox(), u"secret"_qs);
    QTest::mouseClick(session->PrimaryButton(), Qt::LeftButton);
    // A failed outcome that names no failure. The dialog must still say something, so it falls
    // back to the general text.
    Resolve(host.requests[0].Answer, SignInResult{SignInOutcome::Failed, std::nullopt});
    ASSERT_TRUE(RunUntil(
        nullptr, [&] { return session->Form()->FailureNotice()->IsOpen(); }, std::chrono::seconds(5)));
    EXPECT_EQ(session->Form()->FailureNotice()->Message(), SyncTexts::Failure(SignInFailure::Other));
}

TEST_F(AccountTest, SignInInsteadOpensTheSignInDialogWithTheSameEmail)
{
    const QFuture<bool> shown = AccountDialogs::ShowAsync(&root, true, std::nullopt);
    QPointer<AccountDialogs::Session> create = Session();
    ASSERT_NE(create, nullptr);
    // Typed with a blank on each side; the second dialog is expected to start with the trimmed
    // address.
    Type(create->Form()->EmailBox(), u" taken@example.com "_qs);
    Type(create->Form()->PasswordBox(), u"12345678"_qs);
    Type(create->Form()->ConfirmationBox(), u"12345678"_qs);
    QTest::mouseClick(create->PrimaryButton(), Qt::LeftButton);
    Resolve(host.requests[0].Answer, SignInResult{SignInOutcome::Failed, SignInFailure::EmailTaken});
    ASSERT_TRUE(RunUntil(nullptr, [&] { return create->Form()->SignInInsteadLink()->isVisible(); }));
    QTest::mouseClick(create->Form()->SignInInsteadLink(), Qt::LeftButton);

    // Waits until the create dialog is destroyed, so that Session can only find the new one.
    ASSERT_TRUE(RunUntil(
        nullptr, [&] { return !create; }, std::chrono::seconds(5)));
    AccountDialogs::Session* signIn = Session();
    ASSERT_NE(signIn, nullptr);
    EXPECT_FALSE(signIn->Form()->IsCreate());
    EXPECT_EQ(signIn->Form()->EmailBox()->text(), u"taken@example.com"_qs);
    // One call answers for both dialogs: the future handed out for creating stays open across the
    // change and finishes with the result of the sign-in.
    EXPECT_FALSE(shown.isFinished());
    Type(signIn->Form()->PasswordBox(), u"12345678"_qs);
    QTest::mouseClick(signIn->PrimaryButton(), Qt::LeftButton);
    // The list was not cleared, so index 0 is the failed attempt to create and index 1 the
    // sign-in.
    ASSERT_EQ(host.requests.size(), 2);
    EXPECT_FALSE(host.requests[1].Register);
    Resolve(host.requests[1].Answer, SignInResult{SignInOutcome::Done, std::nullopt});
    ASSERT_TRUE(Done(shown));
    EXPECT_TRUE(shown.result());
}

TEST_F(AccountTest, TheMergeQuestionIsAnsweredOnceByThePrimaryButtonOrNoByClosing)
{
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes);
        host.requests.clear();
        const QFuture<bool> shown = AccountDialogs::ShowAsync(&root, false, u"me@example.com"_qs);
        AccountDialogs::Session* session = Session();
        ASSERT_NE(session, nullptr);
        Type(session->Form()->PasswordBox(), u"secret"_qs);
        QTest::mouseClick(session->PrimaryButton(), Qt::LeftButton);
        ASSERT_EQ(host.requests.size(), 1);
        // Measured while the input boxes show, to compare with the height once the question has
        // taken their place.
        const int inputHeight = session->Dialog()->height();

        // The host asks, as it does when the answering account is not the local data's.
        const QFuture<bool> merge = host.requests[0].Merge(u"{0} <b>other</b>@example.com"_qs);
        EXPECT_LT(session->Dialog()->height(), inputHeight); // fitted to the question, no empty room
        // The request itself is still unanswered, yet the dialog is not busy: it waits for the
        // user now, and its buttons have to work.
        EXPECT_FALSE(session->IsBusy());
        EXPECT_FALSE(session->Form()->InputPanel()->isVisibleTo(session->Form()));
        EXPECT_TRUE(session->Form()->MergeQuestion()->isVisibleTo(session->Form()));
        // The address comes from the host and holds both markup and a placeholder. Plain text
        // keeps the tags from being rendered, and finding the address unchanged shows that {0} was
        // not filled in.
        EXPECT_EQ(session->Form()->MergeQuestion()->textFormat(), Qt::PlainText);
        EXPECT_TRUE(session->Form()->MergeQuestion()->text().contains(u"{0} <b>other</b>@example.com"_qs));
        EXPECT_EQ(session->PrimaryButton()->text(), Strings::Get(u"Account_SignInMerge"_qs));
        EXPECT_TRUE(session->PrimaryButton()->isEnabled());

        if (yes) {
            QTest::mouseClick(session->PrimaryButton(), Qt::LeftButton);
            // The answer is given within the click itself, so no events are pumped before it is
            // read.
            ASSERT_TRUE(merge.isFinished());
            EXPECT_TRUE(merge.result());
            // After a yes the sign-in goes on, so the dialog is busy again until the host reports
            // the outcome.
            EXPECT_TRUE(session->IsBusy());
            QTest::mouseClick(session->CloseButton(), Qt::LeftButton); // refused while busy
            EXPECT_TRUE(session->Dialog()->isVisible());
            Resolve(host.requests[0].Answer, SignInResult{SignInOutcome::Done, std::nullopt});
        } else {
            // Closing while the question stands means no to the merge. The host then reports that
            // the sign-in was declined, and the dialog's own future answers false.
            QTest::mouseClick(session->CloseButton(), Qt::LeftButton);
            ASSERT_TRUE(merge.isFinished());
            EXPECT_FALSE(merge.result());
            Resolve(host.requests[0].Answer, SignInResult{SignInOutcome::Declined, std::nullopt});
        }
        ASSERT_TRUE(Done(shown));
        EXPECT_EQ(shown.result(), yes);
    }
}

TEST_F(AccountTest, TheSignOutConfirmationAddsThePendingOperationsAndDefaultsToCancel)
{
    // The answers are used in order: the first question is dismissed without a choice, the second
    // is confirmed.
    ScriptedDialogs dialogs({Result::None, Result::Primary});
    host.pending = 0;
    const QFuture<bool> first = AccountDialogs::ConfirmSignOutAsync(&root, &dialogs);
    // Raised before either answer is awaited. The first text must still come without the pending
    // sentence, so the count has to be read at the time of asking.
    host.pending = 3;
    const QFuture<bool> second = AccountDialogs::ConfirmSignOutAsync(&root, &dialogs);
    ASSERT_TRUE(Done(first));
    ASSERT_TRUE(Done(second));
    EXPECT_FALSE(first.result());
    EXPECT_TRUE(second.result());
    ASSERT_EQ(dialogs.Asked.size(), 2);
    const QString base = Strings::Get(u"Account_SignOutContent"_qs);
    EXPECT_EQ(dialogs.Asked[0].Content, base);
    // With nothing pending the base text stands alone; with 3 a blank line and the plural sentence
    // follow.
    EXPECT_EQ(dialogs.Asked[1].Content, base + u"\r\n\r\n"_qs + Strings::Plural(u"Account_SignOutPending"_qs, 3));
    // Spelled out as well, because the comparison above takes its text from the same lookup and
    // would not notice a wrong plural form or a missing number.
    EXPECT_TRUE(dialogs.Asked[1].Content.endsWith(u"3 changes have not been synced yet."_qs));
    for (const auto& asked : dialogs.Asked) {
        EXPECT_EQ(asked.Title, Strings::Get(u"Account_SignOutTitle"_qs));
        EXPECT_EQ(asked.PrimaryButtonText, Strings::Get(u"Account_SignOut"_qs));
        EXPECT_EQ(asked.CloseButtonText, Strings::Get(u"Dialog_Cancel"_qs));
        // Close is the default, so pressing Enter without reading does not sign out.
        EXPECT_EQ(asked.DefaultButton, ContentDialogButton::Close);
    }
}

TEST_F(AccountTest, TheDeviceConfirmationShowsTheServersNameAsPlainArgument)
{
    ScriptedDialogs dialogs({Result::Primary});
    // The device name looks like a format string. Were it formatted a second time, its
    // placeholders would be replaced or lost.
    const QFuture<bool> answer = AccountDialogs::ConfirmSignOutDeviceAsync(&root, u"Laptop {0} {1}"_qs, &dialogs);
    ASSERT_TRUE(Done(answer));
    EXPECT_TRUE(answer.result());
    ASSERT_EQ(dialogs.Asked.size(), 1);
    EXPECT_EQ(dialogs.Asked[0].Content, u"Laptop {0} {1} will stop syncing until it signs in again."_qs);
    EXPECT_EQ(dialogs.Asked[0].DefaultButton, ContentDialogButton::Close);
}

TEST_F(AccountTest, EnterInTheRealSignOutConfirmationPressesCancel)
{
    // No dialog service is passed, so the real dialog comes up instead of a scripted answer.
    const QFuture<bool> answer = AccountDialogs::ConfirmSignOutAsync(&root);
    QDialog* dialog = nullptr;
    ASSERT_TRUE(RunUntil(nullptr, [&] {
        dialog = root.findChild<QDialog*>(u"ContentDialog"_qs);
        return dialog && dialog->isVisible();
    }));
    // The key goes to the dialog and not to a button, so it is the default button that answers.
    QTest::keyClick(dialog, Qt::Key_Return);
    ASSERT_TRUE(Done(answer));
    EXPECT_FALSE(answer.result());
}

// ---- devices ----

class DevicesTest : public AccountTest {
protected:
    void SetUp() override
    {
        // Comes first, as it installs the fake host and shows the root that the list is built on.
        AccountTest::SetUp();
        devices = new AccountDevices(&root);
        // The list keeps using this very object, so a test that wants other answers assigns to it
        // and has no need to set the service again.
        devices->SetDialogService(&dialogs);
        // The section sits in the settings page's layout in the program; here it gets the room that
        // layout gives it, so its buttons have a size a click can land on.
        devices->resize(root.size());
        devices->show();
    }
    // Checking the expander is what starts a load, the same as a user opening the section.
    void Open() { devices->Expander()->setChecked(true); }
    void Close() { devices->Expander()->setChecked(false); }
    // Needs a load to be under way, since it answers the host's latest promise. It then waits
    // until the list has taken the result in. Passing nullopt plays a load that failed, which is
    // not the same as an empty list.
    void Answer(std::optional<QList<DeviceRow>> rows)
    {
        Resolve(host.devices, std::move(rows));
        RunUntil(
            nullptr, [&] { return !devices->IsLoading(); }, std::chrono::seconds(5));
    }
    QList<QPushButton*> SignOutButtons() const
    {
        return devices->RowsPanel()->findChildren<QPushButton*>(u"AccountSignOutDevice"_qs);
    }
    // Gives each label as its text and style joined by an equals sign, such as "This
    // PC=DeviceName", so one lookup checks both at once.
    QStringList Styles() const
    {
        QStringList styles;
        for (QLabel* label : devices->RowsPanel()->findChildren<QLabel*>())
            styles.append(label->text() + u'=' + label->property(AccountDevices::TextStyleProperty).toString());
        return styles;
    }

    ScriptedDialogs dialogs;
    AccountDevices* devices = nullptr;
    // One row for each case: the current device, never seen and so without a time; another device
    // that can be signed out, with markup in its name; and one that is signed out already.
    const QList<DeviceRow> rows{Device(u"d1"_qs, u"This PC"_qs, true, DeviceLine::NeverSeen, false),
                                Device(u"d2"_qs, u"<b>Phone</b>"_qs, false, DeviceLine::LastSeen, true),
                                Device(u"d3"_qs, u"Old laptop"_qs, false, DeviceLine::SignedOutOn, false)};
};

TEST_F(DevicesTest, OpeningTwiceQuicklyStartsOneRequest)
{
    Open();
    EXPECT_TRUE(devices->BusyRing()->isVisible());
    Close();
    Open();
    // The load from the first opening is still running and serves the second one too.
    EXPECT_EQ(host.devicesCalls, 1);
    Answer(rows);
    EXPECT_FALSE(devices->BusyRing()->isVisible());
    EXPECT_EQ(devices->RowsPanel()->findChildren<QWidget*>(u"AccountDevice"_qs).size(), 3);
    // Every further opening loads again.
    Close();
    Open();
    EXPECT_EQ(host.devicesCalls, 2);
}

TEST_F(DevicesTest, AFailedLoadShowsTheRetryPanelUntilARetrySucceeds)
{
    Open();
    Answer(std::nullopt);
    EXPECT_TRUE(devices->LoadFailurePanel()->isVisible());
    // No value means that nothing was loaded; a list that loaded empty would have one.
    EXPECT_FALSE(devices->Rows().has_value());
    devices->RetryButton()->click();
    EXPECT_EQ(host.devicesCalls, 2);
    // The failure panel goes when the retry starts and not only when it succeeds, as the second
    // load is still unanswered here.
    EXPECT_FALSE(devices->LoadFailurePanel()->isVisible());
    Answer(rows);
    EXPECT_FALSE(devices->LoadFailurePanel()->isVisible());
    EXPECT_EQ(devices->Rows(), rows);
}

TEST_F(DevicesTest, RowsShowTheCurrentAndSignedOutDevicesWithoutButtons)
{
    Open();
    Answer(rows);
    const QStringList styles = Styles();
    EXPECT_TRUE(styles.contains(u"This PC=DeviceName"_qs)) << styles.join(u'|').toStdString();
    EXPECT_TRUE(styles.contains(Strings::Get(u"Account_ThisDevice"_qs) + u"=DeviceCaption"_qs));
    EXPECT_TRUE(styles.contains(u"<b>Phone</b>=DeviceName"_qs));
    EXPECT_TRUE(styles.contains(u"Old laptop=DeviceNameRevoked"_qs));
    EXPECT_EQ(styles.filter(u"=DeviceCaptionSecondary"_qs).size(), 2); // last seen and signed out; never seen has none
    // Device names are chosen elsewhere, so no label may treat them as markup: the name with the
    // tags has to show them.
    for (QLabel* label : devices->RowsPanel()->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    const QList<QPushButton*> buttons = SignOutButtons();
    ASSERT_EQ(buttons.size(), 1);
    // The visible text names no device, so the accessible name carries it for someone who cannot
    // see which row the button stands in.
    EXPECT_EQ(buttons[0]->accessibleName(), u"Sign out <b>Phone</b>"_qs);
    EXPECT_EQ(buttons[0]->text(), Strings::Get(u"Account_SignOutDevice"_qs));
}

TEST_F(DevicesTest, ACancelledConfirmationSendsNoRequest)
{
    Open();
    Answer(rows);
    // No answer was scripted in this test, and the question then counts as cancelled.
    QTest::mouseClick(SignOutButtons().at(0), Qt::LeftButton);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return dialogs.Asked.size() == 1; }));
    // The question is recorded before its answer has been dealt with. One more round of events
    // gives a wrongly sent request the chance to show up in the counts below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(host.revoked.isEmpty());
    EXPECT_EQ(host.devicesCalls, 1);
    EXPECT_EQ(devices->Rows(), rows);
}

TEST_F(DevicesTest, AConfirmedSignOutRevokesAndReloadsShowingAFailure)
{
    // Two confirmations are ready although one question is expected. If the second start were not
    // ignored, it would be confirmed as well and show up in the counts at the end.
    dialogs = ScriptedDialogs({Result::Primary, Result::Primary});
    Open();
    Answer(rows);
    QFuture<void> done = devices->SignOutAsync(rows[1]);
    // A second start while one runs is ignored.
    devices->SignOutAsync(rows[1]);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return host.revoked.size() == 1; }));
    // The host refuses to revoke. The list is loaded again all the same, and the notice is already
    // open while that load is unanswered.
    Resolve(host.revoke, false);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return host.devicesCalls == 2; }));
    EXPECT_TRUE(devices->RevokeFailureNotice()->IsOpen());
    Answer(rows);
    // The flow can end only now that the reload has its rows; the counts are read after that, when
    // a second question would have been seen.
    ASSERT_TRUE(RunUntil(nullptr, [&] { return done.isFinished(); }));
    EXPECT_EQ(host.revoked, QStringList{u"d2"_qs});
    EXPECT_EQ(dialogs.Asked.size(), 1);
}

TEST_F(DevicesTest, AResetDuringALoadLetsTheLateResultFillTheCollapsedList)
{
    Open();
    // Resetting folds the list and forgets its rows but does not call off the running request.
    devices->Reset();
    EXPECT_FALSE(devices->Expander()->isChecked());
    EXPECT_FALSE(devices->Rows().has_value());
    Answer(rows);
    EXPECT_EQ(devices->Rows(), rows);
    // The late rows are stored and their widgets built, yet the list stays folded: a result must
    // not open it.
    EXPECT_FALSE(devices->Content()->isVisible());
    EXPECT_EQ(devices->RowsPanel()->findChildren<QWidget*>(u"AccountDevice"_qs).size(), 3);
}

// ---- account section ----

class SectionTest : public AccountTest {
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        section = new AccountSettings(&root);
        section->SetDialogService(&dialogs);
        // A child added to a parent that is already shown stays hidden until it is shown itself.
        section->show();
    }

    ScriptedDialogs dialogs;
    AccountSettings* section = nullptr;
};

TEST_F(SectionTest, TheSectionIsSignedInOnlyWithCredentialsAndALiveLine)
{
    struct Case {
        bool Stored;
        SyncLine Line;
        bool SignedIn;
    };
    // A problem with syncing still counts as signed in. Stored credentials do not help when the
    // line says signed out or not signed in, and an active line does not help without credentials.
    for (const Case& c : {Case{true, SyncLine::Active, true}, Case{true, SyncLine::Problem, true},
                          Case{true, SyncLine::SignedOut, false}, Case{true, SyncLine::NotSignedIn, false},
                          Case{false, SyncLine::Active, false}}) {
        SCOPED_TRACE(int(c.Line));
        host.signedIn = c.Stored;
        host.indicator.Line = c.Line;
        Q_EMIT host.Changed();
        EXPECT_EQ(section->SignedInPanel()->isVisible(), c.SignedIn);
        EXPECT_EQ(section->SignedOutPanel()->isVisible(), !c.SignedIn);
    }
}

TEST_F(SectionTest, OnlyHttpsOrLocalPlainHttpEnablesTheButtons)
{
    struct Case {
        QString Text;
        bool Enabled;
    };
    for (const Case& c : {Case{u"http://example.com"_qs, false}, Case{u"https://example.com"_qs, true},
                          Case{u"http://localhost:5000"_qs, true}, Case{u"http://127.0.0.9:5000"_qs, true},
                          Case{u"http://[::1]:5000"_qs, true}, Case{u"http://10.0.0.1"_qs, false},
                          Case{u"https://example.com/?q=1"_qs, false}, Case{u""_qs, false}}) {
        SCOPED_TRACE(c.Text.toStdString());
        section->ServerBox()->setText(c.Text);
        // The buttons follow each change of the text; nothing has been committed to the host yet.
        EXPECT_EQ(section->SignInButton()->isEnabled(), c.Enabled);
        EXPECT_EQ(section->CreateButton()->isEnabled(), c.Enabled);
    }
}

TEST_F(SectionTest, AServerTextDifferingOnlyInSpacesIsNotStoredAgain)
{
    host.serverText = u"https://sync.example.com"_qs;
    Q_EMIT host.Changed();
    EXPECT_EQ(section->ServerBox()->text(), host.serverText);
    // The comparison ignores outer blanks, so this counts as unchanged and the host is not called.
    section->ServerBox()->setText(u"  https://sync.example.com  "_qs);
    section->CommitServer();
    EXPECT_TRUE(host.setServer.isEmpty());
    section->ServerBox()->setText(u" https://other.example.com"_qs);
    section->CommitServer();
    // A text that really differs is passed on with its leading blank; trimming it is left to the
    // host.
    EXPECT_EQ(host.setServer, QStringList{u" https://other.example.com"_qs});
}

TEST_F(SectionTest, AServerFixedAtLaunchIsReadOnlyAndNeverStored)
{
    host.fromLaunch = true;
    host.serverText = u"http://sync.test:8080"_qs;
    host.server = QUrl(host.serverText);
    // One signal after all three fields are set, so the section never shows a half-changed state.
    Q_EMIT host.Changed();
    EXPECT_TRUE(section->ServerBox()->isReadOnly());
    // The insecure address stays visible as it is; the launch opted into it.
    EXPECT_EQ(section->ServerBox()->text(), u"http://sync.test:8080"_qs);
    // Typed by hand, a plain http address of another machine would leave the button disabled; the
    // launch setting is exempt from that rule.
    EXPECT_TRUE(section->SignInButton()->isEnabled());
    // Committing has to do nothing here, or an address meant for one launch would end up in the
    // stored settings.
    section->CommitServer();
    EXPECT_TRUE(host.setServer.isEmpty());
}

TEST_F(SectionTest, ARevokedTokenShowsTheSignedOutStateWithItsBanner)
{
    host.SignIn(u"me@example.com"_qs);
    Q_EMIT host.Changed();
    ASSERT_TRUE(section->SignedInPanel()->isVisible());
    // The credentials stay stored. It is the line alone that turns the section to its signed-out
    // panel.
    host.indicator.Line = SyncLine::SignedOut;
    host.indicator.Banner = SyncBanner::TokenRevoked;
    Q_EMIT host.Changed();
    EXPECT_TRUE(section->SignedOutPanel()->isVisible());
    EXPECT_TRUE(section->BannerText()->isVisible());
    EXPECT_EQ(section->BannerText()->text(), Strings::Get(u"Sync_BannerRevoked"_qs));
    // Only the banner changes, the line still says signed out, so the text has to follow the
    // banner and not the panel.
    host.indicator.Banner = SyncBanner::None;
    Q_EMIT host.Changed();
    EXPECT_FALSE(section->BannerText()->isVisible());
}

TEST_F(SectionTest, SyncNowIsDisabledWhileSyncingAndAsksTheClient)
{
    host.SignIn(u"me@example.com"_qs);
    host.server = QUrl(u"https://sync.example.com"_qs);
    Q_EMIT host.Changed();
    EXPECT_EQ(section->EmailText()->text(), u"me@example.com"_qs);
    EXPECT_EQ(section->ServerText()->text(), u"https://sync.example.com"_qs);
    EXPECT_TRUE(section->SyncNowButton()->isEnabled());
    QTest::mouseClick(section->SyncNowButton(), Qt::LeftButton);
    EXPECT_EQ(host.syncRequests, 1);
    // The host still reports idle at this point. The button goes off with the click itself, so a
    // second click cannot ask again before the sync has started.
    EXPECT_FALSE(section->SyncNowButton()->isEnabled());
    host.status = SyncStatus::Syncing;
    Q_EMIT host.Changed();
    EXPECT_FALSE(section->SyncNowButton()->isEnabled());
    // Once the host has reported syncing and then idle, the button is free again.
    host.status = SyncStatus::Idle;
    Q_EMIT host.Changed();
    EXPECT_TRUE(section->SyncNowButton()->isEnabled());
}

TEST_F(SectionTest, SignOutHappensOnlyAfterTheConfirmationAndResetsTheDevices)
{
    // The first click on sign out is dismissed, the second is confirmed.
    dialogs = ScriptedDialogs({Result::None, Result::Primary});
    host.SignIn(u"me@example.com"_qs);
    Q_EMIT host.Changed();
    section->Devices()->Expander()->setChecked(true);
    // An empty list is enough: it counts as loaded, so its absence after the sign-out proves the
    // reset.
    Resolve(host.devices, std::optional<QList<DeviceRow>>(QList<DeviceRow>{}));
    RunUntil(
        nullptr, [&] { return !section->Devices()->IsLoading(); }, std::chrono::seconds(5));

    QTest::mouseClick(section->SignOutButton(), Qt::LeftButton);
    // Waits until the question has been dealt with; a count of zero read earlier would prove
    // nothing.
    ASSERT_TRUE(RunUntil(nullptr, [&] { return !section->IsBusy(); }));
    EXPECT_EQ(host.signOuts, 0);
    EXPECT_TRUE(section->SignedInPanel()->isVisible());

    QTest::mouseClick(section->SignOutButton(), Qt::LeftButton);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return !section->IsBusy(); }));
    EXPECT_EQ(host.signOuts, 1);
    // The fake emits no Changed when it signs out, so the section has to update itself once the
    // sign-out is done.
    EXPECT_TRUE(section->SignedOutPanel()->isVisible());
    EXPECT_FALSE(section->Devices()->Expander()->isChecked());
    EXPECT_FALSE(section->Devices()->Rows().has_value());
}

// The panel that had the keyboard goes (signed in or out while the keyboard was on its button): the
// keyboard goes on to the first control of the panel that shows, named for a screen reader, also in a
// window that is not the active one (where Qt would leave it on the hidden button).
TEST_F(SectionTest, TheKeyboardOnAPanelThatGoesMovesToTheFirstControlOfThePanelThatShows)
{
    // The address enables the sign-in button, and a disabled button could not take the keyboard.
    host.serverText = u"https://sync.example.com"_qs;
    Q_EMIT host.Changed();
    root.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
    for (const bool active : {true, false}) {
        SCOPED_TRACE(active ? "active window" : "inactive window");
        // Brings each round back to the signed-out panel, whatever the round before left behind.
        host.signedIn = false;
        host.indicator.Line = SyncLine::NotSignedIn;
        Q_EMIT host.Changed();
        ASSERT_TRUE(section->SignInButton()->isEnabled());
        section->SignInButton()->setFocus(Qt::OtherFocusReason);
        // Asks the window and not the application, because a window remembers its focus widget
        // while another window is active.
        ASSERT_EQ(root.focusWidget(), section->SignInButton());
        // A second window that takes the activation away in the inactive round. It lives for one
        // round only.
        QWidget elsewhere;
        if (!active) {
            elsewhere.show();
            elsewhere.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
        }

        host.SignIn(u"me@example.com"_qs);
        Q_EMIT host.Changed();
        EXPECT_EQ(root.focusWidget(), section->Devices()->Expander());
        // Reads the name through the accessibility interface, the way a screen reader gets it.
        QAccessibleInterface* named = QAccessible::queryAccessibleInterface(section->Devices()->Expander());
        ASSERT_NE(named, nullptr);
        EXPECT_EQ(named->text(QAccessible::Name), Strings::Get(u"Account_Devices"_qs));

        // and back: the keyboard on the sign-out button, the account signed out elsewhere
        section->SignOutButton()->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(root.focusWidget(), section->SignOutButton());
        host.signedIn = false;
        host.indicator.Line = SyncLine::NotSignedIn;
        Q_EMIT host.Changed();
        // The first control counts, not the one that had the keyboard before: it goes to the
        // server box although the round began on the sign-in button.
        EXPECT_EQ(root.focusWidget(), section->ServerBox());
        if (!active) {
            elsewhere.hide();
            root.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
        }
    }
}

TEST_F(SectionTest, SignInCommitsTheServerAndPrefillsTheLastEmail)
{
    host.email = u"last@example.com"_qs;
    section->ServerBox()->setText(u"https://sync.example.com"_qs);
    QTest::mouseClick(section->SignInButton(), Qt::LeftButton);
    // The address is handed to the host by the same click, ahead of the dialog, so the request
    // goes to the server that the box shows.
    EXPECT_EQ(host.setServer, QStringList{u"https://sync.example.com"_qs});
    AccountDialogs::Session* session = Session();
    ASSERT_NE(session, nullptr);
    EXPECT_FALSE(session->Form()->IsCreate());
    EXPECT_EQ(session->Form()->EmailBox()->text(), u"last@example.com"_qs);
    Type(session->Form()->PasswordBox(), u"secret"_qs);
    QTest::mouseClick(session->PrimaryButton(), Qt::LeftButton);
    // The fake is switched to signed in before it answers, as a host reporting success would be.
    // No Changed is emitted, so the section has to read the host again when the dialog is done.
    host.SignIn(u"last@example.com"_qs);
    Resolve(host.requests[0].Answer, SignInResult{SignInOutcome::Done, std::nullopt});
    ASSERT_TRUE(RunUntil(nullptr, [&] { return !section->IsBusy(); }));
    EXPECT_TRUE(section->SignedInPanel()->isVisible());

    // Create opens without an e-mail.
    host.signedIn = false;
    host.indicator.Line = SyncLine::NotSignedIn;
    Q_EMIT host.Changed();
    QTest::mouseClick(section->CreateButton(), Qt::LeftButton);
    session = Session();
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(session->Form()->IsCreate());
    // The host still remembers the last address here, so the empty box shows that it is left out
    // on purpose when creating.
    EXPECT_TRUE(session->Form()->EmailBox()->text().isEmpty());
    // With nothing filled in, the typing starts at the e-mail; with an address given, the password
    // box gets the focus instead.
    EXPECT_EQ(session->Dialog()->focusWidget(), session->Form()->EmailBox());
}

// ---- against our sync server ----

class AccountServerTest : public Quillmere::Testing::OpenStoreFixture {
protected:
    void SetUp() override
    {
        // Kept so that TearDown can put it back for the tests that follow in the same process.
        m_config = qgetenv("XDG_CONFIG_HOME");
        // Points the settings into the test's own folder before the store opens, so the user's
        // real configuration is neither read nor written.
        qputenv("XDG_CONFIG_HOME", folder.File(u"config"_qs).toUtf8());
        qunsetenv("QUILLMERE_SYNC_SERVER");
        Launch::SetArguments({u"quillmere"_qs});
        Strings::Use(Strings::EmbeddedLookup(QStringLiteral("en-US")));
        OpenStoreFixture::SetUp();
        serverStore = std::make_shared<Server::SqliteServerStore>(folder.File(u"server/sync.db"_qs));
        core = std::make_shared<Server::SyncServerCore>(serverStore, Server::SyncServerOptions::ForTests());
        server = std::make_unique<Server::SyncServerHost>(core);
        // The port is known only once the server is running, so the address is put together after
        // that and stored for the host to pick up.
        url = u"http://127.0.0.1:%1"_qs.arg(server->Port());
        AppSettings::Current().SyncServer = url;
    }
    void TearDown() override
    {
        // Taken down from the user's side inward: dialogs, then the sync host, then the server it
        // talks to, then the store.
        for (QDialog* dialog : root.findChildren<QDialog*>())
            delete dialog;
        // Null when the test ended before it prepared a host.
        if (host) {
            const QFuture<void> stopped = host->StopAsync();
            // Stopping needs the event loop, so events are pumped until it is done; only then is
            // the host disposed of and destroyed.
            RunUntil(nullptr, [&] { return stopped.isFinished(); });
            host->Dispose();
            host.reset();
        }
        QCoreApplication::processEvents();
        server.reset();
        OpenStoreFixture::TearDown();
        Launch::SetArguments({});
        AppSettings::Current().SyncServer.reset();
        Strings::ResetForTesting();
        // A null value means that the variable was not set at all, so it is removed again instead
        // of being set to an empty text.
        if (m_config.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_config);
    }
    // Creates the account with a plain request and not through the dialogs, so the test proper
    // starts with an account that exists on the server only.
    void Register(const QString& email, const QString& password)
    {
        Quillmere::Foundation::HttpClient http(std::make_shared<Quillmere::Foundation::QtHttpTransport>(), QUrl(url));
        Quillmere::Foundation::HttpRequest request;
        request.Method = "POST";
        request.Url = QUrl(u"/v1/auth/register"_qs);
        request.SetHeader("Content-Type", "application/json");
        request.Body = Quillmere::Tasks::Sync::Core::SyncJsonContext::SerializeUtf8(
            Quillmere::Tasks::Sync::Core::RegisterRequest{email, password});
        // A failed assertion here leaves only this helper; the test would go on and fail at its
        // sign-in.
        ASSERT_EQ(http.Send(std::move(request)).StatusCode, 201);
    }

    // The order of the members counts. The dispatcher uses the context, the server uses the core
    // and its store, and the host uses the dispatcher, so each is declared after what it needs and
    // destroyed before it.
    QObject context;
    Platform::QtUiDispatcher dispatcher{&context};
    std::shared_ptr<Server::SqliteServerStore> serverStore;
    std::shared_ptr<Server::SyncServerCore> core;
    std::unique_ptr<Server::SyncServerHost> server;
    std::unique_ptr<SyncHost> host;
    QString url;
    QWidget root;

private:
    QByteArray m_config;
};

TEST_F(AccountServerTest, TheSectionSignsInAgainstOurServerAndListsThisDevice)
{
    const QString password = u"correct horse 1"_qs;
    Register(u"me@example.com"_qs, password);
    host = SyncHost::Prepare(&dispatcher, nullptr, nullptr);
    host->StartTransport();
    // The client comes up through the event loop, so the section is built only once it is there.
    ASSERT_TRUE(RunUntil(nullptr, [&] { return host->Client() != nullptr; }));

    auto* section = new AccountSettings(&root);
    root.show();
    ASSERT_TRUE(section->SignedOutPanel()->isVisible());
    // The plain-http address on this machine shows as it is and is usable.
    EXPECT_EQ(section->ServerBox()->text(), url);
    ASSERT_TRUE(section->SignInButton()->isEnabled());

    QTest::mouseClick(section->SignInButton(), Qt::LeftButton);
    AccountDialogs::Session* session = nullptr;
    ASSERT_TRUE(RunUntil(nullptr, [&] {
        session = root.findChild<AccountDialogs::Session*>();
        return session && session->Dialog()->isVisible();
    }));
    // A wrong password first: the failure comes back into the dialog, the boxes emptied.
    QTest::keyClicks(session->Form()->EmailBox(), u" me@example.com "_qs);
    QTest::keyClicks(session->Form()->PasswordBox(), u"wrong password"_qs);
    QTest::mouseClick(session->PrimaryButton(), Qt::LeftButton);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return session->Form()->FailureNotice()->IsOpen(); }));
    EXPECT_EQ(session->Form()->FailureNotice()->Message(), SyncTexts::Failure(SignInFailure::InvalidCredentials));
    EXPECT_TRUE(session->Form()->PasswordBox()->text().isEmpty());

    // Only the password is typed again: the address has to survive the failure for this attempt to
    // succeed.
    QTest::keyClicks(session->Form()->PasswordBox(), password);
    QTest::mouseClick(session->PrimaryButton(), Qt::LeftButton);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return section->SignedInPanel()->isVisible(); }));
    EXPECT_TRUE(host->IsSignedIn());
    EXPECT_EQ(section->EmailText()->text(), u"me@example.com"_qs);
    EXPECT_EQ(section->ServerText()->text(), url);
    // Neither the right password nor the wrong one may turn up in the log.
    EXPECT_FALSE(Log().contains(password));
    EXPECT_FALSE(Log().contains(u"wrong password"_qs));

    // The device list comes from the server: this device, first, without a sign-out button.
    section->Devices()->Expander()->setChecked(true);
    // The rows arrive over the network; they have no value until then.
    ASSERT_TRUE(RunUntil(nullptr, [&] { return section->Devices()->Rows().has_value(); }));
    ASSERT_EQ(section->Devices()->Rows()->size(), 1);
    EXPECT_TRUE(section->Devices()->Rows()->at(0).IsCurrent);
    EXPECT_TRUE(section->Devices()->RowsPanel()->findChildren<QPushButton*>().isEmpty());
}

// ---- the settings page ----

TEST_F(AccountTest, ThePageHostsEachSectionOnceAndTheBackupSectionGetsTheRestore)
{
    SettingsPage page;
    const SettingsSections::Sections sections = SettingsSections::Plug(page);
    ASSERT_NE(sections.Account, nullptr);
    ASSERT_NE(sections.Backup, nullptr);
    ASSERT_NE(sections.Sources, nullptr);
    ASSERT_NE(sections.Updates, nullptr);
    // Plugging a second time has to give back the sections that are there, not put another set
    // into the page.
    const SettingsSections::Sections again = SettingsSections::Plug(page);
    EXPECT_EQ(again.Account, sections.Account);
    EXPECT_EQ(page.AccountHost()->findChildren<AccountSettings*>().size(), 1);
    EXPECT_EQ(sections.Account->parentWidget(), page.AccountHost());
    EXPECT_EQ(sections.Backup->parentWidget(), page.BackupHost());
    EXPECT_EQ(sections.Sources->parentWidget(), page.SourcesHost());
    EXPECT_EQ(sections.Updates->parentWidget(), page.UpdatesHost());

    // The account section's first control is the server box: the focus target of that section.
    page.show();
    page.SelectSection(SettingsPage::Section::Account);
    EXPECT_EQ(page.DownTarget(), sections.Account->ServerBox());
    EXPECT_EQ(page.DownTarget()->objectName(), u"ServerBox"_qs);

    // Without a restore procedure the backup section does nothing; with one it starts its flow.
    EXPECT_TRUE(sections.Backup->OnRestore().isFinished());
    EXPECT_FALSE(sections.Backup->IsBusy());
    // This restore would finish at once, so the busy state checked below comes from the open
    // choice and not from a restore that runs.
    SettingsSections::SetRestore(page, [](const QString&) { return Async::Completed(); });
    // Even with no backup in the list the choice dialog is shown.
    sections.Backup->SetBackupList([] { return QList<Quillmere::Tasks::Sync::Client::BackupEntry>{}; });
    sections.Backup->OnRestore();
    EXPECT_TRUE(sections.Backup->IsBusy());
    QDialog* choice = nullptr;
    ASSERT_TRUE(RunUntil(nullptr, [&] {
        choice = page.findChild<QDialog*>(u"BackupChoice"_qs); // over the page's window
        return choice && choice->isVisible();
    }));
    // Cancelling the choice has to end the flow, or the section would stay busy and take no
    // further restore.
    choice->reject();
    ASSERT_TRUE(RunUntil(nullptr, [&] { return !sections.Backup->IsBusy(); }));
}

} // namespace
