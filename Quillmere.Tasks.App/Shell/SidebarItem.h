#pragma once

#include "Quillmere.Tasks.App/Controls/AreaIcon.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace Quillmere::Tasks::App {

// A row of the sidebar: a fixed list, a project, an area or a person. The row paints itself: an icon
// column (a glyph, an area's emoji or a project's progress mark), the title, one or two badges and,
// for a row with children, a chevron that has its own hit area. The row's list key is its Key (also
// the dynamic property "listKey"). Rows inside an area carry the area's key as ParentKey and sit one
// level deeper. Accessibility: an expandable row reports expandable with expanded or collapsed; a
// leaf row reports neither. The keyboard layer classifies focus inside one as the sidebar's.
// Keyboard focus shows as the FocusRing around the row; a pointer press hides it.
class SidebarItem : public QWidget {
    Q_OBJECT

public:
    static constexpr int IconColumnWidth = 20;
    static constexpr int ColumnSpacing = 12;
    static constexpr int MinimumHeight = 36;
    static constexpr int LevelOnePadding = 12;
    static constexpr int LevelTwoPadding = 36;
    static constexpr int VerticalPadding = 6;
    static constexpr int RightPadding = 12;
    // The chevron's glyphs (expanded, collapsed); its hit area is the glyph with 4 pixels around.
    static constexpr char16_t ExpandedGlyph = 0xE70D;
    static constexpr char16_t CollapsedGlyph = 0xE76C;
    static constexpr int ChevronSize = 12;
    static constexpr int ChevronPadding = 4;
    // The object name of the page's settings entry, by which the footer's sync indicator finds it.
    static constexpr const char* SettingsItemName = "SettingsItem";

    explicit SidebarItem(QWidget* parent = nullptr);

    // The list key ("list:inbox", "project:" + id, ...), empty for none.
    QString Key() const { return m_key; }
    void SetKey(const QString& key);
    // The key of the area a project row sits in, else none.
    const std::optional<QString>& ParentKey() const { return m_parentKey; }
    void SetParentKey(const std::optional<QString>& key);
    // 2 for a row with a parent, else 1; the left padding follows it.
    int Level() const { return m_parentKey ? 2 : 1; }
    int LeftPadding() const { return m_parentKey ? LevelTwoPadding : LevelOnePadding; }

    // The title, shown as plain text; also the accessible name unless one was set before.
    QString Title() const { return m_title; }
    void SetTitle(const QString& title);

    // The icon column: a glyph (one of Glyphs), an area's icon (emoji or the area glyph), or a project's
    // progress mark. Setting one clears the others.
    bool HasIcon() const { return !m_icon.Glyph.isEmpty(); }
    const Controls::AreaIcon::Content& Icon() const { return m_icon; }
    void SetGlyph(const QString& glyph);
    void SetIcon(const Controls::AreaIcon::Content& icon);
    void ClearIcon();
    std::optional<double> Progress() const { return m_progress; }
    void SetProgress(std::optional<double> fraction);

    // The badge beside the title (hidden at 0) and the second, urgent badge (hidden at 0).
    long long Badge() const { return m_badge; }
    void SetBadge(long long count);
    long long SecondBadge() const { return m_secondBadge; }
    void SetSecondBadge(long long count);
    bool IsBadgeVisible() const { return m_badge != 0; }
    bool IsSecondBadgeVisible() const { return m_secondBadge != 0; }

    // The item status of accessibility (the dynamic property "ItemStatus").
    QString ItemStatus() const;
    void SetItemStatus(const QString& status);

    // Whether the row has child rows (only those get a chevron and an expand state).
    bool HasChildren() const { return m_hasChildren; }
    void SetHasChildren(bool hasChildren);
    // True when made. Setting the value it has does nothing; otherwise ExpansionChanged follows.
    bool IsExpanded() const { return m_expanded; }
    void SetIsExpanded(bool expanded);
    // The chevron glyph for the current state.
    QString ChevronGlyph() const;
    // The chevron's hit area in the row; empty without children.
    QRect ChevronRect() const;
    // Where the title is drawn: after the icon, before the badges and the chevron.
    QRect TitleRect() const;
    // Whether the title shows whole at the row's width (else it is drawn cut short with an ellipsis).
    bool ShowsWholeTitle() const;

    bool IsSelected() const { return m_selected; }
    void SetSelected(bool selected);

    // The global position a context-menu request at the position (in the row) opens its menu at: the
    // pointer for a right click, the row's bottom-left corner for the menu key.
    QPoint ContextMenuPosition(const QPoint& position) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void ExpansionChanged(Quillmere::Tasks::App::SidebarItem* item);
    // A click or Enter/Space on the row (not on its chevron).
    void Invoked(Quillmere::Tasks::App::SidebarItem* item);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QRect BadgeRect(const QString& text, int right) const;

    QString m_key;
    std::optional<QString> m_parentKey;
    QString m_title;
    Controls::AreaIcon::Content m_icon;
    std::optional<double> m_progress;
    long long m_badge = 0;
    long long m_secondBadge = 0;
    bool m_hasChildren = false;
    bool m_expanded = true;
    bool m_selected = false;
    bool m_hovered = false;
    bool m_pressedOnChevron = false;
    bool m_menuFromPointer = false;
};

} // namespace Quillmere::Tasks::App
