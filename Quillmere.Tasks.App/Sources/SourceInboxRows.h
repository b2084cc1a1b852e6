#pragma once

#include <QFrame>
#include <QHash>
#include <QList>
#include <QScrollArea>
#include <QToolButton>

class QVBoxLayout;

namespace Quillmere::Tasks::App::Views {

class Items;

// The incoming panel's expander: a toggle in the header that shows or hides the panel's content.
class SourceInboxExpander : public QToolButton {
    Q_OBJECT

public:
    explicit SourceInboxExpander(QWidget* parent = nullptr);

    bool IsExpanded() const { return isChecked(); }
    // Raises Expanding before the content shows and Collapsed after it hid; nothing when unchanged.
    void SetExpanded(bool expanded);
    void SetContent(QWidget* content);

Q_SIGNALS:
    void Expanding();
    void Collapsed();

private:
    void Apply(bool expanded);
    QWidget* m_content = nullptr;
};

// The container of one row: focusable itself, holding the row's controls ("GroupHeader", "More",
// "Original", "Accept", "Decline") found by name. A press on an item row's container raises Clicked.
class SourceInboxRowContainer : public QFrame {
    Q_OBJECT

public:
    SourceInboxRowContainer(QObject* row, QWidget* parent = nullptr);
    QObject* Row() const { return m_row; }
    // The enabled, visible row controls in action order.
    QList<QWidget*> Actions() const;

Q_SIGNALS:
    void Clicked(QObject* row);
    void Accept(QObject* row);
    void Decline(QObject* row);
    void Original(QObject* row);
    void Activate(QObject* row);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void Build();
    void Update();
    QObject* m_row;
};

// The rows list: one container per row of the collection, following its edits row by row so a row
// that stays keeps its container (and focus). UI thread only.
class SourceInboxRowsList : public QScrollArea {
    Q_OBJECT

public:
    SourceInboxRowsList(Views::Items& rows, QWidget* parent = nullptr);

    Views::Items& Rows() const { return m_rows; }
    int Count() const;
    SourceInboxRowContainer* ContainerAt(int index) const;
    // The index of a container of this list, or -1.
    int IndexOf(const QWidget* container) const;
    void ScrollTo(int index);

Q_SIGNALS:
    void ItemClicked(QObject* row);
    void AcceptClicked(QObject* row);
    void DeclineClicked(QObject* row);
    void OriginalClicked(QObject* row);
    void EntryActivated(QObject* row);

private:
    SourceInboxRowContainer* Make(QObject* row);
    void Reset();

    Views::Items& m_rows;
    QWidget* m_host;
    QVBoxLayout* m_layout;
    QHash<QObject*, SourceInboxRowContainer*> m_containers;
};

} // namespace Quillmere::Tasks::App::Views
