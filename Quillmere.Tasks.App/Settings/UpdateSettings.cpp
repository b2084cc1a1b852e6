/*
 * Mirrors an update host into widgets by pulling: each refresh reads the host afresh and rewrites
 * the button, both bars and the status line from its stage. The Changed signal carries no data and
 * only triggers another refresh. That subscription lives from a show event to the next hide event,
 * so showing also refreshes once to catch up. The version label is filled only in the constructor,
 * so the program's details must be set before a section is built, while the host may arrive later.
 */
#include "Quillmere.Tasks.App/Settings/UpdateSettings.h"

#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Settings/UpdateStatus.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace Quillmere::Tasks::App {

namespace {

// A function-local static is built on first use, so SetProgram does not depend on the order of
// static initialisation. Until then Host is an empty function and Version an empty string.
UpdateSettings::Program& TheProgram()
{
    static UpdateSettings::Program program;
    return program;
}

// Looks the host up at call time, so a section built before SetProgram still finds it afterwards.
// Calling an empty std::function throws, hence the test.
UpdateStatus* ProgramHost()
{
    const UpdateSettings::HostSource& host = TheProgram().Host;
    return host ? host() : nullptr;
}

} // namespace

void UpdateSettings::SetProgram(Program program)
{
    TheProgram() = std::move(program);
}

// m_host is never empty after this: a missing source becomes ProgramHost. The other methods
// therefore call it untested, but must still handle a null result.
UpdateSettings::UpdateSettings(QWidget* parent, HostSource host)
    : QWidget(parent), m_host(host ? std::move(host) : HostSource(&ProgramHost))
{
    setObjectName(QStringLiteral("UpdateSettings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_version = new QLabel(Strings::Format(QStringLiteral("Update_Version"), {TheProgram().Version}), this);
    m_version->setObjectName(QStringLiteral("UpdateVersion"));
    m_version->setTextFormat(Qt::PlainText);
    m_check = new QPushButton(Strings::Get(QStringLiteral("Update_CheckForUpdates")), this);
    m_check->setObjectName(QStringLiteral("UpdateCheckButton"));
    m_checking = new QProgressBar(this);
    m_checking->setObjectName(QStringLiteral("UpdateChecking"));
    // Equal minimum and maximum turn the bar into a busy indicator without a percentage.
    m_checking->setRange(0, 0);
    m_checking->setTextVisible(false);
    m_checking->setVisible(false);
    m_download = new QProgressBar(this);
    m_download->setObjectName(QStringLiteral("UpdateDownload"));
    m_download->setRange(0, 100);
    m_download->setVisible(false);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("UpdateStatus"));
    // Versions and error texts come from the feed: never markup.
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    layout->addWidget(m_version);
    layout->addWidget(m_check, 0, Qt::AlignLeft);
    layout->addWidget(m_checking);
    layout->addWidget(m_download);
    layout->addWidget(m_status);
    connect(m_check, &QPushButton::clicked, this, &UpdateSettings::OnCheckNow);
    Show();
}

void UpdateSettings::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Guards against a second connection when show events arrive without a hide between them,
    // which would run Show twice per change. If there is no host yet, m_changed stays empty and
    // the next show event tries again.
    if (!m_changed) {
        if (UpdateStatus* host = m_host())
            m_changed = connect(host, &UpdateStatus::Changed, this, &UpdateSettings::Show);
    }
    Show();
}

void UpdateSettings::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    disconnect(m_changed);
    // Cleared so that the next showEvent connects again.
    m_changed = {};
}

void UpdateSettings::OnCheckNow()
{
    if (UpdateStatus* host = m_host())
        host->CheckAsync(true); // a failure shows as the failed stage through Changed
}

void UpdateSettings::Show()
{
    const UpdateStatus* host = m_host();
    // Idle stands in for a missing host, so the cases below that dereference host are reached only
    // when there is one.
    const int stage = host ? host->Stage() : UpdateStatus::Idle;
    m_check->setEnabled(!host || !host->IsBusy());
    m_check->setText(Strings::Get(stage == UpdateStatus::Failed ? QStringLiteral("Update_Retry")
                                                                : QStringLiteral("Update_CheckForUpdates")));
    m_download->setVisible(stage == UpdateStatus::Downloading);
    m_download->setValue(host ? host->Progress() : 0);
    m_checking->setVisible(stage == UpdateStatus::Checking);
    switch (stage) {
    case UpdateStatus::Checking:
        m_status->setText(Strings::Get(QStringLiteral("Update_Checking")));
        break;
    case UpdateStatus::Downloading:
        m_status->setText(Strings::Format(QStringLiteral("Update_Downloading"),
                                          {host->AvailableVersion().value_or(QString()), host->Progress()}));
        break;
    case UpdateStatus::Failed:
        m_status->setText(Strings::Format(QStringLiteral("Update_Error"), {host->Error().value_or(QString())}));
        break;
    // The text here follows ReadyVersion, not the stage: Idle with a ready version still announces
    // it, and Ready without one leaves the line empty.
    default: {
        const std::optional<QString> ready = host ? host->ReadyVersion() : std::nullopt;
        m_status->setText(ready ? Strings::Format(QStringLiteral("Update_Ready"), {*ready}) : QString());
        break;
    }
    }
}

} // namespace Quillmere::Tasks::App
