#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QStringView>

class QPainter;

namespace Quillmere::Tasks::App::Controls {

// The icon-font code points the program names its icons by, and our own SVG drawings for them (the
// Qt resources under ":/Icons/"). A glyph stays a one-character text in the data (lists, views,
// move targets); only painting turns it into a drawing. The drawings are black line art tinted at
// paint time, so one drawing serves every theme colour.
class Glyphs {
public:
    // Built-in lists and temporary views.
    static constexpr char16_t Inbox = 0xE715;
    static constexpr char16_t Today = 0xE734;
    static constexpr char16_t Upcoming = 0xE787;
    static constexpr char16_t Anytime = 0xE81E;
    static constexpr char16_t Someday = 0xE7B8;
    static constexpr char16_t Logbook = 0xE73A;
    static constexpr char16_t Trash = 0xE74D;
    static constexpr char16_t AllProjects = 0xE71D;
    static constexpr char16_t Deadlines = 0xE7C1;
    static constexpr char16_t Repeating = 0xE8EE;
    static constexpr char16_t LoggedProjects = 0xE930;
    // Move targets.
    static constexpr char16_t Project = 0xEA3A;
    static constexpr char16_t Area = 0xE8B7;
    static constexpr char16_t Heading = 0xE8FD;
    // People.
    static constexpr char16_t Person = 0xE77B;
    // The state icons of a to-do row.
    static constexpr char16_t Tag = 0xE8EC;
    static constexpr char16_t Note = 0xE70B;
    static constexpr char16_t Checklist = 0xE9D5;
    static constexpr char16_t Reminder = 0xEA8F;
    static constexpr char16_t Cancel = 0xE711;
    static constexpr char16_t Flag = Deadlines;
    static constexpr char16_t Repeat = Repeating;
    static constexpr char16_t Star = Today;
    // The tag filter bar's More button and Today's "This Evening" group.
    static constexpr char16_t More = 0xE712;
    static constexpr char16_t Evening = 0xE708;

    // The one-character text of a code point.
    static QString Text(char16_t glyph) { return QString(QChar(glyph)); }

    // The resource path of the glyph's drawing (":/Icons/<name>.svg"), or empty for a text that is
    // not exactly one known code point.
    static QString ResourceOf(QStringView glyph);
    static bool Has(QStringView glyph) { return !ResourceOf(glyph).isEmpty(); }

    // The drawing at the size (device-independent pixels) in the colour, for the device pixel ratio;
    // cached per glyph, size, colour and ratio. A null pixmap for an unknown glyph.
    static QPixmap Pixmap(QStringView glyph, int size, const QColor& color, qreal devicePixelRatio = 1.0);

    // Paints the glyph centred in the rectangle (square of its smaller side). An unknown glyph is
    // drawn as text with the painter's font, so nothing the data names is silently lost.
    static void Paint(QPainter& painter, const QRectF& rect, QStringView glyph, const QColor& color);
    // Paints the glyph's drawing itself, smoothed, in the square, which may start between pixels: a glyph
    // centred in a box of odd size stays at its exact middle, where a whole-pixel picture of it lands
    // half a pixel off. Nothing for an unknown glyph.
    static void PaintSmooth(QPainter& painter, const QRectF& square, QStringView glyph, const QColor& color);
};

} // namespace Quillmere::Tasks::App::Controls
