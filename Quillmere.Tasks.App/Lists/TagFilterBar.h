#pragma once

#include "Quillmere.Tasks.App/Controls/MoreDotsButton.h"
#include "Quillmere.Tasks.Sync.Client/TagNode.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

class QMenu;
class QToolButton;

namespace Quillmere::Tasks::App::Controls {

class FlowLayout;

// The chip bar above a list that filters by tag: an All chip, one toggle chip per tag present in the
// list, and a More button with a menu of the other tags. A click selects only that chip's tag (or
// clears it when it was the only one), Ctrl+click adds or removes it; Escape clears a non-empty
// selection; Left and Right move between chips without wrapping. Every change of the selection is a new
// set, reported by FilterChanged; the list filters and calls Show again. The chips wrap onto more lines
// where the width runs out, each as wide as its title. Assistive technology reads a chip as a toggle
// button, pressed while it is picked. The keyboard layer recognises focus inside this type as the tag
// filter's. UI thread.
class TagFilterBar : public QWidget {
    Q_OBJECT

public:
    explicit TagFilterBar(QWidget* parent = nullptr);

    // Rebuilds the bar. present and others are in tag-tree order.
    void Show(const QList<Sync::Client::TagNode>& present, const QList<Sync::Client::TagNode>& others,
              const QSet<QString>& selected);

    const QSet<QString>& Selected() const { return m_selected; }
    // The All chip first, then one per present tag (the More button is not among them).
    const QList<QToolButton*>& Chips() const { return m_chips; }
    QToolButton* MoreButton() const { return m_more; }
    QMenu* MoreMenu() const { return m_menu; }

    // Focuses the first checked chip; false when none is checked or focusing failed.
    bool FocusSelectedChip();

Q_SIGNALS:
    void FilterChanged(const QSet<QString>& selected);

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnChipClick(const QString& id);
    void Toggle(const QString& id);
    void Select(QSet<QString> selected);
    bool MoveHorizontal(QKeyEvent* event);
    bool OnKey(QKeyEvent* event);
    // The More button's dots and frame in the bar's colours.
    void StyleMore();

    FlowLayout* m_panel;
    QList<QToolButton*> m_chips;
    MoreDotsButton* m_more = nullptr;
    QMenu* m_menu = nullptr;
    QSet<QString> m_selected;
};

} // namespace Quillmere::Tasks::App::Controls
