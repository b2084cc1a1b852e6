#include "Quillmere.Tasks.App/Controls/ContentDialogService.h"

#include "Quillmere.Tasks.App/Controls/Glyphs.h"
#include "Quillmere.Tasks.App/Controls/KeyboardReturn.h"
#include "Quillmere.Tasks.App/Controls/ThemeService.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace Quillmere::Tasks::App::Controls {

namespace {

// Results travel as the dialog's int result: None is what reject() (Escape, the close box) gives.
constexpr int ResultOf(ContentDialogResult result) { return int(result); }

QPushButton* AddButton(QDialog* dialog, QDialogButtonBox* box, const QString& text, const char* name,
                       ContentDialogResult result, QDialogButtonBox::ButtonRole role)
{
    auto* button = box->addButton(text, role);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, dialog, [dialog, result] { dialog->done(ResultOf(result)); });
    return button;
}

// Tab goes on from the button the keyboard starts on into the body's first field (reading order), and
// after the body's last field through the other buttons back to that one: it closes the tab ring. Left
// alone, that button was the first of the buttons after the body, so the first Tab went on to the next
// button. The box hands a focus of its own to its first button, which would lead Tab from the body's last
// field straight there, past the others: it takes none here.
void StartTabRingAfter(QDialogButtonBox* box, QPushButton* start)
{
    box->setFocusProxy(nullptr);
    QList<QPushButton*> others;
    for (QWidget* w = box->nextInFocusChain(); w != box && box->isAncestorOf(w); w = w->nextInFocusChain())
        if (auto* button = qobject_cast<QPushButton*>(w); button && button != start)
            others.append(button);
    QWidget* previous = nullptr;
    for (QPushButton* button : std::as_const(others)) {
        if (previous)
            QWidget::setTabOrder(previous, button);
        previous = button;
    }
    if (previous)
        QWidget::setTabOrder(previous, start);
}

} // namespace

QDialog* ContentDialogService::Create(QWidget* anchor, const ContentDialogRequest& request)
{
    if (!anchor)
        anchor = ThemeService::Root();
    QWidget* window = anchor ? anchor->window() : nullptr;
    auto* dialog = new QDialog(window);
    dialog->setObjectName(request.AutomationId.isEmpty() ? QStringLiteral("ContentDialog") : request.AutomationId);
    dialog->setWindowTitle(request.Title);
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);

    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(16);
    auto* title = new QLabel(request.Title, dialog);
    title->setObjectName(QStringLiteral("ContentDialogTitle"));
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setBold(true);
    title->setFont(font);
    if (request.TitleGlyph) {
        auto* titleRow = new QHBoxLayout();
        titleRow->setSpacing(8);
        auto* glyph = new QLabel(dialog);
        glyph->setObjectName(QStringLiteral("ContentDialogTitleGlyph"));
        const QPixmap pixmap =
            Glyphs::Pixmap(Glyphs::Text(*request.TitleGlyph), 20, dialog->palette().color(QPalette::WindowText));
        if (!pixmap.isNull())
            glyph->setPixmap(pixmap);
        titleRow->addWidget(glyph);
        titleRow->addWidget(title, 1);
        layout->addLayout(titleRow);
    } else {
        layout->addWidget(title);
    }
    auto* content = new QLabel(request.Content, dialog);
    content->setObjectName(QStringLiteral("ContentDialogContent"));
    content->setTextFormat(Qt::PlainText);
    content->setWordWrap(true);
    content->setMinimumWidth(320);
    content->setVisible(!request.Content.isEmpty() || !request.Body);
    layout->addWidget(content);
    if (QWidget* body = request.Body) {
        const QPointer<QWidget> owner(body->parentWidget());
        const QPointer<QWidget> borrowed(body);
        layout->addWidget(body);
        body->show();
        QObject::connect(dialog, &QDialog::finished, dialog, [owner, borrowed] {
            if (!borrowed)
                return;
            borrowed->hide();
            borrowed->setParent(owner);
        });
    }

    auto* box = new QDialogButtonBox(dialog);
    QPushButton* primary = AddButton(dialog, box, request.PrimaryButtonText, "PrimaryButton",
                                     ContentDialogResult::Primary, QDialogButtonBox::AcceptRole);
    QPushButton* secondary = nullptr;
    if (request.SecondaryButtonText)
        secondary = AddButton(dialog, box, *request.SecondaryButtonText, "SecondaryButton",
                              ContentDialogResult::Secondary, QDialogButtonBox::ActionRole);
    QPushButton* close = AddButton(dialog, box, request.CloseButtonText, "CloseButton", ContentDialogResult::None,
                                   QDialogButtonBox::RejectRole);
    layout->addWidget(box);

    QPushButton* preferred = nullptr;
    switch (request.DefaultButton) {
    case ContentDialogButton::Primary: preferred = primary; break;
    case ContentDialogButton::Secondary: preferred = secondary; break;
    case ContentDialogButton::Close: preferred = close; break;
    case ContentDialogButton::None: break;
    }
    if (preferred) {
        preferred->setDefault(true);
        preferred->setFocus(Qt::OtherFocusReason);
    } else {
        // Enter then presses nothing; Escape still closes.
        close->setFocus(Qt::OtherFocusReason);
    }
    StartTabRingAfter(box, preferred ? preferred : close);
    ThemeService::Themed(dialog);
    return dialog;
}

QFuture<ContentDialogResult> ContentDialogService::ShowAsync(QWidget* anchor, const ContentDialogRequest& request)
{
    auto promise = std::make_shared<QPromise<ContentDialogResult>>();
    QFuture<ContentDialogResult> future = promise->future();
    promise->start();
    QDialog* dialog = Create(anchor, request);
    QObject::connect(dialog, &QDialog::finished, dialog, [promise](int code) {
        const auto result = code == ResultOf(ContentDialogResult::Primary)     ? ContentDialogResult::Primary
                            : code == ResultOf(ContentDialogResult::Secondary) ? ContentDialogResult::Secondary
                                                                                : ContentDialogResult::None;
        promise->addResult(result);
        promise->finish();
    });
    // A dialog destroyed without finishing (its window closed under it) answers None.
    QObject::connect(dialog, &QObject::destroyed, [promise] {
        if (!promise->future().isFinished()) {
            promise->addResult(ContentDialogResult::None);
            promise->finish();
        }
    });
    // The keyboard goes back to the control that had it once the dialog has gone.
    KeyboardReturn::Attach(dialog);
    dialog->open();
    return future;
}

} // namespace Quillmere::Tasks::App::Controls
