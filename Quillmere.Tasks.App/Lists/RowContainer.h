#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <QMenu>

namespace Quillmere::Tasks::App::Controls {
class GroupHeaderRow;
class HeadingRow;
class ProjectRow;
class TodoRow;
} // namespace Quillmere::Tasks::App::Controls

namespace Quillmere::Tasks::App::Views {

class SurfaceListView;

// The container of one realised row of a SurfaceListView: it holds the row control for its row's kind
// (a TodoRow, HeadingRow, GroupHeaderRow, ProjectRow or the departures notice), gives it its width and
// answers its height, paints the selection and focus marks, and turns presses into selection through
// its list. It carries the automation id, name and help text of its row (RowContainers::Prepare sets
// them), is classified as a list row by the keyboard layer, and is recycled by the list for another row
// of the same kind. A container whose row is of no known kind holds no control and is 0 high.
class RowContainer : public QWidget {
    Q_OBJECT

public:
    enum class Kind { Empty, Todo, Heading, GroupHeader, Project, InboxDepartures };

    // The kind of a row object (Empty for none or an unknown object).
    static Kind KindOf(const QObject* row);
    // Whether the keyboard and clicks select rows of the kind: to-dos, headings and projects.
    static bool IsSelectableKind(Kind kind);

    // The list is the one whose rows the container shows; the container's parent is given by the list.
    explicit RowContainer(Kind kind, SurfaceListView* list, QWidget* parent = nullptr);
    ~RowContainer() override;

    Kind RowKind() const { return m_kind; }
    SurfaceListView* List() const { return m_list; }

    // The row shown, or none while recycled. A row of another kind fails with ArgumentException ("row").
    QObject* Row() const { return m_row; }
    void SetRow(QObject* row);

    // The row control, or none for an Empty container.
    QWidget* Content() const { return m_content; }
    Controls::TodoRow* TodoRowControl() const;
    Controls::HeadingRow* HeadingRowControl() const;
    Controls::GroupHeaderRow* GroupHeaderRowControl() const;
    Controls::ProjectRow* ProjectRowControl() const;

    // A tab stop takes keyboard focus (by Tab, click or program); others never take it themselves.
    bool IsTabStop() const;
    void SetTabStop(bool value);
    // A container that is not hit-testable lets presses fall through to the list (and so does its row
    // control): WA_TransparentForMouseEvents.
    bool IsHitTestVisible() const;
    void SetHitTestVisible(bool value);
    // The least height of the row, whatever its control answers.
    int MinimumRowHeight() const { return m_minimumHeight; }
    void SetMinimumRowHeight(int value);
    // Shown on a context-menu request over the row; none for no menu.
    QMenu* ContextMenu() const { return m_contextMenu; }
    void SetContextMenu(QMenu* menu);

    // Painted marks; the list keeps them in step with its selection.
    bool IsSelected() const { return m_selected; }
    void SetSelected(bool value);
    // While a row's card shows, the container paints neither its selection background nor its focus
    // indicator (the card is the selection's face then).
    bool SelectionVisualsHidden() const { return m_visualsHidden; }
    void SetSelectionVisualsHidden(bool value);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void CreateContent();
    void BindContent();
    void PlaceContent();

    const Kind m_kind;
    SurfaceListView* const m_list;
    QPointer<QObject> m_row;
    QWidget* m_content = nullptr;
    QMetaObject::Connection m_rowChanged;
    QPointer<QMenu> m_contextMenu;
    int m_minimumHeight = 0;
    bool m_selected = false;
    bool m_visualsHidden = false;
    bool m_tabStop = true;
};

} // namespace Quillmere::Tasks::App::Views
