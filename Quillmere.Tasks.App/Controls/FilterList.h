#pragma once

#include "Quillmere.Tasks.App/Controls/FilterChoices.h"
#include "Quillmere.Tasks.Core/KeyboardLayoutSwap.h"

#include <QList>
#include <QString>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QListWidgetItem;

namespace Quillmere::Tasks::App::Controls {

// The filterable choice list of the tag and person pickers: a filter box over a list of rows. Typing
// filters the owner's choices (FilterChoices::Apply, with the typed text's re-typings through the
// keyboard-layout swaps); Enter or a click picks the selected row; Up and Down move the selection
// without wrapping; Escape empties the box, and in an empty box raises Dismissed. A row is as wide as the
// list: a title too long for it is cut with an ellipsis, its whole text the row's accessible name and
// its tooltip, which goes when the rows are shown anew or the list hides. UI thread.
class FilterList : public QWidget {
    Q_OBJECT

public:
    explicit FilterList(QWidget* parent = nullptr);

    // The box's placeholder and accessible name, its automation id, the create row's format ("{0}" is
    // the typed text) and the automation-id prefix of rows.
    void Configure(const QString& placeholder, const QString& automationId, const QString& createFormat,
                   const QString& rowPrefix);

    const QList<FilterChoice>& Choices() const { return m_choices; }
    void SetChoices(QList<FilterChoice> choices) { m_choices = std::move(choices); }
    const QList<Core::KeyboardLayoutSwap>& Swaps() const { return m_swaps; }
    void SetSwaps(QList<Core::KeyboardLayoutSwap> swaps) { m_swaps = std::move(swaps); }

    // Rebuilds the shown rows from the choices and the box's text; runs on every text change too.
    void Refresh();
    // Refresh for choices that changed under the user (the store changed while the list is open): the
    // highlight stays on the same choice (or the create row) while it is still shown, and the rows keep
    // their scroll position; only a highlighted row that is gone gives way to the default row.
    void RefreshKeepingHighlight();
    // Raises Picked with the choice and the trimmed box text.
    void Pick(const FilterChoice& choice);

    // The rows shown now and the selected row's index (-1 for none).
    const QList<FilterChoice>& Rows() const { return m_rows; }
    int SelectedIndex() const;
    // The title as the row at the index shows it now: cut with an ellipsis where it does not fit the
    // list's width (the rows never scroll sideways). Empty for no such row.
    QString ShownText(int row) const;

    QLineEdit* FilterBox() const { return m_box; }
    QListWidget* ChoiceList() const { return m_list; }

    // Data roles of the list items: the row's index in Rows, its automation id, its item status.
    static constexpr int RowIndexRole = Qt::UserRole;
    static constexpr int AutomationIdRole = Qt::UserRole + 1;
    static constexpr int ItemStatusRole = Qt::UserRole + 2;
    // The item of the automation id; null when none.
    QListWidgetItem* ItemById(const QString& automationId) const;

    // The check-mark glyph of the current choice and the create row's glyph.
    static constexpr char16_t CheckGlyph = 0xE73E;
    static constexpr char16_t CreateGlyph = 0xE710;

Q_SIGNALS:
    void Picked(const FilterPick& pick);
    void Dismissed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void OnItemClicked(QListWidgetItem* item);
    void MoveSelection(int step);

    QLineEdit* m_box;
    QListWidget* m_list;
    QList<FilterChoice> m_choices;
    QList<FilterChoice> m_rows;
    QList<Core::KeyboardLayoutSwap> m_swaps;
    QString m_createFormat = QStringLiteral("New \u201C{0}\u201D");
    QString m_rowPrefix = QStringLiteral("Choice_");
};

} // namespace Quillmere::Tasks::App::Controls
