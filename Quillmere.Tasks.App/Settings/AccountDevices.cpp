/*
 * Builds a collapsible list of an account's devices and drives two asynchronous flows on it,
 * loading and signing out. Opening the expander or pressing retry starts LoadAsync, which stores
 * the host's answer in m_rows and has ShowRows rebuild the row widgets from it. A row's button
 * starts SignOutAsync, which asks for confirmation, has the host revoke the device and then loads
 * again, so the rows come from the host's list and are not edited locally. m_loading and
 * m_revoking each turn away a second flow of their kind, and both flows report their end through a
 * future.
 */
#include "Quillmere.Tasks.App/Settings/AccountDevices.h"

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.App/Lists/OpenData.h"
#include "Quillmere.Tasks.App/Controls/Automation.h"
#include "Quillmere.Tasks.App/Controls/InfoBar.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Controls/SyncTexts.h"
#include "Quillmere.Tasks.App/Settings/AccountDialogs.h"
#include "Quillmere.Tasks.App/Settings/AccountFutures.h"
#include "Quillmere.Tasks.App/Settings/AccountSyncHost.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace Quillmere::Tasks::App {

using Sync::Client::DeviceLine;
using Sync::Client::DeviceRow;
namespace Async = Foundation::Async;

namespace {

Foundation::TimeProvider& Clock()
{
    const std::shared_ptr<Foundation::TimeProvider> time = OpenData::Current().Time();
    return time ? *time : Foundation::TimeProvider::System();
}

} // namespace

AccountDevices::AccountDevices(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AccountDevices"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    m_expander = new QToolButton(this);
    m_expander->setObjectName(QStringLiteral("AccountDevicesExpander"));
    m_expander->setText(Strings::Get(QStringLiteral("Account_Devices")));
    m_expander->setCheckable(true);
    m_expander->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_expander->setArrowType(Qt::RightArrow);
    m_expander->setAutoRaise(true);
    layout->addWidget(m_expander);

    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("AccountDevicesContent"));
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(16, 0, 0, 0);
    content->setSpacing(8);
    m_busy = new QProgressBar(m_content);
    m_busy->setObjectName(QStringLiteral("AccountDevicesBusy"));
    // Equal minimum and maximum make Qt show a busy indicator without a percentage, as the length
    // of a load is unknown.
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    // Hidden explicitly, because Qt would otherwise show this child together with the content; the
    // load failure panel is treated alike.
    m_busy->setVisible(false);
    content->addWidget(m_busy);

    m_loadFailure = new QWidget(m_content);
    m_loadFailure->setObjectName(QStringLiteral("AccountDevicesLoadFailure"));
    auto* failure = new QHBoxLayout(m_loadFailure);
    failure->setContentsMargins(0, 0, 0, 0);
    auto* failureText = new QLabel(Strings::Get(QStringLiteral("Account_DevicesLoadFailed")), m_loadFailure);
    failureText->setWordWrap(true);
    failure->addWidget(failureText, 1);
    m_retry = new QPushButton(Strings::Get(QStringLiteral("Account_DevicesRetry")), m_loadFailure);
    m_retry->setObjectName(QStringLiteral("AccountDevicesRetry"));
    failure->addWidget(m_retry);
    m_loadFailure->setVisible(false);
    content->addWidget(m_loadFailure);

    m_revokeFailure = new Controls::InfoBar(m_content);
    m_revokeFailure->setObjectName(QStringLiteral("AccountDevicesRevokeFailure"));
    m_revokeFailure->SetSeverity(Controls::InfoBar::Severity::Error);
    m_revokeFailure->SetMessage(Strings::Get(QStringLiteral("Account_DeviceSignOutFailed")));
    content->addWidget(m_revokeFailure);

    m_rowsPanel = new QWidget(m_content);
    m_rowsPanel->setObjectName(QStringLiteral("AccountDevicesRows"));
    m_rowsLayout = new QVBoxLayout(m_rowsPanel);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(12);
    content->addWidget(m_rowsPanel);
    m_content->setVisible(false);
    layout->addWidget(m_content);

    // The signal comes from clicks and from setChecked alike, so either way of opening loads the
    // list. Closing only hides the content: a running load goes on and still fills the rows.
    connect(m_expander, &QToolButton::toggled, this, [this](bool open) {
        m_expander->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        m_content->setVisible(open);
        if (open)
            OnExpanding();
    });
    connect(m_retry, &QPushButton::clicked, this, [this] { LoadAsync(); });
}

void AccountDevices::OnExpanding()
{
    LoadAsync();
}

void AccountDevices::Reset()
{
    {
        // With the signal held back the toggled handler does not run, so the arrow and the content
        // are set by hand after this scope.
        const QSignalBlocker quiet(m_expander);
        m_expander->setChecked(false);
    }
    m_expander->setArrowType(Qt::RightArrow);
    m_content->setVisible(false);
    m_rows.reset();
    ShowRows();
    m_loadFailure->setVisible(false);
    m_revokeFailure->Close();
}

// A call during a running load gets an already completed future, so its caller does not wait for
// that load.
QFuture<void> AccountDevices::LoadAsync()
{
    AccountSyncHost* host = AccountSyncHost::Current();
    if (m_loading || !host)
        return Async::Completed();
    m_loading = true;
    m_loadFailure->setVisible(false);
    m_busy->setVisible(true);
    // QPromise cannot be copied, so a shared pointer lets the callback hold it after this method
    // returns. If the last holder goes away unfinished, the promise's destructor cancels the
    // future, so a waiter is not left hanging.
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    QFuture<std::optional<QList<DeviceRow>>> request;
    try {
        request = host->DevicesAsync();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        // An exception from starting the request becomes an empty answer and takes the same path
        // as a list that did not come: the bar hides, the flag clears and the failure panel shows.
        request = Async::FromResult(std::optional<QList<DeviceRow>>());
    }
    SettingsFutures::OnFinished(this, request, [this, promise](const QFuture<std::optional<QList<DeviceRow>>>& loaded) {
        // The host logs its own failures; a list that did not come is a failed load.
        std::optional<QList<DeviceRow>> rows = SettingsFutures::ResultOf(loaded).value_or(std::nullopt);
        m_busy->setVisible(false);
        // Cleared before the promise finishes, so code waiting on the future can start another
        // load at once.
        m_loading = false;
        m_rows = std::move(rows);
        // An empty list is still an answer: it gives no rows and no failure panel. Only a missing
        // list shows the panel.
        m_loadFailure->setVisible(!m_rows.has_value());
        ShowRows();
        promise->finish();
    });
    return done;
}

void AccountDevices::ShowRows()
{
    // takeAt hands the item over to this loop, and deleting a layout item does not delete its
    // widget, so both are deleted here. The row's labels and button go with it.
    while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            delete widget;
        delete item;
    }
    // Without a list the panel stays empty, which is how Reset clears it.
    if (!m_rows)
        return;
    for (const DeviceRow& device : *m_rows)
        m_rowsLayout->addWidget(Row(device));
}

QWidget* AccountDevices::Row(const DeviceRow& device)
{
    auto* row = new QWidget(m_rowsPanel);
    row->setObjectName(QStringLiteral("AccountDevice"));
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    // Spare width goes to the text column, so the button keeps its own width beside it.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 0);

    auto* stack = new QWidget(row);
    auto* lines = new QVBoxLayout(stack);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    lines->addWidget(Text(device.Name, device.Line == DeviceLine::SignedOutOn ? QStringLiteral("DeviceNameRevoked")
                                                                              : QStringLiteral("DeviceName")));
    if (device.IsCurrent)
        lines->addWidget(Text(Strings::Get(QStringLiteral("Account_ThisDevice")), QStringLiteral("DeviceCaption")));
    const Foundation::TimeProvider& clock = Clock();
    if (const std::optional<QString> when = SyncTexts::Device(device, clock.UtcNow(), clock.LocalTimeZone()))
        lines->addWidget(Text(*when, QStringLiteral("DeviceCaptionSecondary")));
    grid->addWidget(stack, 0, 0);

    if (device.CanSignOut) {
        auto* button = new QPushButton(Strings::Get(QStringLiteral("Account_SignOutDevice")), row);
        Controls::Automation::SetId(button, QStringLiteral("AccountSignOutDevice"));
        // The buttons share one caption, so the name includes the device to tell them apart.
        Controls::Automation::SetName(button,
                                      Strings::Format(QStringLiteral("Account_SignOutDeviceNamed"), {device.Name}));
        grid->addWidget(button, 0, 1, Qt::AlignVCenter);
        // The device is captured by value: a reload replaces m_rows, and a reference into the old
        // list would dangle.
        connect(button, &QPushButton::clicked, this, [this, device] { SignOutAsync(device); });
    }
    return row;
}

// The label starts without a parent and gets one when the caller adds it to a widget's layout. The
// style is kept as a property and also picks the font and colour here.
QLabel* AccountDevices::Text(const QString& text, const QString& style)
{
    auto* label = new QLabel(text);
    // Names and times come from the server: never markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setProperty(TextStyleProperty, style);
    QFont font = label->font();
    if (style == u"DeviceName" || style == u"DeviceNameRevoked") {
        font.setWeight(QFont::DemiBold);
        font.setStrikeOut(style == u"DeviceNameRevoked");
    } else {
        // Captions take nine tenths of the label's size, for example 9 points from 10.
        font.setPointSizeF(font.pointSizeF() * 0.9);
    }
    label->setFont(font);
    if (style == u"DeviceNameRevoked" || style == u"DeviceCaptionSecondary")
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QFuture<void> AccountDevices::SignOutAsync(const DeviceRow& device)
{
    if (m_revoking || !AccountSyncHost::Current())
        return Async::Completed();
    // Stays set from before the confirmation until after the reload, so another click in between
    // does nothing.
    m_revoking = true;
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    // The end of the flow: the flag clears and the answer completes.
    const auto finish = [self = QPointer<AccountDevices>(this), promise] {
        if (self)
            self->m_revoking = false;
        promise->finish();
    };
    SettingsFutures::OnFinished(
        this, AccountDialogs::ConfirmSignOutDeviceAsync(this, device.Name, m_dialogs),
        [this, device, finish](const QFuture<bool>& answer) {
            // Looked up again, as the host may have changed while the dialog was open. A refusal
            // or a missing host ends the flow without a reload.
            AccountSyncHost* host = AccountSyncHost::Current();
            if (!SettingsFutures::ResultOf(answer).value_or(false) || !host) {
                finish();
                return;
            }
            SettingsFutures::OnFinished(
                this, host->RevokeDeviceAsync(device.DeviceId), [this, finish](const QFuture<bool>& revoked) {
                    // The notice follows the latest attempt, so a success closes one left from an
                    // earlier failure. The list is loaded again in both cases, and the flow ends
                    // only after that.
                    if (SettingsFutures::ResultOf(revoked).value_or(false))
                        m_revokeFailure->Close();
                    else
                        m_revokeFailure->Open();
                    SettingsFutures::OnFinished(this, LoadAsync(), [finish](const QFuture<void>&) { finish(); });
                });
        });
    return done;
}

} // namespace Quillmere::Tasks::App
