/*
 * Turns the host's current banner kind into the texts, severity and action of one info bar, and
 * runs that action. Data comes in through Attach, which calls Show on every Changed signal; Show
 * stores the kind in m_shown, and RunAction later picks its work from it. The work goes through
 * the replaceable m_actions functions. Errors, thrown at once or carried by the returned future,
 * end in ShowFailure, which writes them over the bar's texts until the next Show.
 */
#include "Quillmere.Tasks.App/Host/SyncBannerBar.h"
#include "Quillmere.Tasks.App/Controls/FutureWatch.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Host/AppData.h"
#include "Quillmere.Tasks.App/Controls/InfoBar.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Host/SyncHost.h"
#include "Quillmere.Tasks.App/Controls/SyncTexts.h"
#include "Quillmere.Tasks.App/Controls/UiActionFailure.h"
#include "Quillmere.Tasks.App/Host/UpdateHost.h"
#include "Quillmere.Tasks.App/Settings/AccountDialogs.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include <QLabel>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace Quillmere::Tasks::App::Controls {

namespace {

using Sync::Client::SyncBanner;

// An already finished future, for the paths where there is nothing to wait for.
QFuture<void> Finished()
{
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

QString ActionText(SyncBanner kind)
{
    switch (kind) {
    case SyncBanner::TokenRevoked:
    case SyncBanner::Unauthorized:
        return Strings::Get(QStringLiteral("Account_SignIn"));
    case SyncBanner::SchemaTooNew:
        return Strings::Get(QStringLiteral("Update_CheckForUpdates"));
    case SyncBanner::DeviceMismatch:
        return Strings::Get(QStringLiteral("Account_SignOut"));
    case SyncBanner::None:
        break;
    }
    return QString();
}

QString ActionName(SyncBanner kind)
{
    switch (kind) {
    case SyncBanner::SchemaTooNew:
        return QStringLiteral("SyncBanner.CheckForUpdates");
    case SyncBanner::DeviceMismatch:
        return QStringLiteral("SyncBanner.SignOut");
    // Unlike ActionText, everything else lands here, None included, so a report has a name for
    // each kind.
    default:
        return QStringLiteral("SyncBanner.SignIn");
    }
}

} // namespace

SyncBannerBar::SyncBannerBar(QWidget* parent) : QWidget(parent), m_actions(DefaultActions())
{
    setObjectName(QStringLiteral("SyncBanner"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_bar = new InfoBar(this);
    m_bar->setObjectName(QStringLiteral("SyncBannerInfoBar"));
    m_bar->ActionButton()->setObjectName(QStringLiteral("SyncBannerAction"));
    // Failure texts carry error messages: never read them as markup.
    for (QLabel* label : m_bar->findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    layout->addWidget(m_bar);
    connect(m_bar->CloseButton(), &QToolButton::clicked, this, &SyncBannerBar::OnUserClosed);
    // The future is dropped here without losing an error, because RunAction reports failures in
    // the bar itself.
    connect(m_bar, &InfoBar::ActionInvoked, this, [this] { RunAction(); });
    Show(SyncBanner::None);
}

void SyncBannerBar::Attach(SyncBannerBar* bar, SyncHost* host)
{
    if (!host)
        throw Foundation::ArgumentNullException(QStringLiteral("host"));
    if (!bar)
        return;
    // The bar is the connection's context, so the connection ends with whichever of the two
    // objects goes first and neither captured pointer is used after that.
    QObject::connect(host, &SyncHost::Changed, bar, [bar, host] { bar->Show(host->Indicator().Banner); });
    bar->Show(host->Indicator().Banner);
}

void SyncBannerBar::Show(SyncBanner kind)
{
    // Must run before the open test below. After the user closes Unauthorized, another
    // Show(Unauthorized) finds kind equal to m_closed and stays closed; a Show(None) in between
    // resets m_closed, so the next Unauthorized opens again.
    if (kind != m_closed)
        m_closed = SyncBanner::None;
    m_shown = kind;
    // Title and message are set on each call, which also clears a failure text that ShowFailure
    // left behind.
    m_bar->SetTitle(QString());
    m_bar->SetMessage(SyncTexts::Banner(kind).value_or(QString()));
    m_bar->SetSeverity(kind == SyncBanner::TokenRevoked || kind == SyncBanner::Unauthorized ? InfoBar::Severity::Warning
                                                                                            : InfoBar::Severity::Error);
    m_bar->SetActionText(ActionText(kind));
    const bool open = kind != SyncBanner::None && kind != m_closed;
    if (open)
        m_bar->Open();
    else
        m_bar->Close();
    setVisible(open);
}

void SyncBannerBar::OnUserClosed()
{
    // Remembers the kind rather than a plain flag, so closing one problem does not hide a
    // different one.
    m_closed = m_shown;
    setVisible(false);
}

QFuture<void> SyncBannerBar::RunAction()
{
    const SyncBanner kind = m_shown;
    const QString category = kind == SyncBanner::SchemaTooNew ? QStringLiteral("Update") : QStringLiteral("Sync");
    QFuture<void> work;
    try {
        // Asked before the kind is looked at, so without a sync host even the update check is not
        // started.
        if (!m_actions.HasSyncHost || !m_actions.HasSyncHost())
            return Finished();
        switch (kind) {
        case SyncBanner::None:
            return Finished();
        case SyncBanner::DeviceMismatch:
            work = m_actions.SignOut ? m_actions.SignOut() : Finished();
            break;
        case SyncBanner::SchemaTooNew:
            work = m_actions.CheckForUpdates ? m_actions.CheckForUpdates() : Finished();
            break;
        default:
            work = m_actions.SignIn ? m_actions.SignIn(window()) : Finished();
            break;
        }
    } catch (...) {
        ShowFailure(category, std::current_exception());
        return Finished();
    }
    // A QPromise can only be moved; sharing it lets the handler be copied and still finish the one
    // promise behind the returned future.
    auto done = std::make_shared<QPromise<void>>();
    QFuture<void> result = done->future();
    done->start();
    const QPointer<SyncBannerBar> self(this);
    // A banner destroyed first drops the handler and with it the promise, which then finishes.
    Futures::OnFinished(this, work, [self, category, done](QFuture<void> finished) {
        try {
            // The future has already finished, so this does not block: it is here to rethrow a
            // stored exception into the catch below.
            finished.waitForFinished();
        } catch (...) {
            if (self)
                self->ShowFailure(category, std::current_exception());
        }
        // Reached after a failure too, so the caller's future ends normally and the error is seen
        // only in the banner and the log.
        done->finish();
    });
    return result;
}

void SyncBannerBar::ShowFailure(const QString& category, std::exception_ptr error)
{
    UiActionFailure::Report(
        ActionName(m_shown), error,
        [this](const QString& title, const QString& message) {
            m_bar->SetTitle(title);
            m_bar->SetMessage(message);
        },
        Logging::AppLog::For(category));
}

void SyncBannerBar::SetActions(Actions actions)
{
    m_actions = std::move(actions);
}

SyncBannerBar::Actions SyncBannerBar::DefaultActions()
{
    Actions actions;
    actions.HasSyncHost = [] { return SyncHost::Current() != nullptr; };
    actions.SignOut = [] {
        SyncHost* host = SyncHost::Current();
        return host ? host->SignOutAsync() : Finished();
    };
    actions.CheckForUpdates = [] {
        UpdateHost* host = UpdateHost::Current();
        return host ? host->CheckAsync(true) : Finished();
    };
    actions.SignIn = [](QWidget* window) -> QFuture<void> {
        // The store's not-open error surfaces here, before any dialog.
        const std::optional<QString> email = AppData::Store()->AccountEmail();
        // The continuation drops the dialog's bool to give a plain QFuture<void>; an exception in
        // the dialog's future still passes through it.
        return AccountDialogs::ShowAsync(window, false, email).then([](bool) {});
    };
    return actions;
}

} // namespace Quillmere::Tasks::App::Controls
