/*
 * Shows the state of the external task source and runs its connect and disconnect changes. Refresh
 * derives all labels and buttons from the source plus the section's own busy and failed flags, so
 * callers change a flag first and then call it. While the section is shown it is subscribed to
 * source changes, which travel through the relay into a queued Refresh on the section's thread.
 * Both buttons go through ChangeConnectionAsync, which lets one change run at a time and refreshes
 * before and after it.
 */
#include "Quillmere.Tasks.App/Settings/SourceSettings.h"

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Lists/OpenData.h"
#include "Quillmere.Tasks.App/Controls/Automation.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Logging/SourceLog.h"
#include "Quillmere.Tasks.App/Settings/SourceConnectionAction.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Settings/AccountFutures.h"
#include "Quillmere.Tasks.Sync.Client/SourceSession.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>

#include <mutex>

namespace Quillmere::Tasks::App {

namespace Async = Foundation::Async;

namespace {

// Each call asks OpenData for the lifetime afresh and holds it only for that call, so a lifetime
// that starts, ends or is replaced between calls is picked up without any state here. Without a
// lifetime the getters answer none or false and the changes complete at once.
class RunningSource final : public SourceSettingsSource {
public:
    bool Exists() const override { return OpenData::Current().Sources() != nullptr; }
    std::optional<QString> ErrorCode() const override
    {
        const auto lifetime = OpenData::Current().Sources();
        return lifetime ? lifetime->ErrorCode() : std::nullopt;
    }
    std::optional<QString> DiagnosticCode() const override
    {
        const auto lifetime = OpenData::Current().Sources();
        return lifetime ? lifetime->DiagnosticCode() : std::nullopt;
    }
    std::optional<QString> AccountName() const override
    {
        const auto lifetime = OpenData::Current().Sources();
        if (!lifetime)
            return std::nullopt;
        const auto connection = lifetime->Session()->Connection();
        return connection ? std::optional<QString>(connection->AccountName) : std::nullopt;
    }
    bool Stopping() const override
    {
        const auto lifetime = OpenData::Current().Sources();
        return lifetime && lifetime->IsStopping();
    }
    QFuture<void> ConnectAsync(QWidget* window) override
    {
        const auto lifetime = OpenData::Current().Sources();
        if (!lifetime || !window)
            return Async::Completed();
        // The dialog owner is the native handle of the top-level window that contains the given
        // widget, so passing the section itself is enough.
        return lifetime->ChangeConnectionAsync(true, static_cast<quintptr>(window->window()->winId()));
    }
    QFuture<void> DisconnectAsync() override
    {
        const auto lifetime = OpenData::Current().Sources();
        return lifetime ? lifetime->ChangeConnectionAsync(false, 0) : Async::Completed();
    }
    std::function<void()> Subscribe(std::function<void()> changed) override
    {
        const auto token = OpenData::SourcesChanged().Subscribe(std::move(changed));
        // The token is captured by value, so the returned action works on its own, independent of
        // this object's life.
        return [token] { OpenData::SourcesChanged().Unsubscribe(token); };
    }
};

} // namespace

std::shared_ptr<SourceSettingsSource> SourceSettingsSource::Running()
{
    return std::make_shared<RunningSource>();
}

// Carries a change raised on any thread to the section's own thread, and nowhere once it is gone.
struct SourceSettings::Relay {
    std::mutex Mutex;
    // Guarded by Mutex, since Post may run on another thread while the destructor clears it.
    // Subscriptions share ownership of the relay, so a late callback still finds a live mutex and
    // a null Target.
    SourceSettings* Target = nullptr;

    void Post()
    {
        std::lock_guard lock(Mutex);
        if (!Target)
            return;
        // Queued even when raised on the section's own thread, so Refresh does not run inside the
        // code that raised the change. The lock is held while posting, which keeps the target from
        // being destroyed in between.
        QMetaObject::invokeMethod(
            Target,
            [target = QPointer<SourceSettings>(Target)] {
                // Checked on delivery, not when posting: the section may have been hidden since,
                // and OnLoaded refreshes it when it is shown again.
                if (target && target->m_loaded)
                    target->Refresh();
            },
            Qt::QueuedConnection);
    }
};

SourceSettings::SourceSettings(QWidget* parent, std::shared_ptr<SourceSettingsSource> source)
    : QWidget(parent), m_source(source ? std::move(source) : SourceSettingsSource::Running()),
      m_relay(std::make_shared<Relay>())
{
    setObjectName(QStringLiteral("SourceSettings"));
    m_relay->Target = this;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("SourceStatus"));
    // The account name is the source's text: never markup.
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_action = new QLabel(this);
    m_action->setObjectName(QStringLiteral("SourceAction"));
    m_action->setTextFormat(Qt::PlainText);
    m_action->setWordWrap(true);
    auto* buttons = new QHBoxLayout;
    m_connect = new QPushButton(Strings::Get(QStringLiteral("SourceSettings_Connect")), this);
    m_connect->setObjectName(QStringLiteral("SourceConnectButton"));
    m_disconnect = new QPushButton(Strings::Get(QStringLiteral("SourceSettings_Disconnect")), this);
    m_disconnect->setObjectName(QStringLiteral("SourceDisconnectButton"));
    buttons->addWidget(m_connect);
    buttons->addWidget(m_disconnect);
    buttons->addStretch(1);
    layout->addWidget(m_status);
    layout->addWidget(m_action);
    layout->addLayout(buttons);
    connect(m_connect, &QPushButton::clicked, this, [this] { OnConnect(); });
    connect(m_disconnect, &QPushButton::clicked, this, [this] { OnDisconnect(); });
    // Refresh uses both labels and both buttons, so it has to come after they are created.
    Refresh();
}

SourceSettings::~SourceSettings()
{
    {
        // Detaches the relay before the members go away; a Post already inside the lock finishes
        // first, and later ones find no target.
        std::lock_guard lock(m_relay->Mutex);
        m_relay->Target = nullptr;
    }
    // The base destructor no longer reaches this class's hideEvent, so the subscription is ended
    // here.
    OnUnloaded();
}

void SourceSettings::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    OnLoaded();
}

void SourceSettings::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    OnUnloaded();
}

void SourceSettings::OnLoaded()
{
    // A second show without a hide between must not subscribe again, or the first unsubscribe
    // action would be overwritten and lost.
    if (m_loaded)
        return;
    m_loaded = true;
    // Subscribing before the refresh leaves no gap: a change that arrives in between is posted and
    // causes one more Refresh.
    m_unsubscribe = m_source->Subscribe([relay = m_relay] { relay->Post(); });
    Refresh();
}

void SourceSettings::OnUnloaded()
{
    m_loaded = false;
    // Empty when the section was never shown or is already hidden, so this can be called
    // repeatedly.
    if (m_unsubscribe) {
        m_unsubscribe();
        m_unsubscribe = nullptr;
    }
}

void SourceSettings::Refresh()
{
    const bool exists = m_source->Exists();
    const std::optional<QString> code = m_source->ErrorCode();
    const std::optional<QString> account = m_source->AccountName();
    // With an account present and one of these codes, both buttons show: the user can sign in
    // again or disconnect.
    const bool needsSignIn = code == u"unauthorized" || code == u"canceled";
    m_connect->setVisible(!account || needsSignIn);
    m_disconnect->setVisible(account.has_value());
    // A change can fail without the source reporting a code. The placeholder then matches none of
    // the specific codes, so a present session that is neither busy nor stopping gets the general
    // retry text with enabled buttons.
    const std::optional<QString> shownCode = code       ? code
                                             : m_failed ? std::optional<QString>(QStringLiteral("other"))
                                                        : std::nullopt;
    const auto [text, enabled] = SourceConnectionAction::For(exists, m_busy, m_disconnecting, m_source->Stopping(),
                                                             shownCode, m_source->DiagnosticCode());
    m_connect->setEnabled(enabled);
    m_disconnect->setEnabled(enabled);
    m_action->setText(text);
    m_action->setVisible(!text.isEmpty());
    Controls::Automation::SetHelpText(m_connect, text);
    Controls::Automation::SetHelpText(m_disconnect, text);
    // Errors outrank the account: a connected account with the code "unauthorized" shows the
    // sign-in text, not its name.
    if (code == u"unauthorized")
        m_status->setText(Strings::Get(QStringLiteral("SourceInbox_SignIn")));
    else if (code || m_failed)
        m_status->setText(Strings::Get(QStringLiteral("SourceInbox_Unavailable")));
    else if (!account)
        m_status->setText(Strings::Get(QStringLiteral("SourceSettings_NotConnected")));
    else
        m_status->setText(Strings::Format(QStringLiteral("SourceSettings_Connected"), {*account}));
}

QFuture<void> SourceSettings::ChangeConnectionAsync(std::function<QFuture<void>()> change, bool disconnecting)
{
    // The second caller gets a finished future at once, not the one of the change that is running.
    if (m_busy)
        return Async::Completed();
    m_busy = true;
    m_disconnecting = disconnecting;
    m_failed = false;
    // Shows the busy text and disables both buttons before the change starts; the old failure is
    // already cleared.
    Refresh();
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    QFuture<void> running;
    try {
        running = change();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        // A change that throws before returning a future becomes a failed future, so both kinds of
        // failure end in the handler below, which clears the busy flag.
        running = Async::FromException<void>(std::current_exception());
    }
    SettingsFutures::OnFinished(this, running, [this, promise](const QFuture<void>& ended) {
        if (const std::exception_ptr error = SettingsFutures::ErrorOf(ended)) {
            // The error stops here: it is logged by type name and kept as a flag, while the
            // returned future finishes normally. Callers read IsFailed for the outcome.
            m_failed = true;
            Logging::SourceLog::Failed(Logging::AppLog::For(QStringLiteral("Source")), Foundation::ErrorTypeName(error));
        }
        m_busy = false;
        if (m_loaded)
            Refresh();
        // Finished last, so whoever waits on the future sees the flags and the widgets already
        // settled.
        promise->finish();
    });
    return done;
}

QFuture<void> SourceSettings::OnConnect()
{
    return ChangeConnectionAsync([this] { return m_source->ConnectAsync(this); }, false);
}

QFuture<void> SourceSettings::OnDisconnect()
{
    return ChangeConnectionAsync([this] { return m_source->DisconnectAsync(); }, true);
}

} // namespace Quillmere::Tasks::App
