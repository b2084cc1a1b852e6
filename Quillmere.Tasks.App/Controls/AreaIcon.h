#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

namespace Quillmere::Tasks::App::Controls {

// The icon of an area: its emoji when it has one, else a fallback glyph. An emoji shows its first
// user-perceived character whole (a flag or a family of several code points stays one picture),
// drawn with a colour-emoji font; a glyph is one of our drawings. Self-painting rows use Resolve and
// Paint; the sidebar and headers use the widget.
class AreaIcon : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* EmojiFamily = "Noto Color Emoji";

    // What an icon shows.
    struct Content {
        QString Glyph;
        bool IsEmoji = false;
        bool operator==(const Content&) const = default;
    };

    // The first extended grapheme cluster of the text (empty for an empty text).
    static QString FirstCluster(const QString& text);
    // The emoji's first cluster when the emoji is not empty, else the fallback glyph.
    static Content Resolve(const QString& fallbackGlyph, const std::optional<QString>& emoji);
    // The emoji-capable font at the base's size: the colour-emoji family first, then the base's.
    static QFont EmojiFont(const QFont& base);
    // Paints the content centred in the rectangle; a glyph takes the colour.
    static void Paint(QPainter& painter, const QRectF& rect, const Content& content, const QColor& color,
                      const QFont& base);

    explicit AreaIcon(QWidget* parent = nullptr);

    // A new icon showing the emoji or the fallback, with the automation id.
    static AreaIcon* Create(const QString& fallbackGlyph, const std::optional<QString>& emoji,
                            const QString& automationId, QWidget* parent = nullptr);
    // Shows the emoji or the fallback: the icon is as wide and high as its icon size, and its
    // automation name is what it shows.
    static void Apply(AreaIcon* icon, const QString& fallbackGlyph, const std::optional<QString>& emoji);

    const Content& Shown() const { return m_content; }
    // Width and height in pixels (16 unless set).
    int IconSize() const { return m_size; }
    void SetIconSize(int size);

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Content m_content;
    int m_size = 16;
};

} // namespace Quillmere::Tasks::App::Controls
