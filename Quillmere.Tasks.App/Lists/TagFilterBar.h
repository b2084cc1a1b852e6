#pragma once

#include "Quillmere.Tasks.App/Controls/MoreDotsButton.h"
#include "Quillmere.Tasks.Sync.Client/TagNode.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <climits>
#include <memory>

class QMenu;
class QToolButton;

namespace Quillmere::Tasks::App::Controls {

// The chip bar above a list that filters by tag: an All chip, one toggle chip per tag present in the
// list, and a More button with a menu. A click selects only that chip's tag (or clears it when it was
// the only one), Ctrl+click adds or removes it; Space and Enter act as a click (Ctrl held too) and open
// the More menu; Escape clears a non-empty selection; Left and Right move between the shown chips and
// the More button without wrapping. Every change of the selection is a new set, reported by
// FilterChanged; the list filters and calls Show again, the keyboard staying in the bar.
//
// The chips wrap onto more lines where the width runs out, each as wide as its title. Beside the list
// it shares its height with (ShareHeightWith), the bar takes at most as many lines as fit in a third of
// that height, and never less than one: the chips that find no room there fold into the More menu as
// checkable entries, before the tags no row carries, and the More button counts them. The All chip and
// the picked chips stay out as long as they fit. The bar folds again whenever its width or the shared
// height changes.
//
// A chip wider than the whole bar is cut to its width: it shows as much of its title as fits followed by
// "…", with the whole title as its tooltip. The bar asks for the width of its widest chip, of a long
// title's only as much as shows its first characters. The More menu stays inside the window (inside the screen's
// work area) across as well: as it opens, entries that would make it wider than that show as much of
// their titles as fits followed by "…", with the whole title as their tooltip.
//
// Assistive technology reads a chip as a toggle button, pressed while it is picked, and a folded one as
// a checkable menu entry named by its tag (a check box over AT-SPI), checked while picked; a chip tells
// it nothing while it is hidden. The keyboard layer recognises focus inside this type as the tag
// filter's. UI thread.
class TagFilterBar : public QWidget {
    Q_OBJECT

public:
    explicit TagFilterBar(QWidget* parent = nullptr);
    ~TagFilterBar() override;

    // Rebuilds the bar. present and others are in tag-tree order.
    void Show(const QList<Sync::Client::TagNode>& present, const QList<Sync::Client::TagNode>& others,
              const QSet<QString>& selected);

    // The widget below the bar that takes the rest of the height the two share; without one the bar
    // shows every chip.
    void ShareHeightWith(QWidget* rows);

    const QSet<QString>& Selected() const { return m_selected; }
    // The All chip first, then one per present tag (the More button is not among them); a folded chip
    // is hidden.
    const QList<QToolButton*>& Chips() const { return m_chips; }
    // The title as the chip paints it at its width: whole, or cut with "…" (a title wider than the bar);
    // empty for a button that is not one of the chips.
    QString ShownTitle(const QToolButton* chip) const;
    // The ids of the present tags whose chips are folded into the More menu, in tag-tree order.
    const QStringList& FoldedIds() const { return m_folded; }
    // Null while the bar folds no chip and the list carries every tag.
    QToolButton* MoreButton() const { return m_more; }
    QMenu* MoreMenu() const { return m_menu; }

    // Focuses the first checked chip; false when none is checked or focusing failed.
    bool FocusSelectedChip();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void FilterChanged(const QSet<QString>& selected);

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where each chip and the More button stand at a width: a chip without a rectangle is folded.
    struct Placement {
        QList<QRect> Chips;
        QRect More;
        int Height = 0;
    };

    Placement Place(int width) const;
    QSize MoreSize(qsizetype folded) const;
    // Puts the chips and the More button where Place says for the bar's width, and fills the More menu.
    void Arrange();
    void ScheduleLineLimit();
    void UpdateLineLimit();
    static int GlyphSize();
    void MakeMore();
    void DropMore();
    void FillMenu();
    // Cuts the entries' titles so that the opening menu is no wider than the window.
    void FitMenuWidth();
    void OnChipClick(const QString& id);
    void Toggle(const QString& id);
    void Select(QSet<QString> selected);
    bool MoveHorizontal(QKeyEvent* event);
    bool OnKey(QKeyEvent* event);
    // Enter (Return or the keypad's) on a chip or the More button does what Space does: clicks the
    // chip, opens the menu.
    bool Activate(QToolButton* button, QKeyEvent* event);
    // The More button's dots and frame in the bar's colours.
    void StyleMore();

    QList<Sync::Client::TagNode> m_present;
    QList<Sync::Client::TagNode> m_others;
    QList<QToolButton*> m_chips;
    QStringList m_folded;
    MoreDotsButton* m_more = nullptr;
    QMenu* m_menu = nullptr;
    bool m_menuStale = false;
    // Measures the More button at a count without one standing in the bar; never shown.
    std::unique_ptr<QToolButton> m_moreGauge;
    mutable QHash<qsizetype, QSize> m_moreSizes;
    QPointer<QWidget> m_rows;
    int m_lineLimit = INT_MAX;
    bool m_lineLimitPending = false;
    QSet<QString> m_selected;
};

} // namespace Quillmere::Tasks::App::Controls
