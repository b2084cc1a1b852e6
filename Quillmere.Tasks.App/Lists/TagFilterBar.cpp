#include "Quillmere.Tasks.App/Lists/TagFilterBar.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Navigation/KeyState.h"
#include "Quillmere.Tasks.App/Controls/Automation.h"
#include "Quillmere.Tasks.App/Controls/FlowLayout.h"
#include "Quillmere.Tasks.App/Controls/FocusPopupJournal.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Controls/Theme.h"
#include "Quillmere.Tasks.App/Keyboard/FocusContext.h"
#include "Quillmere.Tasks.App/Keyboard/Shortcuts.h"
#include "Quillmere.Tasks.App/Platform/VirtualKeys.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QToolButton>

#include <mutex>

namespace Quillmere::Tasks::App::Controls {

using Keyboard::ShortcutCommand;
using Keyboard::ShortcutModifiers;
using Keyboard::Shortcuts;

namespace {

constexpr int ControlKey = 17;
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

QAccessibleInterface* ChipFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("QToolButton") && object && object->property(ChipProperty).toBool())
        return new ChipAccessible(static_cast<QToolButton*>(object));
    return nullptr;
}

} // namespace

TagFilterBar::TagFilterBar(QWidget* parent) : QWidget(parent), m_panel(new FlowLayout(this, 4, 4))
{
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(ChipFactory); });
    setProperty(Keyboard::FocusContext::OwnerProperty, static_cast<int>(Keyboard::FocusOwner::TagFilter));
    // A small gap keeps the chips off the first row of the list below.
    m_panel->setContentsMargins(0, 0, 0, 4);
}

void TagFilterBar::Show(const QList<Sync::Client::TagNode>& present, const QList<Sync::Client::TagNode>& others,
                        const QSet<QString>& selected)
{
    m_selected = selected;
    // The keyboard on a chip (or the More button) moves to the one that takes its place.
    QWidget* focused = QApplication::focusWidget();
    const bool chipFocused = focused && m_chips.contains(qobject_cast<QToolButton*>(focused));
    const bool moreFocused = focused && m_more && focused == m_more;
    const QVariant focusedId = chipFocused ? focused->property("tagId") : QVariant(); // none: the All chip
    // The old chips go later: Show often runs inside a chip's own click.
    for (QToolButton* chip : std::as_const(m_chips)) {
        m_panel->removeWidget(chip);
        chip->hide();
        chip->setParent(nullptr);
        chip->deleteLater();
    }
    m_chips.clear();
    if (m_more) {
        m_panel->removeWidget(m_more);
        m_more->hide();
        m_more->setParent(nullptr);
        m_more->deleteLater();
    }
    m_more = nullptr;
    m_menu = nullptr; // owned by the More button

    auto makeChip = [this](const QString& text) {
        auto* chip = new QToolButton(this);
        // Before anything that tells assistive technology about the chip: its face is made once.
        chip->setProperty(ChipProperty, true);
        chip->setCheckable(true);
        chip->setAutoRaise(false);
        chip->setFocusPolicy(Qt::StrongFocus);
        chip->setToolButtonStyle(Qt::ToolButtonTextOnly);
        chip->setText(text);
        chip->setStyleSheet(ChipStyle(palette(), true));
        chip->installEventFilter(this);
        m_panel->addWidget(chip);
        chip->show();
        m_chips.append(chip);
        return chip;
    };

    const QString allText = Strings::Get(QStringLiteral("TagFilter_All"));
    QToolButton* all = makeChip(QString(allText).replace(u'&', QStringLiteral("&&")));
    all->setChecked(m_selected.isEmpty());
    Automation::SetId(all, QStringLiteral("TagAll"));
    Automation::SetName(all, allText);
    connect(all, &QToolButton::clicked, this, [this] { Select({}); });

    for (const Sync::Client::TagNode& node : present) {
        const QString id = node.Tag.Id;
        const QString title = node.Tag.Title.value_or(QString());
        // A tool button shows its text as plain text (a '&' would be a mnemonic: doubled).
        QToolButton* chip = makeChip(QString(title).replace(u'&', QStringLiteral("&&")));
        chip->setChecked(m_selected.contains(id));
        chip->setProperty("tagId", id);
        Automation::SetId(chip, QStringLiteral("Tag_") + id);
        Automation::SetName(chip, title);
        connect(chip, &QToolButton::clicked, this, [this, id] { OnChipClick(id); });
    }

    if (!others.isEmpty()) {
        m_more = new MoreDotsButton(this);
        m_menu = new QMenu(m_more);
        Logging::FocusPopupJournal::Attach(m_menu, QStringLiteral("TagFilterBar"));
        for (const Sync::Client::TagNode& node : others) {
            const QString id = node.Tag.Id;
            QAction* action =
                m_menu->addAction(QString(node.Tag.Title.value_or(QString())).replace(u'&', QStringLiteral("&&")));
            action->setCheckable(true);
            action->setChecked(m_selected.contains(id));
            action->setData(id);
            action->setObjectName(QStringLiteral("TagMenu_") + id);
            connect(action, &QAction::triggered, this, [this, id] { Toggle(id); });
        }
        m_more->setMenu(m_menu);
        m_more->setFocusPolicy(Qt::StrongFocus);
        m_more->setMinimumHeight(0);
        StyleMore();
        Automation::SetId(m_more, QStringLiteral("TagMore"));
        Automation::SetName(m_more, Strings::Get(QStringLiteral("TagFilter_MoreTags")));
        m_more->installEventFilter(this);
        m_panel->addWidget(m_more);
        m_more->show();
    }

    if (chipFocused || moreFocused) {
        QWidget* next = moreFocused ? m_more : nullptr;
        for (QToolButton* chip : std::as_const(m_chips))
            if (!next && chipFocused && chip->property("tagId") == focusedId)
                next = chip;
        // A chip (or More button) that is gone leaves the keyboard on the All chip, still in the bar.
        if (!next && !m_chips.isEmpty())
            next = m_chips.first();
        if (next)
            next->setFocus(Qt::OtherFocusReason);
    }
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
        chip->setChecked(id.isValid() ? m_selected.contains(id.toString()) : m_selected.isEmpty());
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
    QList<QWidget*> children;
    for (int i = 0; i < m_panel->count(); ++i)
        if (QWidget* widget = m_panel->itemAt(i)->widget())
            children.append(widget);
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
    m_more->SetGlyph(Theme::Color(QStringLiteral("TextFillColorPrimaryBrush"), palette()),
                     static_cast<int>(Theme::Number(QStringLiteral("CaptionTextBlockFontSize"))));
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
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* key = static_cast<QKeyEvent*>(event);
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
