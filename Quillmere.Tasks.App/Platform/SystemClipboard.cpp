/*
 * Reads and writes plain text through Qt's clipboard, with the in-memory clipboard as the choice
 * where no QGuiApplication runs.
 */
#include "Quillmere.Tasks.App/Platform/SystemClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace Quillmere::Tasks::App::Platform {

std::optional<QString> QtSystemClipboard::Text() const
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data || !data->hasText())
        return std::nullopt;
    return data->text();
}

void QtSystemClipboard::SetText(const QString& text)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

std::shared_ptr<ISystemClipboard> DefaultSystemClipboard()
{
    // The cast gives null for a plain QCoreApplication and for no application at all, so both get
    // the memory clipboard.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return std::make_shared<QtSystemClipboard>();
    return std::make_shared<MemoryClipboard>();
}

} // namespace Quillmere::Tasks::App::Platform
