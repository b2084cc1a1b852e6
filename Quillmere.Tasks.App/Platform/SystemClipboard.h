#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace Quillmere::Tasks::App::Platform {

// The system clipboard as the lists use it: plain text only. UI thread only.
class ISystemClipboard {
public:
    virtual ~ISystemClipboard() = default;
    // The clipboard's plain text; none when it holds no text.
    virtual std::optional<QString> Text() const = 0;
    // Replaces the clipboard's content with the text.
    virtual void SetText(const QString& text) = 0;
};

// The application's clipboard (QGuiApplication::clipboard()).
class QtSystemClipboard final : public ISystemClipboard {
public:
    std::optional<QString> Text() const override;
    void SetText(const QString& text) override;
};

// A clipboard in memory, for tests and for hosts without a windowing system.
class MemoryClipboard final : public ISystemClipboard {
public:
    std::optional<QString> Text() const override { return m_text; }
    void SetText(const QString& text) override { m_text = text; }
    // Empties the clipboard (Text gives none).
    void Clear() { m_text.reset(); }

private:
    std::optional<QString> m_text;
};

// The program's clipboard: the application's when a QGuiApplication runs, else one in memory.
std::shared_ptr<ISystemClipboard> DefaultSystemClipboard();

} // namespace Quillmere::Tasks::App::Platform
