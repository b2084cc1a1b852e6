/*
 * Paints one to-do as a row and, while that to-do is expanded, shows its card in place of the
 * painted content. SetItem subscribes to the item, and each property change runs Render, which
 * rebuilds m_layout, opens or closes the card and refreshes the accessible texts. Relayout does
 * all the measuring; paintEvent, the mouse handlers and the size methods only read m_layout, so it
 * has to run before them whenever the item, width or font changes. m_shownExpanded holds the state
 * the card was last put in, and m_contentVisible says whether the painted content or the card host
 * stands for the row.
 */
#include "Quillmere.Tasks.App/Lists/TodoRow.h"

#include "Quillmere.Tasks.App/Controls/Automation.h"
#include "Quillmere.Tasks.App/Controls/Glyphs.h"
#include "Quillmere.Tasks.App/Controls/Theme.h"
#include "Quillmere.Tasks.App/Cards/TodoCard.h"
#include "Quillmere.Tasks.App/Controls/TodoCheckBox.h"
#include "Quillmere.Tasks.App/Keyboard/FocusContext.h"
#include "Quillmere.Tasks.App/Motion/CardSizeMotion.h"
#include "Quillmere.Tasks.App/Controls/SearchText.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTextLayout>
#include <QVBoxLayout>

namespace Quillmere::Tasks::App::Controls {

namespace {

constexpr int Pad = 8;
// Taken from the check box control, so the rectangle laid out and hit-tested here has the size
// that control declares.
constexpr int CheckSize = TodoCheckBox::Size;
constexpr int CheckGap = 10;
constexpr int Spacing = 6; // the title line's spacing
constexpr int IconSize = 14;
// Between two trailing icons only; the first icon stands Spacing away from the title.
constexpr int IconGap = 4;
// Used above the title line and again below the last line of text.
constexpr int TopPad = 6;
constexpr int PillPad = 6;

// Relayout measures with this font and paintEvent draws with it. If the two took different fonts,
// elided text and pill widths would no longer fit their rectangles.
QFont BodyFont(const QWidget* w)
{
    return Theme::Font(QStringLiteral("BodyTextBlockFontSize"), w->font());
}

QFont CaptionFont(const QWidget* w)
{
    return Theme::Font(QStringLiteral("CaptionTextBlockFontSize"), w->font());
}

// At least 22 pixels, so small fonts still leave room for the 20 pixel deadline badge: a font
// height of 17 gives 22, a height of 20 gives 24.
int LineHeight(const QFontMetrics& body)
{
    return qMax(22, body.height() + 4);
}

int SubtitleHeight(const QFontMetrics& caption)
{
    return caption.height() + 2;
}

// The highlight ranges that fall into the first `shown` characters, cut to them.
QList<QTextLayout::FormatRange> HighlightFormats(const TodoRow::Ranges& ranges, int shown, const QBrush& brush)
{
    QList<QTextLayout::FormatRange> formats;
    for (const auto& [start, length] : ranges) {
        // Matches are found in the full text but drawn on the elided one. With 7 characters shown,
        // a match at 4 of length 6 is cut to 4..7, length 3, and a match starting at 8 is dropped.
        // Without the cut a highlight could cover the ellipsis.
        const int end = qMin(start + length, shown);
        if (start >= shown || end <= start)
            continue;
        QTextLayout::FormatRange range;
        range.start = start;
        range.length = end - start;
        range.format.setBackground(brush);
        formats.append(range);
    }
    return formats;
}

// Plain text, elided already, with the highlight ranges as additional formats.
void DrawText(QPainter& painter, const QRect& rect, const QString& text, const QFont& font, const QColor& color,
              const TodoRow::Ranges& highlights, int keptLength, const QBrush& highlight)
{
    if (text.isEmpty() || rect.width() <= 0)
        return;
    painter.setFont(font);
    painter.setPen(color);
    const QList<QTextLayout::FormatRange> formats = HighlightFormats(highlights, keptLength, highlight);
    // Plain drawText cannot give single ranges a background, so only text with highlights left
    // after the cut takes the QTextLayout path below.
    if (formats.isEmpty()) {
        painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        return;
    }
    QTextLayout layout(text, font, painter.device());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setFormats(formats);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(rect.width());
    layout.endLayout();
    const QFontMetrics metrics(font);
    // QTextLayout draws from a top-left point and knows no vertical alignment, so the centring of
    // the plain path is redone by hand: a 22 pixel rectangle at 6 with a 17 pixel font starts at
    // 8.5.
    const qreal y = rect.top() + (rect.height() - metrics.height()) / 2.0;
    layout.draw(&painter, QPointF(rect.left(), y));
}

// The text elided to the width; `kept` is how many of its characters are the original's.
QString Elide(const QFontMetrics& metrics, const QString& text, int width, int* kept)
{
    // A negative width counts as 0. When the text was shortened, its last character is taken to be
    // the ellipsis, so 12 characters shown means 11 kept; an empty result keeps 0.
    const QString shown = metrics.elidedText(text, Qt::ElideRight, qMax(0, width));
    *kept = shown == text ? static_cast<int>(text.size()) : qMax(0, static_cast<int>(shown.size()) - 1);
    return shown;
}

} // namespace

// Without a card logger the row logs under "Card". The vertical policy is Fixed, so the height
// comes from sizeHint alone, and every change of height has to be announced with updateGeometry.
TodoRow::TodoRow(QWidget* parent, Motion::IMotionSettings* motionSettings, Logging::Logger cardLogger)
    : QWidget(parent), m_motionSettings(motionSettings),
      m_cardLogger(cardLogger ? std::move(cardLogger) : Logging::AppLog::For(QStringLiteral("Card")))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Relayout();
}

// Built the first time the row expands, so rows that never open carry no card widgets. The host
// starts hidden at height 0, and m_motion exists from here on, which is why code that finds m_card
// set may use m_motion unchecked.
void TodoRow::CreateCardHost()
{
    if (m_cardHost)
        return;
    m_cardHost = new QWidget(this);
    m_cardHost->setObjectName(QStringLiteral("CardHost"));
    m_cardHost->hide();
    m_cardHost->setFixedHeight(0);
    m_cardSurface = new QWidget(m_cardHost);
    auto* surfaceLayout = new QVBoxLayout(m_cardSurface);
    surfaceLayout->setContentsMargins(0, 0, 0, 0);
    m_motion = new Motion::CardSizeMotion(m_cardHost, m_cardSurface, m_motionSettings, m_cardLogger);
    // The row's own height follows the host's: each step of the motion places the host again and
    // makes the parent layout ask for a new size hint.
    connect(m_motion, &Motion::CardSizeMotion::HostHeightChanged, this, [this] {
        PlaceHost();
        updateGeometry();
    });
}

TodoRow::~TodoRow() = default;

// Builds a space-separated list of tokens in a fixed order; a tagged to-do for today with an
// urgent deadline "Fri" gives "tags today deadline:Fri urgent". Values go in as they stand, so a
// person's name or subtitle with spaces spans several words and splitting at spaces does not give
// the tokens back. No item gives an empty string.
QString TodoRow::Describe(const TodoItem* item)
{
    if (!item)
        return {};
    QStringList tokens;
    if (item->Capsule())
        tokens << QStringLiteral("capsule:") + *item->Capsule();
    if (item->HasTags())
        tokens << QStringLiteral("tags");
    if (item->IsToday())
        tokens << QStringLiteral("today");
    if (item->PersonName())
        tokens << QStringLiteral("person:") + *item->PersonName();
    if (item->HasNotes())
        tokens << QStringLiteral("note");
    if (item->HasChecklist())
        tokens << QStringLiteral("checklist");
    if (item->Repeats())
        tokens << QStringLiteral("repeat");
    if (item->HasReminder())
        tokens << QStringLiteral("reminder");
    if (item->DeadlineText()) {
        tokens << QStringLiteral("deadline:") + *item->DeadlineText();
        if (item->DeadlineIsUrgent())
            tokens << QStringLiteral("urgent");
    }
    if (item->Check() == TodoCheck::Canceled)
        tokens << QStringLiteral("canceled");
    else if (item->Check() == TodoCheck::Completed)
        tokens << QStringLiteral("completed");
    if (item->Subtitle())
        tokens << QStringLiteral("in:") + *item->Subtitle();
    if (item->IsExpanded())
        tokens << QStringLiteral("expanded");
    return tokens.join(u' ');
}

// The width left for the title once the prefix and the trailing icons have their place. An area of
// 300 with a prefix of 60, two icons (32) and a spacing of 6 leaves 300 - 66 - 32 - 6 = 196.
// Trailing content of width 0 costs no spacing, while a visible prefix always does. Never below 0.
int TodoRow::TitleWidthRule(int areaWidth, bool prefixVisible, int prefixWidth, bool trailingVisible, int trailingWidth,
                            int spacing)
{
    const int trailing = trailingVisible ? trailingWidth : 0;
    const int leading = prefixVisible ? prefixWidth + spacing : 0;
    int available = areaWidth - leading - trailing;
    if (trailing > 0)
        available -= spacing;
    return qMax(0, available);
}

// Binds the row to another item, or to none. Setting the same item again does nothing, since its
// changes already arrive through the subscription.
void TodoRow::SetItem(TodoItem* item)
{
    if (item == m_item)
        return;
    TodoItem* previous = m_item;
    if (m_card)
        Logging::AppLog::CardRowRebound(m_cardLogger, previous && previous->IsExpanded(), item && item->IsExpanded(),
                                        m_shownExpanded);
    // The old subscription goes before the commit below, so changes the commit makes to the
    // previous item no longer render this row, which by then belongs to the new item.
    disconnect(m_subscription);
    m_item = item;
    if (item)
        m_subscription = connect(item, &TodoItem::propertyChanged, this, [this] { Render(); });
    if (m_card) {
        // The list may rebind a row whose card is still open: typing of the previous item is written
        // first, unless that item is no longer expanded, has no host or dropped its edits.
        if (const TodoItem* bound = m_cardItem;
            m_shownExpanded && bound && bound->IsExpanded() && bound->CardHost() && !bound->DropEdits())
            CommitCard();
        // The card is unbound and its state reset to closed before Render. If the new item is
        // expanded too, ShowCard then sees a difference and opens the card for it; with
        // m_shownExpanded left true it would return early and show an unbound card.
        BindCard(nullptr);
        m_shownExpanded = false;
        m_motion->Reset();
        m_contentVisible = true;
    }
    // A press that began on the previous item must not toggle the new one on release.
    m_checkPressed = false;
    Render();
}

// m_cardItem is kept apart from m_item because SetItem has already replaced m_item when it decides
// whether the card's typing still has to be written.
void TodoRow::BindCard(TodoItem* item)
{
    m_cardItem = item;
    if (m_card)
        m_card->Bind(item);
}

void TodoRow::CommitCard()
{
    if (m_card)
        m_card->Commit();
}

void TodoRow::Render()
{
    // Comes before ShowCard, which hands the content height measured here to the motion.
    Relayout();
    if (!m_item) {
        update();
        return;
    }
    ShowCard();

    const QString description = Describe(m_item);
    Automation::SetName(this, m_item->Title());
    setAccessibleDescription(description);
    // The list's container for this row gets the same texts. An untitled to-do is named there by
    // the placeholder, so the container is not left without a name, while the row itself keeps the
    // bare title. The check against this avoids overwriting the row's own name.
    if (QWidget* container = Keyboard::FocusContext::ListItem(this, false); container && container != this) {
        Automation::SetName(container, m_item->Title().isEmpty() ? Strings::Get(QStringLiteral("Todo_Placeholder"))
                                                                 : m_item->Title());
        container->setAccessibleDescription(description);
    }
    updateGeometry();
    update();
}

// Acts only when the item's expanded state differs from the one last shown, so it can run on every
// Render. Needs a bound item; Render returns earlier when there is none.
void TodoRow::ShowCard()
{
    const bool expanded = m_item->IsExpanded();
    if (expanded == m_shownExpanded)
        return;
    // Stored before the card is touched: if committing or binding changes an item property, the
    // nested Render finds the states equal and does not start a second transition.
    m_shownExpanded = expanded;
    if (expanded) {
        if (!m_card) {
            CreateCardHost();
            PlaceHost();
            m_card = new TodoCard(m_cardSurface);
            m_cardSurface->layout()->addWidget(m_card);
        }
        m_contentVisible = false;
        m_card->setEnabled(true);
        BindCard(m_item);
        m_motion->Show(true, RowContentHeight());
    } else if (m_card) {
        // The commit has to come before the unbinding, as it writes what was typed to the item the
        // card is bound to.
        CommitCard();
        BindCard(nullptr);
        m_card->setEnabled(false);
        m_contentVisible = true;
        // The commit may have changed the title or the subtitle line, so the content is measured
        // again before the motion is told which height to close to.
        Relayout();
        m_motion->Show(false, RowContentHeight());
    }
    PlaceHost();
}

int TodoRow::RowContentHeight() const
{
    return m_layout.ContentHeight;
}

// Gives the host the row's width but keeps its present height, which belongs to the motion. The
// comparison avoids setting an unchanged geometry.
void TodoRow::PlaceHost()
{
    if (!m_cardHost)
        return;
    const QRect wanted(0, 0, width(), m_cardHost->height());
    if (m_cardHost->geometry() != wanted)
        m_cardHost->setGeometry(wanted);
}

// The width is ignored because titles and subtitles are elided to one line each and never wrap. An
// open card alone sets the height. While it closes, the larger of the two counts: with content of
// 34 and a host still at 120 the row is 120 high, and it stops shrinking at 34.
int TodoRow::heightForWidth(int) const
{
    const int host = !m_cardHost || m_cardHost->isHidden() ? 0 : m_cardHost->height();
    if (!m_item)
        return host;
    return m_contentVisible ? qMax(m_layout.ContentHeight, host) : host;
}

QSize TodoRow::sizeHint() const
{
    return {200, heightForWidth(width())};
}

void TodoRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Relayout();
    PlaceHost();
}

void TodoRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
        Relayout();
        update();
    }
}

// Works inwards from both ends: the badge and new mark move `right` to the left, the today mark
// and capsule move `x` to the right, and the title line gets what remains. Everything is collected
// in a local Layout that replaces m_layout at the end. Without an item the layout becomes empty.
void TodoRow::Relayout()
{
    Layout l;
    const TodoItem* item = m_item;
    if (!item) {
        m_layout = l;
        return;
    }
    const QFont body = BodyFont(this);
    const QFont caption = CaptionFont(this);
    const QFontMetrics bodyMetrics(body);
    const QFontMetrics captionMetrics(caption);
    const int lineHeight = LineHeight(bodyMetrics);
    const int lineTop = TopPad;
    const int centerY = lineTop + lineHeight / 2;
    const int w = width();

    // 1-3: the check box, faint or normal, and the cancel mark
    l.Parts << (item->FaintCheck() ? Part::FaintCheckBox : Part::CheckBox);
    l.Checked = item->Check() == TodoCheck::Completed;
    l.CheckEnabled = item->CheckEnabled();
    l.Check = QRect(Pad, centerY - CheckSize / 2, CheckSize, CheckSize);
    if (item->Check() == TodoCheck::Canceled)
        l.Parts << Part::CancelMark;

    // right end: deadline badge, then the new mark before it
    int right = w - Pad;
    if (item->DeadlineText()) {
        l.DeadlineText = *item->DeadlineText();
        l.Parts << (item->DeadlineIsUrgent() ? Part::UrgentDeadlineBadge : Part::DeadlineBadge);
        // Padding, a 12 pixel flag, a gap of 4, the text and padding again: a text of 40 gives 68.
        // The flag and text offsets in paintEvent repeat these numbers, so change them together.
        const int badgeWidth = PillPad + 12 + 4 + Theme::TextWidth(captionMetrics, l.DeadlineText) + PillPad;
        l.BadgeRect = QRect(right - badgeWidth, centerY - 10, badgeWidth, 20);
        right = l.BadgeRect.left() - Spacing;
    }
    if (item->HasNewMark()) {
        l.Parts << Part::NewMark;
        l.NewMarkId = QStringLiteral("NewMark_") + item->Id();
        const QString text = Strings::Get(QStringLiteral("Todo_NewMark"));
        const int markWidth = PillPad + Theme::TextWidth(captionMetrics, text) + PillPad;
        l.NewMarkRect = QRect(right - markWidth, centerY - 9, markWidth, 18);
        right = l.NewMarkRect.left() - Spacing;
    }

    // leading marks of the title line: today, then the capsule
    int x = Pad + CheckSize + CheckGap;
    if (item->IsToday()) {
        l.Parts << Part::TodayMark;
        l.TodayRect = QRect(x, centerY - IconSize / 2, IconSize, IconSize);
        x += IconSize + Spacing;
    }
    if (item->Capsule()) {
        l.Capsule = *item->Capsule();
        l.Parts << Part::Capsule;
        const int capsuleWidth = PillPad + Theme::TextWidth(captionMetrics, l.Capsule) + PillPad;
        // Cut to the room left before the badges, down to 0 in a narrow row. The text is elided to
        // the final width when painted, and a capsule of width 0 is not painted.
        l.CapsuleRect = QRect(x, centerY - 9, qMax(0, qMin(capsuleWidth, right - x)), 18);
        x += l.CapsuleRect.width() + Spacing;
    }
    l.TitleArea = QRect(x, lineTop, qMax(0, right - x), lineHeight);

    // the title line: person prefix, title or placeholder, trailing icons
    const bool hasPrefix = item->PersonPrefix().has_value();
    int prefixWidth = 0;
    if (hasPrefix) {
        l.PersonPrefix = *item->PersonPrefix();
        l.Parts << Part::PersonPrefix;
        // A long prefix may take the whole title area; TitleWidthRule then leaves 0 for the title.
        prefixWidth = qMin(Theme::TextWidth(bodyMetrics, l.PersonPrefix), l.TitleArea.width());
    }
    const std::pair<bool, Part> icons[] = {{item->HasTags(), Part::TagsIcon},
                                           {item->HasNotes(), Part::NotesIcon},
                                           {item->HasChecklist(), Part::ChecklistIcon},
                                           {item->Repeats(), Part::RepeatIcon},
                                           {item->HasReminder(), Part::ReminderIcon}};
    int iconCount = 0;
    for (const auto& [shown, part] : icons)
        iconCount += shown ? 1 : 0;
    // Gaps stand only between icons, so three icons take 3 * 14 + 2 * 4 = 50.
    const int trailingWidth = iconCount > 0 ? iconCount * IconSize + (iconCount - 1) * IconGap : 0;
    l.TitleMaxWidth =
        TitleWidthRule(l.TitleArea.width(), hasPrefix, prefixWidth, iconCount > 0, trailingWidth, Spacing);

    int cursor = l.TitleArea.left();
    if (hasPrefix) {
        l.PrefixRect = QRect(cursor, lineTop, prefixWidth, lineHeight);
        cursor += prefixWidth + Spacing;
    }
    l.Title = item->Title();
    int titleWidth = 0;
    if (!l.Title.isEmpty()) {
        l.Parts << Part::Title;
        int kept = 0;
        l.TitleShown = Elide(bodyMetrics, l.Title, l.TitleMaxWidth, &kept);
        if (item->Highlight())
            l.TitleHighlights = SearchText::Matches(l.Title, *item->Highlight());
        titleWidth = qMin(Theme::TextWidth(bodyMetrics, l.TitleShown), l.TitleMaxWidth);
    } else {
        l.Parts << Part::Placeholder;
        int kept = 0;
        l.TitleShown = Elide(bodyMetrics, Strings::Get(QStringLiteral("Todo_Placeholder")), l.TitleMaxWidth, &kept);
        titleWidth = qMin(Theme::TextWidth(bodyMetrics, l.TitleShown), l.TitleMaxWidth);
    }
    l.TitleRect = QRect(cursor, lineTop, titleWidth, lineHeight);
    // Advances by the width the title really takes, not by TitleMaxWidth, so the icons follow a
    // short title directly instead of standing at the right edge.
    cursor += titleWidth + Spacing;
    for (const auto& [shown, part] : icons) {
        if (!shown)
            continue;
        l.Parts << part;
        l.TrailingIcons.append({part, QRect(cursor, centerY - IconSize / 2, IconSize, IconSize)});
        cursor += IconSize + IconGap;
    }

    // the subtitle line
    int height = lineTop + lineHeight;
    if (item->Subtitle()) {
        l.Subtitle = *item->Subtitle();
        l.Parts << Part::Subtitle;
        const int subtitleHeight = SubtitleHeight(captionMetrics);
        const int subtitleWidth = qMax(0, right - l.TitleArea.left());
        int kept = 0;
        l.SubtitleShown = Elide(captionMetrics, l.Subtitle, subtitleWidth, &kept);
        if (item->Highlight())
            l.SubtitleHighlights = SearchText::Matches(l.Subtitle, *item->Highlight());
        // The subtitle overlaps the title line by 2 pixels to sit closer to it, and the height
        // grows by 2 less to match. With a title line of 22 and a caption height of 15, it starts
        // at 26 and ends at 43, giving a content height of 49; without a subtitle it is 34.
        l.SubtitleRect = QRect(l.TitleArea.left(), height - 2, subtitleWidth, subtitleHeight);
        height += subtitleHeight - 2;
    }
    l.ContentHeight = height + TopPad;

    // paint order
    std::sort(l.Parts.begin(), l.Parts.end());
    m_layout = std::move(l);
}

void TodoRow::paintEvent(QPaintEvent*)
{
    if (!m_item || !m_contentVisible)
        return;
    const Layout& l = m_layout;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QColor text = pal.color(QPalette::Text);
    const QColor secondary = Theme::Color(QStringLiteral("TextFillColorSecondaryBrush"), pal);
    // An untitled to-do's placeholder stays quieter than a title, but reads on the row and on the
    // selection alike (the disabled grey alone read 2.9:1 on the light base and 3.4:1 on the dark one).
    const QColor placeholder = Theme::ReadableOn(
        Theme::Color(QStringLiteral("TextFillColorDisabledBrush"), pal),
        {pal.color(QPalette::Base), Theme::Color(QStringLiteral("ListViewItemBackgroundSelected"), pal)}, 4.5);
    const QBrush highlight = Theme::Brush(QStringLiteral("TextHighlightBrush"), pal);
    const QFont body = BodyFont(this);
    const QFont caption = CaptionFont(this);
    const qreal radius = Theme::Number(QStringLiteral("ControlCornerRadius"));

    // the check box: the style's own primitive, faint at a lower opacity
    {
        QStyle::State state = l.Checked ? QStyle::State_On : QStyle::State_Off;
        if (l.CheckEnabled)
            state |= QStyle::State_Enabled;
        if (m_checkPressed)
            state |= QStyle::State_Sunken;
        // Saved and restored so that the faint opacity stays with the check box and does not dim
        // the rest of the row.
        painter.save();
        if (l.Shows(Part::FaintCheckBox))
            painter.setOpacity(0.45);
        TodoCheckBox::Paint(painter, this, l.Check, state);
        painter.restore();
    }
    if (l.Shows(Part::CancelMark))
        Glyphs::Paint(painter, l.Check.adjusted(3, 3, -3, -3), Glyphs::Text(Glyphs::Cancel), secondary);

    const bool done = m_item->Check() != TodoCheck::Open;
    if (l.Shows(Part::TodayMark))
        Glyphs::Paint(painter, l.TodayRect, Glyphs::Text(Glyphs::Star), QColor(0xF2, 0xB7, 0x05));
    if (l.Shows(Part::Capsule) && l.CapsuleRect.width() > 0) {
        painter.setPen(QPen(Theme::Color(QStringLiteral("ControlStrokeColorDefaultBrush"), pal), 1));
        painter.setBrush(Theme::Brush(QStringLiteral("ControlFillColorDefaultBrush"), pal));
        // The half pixel inset keeps the 1 pixel outline inside the rectangle and on whole pixels;
        // a radius of 9 is half the height of 18, which makes the ends round.
        painter.drawRoundedRect(QRectF(l.CapsuleRect).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
        painter.setFont(caption);
        painter.setPen(secondary);
        painter.drawText(
            l.CapsuleRect.adjusted(PillPad, 0, -PillPad, 0), Qt::AlignCenter | Qt::TextSingleLine,
            QFontMetrics(caption).elidedText(l.Capsule, Qt::ElideRight, l.CapsuleRect.width() - 2 * PillPad));
    }
    if (l.Shows(Part::PersonPrefix)) {
        int kept = 0;
        const QString shown = Elide(QFontMetrics(body), l.PersonPrefix, l.PrefixRect.width(), &kept);
        DrawText(painter, l.PrefixRect, shown, body, secondary, {}, 0, highlight);
    }
    if (l.Shows(Part::Title)) {
        // The layout stores the shown text but not the kept count, so it is worked out again by
        // the same rule as in Elide.
        const int kept = l.TitleShown == l.Title ? static_cast<int>(l.Title.size())
                                                 : qMax(0, static_cast<int>(l.TitleShown.size()) - 1);
        DrawText(painter, l.TitleRect, l.TitleShown, body, done ? secondary : text, l.TitleHighlights, kept, highlight);
    } else if (l.Shows(Part::Placeholder)) {
        DrawText(painter, l.TitleRect, l.TitleShown, body, placeholder, {}, 0, highlight);
    }
    for (const auto& [part, rect] : l.TrailingIcons) {
        char16_t glyph = 0;
        // Relayout puts only these five parts into TrailingIcons. A new icon needs a case here as
        // well as an entry in the table there, or it is laid out with no glyph chosen for it.
        switch (part) {
        case Part::TagsIcon:
            glyph = Glyphs::Tag;
            break;
        case Part::NotesIcon:
            glyph = Glyphs::Note;
            break;
        case Part::ChecklistIcon:
            glyph = Glyphs::Checklist;
            break;
        case Part::RepeatIcon:
            glyph = Glyphs::Repeat;
            break;
        case Part::ReminderIcon:
            glyph = Glyphs::Reminder;
            break;
        default:
            break;
        }
        Glyphs::Paint(painter, rect, Glyphs::Text(glyph), secondary);
    }
    if (l.Shows(Part::Subtitle)) {
        const int kept = l.SubtitleShown == l.Subtitle ? static_cast<int>(l.Subtitle.size())
                                                       : qMax(0, static_cast<int>(l.SubtitleShown.size()) - 1);
        DrawText(painter, l.SubtitleRect, l.SubtitleShown, caption, secondary, l.SubtitleHighlights, kept, highlight);
    }
    if (l.Shows(Part::NewMark)) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::Brush(QStringLiteral("AccentFillColorDefaultBrush"), pal));
        painter.drawRoundedRect(l.NewMarkRect, radius, radius);
        painter.setFont(caption);
        painter.setPen(Theme::Color(QStringLiteral("AccentTextFillColorPrimaryBrush"), pal));
        painter.drawText(l.NewMarkRect, Qt::AlignCenter | Qt::TextSingleLine,
                         Strings::Get(QStringLiteral("Todo_NewMark")));
    }
    if (l.Shows(Part::UrgentDeadlineBadge) || l.Shows(Part::DeadlineBadge)) {
        const bool urgent = l.Shows(Part::UrgentDeadlineBadge);
        const QColor ink = urgent ? Theme::Color(QStringLiteral("SystemFillColorCriticalBrush"), pal) : secondary;
        if (urgent) {
            QColor fill = ink;
            fill.setAlphaF(0.14f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(l.BadgeRect, radius, radius);
        }
        const QRect flag(l.BadgeRect.left() + PillPad, l.BadgeRect.center().y() - 6, 12, 12);
        Glyphs::Paint(painter, flag, Glyphs::Text(Glyphs::Flag), ink);
        painter.setFont(caption);
        painter.setPen(ink);
        // QRect::right() is the last pixel inside, hence the + 1: the text starts 6 + 12 + 4 = 22
        // pixels into the badge and may run to its right edge.
        painter.drawText(QRect(flag.right() + 1 + 4, l.BadgeRect.top(), l.BadgeRect.right() - flag.right() - 4,
                               l.BadgeRect.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, l.DeadlineText);
    }
}

// Takes only a left press on an enabled check box while the row content is showing. Any other
// press is ignored, which in Qt passes it on to the parent widget.
void TodoRow::mousePressEvent(QMouseEvent* event)
{
    if (m_item && m_contentVisible && event->button() == Qt::LeftButton && m_layout.CheckEnabled &&
        m_layout.Check.contains(event->position().toPoint())) {
        m_checkPressed = true;
        update(m_layout.Check);
        event->accept();
        return;
    }
    event->ignore();
}

void TodoRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_checkPressed) {
        event->ignore();
        return;
    }
    // Any button's release ends the press, but only a left release still on the check box toggles,
    // so dragging off it cancels. The pressed state is cleared before RaiseToggled because its
    // handlers may change or rebind the item.
    m_checkPressed = false;
    update(m_layout.Check);
    event->accept();
    if (m_item && m_contentVisible && event->button() == Qt::LeftButton && m_layout.CheckEnabled &&
        m_layout.Check.contains(event->position().toPoint()))
        m_item->RaiseToggled();
}

} // namespace Quillmere::Tasks::App::Controls
