/*
 * Turns the application-wide focusChanged signal into log entries for the window that holds the
 * root widget. Each signal passes through Record, which filters by window, describes the widget
 * and logs it, until Dispose cuts the connection.
 */
#include "Quillmere.Tasks.App/Host/FocusEventJournal.h"

#include "Quillmere.Tasks.App/Host/FocusSnapshot.h"
#include "Quillmere.Tasks.App/Keyboard/FocusContext.h"

#include <QApplication>
#include <QUuid>

#include <exception>

namespace Quillmere::Tasks::App::Logging {

FocusEventJournal::FocusEventJournal(QWidget* root, Logger logger)
    : m_root(root), m_logger(logger ? std::move(logger) : AppLog::For(QStringLiteral("Focus")))
{
    // The journal is no QObject, so the connection lives as long as qApp; the destructor must cut
    // it or the lambda would use a dangling pointer.
    m_connection = QObject::connect(qApp, &QApplication::focusChanged, qApp, [this](QWidget* old, QWidget* now) {
        if (old)
            Record(QStringLiteral("LostFocus"), old);
        if (now)
            Record(QStringLiteral("GotFocus"), now);
    });
}

FocusEventJournal::~FocusEventJournal()
{
    Dispose();
}

void FocusEventJournal::Dispose()
{
    QObject::disconnect(m_connection);
}

bool FocusEventJournal::OwnsRoot(const QWidget* element) const
{
    // Once the root is destroyed, no widget matches and nothing more is logged.
    return element && m_root && element->window() == m_root->window();
}

void FocusEventJournal::Record(const QString& phase, QWidget* element)
{
    if (!OwnsRoot(element))
        return;
    const QString correlation = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString elementText;
    QString ownerText;
    try {
        elementText = FocusSnapshot::Describe(element);
        ownerText = Keyboard::FocusOwnerName(Keyboard::FocusContext::Path(element, {}).Owner);
    } catch (const std::exception&) {
        // Both texts are replaced together, and the entry is still logged.
        elementText = ownerText = QStringLiteral("<unavailable>");
    }
    AppLog::FocusChange(m_logger, phase, elementText, ownerText, correlation);
}

} // namespace Quillmere::Tasks::App::Logging
