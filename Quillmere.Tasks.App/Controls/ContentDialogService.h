#pragma once

#include <QFuture>
#include <QString>

#include <optional>

class QDialog;
class QWidget;

namespace Quillmere::Tasks::App::Controls {

// Which button closed a content dialog. Escape and the window's close button count as None.
enum class ContentDialogResult { None, Primary, Secondary };

// The button Enter presses.
enum class ContentDialogButton { None, Primary, Secondary, Close };

// What a content dialog shows: a title, plain-text content and up to three buttons.
struct ContentDialogRequest {
    QString Title;
    QString Content;
    QString PrimaryButtonText;
    // No secondary button when none.
    std::optional<QString> SecondaryButtonText;
    QString CloseButtonText;
    ContentDialogButton DefaultButton = ContentDialogButton::Primary;
    // The dialog's object name; empty: "ContentDialog".
    QString AutomationId;
    // One icon-font glyph shown before the title, or none.
    std::optional<char16_t> TitleGlyph;
    // A widget shown below the content text (an editor the caller reads afterwards), or none. The
    // dialog borrows it while open and gives it back to its former parent, hidden, when it finishes; a
    // dialog destroyed without finishing takes it along.
    QWidget* Body = nullptr;

    bool operator==(const ContentDialogRequest&) const = default;
};

// Asks the user one question in a modal dialog over a window. The answer comes when the dialog has
// closed; only the primary button means "act".
class IContentDialogService {
public:
    virtual ~IContentDialogService() = default;
    // The anchor's window owns the dialog; without an anchor, the main window (the themed root).
    virtual QFuture<ContentDialogResult> ShowAsync(QWidget* anchor, const ContentDialogRequest& request) = 0;
};

// The real dialogs: a QDialog with the request's texts, themed (ThemeService::Themed, which also puts
// it in the popup journal), window-modal over the anchor's window (application-modal when there is
// neither an anchor nor a root), opened without a nested event loop. Once it closes, the control that had
// the keyboard when it opened has it again, or, when that control has gone meanwhile, the home its window
// named (KeyboardReturn).
// UI thread only.
class ContentDialogService final : public IContentDialogService {
public:
    QFuture<ContentDialogResult> ShowAsync(QWidget* anchor, const ContentDialogRequest& request) override;

    // The dialog for a request, unshown; its buttons are named "PrimaryButton", "SecondaryButton" and
    // "CloseButton". done(int(result)) closes it with a result.
    static QDialog* Create(QWidget* anchor, const ContentDialogRequest& request);
};

} // namespace Quillmere::Tasks::App::Controls
