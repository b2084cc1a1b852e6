/*
 * Shows the account section of the settings as one of two panels, signed out or signed in, and
 * starts the account actions from their buttons. The sync host holds the state: while the section
 * is visible, the host's Changed signal calls Show, which reads everything again and picks the
 * panel. The server address goes from the box to the host when the box loses the focus or a dialog
 * is about to open. Signing in, creating an account and signing out share one busy flag, so one of
 * them runs at a time, and each ends by calling Show.
 */
#include "Quillmere.Tasks.App/Settings/AccountSettings.h"

#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.App/Lists/OpenData.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Controls/SyncTexts.h"
#include "Quillmere.Tasks.App/Controls/UiActionFailure.h"
#include "Quillmere.Tasks.App/Settings/AccountDevices.h"
#include "Quillmere.Tasks.App/Settings/AccountDialogs.h"
#include "Quillmere.Tasks.App/Settings/AccountFutures.h"
#include "Quillmere.Tasks.App/Settings/AccountSyncHost.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Quillmere::Tasks::App {

using Sync::Client::SyncAccountRules;
using Sync::Client::SyncLine;
using Sync::Client::SyncStatus;

namespace {

QLabel* PlainLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // E-mail, status and server texts come from the user, the server or the settings: never markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QPushButton* Button(QWidget* parent, const char* name, const char* key)
{
    auto* button = new QPushButton(Strings::Get(QString::fromLatin1(key)), parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// The stored account and the indicator must agree. With an account stored but the indicator's line
// at SignedOut this is false, so the section shows the signed-out panel, where the banner can give
// the reason.
bool SignedIn(const AccountSyncHost& host)
{
    // Remains false when IsSignedIn throws, except for running out of memory, which is passed on.
    bool stored = false;
    try {
        stored = host.IsSignedIn();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        // No store (a restore took it away): nothing is signed in that this section could show.
    }
    const SyncLine line = host.Indicator().Line;
    return stored && line != SyncLine::NotSignedIn && line != SyncLine::SignedOut;
}

} // namespace

AccountSettings::AccountSettings(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AccountSettings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    m_signedOut = new QWidget(this);
    m_signedOut->setObjectName(QStringLiteral("AccountSignedOut"));
    auto* out = new QVBoxLayout(m_signedOut);
    out->setContentsMargins(0, 0, 0, 0);
    out->setSpacing(8);
    auto* serverLabel = new QLabel(Strings::Get(QStringLiteral("Account_Server")), m_signedOut);
    m_serverBox = new QLineEdit(m_signedOut);
    m_serverBox->setObjectName(QStringLiteral("ServerBox"));
    m_serverBox->setPlaceholderText(QStringLiteral("https://"));
    m_serverBox->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    serverLabel->setBuddy(m_serverBox);
    // The filter lets the section notice the box losing the focus without a QLineEdit subclass.
    m_serverBox->installEventFilter(this);
    m_banner = PlainLabel(m_signedOut, "AccountBanner");
    m_banner->setVisible(false);
    auto* outButtons = new QHBoxLayout;
    m_signIn = Button(m_signedOut, "SignInButton", "Account_SignIn");
    m_create = Button(m_signedOut, "CreateButton", "Account_Create");
    outButtons->addWidget(m_signIn);
    outButtons->addWidget(m_create);
    outButtons->addStretch(1);
    out->addWidget(serverLabel);
    out->addWidget(m_serverBox);
    out->addWidget(m_banner);
    out->addLayout(outButtons);
    layout->addWidget(m_signedOut);

    m_signedIn = new QWidget(this);
    m_signedIn->setObjectName(QStringLiteral("AccountSignedIn"));
    auto* in = new QVBoxLayout(m_signedIn);
    in->setContentsMargins(0, 0, 0, 0);
    in->setSpacing(8);
    m_email = PlainLabel(m_signedIn, "AccountEmailText");
    QFont bold = m_email->font();
    bold.setWeight(QFont::DemiBold);
    m_email->setFont(bold);
    m_status = PlainLabel(m_signedIn, "AccountStatusLine");
    m_server = PlainLabel(m_signedIn, "AccountServerText");
    m_devices = new AccountDevices(m_signedIn);
    auto* inButtons = new QHBoxLayout;
    m_syncNow = Button(m_signedIn, "SyncNowButton", "Account_SyncNow");
    m_signOut = Button(m_signedIn, "SignOutButton", "Account_SignOut");
    inButtons->addWidget(m_syncNow);
    inButtons->addWidget(m_signOut);
    inButtons->addStretch(1);
    in->addWidget(m_email);
    in->addWidget(m_status);
    in->addWidget(m_server);
    in->addWidget(m_devices);
    in->addLayout(inButtons);
    // The signed-out panel is what shows until Show has a host to read, because Show returns early
    // without one.
    m_signedIn->setVisible(false);
    layout->addWidget(m_signedIn);

    // Typing rechecks the buttons at each change, but the address reaches the host later, through
    // CommitServer.
    connect(m_serverBox, &QLineEdit::textChanged, this, &AccountSettings::ShowButtons);
    connect(m_signIn, &QPushButton::clicked, this, &AccountSettings::OnSignIn);
    connect(m_create, &QPushButton::clicked, this, &AccountSettings::OnCreate);
    connect(m_syncNow, &QPushButton::clicked, this, &AccountSettings::OnSyncNow);
    connect(m_signOut, &QPushButton::clicked, this, &AccountSettings::OnSignOut);
    // No text has changed yet, so the first state of the buttons is set here.
    ShowButtons();
}

// Passed on to the device list as well, so its questions go to the same service. A null service
// makes the sign-out question use the real one.
void AccountSettings::SetDialogService(Controls::IContentDialogService* dialogs)
{
    m_dialogs = dialogs;
    m_devices->SetDialogService(dialogs);
}

void AccountSettings::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Attach();
}

void AccountSettings::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    Detach();
}

// Safe to repeat: an existing connection ends the call, so Show is not connected twice. Without a
// host the connection stays empty and the next show event tries again. The closing Show catches up
// on changes that came while the section was hidden.
void AccountSettings::Attach()
{
    if (m_hostChanged)
        return;
    if (AccountSyncHost* host = AccountSyncHost::Current())
        m_hostChanged = connect(host, &AccountSyncHost::Changed, this, &AccountSettings::Show);
    Show();
}

void AccountSettings::Detach()
{
    disconnect(m_hostChanged);
    // Cleared so that the test in Attach lets the next show event connect again.
    m_hostChanged = {};
}

bool AccountSettings::eventFilter(QObject* watched, QEvent* event)
{
    // The filter just observes: the event still goes on to the box.
    if (watched == m_serverBox && event->type() == QEvent::FocusOut)
        CommitServer();
    return QWidget::eventFilter(watched, event);
}

void AccountSettings::Show()
{
    AccountSyncHost* host = AccountSyncHost::Current();
    if (!host)
        return;
    const bool signedIn = SignedIn(*host);
    QWidget* const shown = signedIn ? m_signedIn : m_signedOut;
    QWidget* const going = signedIn ? m_signedOut : m_signedIn;
    // The keyboard of the window (it may not be active yet: a dialog has just closed over it) on a
    // control of the panel that goes: the button that opened the account dialog or signed out.
    QWidget* const focus = window()->focusWidget();
    // isHidden tests the panel's own flag, so it works even while the window is not visible. A
    // refresh that keeps the same panel finds the other one already hidden and leaves the focus
    // alone. After signing out from the focused button, the signed-in panel is going and contains
    // it, so the keyboard is carried over.
    const bool carryKeyboard = !going->isHidden() && focus && going->isAncestorOf(focus);
    if (signedIn) {
        m_email->setText(host->AccountEmail().value_or(QString()));
        // The shared pointer is kept in a local variable so that the clock outlives the uses
        // below; when there is none, the system clock stands in.
        const std::shared_ptr<Foundation::TimeProvider> time = OpenData::Current().Time();
        const Foundation::TimeProvider& clock = time ? *time : Foundation::TimeProvider::System();
        m_status->setText(SyncTexts::Line(host->Indicator(), clock.UtcNow(), clock.LocalTimeZone()));
        const std::optional<QUrl> server = host->Server();
        m_server->setText(server ? server->toString() : QString());
        // Also undoes the disabling in OnSyncNow once the host is no longer syncing.
        m_syncNow->setEnabled(host->Status() != SyncStatus::Syncing);
    } else {
        const std::optional<QString> banner = SyncTexts::Banner(host->Indicator().Banner);
        m_banner->setText(banner.value_or(QString()));
        m_banner->setVisible(banner.has_value());
        // A change reported by the host must not overwrite an address the user is still typing.
        if (!m_serverBox->hasFocus())
            m_serverBox->setText(host->ServerText());
        m_serverBox->setReadOnly(host->ServerFromLaunch());
        // Needed although textChanged is connected to it: setting the same text again emits
        // nothing, while the host's answers may have changed.
        ShowButtons();
        m_devices->Reset();
    }
    // Let go first, so that hiding the panel does not hand the keyboard on to whatever follows it.
    if (carryKeyboard)
        focus->clearFocus();
    going->setVisible(false);
    shown->setVisible(true);
    // Comes after the new panel is shown, because the search skips controls that are not visible.
    if (carryKeyboard)
        KeyboardToFirstControl(shown);
}

void AccountSettings::KeyboardToFirstControl(QWidget* panel)
{
    // The panel's first control in the window's focus chain that the keyboard reaches by Tab, so that the
    // keyboard stays in the section the user was in, on a control that shows and has a name to be read.
    // Qt left alone would hand it to whatever follows the hidden control in the window, or, in a window
    // not yet active again, keep it on the hidden control.
    for (QWidget* w = panel->nextInFocusChain(); w && w != panel; w = w->nextInFocusChain()) {
        // The focus chain is a ring through the whole window, so controls outside the panel turn
        // up and are skipped; back at the panel the loop ends, and without a match the focus stays
        // cleared. The policy is tested as a bit: StrongFocus (11) contains TabFocus (1), while
        // ClickFocus (2), which the mouse-selectable labels have, does not.
        if (!panel->isAncestorOf(w) || !w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        w->setFocus(Qt::OtherFocusReason);
        return;
    }
}

void AccountSettings::ShowButtons()
{
    const AccountSyncHost* host = AccountSyncHost::Current();
    // The condition is the whole of host && ServerFromLaunch(). So without a host, or with an
    // address that may be edited, the text in the box is checked, even before it has been
    // committed.
    const bool usable = host && host->ServerFromLaunch()
                            ? host->Server().has_value()
                            : SyncAccountRules::ServerAddress(m_serverBox->text(), false).has_value();
    m_signIn->setEnabled(usable);
    m_create->setEnabled(usable);
}

void AccountSettings::CommitServer()
{
    AccountSyncHost* host = AccountSyncHost::Current();
    if (!host || host->ServerFromLaunch())
        return;
    const QString text = m_serverBox->text();
    // Spaces around an unchanged address do not count as a change, so leaving the box without a
    // real edit sets nothing on the host.
    if (text.trimmed() == host->ServerText())
        return;
    // A refused address stays in the box; the buttons stay disabled by ShowButtons.
    host->SetServer(text);
}

void AccountSettings::OnSignIn()
{
    ShowDialog(false);
}

void AccountSettings::OnCreate()
{
    ShowDialog(true);
}

void AccountSettings::ShowDialog(bool create)
{
    // The flag is shared with OnSignOut, so a second click cannot open another dialog while one is
    // open or a sign-out is running.
    if (m_busy)
        return;
    // A button can be pressed without the box having lost the focus, so the address is handed over
    // here before the dialog uses the host.
    CommitServer();
    AccountSyncHost* host = AccountSyncHost::Current();
    // Signing in starts with the e-mail the host knows, if there is one; creating an account
    // starts with an empty box.
    const std::optional<QString> email = create || !host ? std::nullopt : host->AccountEmail();
    m_busy = true;
    // The answer itself is not used: Show reads the result from the host, whether the user signed
    // in or cancelled.
    SettingsFutures::OnFinished(this, AccountDialogs::ShowAsync(this, create, email), [this](const QFuture<bool>&) {
        m_busy = false;
        Show();
    });
}

void AccountSettings::OnSyncNow()
{
    // Disabled at once, so that a second click cannot ask again before the host reports that it is
    // syncing.
    m_syncNow->setEnabled(false);
    if (AccountSyncHost* host = AccountSyncHost::Current())
        host->RequestSync();
}

void AccountSettings::OnSignOut()
{
    if (!AccountSyncHost::Current()) {
        Show();
        return;
    }
    if (m_busy)
        return;
    m_busy = true;
    // Each way out after this point must run it; a path without it would leave m_busy set and
    // block signing in and out from then on.
    const auto end = [this] {
        m_busy = false;
        Show();
    };
    SettingsFutures::OnFinished(
        this, AccountDialogs::ConfirmSignOutAsync(this, m_dialogs), [this, end](const QFuture<bool>& answer) {
            // Looked up again because the host may have gone while the question was open.
            AccountSyncHost* host = AccountSyncHost::Current();
            // A question that failed or was cancelled gives no result and counts as a no.
            if (!SettingsFutures::ResultOf(answer).value_or(false) || !host) {
                end();
                return;
            }
            // The busy flag stays set until the sign-out has finished. A failure, which for
            // ErrorOf includes a cancellation, is reported first, and the section is refreshed
            // either way.
            SettingsFutures::OnFinished(this, host->SignOutAsync(), [end](const QFuture<void>& done) {
                // The host reconnected already; the section shows whatever state it is in.
                if (const std::exception_ptr error = SettingsFutures::ErrorOf(done))
                    UiActionFailure::Report(QStringLiteral("SignOut"), error, nullptr);
                end();
            });
        });
}

} // namespace Quillmere::Tasks::App
