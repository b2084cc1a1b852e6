#include "Quillmere.Tasks.App/Controls/Glyphs.h"

#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <mutex>

// Q_INIT_RESOURCE declares the registration function, so it has to run outside any namespace: the
// drawings live in a static library, whose resource initializer the linker would otherwise drop.
static void InitGlyphIcons()
{
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(GlyphIcons); });
}

namespace Quillmere::Tasks::App::Controls {

namespace {

struct Drawing {
    char16_t Glyph;
    const char* Name;
};

constexpr Drawing Drawings[] = {
    {Glyphs::Inbox, "inbox"},
    {Glyphs::Today, "star"},
    {Glyphs::Upcoming, "calendar"},
    {Glyphs::Anytime, "layers"},
    {Glyphs::Someday, "archive"},
    {Glyphs::Logbook, "logbook"},
    {Glyphs::Trash, "trash"},
    {Glyphs::AllProjects, "grid"},
    {Glyphs::Deadlines, "flag"},
    {Glyphs::Repeating, "repeat"},
    {Glyphs::LoggedProjects, "checkcircle"},
    {Glyphs::Project, "project"},
    {Glyphs::Area, "folder"},
    {Glyphs::Heading, "list"},
    {Glyphs::Person, "person"},
    {Glyphs::Tag, "tag"},
    {Glyphs::Note, "note"},
    {Glyphs::Checklist, "checklist"},
    {Glyphs::Reminder, "bell"},
    {Glyphs::Cancel, "cancel"},
    // The sync footer's offline and problem marks, quick find's search and to-do rows.
    {0xE753, "offline"},
    {0xE7BA, "warning"},
    {0xE721, "search"},
    {0xE739, "checkbox"},
    // The footer's pane button: close (open pane) and open (closed pane).
    {0xE76B, "chevronleft"},
    {0xE76C, "chevronright"},
    {Glyphs::More, "more"},
    {Glyphs::Evening, "moon"},
    // Expanded groups, the filter lists' check and create rows, the person picker's "nobody".
    {0xE70D, "chevrondown"},
    {0xE73E, "check"},
    {0xE710, "add"},
    {0xE894, "clear"},
    // The row menu's reopen, move, duplicate and remove-from-parent items.
    {0xE7A7, "undo"},
    {0xE8DE, "moveto"},
    {0xE8C8, "copy"},
    {0xE8B9, "moveout"},
};

struct CacheKey {
    char16_t Glyph;
    int Size;
    QRgb Color;
    qreal Ratio;
    bool operator==(const CacheKey&) const = default;
};

size_t qHash(const CacheKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.Glyph, key.Size, key.Color, key.Ratio);
}

// UI thread only, like every painter of the program.
QHash<CacheKey, QPixmap>& Cache()
{
    static QHash<CacheKey, QPixmap> cache;
    static const bool released = [] {
        // pixmaps must not outlive the application object
        qAddPostRoutine([] { Cache().clear(); });
        return true;
    }();
    Q_UNUSED(released);
    return cache;
}

} // namespace

QString Glyphs::ResourceOf(QStringView glyph)
{
    if (glyph.size() != 1)
        return {};
    for (const Drawing& d : Drawings)
        if (d.Glyph == glyph.front().unicode())
            return QStringLiteral(":/Icons/%1.svg").arg(QLatin1String(d.Name));
    return {};
}

QPixmap Glyphs::Pixmap(QStringView glyph, int size, const QColor& color, qreal devicePixelRatio)
{
    const QString resource = ResourceOf(glyph);
    if (resource.isEmpty() || size <= 0)
        return {};
    InitGlyphIcons();
    const CacheKey key{glyph.front().unicode(), size, color.rgba(), devicePixelRatio};
    auto& cache = Cache();
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;

    const int pixels = qMax(1, qRound(size * devicePixelRatio));
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    {
        QSvgRenderer renderer(resource);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(0, 0, pixels, pixels));
        // the drawing's coverage, in the wanted colour
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(QRect(0, 0, pixels, pixels), color);
    }
    pixmap.setDevicePixelRatio(devicePixelRatio);
    if (cache.size() > 512)
        cache.clear();
    cache.insert(key, pixmap);
    return pixmap;
}

void Glyphs::Paint(QPainter& painter, const QRectF& rect, QStringView glyph, const QColor& color)
{
    const qreal side = qMin(rect.width(), rect.height());
    if (side <= 0 || glyph.isEmpty())
        return;
    const QRectF square(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    const QPixmap pixmap = Pixmap(glyph, qRound(side), color, painter.device()->devicePixelRatioF());
    if (!pixmap.isNull()) {
        painter.drawPixmap(square.topLeft(), pixmap);
        return;
    }
    painter.save();
    painter.setPen(color);
    painter.drawText(square, Qt::AlignCenter, glyph.toString());
    painter.restore();
}

void Glyphs::PaintSmooth(QPainter& painter, const QRectF& square, QStringView glyph, const QColor& color)
{
    const QString resource = ResourceOf(glyph);
    if (resource.isEmpty() || square.isEmpty())
        return;
    InitGlyphIcons();
    // The drawing is tinted on a layer of its own, covering the whole pixels the square touches.
    const QRect covered = square.toAlignedRect();
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QImage layer(covered.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QSvgRenderer renderer(resource);
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, square.translated(-covered.topLeft()));
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(QRect(QPoint(0, 0), covered.size()), color);
    }
    painter.drawImage(covered.topLeft(), layer);
}

} // namespace Quillmere::Tasks::App::Controls
