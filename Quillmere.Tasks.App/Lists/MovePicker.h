#pragma once

#include "Quillmere.Tasks.Core/KeyboardLayoutSwap.h"
#include "Quillmere.Tasks.Sync.Client/Commands/MoveTarget.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QStackedWidget;

namespace Quillmere::Tasks::App::Controls {

// The popup content that chooses where to-dos go: a caption, a search box and the list of move targets
// with their icons. Text typed in another installed keyboard layout still finds its targets through
// the layout swaps taken at Bind. Writes nothing: Chosen carries the target, Escape raises Dismissed.
// The list is as wide as its longest name needs, between MinListWidth and MaxListWidth: a longer name
// ends in an ellipsis and shows whole as the row's tooltip, and the list never scrolls sideways. When
// the search finds nothing, a line saying so stands where the list was.
class MovePicker : public QWidget {
    Q_OBJECT

public:
    using MoveKind = Sync::Client::Commands::MoveKind;
    using MoveTarget = Sync::Client::Commands::MoveTarget;
    // The keyboard-layout swaps in effect, asked once per Bind.
    using SwapSource = std::function<QList<Tasks::Core::KeyboardLayoutSwap>()>;

    static constexpr int MinListWidth = 240;
    static constexpr int MaxListWidth = 420;

    // Without a source the picker reads no other layouts.
    explicit MovePicker(QWidget* parent = nullptr, SwapSource swaps = {});

    // The targets (null: ArgumentNullException("targets")) and the number of to-dos moved: the caption
    // is the single form for exactly 1, else the counted form.
    void Bind(const QList<MoveTarget>* targets, std::int64_t count);
    // The same with the caller's own caption (Quick Entry).
    void Bind(const QList<MoveTarget>* targets, const QString& caption);

    // The icon-font glyph of a kind: the built-in list's for Inbox, Today and Someday.
    static QString GlyphOf(MoveKind kind);
    // The row icon: a project's progress mark, an area's emoji or fallback, else the kind's glyph.
    // Project and area icons read the open store and fail with AppData's not-open error without it.
    static QWidget* IconOf(MoveKind kind, const std::optional<QString>& id, QWidget* parent = nullptr);

    // The targets the search text finds (layout re-typings after the direct matches).
    QList<MoveTarget> Matching(const QString& text) const;
    // The targets the list shows, in order.
    const QList<MoveTarget>& Shown() const { return m_shown; }

    QLabel* Caption() const { return m_caption; }
    QLineEdit* SearchBox() const { return m_search; }
    QListWidget* TargetList() const { return m_list; }
    // The line shown instead of the list when nothing matches.
    QLabel* NoMatchText() const { return m_noMatch; }

Q_SIGNALS:
    void Chosen(const Quillmere::Tasks::Sync::Client::Commands::MoveTarget& target);
    void Dismissed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BindTargets(const QList<MoveTarget>* targets, const QString& caption);
    void Show(const QList<MoveTarget>& targets);
    void FitWidth();
    QWidget* MakeRow(const MoveTarget& target) const;
    void SetTip(QListWidgetItem* item, const MoveTarget& target) const;
    void Submit();
    std::optional<MoveTarget> SelectedTarget() const;

    SwapSource m_swapSource;
    QList<MoveTarget> m_targets;
    QList<MoveTarget> m_shown;
    QList<Tasks::Core::KeyboardLayoutSwap> m_swaps;

    QLabel* m_caption;
    QLineEdit* m_search;
    QListWidget* m_list;
    QLabel* m_noMatch;
    QStackedWidget* m_results;
    int m_rowRoom = 0; // the width a row gets in the list
};

} // namespace Quillmere::Tasks::App::Controls
