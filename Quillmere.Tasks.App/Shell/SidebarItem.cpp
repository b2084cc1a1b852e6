/*
 * Paints one row of a list with QPainter and turns clicks and keys on it into Invoked and
 * ExpansionChanged. A row never selects itself: it emits Invoked, and its owner answers with
 * SetSelected. The painting, the chevron's hit test and the title's elision share geometry helpers
 * that work inwards from the right edge, so a change of spacing has to be made in paintEvent and
 * TitleRect alike. Screen readers see the row through an accessible interface that reads its
 * current values, while SetSelected and SetIsExpanded announce a change once the new value is
 * stored.
 */
#include "Quillmere.Tasks.App/Shell/SidebarItem.h"

#include "Quillmere.Tasks.App/Controls/Glyphs.h"
#include "Quillmere.Tasks.App/Controls/ProjectProgressGlyph.h"
#include "Quillmere.Tasks.App/Controls/Theme.h"
#include "Quillmere.Tasks.App/Controls/FocusRing.h"
#include "Quillmere.Tasks.App/Keyboard/FocusContext.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <mutex>

namespace Quillmere::Tasks::App {

namespace {

// Has to match the class name in SidebarItem's meta-object, namespaces included, because Qt hands
// that string to the factory. If the two differed, rows would fall back to Qt's plain widget
// interface.
const char* const ClassName = "Quillmere::Tasks::App::SidebarItem";

// The row's accessible face: a list item whose state carries the expand state of a row with children.
class SidebarItemAccessible final : public QAccessibleWidget {
public:
    explicit SidebarItemAccessible(SidebarItem* item) : QAccessibleWidget(item, QAccessible::ListItem) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        const auto* item = static_cast<const SidebarItem*>(widget());
        state.selectable = true;
        state.selected = item->IsSelected();
        // Expanded and collapsed are opposites, set just for a row with children; a leaf reports
        // neither, so it is not announced as a closed branch.
        if (item->HasChildren()) {
            state.expandable = true;
            state.expanded = item->IsExpanded();
            state.collapsed = !item->IsExpanded();
        }
        return state;
    }

    QString text(QAccessible::Text t) const override
    {
        const auto* item = static_cast<const SidebarItem*>(widget());
        // A name given with setAccessibleName wins. The title is merely painted, so Qt's own
        // lookup cannot find it and it has to be supplied here.
        if (t == QAccessible::Name && item->accessibleName().isEmpty())
            return item->Title();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* SidebarItemFactory(const QString& className, QObject* object)
{
    // The name test is what makes the static_cast valid. Null sends Qt on to the next factory, so
    // other classes keep their own interfaces.
    if (className == QLatin1String(ClassName) && object && object->isWidgetType())
        return new SidebarItemAccessible(static_cast<SidebarItem*>(object));
    return nullptr;
}

void InstallAccessibleFactory()
{
    // Reached from every constructor call; the flag lets the first row register the factory and
    // turns later calls into no-ops.
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(SidebarItemFactory); });
}

QString CountText(long long count)
{
    // The C locale writes digits without group separators, so 1234 gives "1234" whatever the
    // user's locale. TitleRect and the painting both measure this string, which keeps their badge
    // widths equal.
    return QLocale::c().toString(count);
}

} // namespace

SidebarItem::SidebarItem(QWidget* parent) : QWidget(parent)
{
    InstallAccessibleFactory();
    setProperty(Keyboard::FocusContext::OwnerProperty, static_cast<int>(Keyboard::FocusOwner::Sidebar));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(MinimumHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SidebarItem::SetKey(const QString& key)
{
    m_key = key;
    // Mirrored as a dynamic property, so that code holding just a QWidget pointer can read the
    // key. The key is not painted, hence no update().
    setProperty("listKey", key);
}

void SidebarItem::SetParentKey(const std::optional<QString>& key)
{
    if (m_parentKey == key)
        return;
    m_parentKey = key;
    update();
}

void SidebarItem::SetTitle(const QString& title)
{
    if (m_title == title)
        return;
    m_title = title;
    update();
}

void SidebarItem::SetGlyph(const QString& glyph)
{
    SetIcon({glyph, false});
}

// Icon and progress exclude each other: this setter drops the progress and SetProgress drops the
// icon, so the icon column holds at most one of them.
void SidebarItem::SetIcon(const Controls::AreaIcon::Content& icon)
{
    m_progress.reset();
    if (m_icon == icon)
        return;
    m_icon = icon;
    update();
}

void SidebarItem::ClearIcon()
{
    SetIcon({});
}

void SidebarItem::SetProgress(std::optional<double> fraction)
{
    m_icon = {};
    if (m_progress == fraction)
        return;
    m_progress = fraction;
    update();
}

// 0 stands for no badge: nothing is painted and the title gets the room.
void SidebarItem::SetBadge(long long count)
{
    if (m_badge == count)
        return;
    m_badge = count;
    update();
}

void SidebarItem::SetSecondBadge(long long count)
{
    if (m_secondBadge == count)
        return;
    m_secondBadge = count;
    update();
}

QString SidebarItem::ItemStatus() const
{
    // Before the first SetItemStatus the property is unset and reads as an empty string.
    return property("ItemStatus").toString();
}

void SidebarItem::SetItemStatus(const QString& status)
{
    setProperty("ItemStatus", status);
}

void SidebarItem::SetHasChildren(bool hasChildren)
{
    if (m_hasChildren == hasChildren)
        return;
    m_hasChildren = hasChildren;
    update();
}

// The equality test keeps a repeated value from emitting again. A change made by code emits
// ExpansionChanged just as a click on the chevron does, so a slot cannot take the signal for a
// user action. It comes last, when IsExpanded already gives the new value.
void SidebarItem::SetIsExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    update();
    if (m_hasChildren) {
        QAccessible::State changed;
        // These bits name what changed, not the new values: both flip together, and a client reads
        // the result from state().
        changed.expanded = true;
        changed.collapsed = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
    Q_EMIT ExpansionChanged(this);
}

QString SidebarItem::ChevronGlyph() const
{
    return QString(QChar(m_expanded ? ExpandedGlyph : CollapsedGlyph));
}

QRect SidebarItem::ChevronRect() const
{
    // An empty rectangle contains no point, so on a leaf no press counts as one on the chevron.
    if (!m_hasChildren)
        return {};
    const int side = ChevronSize + 2 * ChevronPadding;
    return QRect(width() - RightPadding - side, (height() - side) / 2, side, side);
}

// Changes this row alone; clearing the row selected before is up to the caller.
void SidebarItem::SetSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    // What the AT-SPI bridge turns into the row's selected state and the list's selection change (a
    // state change alone it passes on only for some states, and not this one).
    QAccessibleEvent selection(this, selected ? QAccessible::SelectionAdd : QAccessible::SelectionRemove);
    QAccessible::updateAccessibility(&selection);
}

QSize SidebarItem::sizeHint() const
{
    const int text = fontMetrics().height();
    // A tall font makes the row grow beyond MinimumHeight. With the Fixed vertical policy this
    // height is what a layout gives it.
    return {LevelOnePadding + IconColumnWidth + ColumnSpacing + 120 + RightPadding,
            std::max(MinimumHeight, text + 2 * VerticalPadding)};
}

QSize SidebarItem::minimumSizeHint() const
{
    return {LevelOnePadding + IconColumnWidth + RightPadding, MinimumHeight};
}

// The badge ends at the given right edge and is at least as wide as high. With a caption height of
// 16, h is 18: a label 7 wide needs 17, is widened to 18 and comes out as a circle, while one 21
// wide gives a pill of 31.
QRect SidebarItem::BadgeRect(const QString& text, int right) const
{
    const QFont font = Controls::Theme::Font(QStringLiteral("CaptionTextBlockFontSize"), this->font());
    const QFontMetrics metrics(font);
    const int h = metrics.height() + 2;
    const int w = std::max(h, Controls::Theme::TextWidth(metrics, text) + 10);
    return QRect(right - w, (height() - h) / 2, w, h);
}

QRect SidebarItem::TitleRect() const
{
    // The same steps as the painting: icon column, chevron, the due badge, then the count badge.
    const int x = LeftPadding() + (m_progress || HasIcon() ? IconColumnWidth + ColumnSpacing : 0);
    int right = width() - RightPadding;
    if (m_hasChildren)
        right = ChevronRect().left() - ColumnSpacing / 2;
    // The second badge is the outer one. With right at 280 and two badges 18 wide, the first
    // starts at 262 and moves right to 256, the next starts at 238 and moves it to 232; a title at
    // x 40 then gets 232 - 40 - 4 = 188.
    for (const long long count : {m_secondBadge, m_badge})
        if (count != 0)
            right = BadgeRect(CountText(count), right).left() - 6;
    return QRect(x, 0, std::max(0, right - x - 4), height());
}

bool SidebarItem::ShowsWholeTitle() const
{
    // elidedText returns the string unchanged when it fits, so equality means that nothing was
    // cut.
    return fontMetrics().elidedText(m_title, Qt::ElideRight, TitleRect().width()) == m_title;
}

QPoint SidebarItem::ContextMenuPosition(const QPoint& position) const
{
    return mapToGlobal(m_menuFromPointer ? position : QPoint(0, height()));
}

bool SidebarItem::event(QEvent* event)
{
    // the custom context-menu request carries only the position: remember how it was asked for
    if (event->type() == QEvent::ContextMenu)
        m_menuFromPointer = static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Mouse;
    // Must follow the assignment above: the base emits customContextMenuRequested from this call,
    // and a slot that asks ContextMenuPosition needs the reason of this very request.
    return QWidget::event(event);
}

void SidebarItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QRect inner = rect().adjusted(4, 1, -4, -1);
    // a drag over the row shows it as the pointer would (the "dropState" property of the drag and drop)
    const bool dropOver = property("dropState").toString().startsWith(QStringLiteral("PointerOver"));
    if (m_selected || m_hovered || dropOver) {
        QColor fill = Controls::Theme::Color(QStringLiteral("AccentFillColorDefaultBrush"), pal);
        // Selection outweighs hover, so a selected row looks the same under the pointer (0.18). A
        // drag deepens either state: 0.18 becomes 0.26 on a selected row, and any other row gets
        // 0.16 instead of the 0.08 of plain hover.
        fill.setAlphaF(m_selected ? (dropOver ? 0.26 : 0.18) : (dropOver ? 0.16 : 0.08));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        const qreal radius = Controls::Theme::Number(QStringLiteral("ControlCornerRadius"));
        painter.drawRoundedRect(inner, radius, radius);
    }
    // keyboard focus only: a click selects the row, which shows already
    if (FocusRing::IsShownOn(this))
        FocusRing::Paint(painter, inner, Controls::Theme::Number(QStringLiteral("ControlCornerRadius")), pal);

    const QColor text = Controls::Theme::Color(QStringLiteral("TextFillColorPrimaryBrush"), pal);
    const QColor secondary = Controls::Theme::Color(QStringLiteral("TextFillColorSecondaryBrush"), pal);
    int x = LeftPadding();
    const QRectF iconRect(x, (height() - IconColumnWidth) / 2.0, IconColumnWidth, IconColumnWidth);
    if (m_progress) {
        Controls::ProjectProgressGlyph::Paint(painter, iconRect.adjusted(2, 2, -2, -2), *m_progress, secondary);
        x += IconColumnWidth + ColumnSpacing;
    } else if (HasIcon()) {
        Controls::AreaIcon::Paint(painter, iconRect.adjusted(1, 1, -1, -1), m_icon, secondary, font());
        x += IconColumnWidth + ColumnSpacing;
    }

    int right = width() - RightPadding;
    if (m_hasChildren) {
        const QRect chevron = ChevronRect();
        const QRectF g = QRectF(chevron).adjusted(ChevronPadding + 2, ChevronPadding + 2, -ChevronPadding - 2,
                                                  -ChevronPadding - 2);
        QPainterPath path;
        // Three points make an open arrow, down when expanded and right when collapsed. In a box 8
        // high the expanded arrow runs from 2.4 down to 6 and back up.
        if (m_expanded) {
            path.moveTo(g.left(), g.top() + g.height() * 0.3);
            path.lineTo(g.center().x(), g.top() + g.height() * 0.75);
            path.lineTo(g.right(), g.top() + g.height() * 0.3);
        } else {
            path.moveTo(g.left() + g.width() * 0.3, g.top());
            path.lineTo(g.left() + g.width() * 0.75, g.center().y());
            path.lineTo(g.left() + g.width() * 0.3, g.bottom());
        }
        painter.setPen(QPen(secondary, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
        right = chevron.left() - ColumnSpacing / 2;
    }

    const QFont caption = Controls::Theme::Font(QStringLiteral("CaptionTextBlockFontSize"), font());
    // Captures right by reference, and each call moves it left past the badge just drawn. The
    // calls below must therefore keep the order of the loop in TitleRect, or the title would run
    // under a badge.
    const auto paintBadge = [&](long long count, const QColor& fill, const QColor& ink) {
        const QString label = CountText(count);
        const QRect r = BadgeRect(label, right);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(r, r.height() / 2.0, r.height() / 2.0);
        painter.setPen(ink);
        painter.setFont(caption);
        painter.drawText(r, Qt::AlignCenter, label);
        right = r.left() - 6;
    };
    if (m_secondBadge != 0)
        paintBadge(m_secondBadge, Controls::Theme::Color(QStringLiteral("SystemFillColorCriticalBrush"), pal),
                   Controls::Theme::Color(QStringLiteral("TextOnCriticalFillColorBrush"), pal));
    if (m_badge != 0) {
        QColor fill = secondary;
        fill.setAlphaF(0.18);
        paintBadge(m_badge, fill, text);
    }

    // The badges leave their caption font and ink set on the painter, so both are set again for
    // the title.
    painter.setFont(font());
    painter.setPen(text);
    const QRect titleRect = TitleRect();
    painter.drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     fontMetrics().elidedText(m_title, Qt::ElideRight, titleRect.width()));
}

void SidebarItem::mousePressEvent(QMouseEvent* event)
{
    FocusRing::NotePointer(this);
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Where the press began decides what the release may do, so it is recorded at every left
    // press.
    m_pressedOnChevron = ChevronRect().contains(event->position().toPoint());
    event->accept();
}

void SidebarItem::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // Press and release on the chevron toggle the row; a press there released elsewhere on the row
    // does nothing, which lets the user back out. A press on the title invokes the row even when
    // released over the chevron.
    if (m_pressedOnChevron && ChevronRect().contains(event->position().toPoint()))
        SetIsExpanded(!m_expanded);
    else if (!m_pressedOnChevron)
        Q_EMIT Invoked(this);
    // Written after the signals, so their slots must leave the row alive until this handler
    // returns.
    m_pressedOnChevron = false;
}

void SidebarItem::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() == Qt::NoModifier
        && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        event->accept();
        Q_EMIT Invoked(this);
        return;
    }
    // The base ignores the key, which passes it on to the parent widget.
    QWidget::keyPressEvent(event);
}

void SidebarItem::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void SidebarItem::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void SidebarItem::focusInEvent(QFocusEvent* event)
{
    // The reason tells focus by keyboard from focus by mouse, on which the ring in paintEvent
    // depends. It is noted before the base call, which requests the repaint.
    FocusRing::NoteFocusIn(this, event->reason());
    QWidget::focusInEvent(event);
}

void SidebarItem::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
}

void SidebarItem::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        update();
    // On a font change the base also calls updateGeometry(), so that layouts ask sizeHint for the
    // new height.
    QWidget::changeEvent(event);
}

} // namespace Quillmere::Tasks::App
