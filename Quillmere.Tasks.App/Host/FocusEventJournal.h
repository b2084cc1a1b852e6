#pragma once

#include "Quillmere.Tasks.App/Logging/AppLog.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

namespace Quillmere::Tasks::App::Logging {

// Records every focus change inside one window as FocusChange events ("GotFocus" for the widget that
// gains focus, "LostFocus" for the one that loses it), each with a new correlation id. Changes in other
// windows of the application are not recorded. UI thread.
class FocusEventJournal {
public:
    // The logger of category "Focus" when none is given.
    explicit FocusEventJournal(QWidget* root, Logger logger = {});
    ~FocusEventJournal();
    FocusEventJournal(const FocusEventJournal&) = delete;
    FocusEventJournal& operator=(const FocusEventJournal&) = delete;

    // Logs one change of the phase; a widget outside the root's window logs nothing.
    void Record(const QString& phase, QWidget* element);
    // Whether the widget lies in the root's window.
    bool OwnsRoot(const QWidget* element) const;
    // Stops recording; later calls do nothing.
    void Dispose();

private:
    QPointer<QWidget> m_root;
    Logger m_logger;
    QMetaObject::Connection m_connection;
};

} // namespace Quillmere::Tasks::App::Logging
