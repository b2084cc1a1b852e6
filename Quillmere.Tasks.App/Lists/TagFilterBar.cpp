#include "Quillmere.Tasks.App/Lists/TagFilterBar.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Navigation/KeyState.h"
#include "Quillmere.Tasks.App/Controls/Automation.h"
#include "Quillmere.Tasks.App/Controls/FlowLayout.h"
#include "Quillmere.Tasks.App/Controls/FocusPopupJournal.h"
#include "Quillmere.Tasks.App/Controls/MenuEntryAccessibility.h"
#include "Quillmere.Tasks.App/Controls/MenuPlacement.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Controls/Theme.h"
#include "Quillmere.Tasks.App/Controls/ToolTipText.h"
#include "Quillmere.Tasks.App/Keyboard/FocusContext.h"
#include "Quillmere.Tasks.App/Keyboard/Shortcuts.h"
#include "Quillmere.Tasks.App/Platform/VirtualKeys.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>

#include <algorithm>
#include <mutex>

namespace Quillmere::Tasks::App::Controls {

using Keyboard::ShortcutCommand;
using Keyboard::ShortcutModifiers;
using Keyboard::Shortcuts;

namespace {

constexpr int ControlKey = 17;
// The gap between chips, across and down, and below the last line (off the first row of the list).
constexpr int Spacing = 4;
constexpr int BottomGap = 4;
// Marks the chips (not the More button) for their accessible face.
const char* const ChipProperty = "tagFilterChip";
// The frame of a chip (and of the More button, so it stands as tall as the chips beside it), and a
// checked chip's fill, in the colours of the bar's palette: a widget under a style sheet of its own takes
// no colour from its parent and keeps the colours it was first shown with, so after a change of theme a
// chip's title stayed in the other theme's colour (dark on the dark bar). The colours are named here and
// named again when the bar's palette changes.
QString ChipStyle(const QPalette& palette, bool checkable)
{
    const auto color = [&palette](const char* name) {
        return Theme::Color(QString::fromLatin1(name), palette).name(QColor::HexArgb);
    };
    QString style =
        QStringLiteral("QToolButton { padding: 2px 8px; border: 1px solid %1; border-radius: 4px; color: %2; }")
            .arg(color("ControlStrokeColorDefaultBrush"), color("TextFillColorPrimaryBrush"));
    if (checkable)
        style += QStringLiteral("QToolButton:checked { background: %1; color: %2; }")
                     .arg(color("AccentFillColorDefaultBrush"), color("AccentTextFillColorPrimaryBrush"));
    return style;
}

// A chip as assistive technology reads it: a toggle button named by its title, checkable and pressed
// (checked) while picked, whose press and toggle actions click it. Qt alone reports a checkable tool
// button as a check box.
class ChipAccessible final : public QAccessibleWidget {
public:
    explicit ChipAccessible(QToolButton* chip) : QAccessibleWidget(chip, QAccessible::Button) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = Chip()->isChecked();
        state.pressed = Chip()->isChecked();
        return state;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && Chip()->accessibleName().isEmpty())
            return QString(Chip()->text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (Chip()->isEnabled())
            names << pressAction() << toggleAction();
        return names;
    }

    void doAction(const QString& name) override
    {
        if (Chip()->isEnabled() && (name == pressAction() || name == toggleAction()))
            Chip()->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    QToolButton* Chip() const { return static_cast<QToolButton*>(widget()); }
};

QString Doubled(const QString& text)
{
    // A tool button shows its text as plain text (a '&' would be a mnemonic: doubled).
    return QString(text).replace(u'&', QStringLiteral("&&"));
}

// A chip of the bar. It tells assistive technology nothing while it is hidden: a chip folded into the
// More menu is read as its entry there, and a button's text, name and checked state each announced
// themselves on setting, also on a button nobody could see. So the title, the name and the picked state
// wait until the chip shows (the show event, when it is visible); the chip measures itself from its
// title all the same, as a tool button measures its text.
//
// A chip given less than its title's width (a title wider than the whole line) paints as much of the
// title as fits followed by "…", and carries the whole title as its tooltip while it is cut: a tool button
// centres its text and cuts it at both edges. Its name stays the whole title.
class FilterChip final : public QToolButton {
public:
    FilterChip(const QString& title, const QString& name, QWidget* parent)
        : QToolButton(parent), m_title(title), m_name(name)
    {
    }

    // Picked (checked) now when shown, else once it shows.
    void SetPicked(bool picked)
    {
        m_picked = picked;
        if (isVisible())
            setChecked(picked);
    }

    QSize sizeHint() const override
    {
        if (m_hint.isValid())
            return m_hint;
        ensurePolished();
        QStyleOptionToolButton option;
        initStyleOption(&option);
        option.text = m_title;
        const QFontMetrics metrics = fontMetrics();
        QSize text = metrics.size(Qt::TextShowMnemonic, m_title);
        text.setWidth(text.width() + metrics.horizontalAdvance(u' ') * 2);
        option.rect.setSize(text);
        m_hint = style()->sizeFromContents(QStyle::CT_ToolButton, &option, text, this);
        return m_hint;
    }

    // The least width the chip asks for: its whole title, or a long title's first characters and "…".
    int LeastWidth() const
    {
        constexpr qsizetype LeastCharacters = 16;
        const QFontMetrics metrics = fontMetrics();
        const int whole = metrics.horizontalAdvance(m_name);
        const int least = metrics.horizontalAdvance(m_name.left(LeastCharacters) + QChar(0x2026));
        return sizeHint().width() - std::max(0, whole - least);
    }

    // The title as the chip paints it at its width: whole while the chip is as wide as it asks to be,
    // else cut by what it lacks, with "…".
    QString ShownTitle() const
    {
        const int lacking = sizeHint().width() - width();
        if (lacking <= 0)
            return m_name;
        const QFontMetrics metrics = fontMetrics();
        const int room = metrics.size(Qt::TextShowMnemonic, m_title).width() - lacking;
        return metrics.elidedText(m_name, Qt::ElideRight, std::max(0, room));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // As a tool button paints itself, with the title as it fits.
        QStylePainter painter(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        option.text = Doubled(ShownTitle());
        painter.drawComplexControl(QStyle::CC_ToolButton, option);
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QToolButton::resizeEvent(event);
        UpdateTip();
    }

    void showEvent(QShowEvent* event) override
    {
        setText(m_title);
        Automation::SetName(this, m_name);
        setChecked(m_picked);
        UpdateTip();
        QToolButton::showEvent(event);
    }

    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            m_hint = QSize();
        QToolButton::changeEvent(event);
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            UpdateTip();
    }

private:
    // The whole title as the tooltip while the chip is cut, none while it shows whole; a hidden chip
    // waits until it shows.
    void UpdateTip()
    {
        if (!isVisible())
            return;
        const QString tip = ShownTitle() == m_name ? QString() : ToolTipText::Plain(m_name);
        if (toolTip() != tip)
            setToolTip(tip);
    }

    QString m_title;
    QString m_name;
    bool m_picked = false;
    mutable QSize m_hint;
};

// Marks the More menu and its entries for their accessible faces.
const char* const MenuProperty = "tagFilterMenu";
const char* const EntryProperty = "tagFilterEntry";
// An entry's whole tag title: its text may be cut to keep the menu inside the window.
const char* const TitleProperty = "tagFilterTitle";

// An entry of the More menu as assistive technology reads it: a check box named by its tag, checked
// while picked, whose press and toggle actions pick it as a click does. Qt gives a checkable menu entry
// the checkable state, but this Qt's AT-SPI bridge passes on neither that state nor a role for a
// checkable menu entry: a reader heard a plain menu item, neither checked nor unchecked. A separator
// stays a separator.
class EntryAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    explicit EntryAccessible(QAction* action) : m_action(action) {}

    bool isValid() const override { return m_action && Menu(); }
    QObject* object() const override { return m_action; }
    QWindow* window() const override { return Menu() ? Menu()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(Menu()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !m_action)
            return {};
        if (const QVariant title = m_action->property(TitleProperty); title.isValid())
            return title.toString();
        return QString(m_action->text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        QMenu* menu = Menu();
        if (!menu || !m_action)
            return {};
        return menu->actionGeometry(m_action).translated(menu->mapToGlobal(QPoint(0, 0)));
    }

    QAccessible::Role role() const override
    {
        if (m_action && m_action->isSeparator())
            return QAccessible::Separator;
        return m_action && m_action->isCheckable() ? QAccessible::CheckBox : QAccessible::MenuItem;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        QMenu* menu = Menu();
        if (!menu || !m_action)
            return state;
        state.invisible = !menu->isVisible() || !m_action->isVisible();
        state.focused = menu->activeAction() == m_action;
        state.hotTracked = menu->style()->styleHint(QStyle::SH_Menu_MouseTracking, nullptr, menu);
        state.disabled = m_action->isSeparator() || !m_action->isEnabled();
        state.checkable = m_action->isCheckable();
        state.checked = m_action->isChecked();
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        if (!m_action || m_action->isSeparator() || !m_action->isEnabled())
            return {};
        return {pressAction(), toggleAction()};
    }

    void doAction(const QString& name) override
    {
        if (actionNames().contains(name))
            m_action->trigger();
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QMenu* Menu() const { return m_action ? qobject_cast<QMenu*>(m_action->parent()) : nullptr; }

    QPointer<QAction> m_action;
};

// The More menu with those entries as its children: Qt's own menu face finds a child's place among the
// entries only for a menu item or a separator.
class MenuAccessible final : public QAccessibleWidget {
public:
    explicit MenuAccessible(QMenu* menu) : QAccessibleWidget(menu, QAccessible::PopupMenu) {}

    int childCount() const override { return static_cast<int>(Menu()->actions().size()); }

    QAccessibleInterface* child(int index) const override
    {
        const QList<QAction*> actions = Menu()->actions();
        return index >= 0 && index < actions.size() ? QAccessible::queryAccessibleInterface(actions.at(index))
                                                    : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child ? static_cast<int>(Menu()->actions().indexOf(qobject_cast<QAction*>(child->object()))) : -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        QAction* action = Menu()->actionAt(Menu()->mapFromGlobal(QPoint(x, y)));
        return action ? QAccessible::queryAccessibleInterface(action) : nullptr;
    }

private:
    QMenu* Menu() const { return static_cast<QMenu*>(widget()); }
};

QAccessibleInterface* FaceFactory(const QString& className, QObject* object)
{
    if (!object)
        return nullptr;
    if (className == QLatin1String("QToolButton") && object->property(ChipProperty).toBool())
        return new ChipAccessible(static_cast<QToolButton*>(object));
    if (className == QLatin1String("QMenu") && object->property(MenuProperty).toBool())
        return new MenuAccessible(static_cast<QMenu*>(object));
    if (className == QLatin1String("QAction") && object->property(EntryProperty).toBool())
        return new EntryAccessible(static_cast<QAction*>(object));
    return nullptr;
}

// Lays the items out as a flow layout does, an item wider than a whole line cut to the width: answers
// the number of lines, and where the items stand and the height used when asked.
int Flow(const QList<QSize>& sizes, int width, QList<QRect>* rects = nullptr, int* height = nullptr)
{
    QList<QSize> cut;
    cut.reserve(sizes.size());
    for (const QSize& size : sizes)
        cut.append(QSize(std::min(size.width(), std::max(width, 1)), size.height()));
    int lines = 0;
    const int used = FlowLayout::Wrap(cut, width, Spacing, Spacing, rects, &lines);
    if (height)
        *height = used;
    return lines;
}

// Measures the More button at a count without one standing in the bar. It is never shown and never
// takes a text: a button's text is its accessible name, and each new count told assistive technology of
// a name change on a button nobody can see. The size is worked out as a tool button works out its own
// size hint, with the text given to the style instead of set on the button.
class MoreGauge final : public QToolButton {
public:
    QSize SizeFor(const QString& text)
    {
        ensurePolished();
        setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        option.text = text;
        int width = option.iconSize.width();
        int height = option.iconSize.height();
        if (!text.isEmpty()) {
            const QFontMetrics metrics = fontMetrics();
            const QSize textSize = metrics.size(Qt::TextShowMnemonic, text);
            width += 4 + textSize.width() + metrics.horizontalAdvance(u' ') * 2;
            height = std::max(height, textSize.height());
        }
        option.rect.setSize(QSize(width, height));
        return style()->sizeFromContents(QStyle::CT_ToolButton, &option, QSize(width, height), this);
    }
};

} // namespace

TagFilterBar::TagFilterBar(QWidget* parent) : QWidget(parent), m_moreGauge(std::make_unique<MoreGauge>())
{
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(FaceFactory); });
    setProperty(Keyboard::FocusContext::OwnerProperty, static_cast<int>(Keyboard::FocusOwner::TagFilter));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_moreGauge->setStyleSheet(ChipStyle(palette(), false));
}

TagFilterBar::~TagFilterBar() = default;

void TagFilterBar::ShareHeightWith(QWidget* rows)
{
    if (m_rows)
        m_rows->removeEventFilter(this);
    m_rows = rows;
    if (m_rows)
        m_rows->installEventFilter(this);
    UpdateLineLimit();
}

void TagFilterBar::Show(const QList<Sync::Client::TagNode>& present, const QList<Sync::Client::TagNode>& others,
                        const QSet<QString>& selected)
{
    m_selected = selected;
    m_present = present;
    m_others = others;
    // The keyboard on a chip (or on the More button or in its menu) moves to the one that takes its place.
    QWidget* focused = QApplication::focusWidget();
    const bool chipFocused = focused && m_chips.contains(qobject_cast<QToolButton*>(focused));
    const bool moreFocused = focused && m_more && (focused == m_more || focused == m_menu);
    const QVariant focusedId = chipFocused ? focused->property("tagId") : QVariant(); // none: the All chip
    // The old chips and More button go once the keyboard is on their successor: a focused one that hid
    // would hand the keyboard on along the focus chain, out of the bar and onto the rows. They are deleted
    // later: Show often runs inside a chip's own click.
    QList<QWidget*> old(m_chips.cbegin(), m_chips.cend());
    if (m_more)
        old.append(m_more);
    m_chips.clear();
    m_more = nullptr;
    m_menu = nullptr; // owned by the More button
    m_folded.clear();
    m_moreSizes.clear();

    auto makeChip = [this](const QString& title, bool picked) {
        auto* chip = new FilterChip(Doubled(title), title, this);
        // Before anything that tells assistive technology about the chip: its face is made once.
        chip->setProperty(ChipProperty, true);
        chip->setCheckable(true);
        chip->SetPicked(picked);
        chip->setAutoRaise(false);
        chip->setFocusPolicy(Qt::StrongFocus);
        chip->setToolButtonStyle(Qt::ToolButtonTextOnly);
        chip->setStyleSheet(ChipStyle(palette(), true));
        chip->installEventFilter(this);
        m_chips.append(chip);
        return chip;
    };

    QToolButton* all = makeChip(Strings::Get(QStringLiteral("TagFilter_All")), m_selected.isEmpty());
    Automation::SetId(all, QStringLiteral("TagAll"));
    connect(all, &QToolButton::clicked, this, [this] { Select({}); });

    for (const Sync::Client::TagNode& node : present) {
        const QString id = node.Tag.Id;
        QToolButton* chip = makeChip(node.Tag.Title.value_or(QString()), m_selected.contains(id));
        chip->setProperty("tagId", id);
        Automation::SetId(chip, QStringLiteral("Tag_") + id);
        connect(chip, &QToolButton::clicked, this, [this, id] { OnChipClick(id); });
    }

    if (!others.isEmpty())
        MakeMore();
    UpdateLineLimit();
    Arrange();
    updateGeometry();

    if (chipFocused || moreFocused) {
        QWidget* next = moreFocused ? m_more : nullptr;
        for (QToolButton* chip : std::as_const(m_chips))
            if (!next && chipFocused && chip->property("tagId") == focusedId)
                next = chip->isHidden() ? static_cast<QWidget*>(m_more) : chip;
        // A chip (or More button) that is gone leaves the keyboard on the All chip, still in the bar.
        if (!next && !m_chips.isEmpty())
            next = m_chips.first();
        if (next)
            next->setFocus(Qt::OtherFocusReason);
    }
    for (QWidget* widget : std::as_const(old)) {
        widget->hide();
        widget->setParent(nullptr);
        widget->deleteLater();
    }
}

QSize TagFilterBar::MoreSize(qsizetype folded) const
{
    if (const auto known = m_moreSizes.constFind(folded); known != m_moreSizes.cend())
        return *known;
    auto* gauge = static_cast<MoreGauge*>(m_moreGauge.get());
    gauge->setFont(font());
    const int size = GlyphSize();
    gauge->setIconSize(QSize(size, size));
    if (gauge->icon().isNull()) {
        QPixmap blank(size, size);
        blank.fill(Qt::transparent);
        gauge->setIcon(QIcon(blank));
    }
    const QSize hint =
        gauge->SizeFor(folded > 0 ? Strings::Plural(QStringLiteral("TagFilter_MoreCount"), folded) : QString());
    m_moreSizes.insert(folded, hint);
    return hint;
}

TagFilterBar::Placement TagFilterBar::Place(int width) const
{
    const qsizetype count = m_chips.size();
    QList<QSize> sizes;
    QList<bool> shown;
    for (const QToolButton* chip : m_chips) {
        sizes.append(chip->sizeHint());
        shown.append(true);
    }
    const auto flow = [&](qsizetype folded, QList<QRect>* rects, int* height) {
        QList<QSize> items;
        for (qsizetype i = 0; i < count; ++i)
            if (shown.at(i))
                items.append(sizes.at(i));
        if (folded > 0 || !m_others.isEmpty())
            items.append(MoreSize(folded));
        return Flow(items, width, rects, height);
    };
    // Until the bar has a width there is nothing to fold for.
    const int limit = width > 0 ? m_lineLimit : INT_MAX;
    qsizetype folded = 0;
    if (count > 1 && flow(0, nullptr, nullptr) > limit) {
        // The All chip and the picked chips stay out; the others follow in order while they fit.
        for (qsizetype i = 1; i < count; ++i) {
            shown[i] = m_selected.contains(m_chips.at(i)->property("tagId").toString());
            folded += shown.at(i) ? 0 : 1;
        }
        for (qsizetype i = 1; i < count; ++i) {
            if (shown.at(i))
                continue;
            shown[i] = true;
            if (flow(folded - 1, nullptr, nullptr) > limit) {
                shown[i] = false;
                break;
            }
            --folded;
        }
        // More picked chips than lines: the last picked ones fold too (checked in the menu).
        for (qsizetype i = count - 1; i > 0 && flow(folded, nullptr, nullptr) > limit; --i) {
            if (shown.at(i)) {
                shown[i] = false;
                ++folded;
            }
        }
    }
    Placement placement;
    QList<QRect> rects;
    flow(folded, &rects, &placement.Height);
    qsizetype at = 0;
    for (qsizetype i = 0; i < count; ++i)
        placement.Chips.append(shown.at(i) ? rects.at(at++) : QRect());
    if (at < rects.size())
        placement.More = rects.at(at);
    return placement;
}

void TagFilterBar::Arrange()
{
    const Placement placement = Place(width());
    QStringList folded;
    for (qsizetype i = 1; i < m_chips.size(); ++i)
        if (placement.Chips.at(i).isNull())
            folded.append(m_chips.at(i)->property("tagId").toString());
    if (!placement.More.isNull() && !m_more)
        MakeMore();
    if (m_more && !placement.More.isNull()) {
        const qsizetype count = folded.size();
        m_more->setToolButtonStyle(count > 0 ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
        m_more->setText(count > 0 ? Strings::Plural(QStringLiteral("TagFilter_MoreCount"), count) : QString());
        Automation::SetName(m_more, count > 0 ? Strings::Plural(QStringLiteral("TagFilter_MoreHidden"), count)
                                              : Strings::Get(QStringLiteral("TagFilter_MoreTags")));
        m_more->setGeometry(placement.More);
        m_more->show();
    }
    // The keyboard on a chip that folds goes to the More button, which now holds it.
    QWidget* focused = QApplication::focusWidget();
    for (qsizetype i = 0; i < m_chips.size(); ++i) {
        QToolButton* chip = m_chips.at(i);
        const QRect rect = placement.Chips.at(i);
        if (rect.isNull()) {
            if (chip == focused && m_more)
                m_more->setFocus(Qt::OtherFocusReason);
            chip->hide();
        } else {
            chip->setGeometry(rect);
            chip->show();
        }
    }
    if (m_more && placement.More.isNull()) {
        // Every chip is out again: the keyboard goes to the last of them.
        if (m_more->hasFocus() && !m_chips.isEmpty())
            m_chips.last()->setFocus(Qt::OtherFocusReason);
        DropMore();
    }
    if (m_menuStale || folded != m_folded) {
        m_folded = folded;
        FillMenu();
    }
}

void TagFilterBar::ScheduleLineLimit()
{
    // The layout resizes the bar and the rows one after the other, in no order to rely on: the height
    // they share is read once both stand where this pass of the layout put them.
    if (!m_rows || m_lineLimitPending)
        return;
    m_lineLimitPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_lineLimitPending = false;
            UpdateLineLimit();
        },
        Qt::QueuedConnection);
}

void TagFilterBar::UpdateLineLimit()
{
    int limit = INT_MAX;
    if (m_rows && !m_chips.isEmpty()) {
        // The height the bar and the rows share, and the bar's third of it.
        const int shared = m_rows->height() + (isHidden() ? 0 : height());
        const int third = shared / 3 - BottomGap;
        const int line = std::max(m_chips.first()->sizeHint().height(), MoreSize(0).height());
        limit = std::max(1, (third + Spacing) / (line + Spacing));
    }
    if (limit == m_lineLimit)
        return;
    m_lineLimit = limit;
    updateGeometry();
    Arrange();
}

int TagFilterBar::GlyphSize()
{
    return static_cast<int>(Theme::Number(QStringLiteral("CaptionTextBlockFontSize")));
}

void TagFilterBar::MakeMore()
{
    m_more = new MoreDotsButton(this);
    m_menu = new QMenu(m_more);
    // Before anything asks for the menu's face.
    m_menu->setProperty(MenuProperty, true);
    m_menuStale = true;
    Logging::FocusPopupJournal::Attach(m_menu, QStringLiteral("TagFilterBar"));
    m_more->setMenu(m_menu);
    MenuPlacement::KeepInside(m_menu, m_more);
    // A cut entry's whole title shows as its tooltip.
    m_menu->setToolTipsVisible(true);
    // The menu measures its entries after this, as it opens.
    connect(m_menu, &QMenu::aboutToShow, this, &TagFilterBar::FitMenuWidth);
    m_more->setFocusPolicy(Qt::StrongFocus);
    m_more->setMinimumHeight(0);
    StyleMore();
    Automation::SetId(m_more, QStringLiteral("TagMore"));
    Automation::SetName(m_more, Strings::Get(QStringLiteral("TagFilter_MoreTags")));
    m_more->installEventFilter(this);
    // In the focus chain right after the chips, also when it comes after them.
    if (!m_chips.isEmpty())
        QWidget::setTabOrder(m_chips.last(), m_more);
}

void TagFilterBar::DropMore()
{
    if (m_more) {
        m_more->hide();
        m_more->setParent(nullptr);
        m_more->deleteLater();
    }
    m_more = nullptr;
    m_menu = nullptr; // owned by the More button
}

void TagFilterBar::FillMenu()
{
    m_menuStale = false;
    if (!m_menu)
        return;
    m_menu->clear();
    const auto add = [this](const Sync::Client::TagNode& node) {
        const QString id = node.Tag.Id;
        // Marked before the menu holds it, so its face is the entry's from the first.
        const QString title = node.Tag.Title.value_or(QString());
        auto* action = new QAction(Doubled(title), m_menu);
        action->setProperty(EntryProperty, true);
        action->setProperty(TitleProperty, title);
        action->setProperty(MenuEntryAccessibility::OwnFaceProperty, true);
        m_menu->addAction(action);
        action->setCheckable(true);
        action->setChecked(m_selected.contains(id));
        action->setData(id);
        action->setObjectName(QStringLiteral("TagMenu_") + id);
        return action;
    };
    // A folded chip picks as its chip would; the tags no row carries toggle.
    const QSet<QString> folded(m_folded.cbegin(), m_folded.cend());
    for (const Sync::Client::TagNode& node : std::as_const(m_present))
        if (folded.contains(node.Tag.Id))
            connect(add(node), &QAction::triggered, this, [this, id = node.Tag.Id] { OnChipClick(id); });
    if (!m_folded.isEmpty() && !m_others.isEmpty()) {
        auto* separator = new QAction(m_menu);
        separator->setSeparator(true);
        separator->setProperty(EntryProperty, true);
        separator->setProperty(MenuEntryAccessibility::OwnFaceProperty, true);
        m_menu->addAction(separator);
    }
    for (const Sync::Client::TagNode& node : std::as_const(m_others))
        connect(add(node), &QAction::triggered, this, [this, id = node.Tag.Id] { Toggle(id); });
}

void TagFilterBar::FitMenuWidth()
{
    if (!m_menu || !m_more)
        return;
    QList<QAction*> entries;
    for (QAction* action : m_menu->actions())
        if (action->property(TitleProperty).isValid())
            entries.append(action);
    // Each entry's title cut to the room (whole where it fits), the whole title its tooltip while cut.
    const auto cutTo = [&entries, this](int room) {
        const QFontMetrics metrics = m_menu->fontMetrics();
        for (QAction* action : std::as_const(entries)) {
            const QString title = action->property(TitleProperty).toString();
            const QString shown = room < 0 ? title : metrics.elidedText(title, Qt::ElideRight, room);
            const QString text = Doubled(shown);
            if (action->text() != text)
                action->setText(text);
            // (An action without a tooltip of its own answers its text; the menu shows only its own.)
            action->setToolTip(shown == title ? QString() : ToolTipText::Plain(title));
        }
    };
    cutTo(-1);
    const QRect window = MenuPlacement::WindowArea(m_more);
    if (window.isEmpty() || entries.isEmpty())
        return;
    m_menu->ensurePolished();
    int room = 0;
    for (const QAction* action : std::as_const(entries))
        room = std::max(room, m_menu->fontMetrics().horizontalAdvance(action->property(TitleProperty).toString()));
    // The menu is as wide as its widest entry and what stands around its text: the widest title gives up
    // what the menu has too much, until it fits (once, but for the style's rounding).
    for (int round = 0; round < 4 && room > 0; ++round) {
        const int over = m_menu->sizeHint().width() - window.width();
        if (over <= 0)
            break;
        room = std::max(0, room - over);
        cutTo(room);
    }
}

int TagFilterBar::heightForWidth(int width) const
{
    return m_chips.isEmpty() ? 0 : Place(width).Height + BottomGap;
}

QSize TagFilterBar::sizeHint() const
{
    // One line of every chip.
    QList<QSize> sizes;
    for (const QToolButton* chip : m_chips)
        sizes.append(chip->sizeHint());
    if (!m_others.isEmpty())
        sizes.append(MoreSize(0));
    int width = 0;
    int height = 0;
    for (const QSize& size : std::as_const(sizes)) {
        width += size.width() + (width > 0 ? Spacing : 0);
        height = std::max(height, size.height());
    }
    return {width, sizes.isEmpty() ? 0 : height + BottomGap};
}

QSize TagFilterBar::minimumSizeHint() const
{
    // As wide as the widest chip, so each keeps its whole title, a long title's chip as wide as its
    // first characters and "…": a title wider than the window asked the window for its width.
    QSize size;
    for (const QToolButton* chip : m_chips)
        size = size.expandedTo(QSize(static_cast<const FilterChip*>(chip)->LeastWidth(), chip->sizeHint().height()));
    if (!m_chips.isEmpty())
        size = size.expandedTo(MoreSize(m_chips.size()));
    return size.isEmpty() ? QSize(0, 0) : size + QSize(0, BottomGap);
}

void TagFilterBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Arrange();
    ScheduleLineLimit();
}

QString TagFilterBar::ShownTitle(const QToolButton* chip) const
{
    return m_chips.contains(const_cast<QToolButton*>(chip)) ? static_cast<const FilterChip*>(chip)->ShownTitle()
                                                            : QString();
}

bool TagFilterBar::FocusSelectedChip()
{
    for (QToolButton* chip : std::as_const(m_chips)) {
        if (!chip->isChecked())
            continue;
        chip->setFocus(Qt::OtherFocusReason);
        return chip->hasFocus();
    }
    return false;
}

void TagFilterBar::OnChipClick(const QString& id)
{
    if (Navigation::KeyState::IsDown(ControlKey)) {
        Toggle(id);
        return;
    }
    if (m_selected.size() == 1 && m_selected.contains(id))
        Select({});
    else
        Select({id});
}

void TagFilterBar::Toggle(const QString& id)
{
    QSet<QString> copy = m_selected;
    if (!copy.remove(id))
        copy.insert(id);
    Select(std::move(copy));
}

void TagFilterBar::Select(QSet<QString> selected)
{
    m_selected = std::move(selected);
    // The chips show the new state at once; the list's Show rebuilds them anyway.
    for (QToolButton* chip : std::as_const(m_chips)) {
        const QVariant id = chip->property("tagId");
        static_cast<FilterChip*>(chip)->SetPicked(id.isValid() ? m_selected.contains(id.toString())
                                                               : m_selected.isEmpty());
    }
    Q_EMIT FilterChanged(m_selected);
}

bool TagFilterBar::MoveHorizontal(QKeyEvent* event)
{
    if (Shortcuts::ModifiersNow() != ShortcutModifiers::None)
        return false;
    const std::int32_t key = Platform::VirtualKeys::FromEvent(*event).Key;
    bool left = false;
    if (Shortcuts::Matches(ShortcutCommand::FocusMaster, key, ShortcutModifiers::None))
        left = true;
    else if (!Shortcuts::Matches(ShortcutCommand::FocusDetail, key, ShortcutModifiers::None))
        return false;
    // The chips, then the More button: the order they stand in (a folded chip is hidden).
    QList<QWidget*> children(m_chips.cbegin(), m_chips.cend());
    if (m_more)
        children.append(m_more);
    const qsizetype at = children.indexOf(focusWidget());
    if (at < 0)
        return false;
    for (qsizetype i = left ? at - 1 : at + 1; i >= 0 && i < children.size(); i += left ? -1 : 1) {
        QWidget* next = children[i];
        if (next->isEnabled() && next->isVisible() && next->focusPolicy() != Qt::NoFocus) {
            next->setFocus(Qt::OtherFocusReason);
            return next->hasFocus();
        }
    }
    return true; // no chip that way: handled, focus stays (no wrapping)
}

bool TagFilterBar::OnKey(QKeyEvent* event)
{
    if (MoveHorizontal(event))
        return true;
    const std::int32_t key = Platform::VirtualKeys::FromEvent(*event).Key;
    if (key == Shortcuts::Get(ShortcutCommand::ClearTagFilter).KeyCode && !m_selected.isEmpty()) {
        Select({});
        return true;
    }
    return false;
}

bool TagFilterBar::Activate(QToolButton* button, QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    if (!button || !button->isEnabled() || (button != m_more && !m_chips.contains(button)))
        return false;
    // As Space does: Ctrl adds or removes the chip's tag (the click reads it from the keyboard); a key
    // with another modifier is left to the window.
    if ((event->modifiers() & ~(Qt::KeypadModifier | Qt::ControlModifier)) != Qt::NoModifier)
        return false;
    // A held key acts once, as Space does.
    if (event->isAutoRepeat())
        return true;
    if (button == m_more)
        m_more->showMenu();
    else
        button->click();
    return true;
}

void TagFilterBar::keyPressEvent(QKeyEvent* event)
{
    if (OnKey(event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TagFilterBar::StyleMore()
{
    if (!m_more)
        return;
    m_more->SetGlyph(Theme::Color(QStringLiteral("TextFillColorPrimaryBrush"), palette()), GlyphSize());
    m_more->setStyleSheet(ChipStyle(palette(), false));
}

void TagFilterBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange)
        return;
    for (QToolButton* chip : std::as_const(m_chips))
        chip->setStyleSheet(ChipStyle(palette(), true));
    StyleMore();
}

bool TagFilterBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_rows && event->type() == QEvent::Resize) {
        ScheduleLineLimit();
        return false;
    }
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (Activate(qobject_cast<QToolButton*>(watched), key)) {
            key->accept();
            return true;
        }
        if (OnKey(key)) {
            key->accept();
            return true;
        }
        // A button moves focus on Left and Right itself; a key the bar leaves travels on to the window.
        if (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) {
            key->ignore();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace Quillmere::Tasks::App::Controls
