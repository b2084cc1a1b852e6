/*
 * Turns an exception from a UI action into a log entry and, if wanted, a visible notice. Guard
 * runs the work and hands what it throws to Report, which logs it first and then calls the Show
 * function with the text MessageOf extracts; OnInfoBar makes such a function for a bar.
 */
#include "Quillmere.Tasks.App/Controls/UiActionFailure.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Controls/InfoBar.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"

#include <QPointer>

namespace Quillmere::Tasks::App {

void UiActionFailure::Report(const QString& action, std::exception_ptr error, const Show& show, const Logger& logger)
{
    Logging::AppLog::UiActionFailed(logger ? logger : Logging::AppLog::For(QStringLiteral("App")), action, error);
    if (show)
        show(Strings::Get(QStringLiteral("Notice_ActionFailedTitle")), MessageOf(error));
}

bool UiActionFailure::Guard(const QString& action, const std::function<void()>& body, const Show& show,
                            const Logger& logger)
{
    try {
        body();
        return true;
    } catch (...) {
        // The exception must be captured inside the handler: outside it current_exception gives
        // null, for which MessageOf answers an empty text.
        Report(action, std::current_exception(), show, logger);
        return false;
    }
}

UiActionFailure::Show UiActionFailure::OnInfoBar(Controls::InfoBar* bar)
{
    // The QPointer turns null when the bar is destroyed, so the returned function may outlive the
    // bar.
    return [guarded = QPointer<Controls::InfoBar>(bar)](const QString& title, const QString& message) {
        if (!guarded)
            return;
        guarded->SetSeverity(Controls::InfoBar::Severity::Warning);
        guarded->SetTitle(title);
        guarded->SetMessage(message);
        guarded->Open();
    };
}

QString UiActionFailure::MessageOf(const std::exception_ptr& error)
{
    // Rethrowing a null exception_ptr is not allowed, so it is answered before the rethrow that
    // recovers the error's type.
    if (!error)
        return QString();
    try {
        std::rethrow_exception(error);
    } catch (const Foundation::Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    // Reached for thrown values that neither typed handler matches, such as an int.
    return QStringLiteral("Unknown error");
}

} // namespace Quillmere::Tasks::App
