/*
 * Gives the day grid inside a QCalendarWidget an accessible table whose cells are named by their
 * full dates. Adopt installs the factory and drops a generic interface the grid may already have,
 * so that Qt's next query builds an AccessibleCalendarGrid. That grid makes a CalendarPart the
 * first time a child is asked for and remembers it by its logical index until the table's shape
 * changes. Parts hold just a position and work out names, states and rectangles from the view when
 * asked, going back to the grid for the heads. Dates are computed from the month shown, by the
 * calendar's own layout rule.
 */
#include "Quillmere.Tasks.App/Controls/CalendarAccessibility.h"

#include "Quillmere.Tasks.App/Controls/Strings.h"

#include <QAccessibleWidget>
#include <QCalendarWidget>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTableView>

namespace Quillmere::Tasks::App::Controls {

namespace {

// The calendar's grid: six weeks of seven days, below a row of weekday names unless the calendar
// shows none, right of a column of week numbers when it shows them.
constexpr int Weeks = 6;
constexpr int Days = 7;

QCalendarWidget* CalendarOf(const QTableView* view)
{
    // The search starts at the parent, and a table outside a calendar gets null, which Factory
    // uses to turn it down.
    for (QWidget* w = view->parentWidget(); w; w = w->parentWidget())
        if (auto* calendar = qobject_cast<QCalendarWidget*>(w))
            return calendar;
    return nullptr;
}

// Where the model's rows of weeks and columns of days begin.
int FirstWeekRow(const QAbstractItemModel* model)
{
    // Counted from the end: 7 rows give 1 because the weekday names take row 0, and 6 rows give 0.
    return std::max(0, model->rowCount() - Weeks);
}
int FirstDayColumn(const QAbstractItemModel* model)
{
    // In the same way 8 columns give 1, after the week numbers, and 7 give 0.
    return std::max(0, model->columnCount() - Days);
}

// The day shown in the first cell of the grid: the calendar puts the first of the month in the first
// week, but never in its first column, so that a day of the month before always shows.
QDate GridStart(const QCalendarWidget* calendar)
{
    const QDate first(calendar->yearShown(), calendar->monthShown(), 1);
    // With weeks starting on Monday (1), a month starting on Wednesday (3) gives (7 + 3 - 1) % 7 =
    // 2, so the grid starts two days before the first. A month starting on Monday gives 0, which
    // becomes 7: a whole week of the month before is shown.
    int column = (Days + first.dayOfWeek() - static_cast<int>(calendar->firstDayOfWeek())) % Days;
    if (column < 1)
        column += Days;
    return first.addDays(-column);
}

QString WeekdayName(const QCalendarWidget* calendar, int dayColumn)
{
    // Qt numbers days from Monday 1 to Sunday 7, so the sum is taken from zero and shifted back.
    // With Sunday first, column 0 gives 6 % 7 + 1 = 7 and column 1 gives 7 % 7 + 1 = 1, Monday.
    const int day = (static_cast<int>(calendar->firstDayOfWeek()) - 1 + dayColumn) % Days + 1;
    return calendar->locale().dayName(day, QLocale::LongFormat);
}

class AccessibleCalendarGrid;

// One child of the grid: the corner, a column or row head, or a cell of the model.
class CalendarPart final : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    enum class Kind { Corner, ColumnHead, RowHead, Cell };

    // row and column are the model's; a head has only the one that applies.
    CalendarPart(QTableView* view, Kind kind, int row, int column)
        : m_view(view), m_kind(kind), m_row(row), m_column(column)
    {
    }

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QAccessible::Role role() const override
    {
        switch (m_kind) {
        case Kind::Corner:
            return QAccessible::Pane;
        case Kind::ColumnHead:
            return QAccessible::ColumnHeader;
        case Kind::RowHead:
            return QAccessible::RowHeader;
        case Kind::Cell:
            return QAccessible::Cell;
        }
        return QAccessible::Cell;
    }
    QAccessible::State state() const override;
    QRect rect() const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    // The parent is looked up again through Qt rather than stored; once the view is gone the
    // guarded pointer is null and so is the answer.
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The heads inherit the cell interface as well, but must not offer it: they have no model
        // index behind them.
        if (type == QAccessible::TableCellInterface && m_kind == Kind::Cell)
            return static_cast<QAccessibleTableCellInterface*>(this);
        return nullptr;
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override
    {
        // isValid comes first because Index goes through the view and its model without checking
        // them.
        return isValid() && m_view->selectionModel() && m_view->selectionModel()->isSelected(Index());
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override;
    // These are model positions, so they count the weekday row and the week number column where
    // the calendar shows them.
    int columnIndex() const override { return m_column; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    Kind PartKind() const { return m_kind; }
    int Row() const { return m_row; }
    int Column() const { return m_column; }

private:
    QModelIndex Index() const { return m_view->model()->index(m_row, m_column, m_view->rootIndex()); }

    // Guarded, since assistive technology can hold a part longer than the view lives.
    QPointer<QTableView> m_view;
    Kind m_kind;
    int m_row;
    int m_column;
};

class AccessibleCalendarGrid final : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit AccessibleCalendarGrid(QTableView* view) : QAccessibleWidget(view, QAccessible::Table) {}
    // The parts are registered with Qt under their own ids and would outlive the grid if they were
    // not deleted here.
    ~AccessibleCalendarGrid() override { Forget(); }

    QTableView* View() const { return static_cast<QTableView*>(widget()); }
    QAbstractItemModel* Model() const { return View()->model(); }

    // Qt's order of a table's children, which the view's focus events count in: a first row of the
    // corner and the column heads, then per model row its head and its cells.
    int Logical(int row, int column) const { return (row + 1) * (Model()->columnCount() + 1) + column + 1; }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        // A name set on the view itself wins; without one the grid takes the calendar's name.
        const QString own = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && own.isEmpty())
            if (const QCalendarWidget* calendar = CalendarOf(View()))
                return calendar->accessibleName();
        return own;
    }

    // One more row and column than the model, for the heads: 7 rows and 8 columns make 8 * 9 = 72
    // children.
    int childCount() const override { return Model() ? (Model()->rowCount() + 1) * (Model()->columnCount() + 1) : 0; }

    QAccessibleInterface* child(int index) const override
    {
        if (!Model() || index < 0 || index >= childCount())
            return nullptr;
        // The same index must give the same object while the shape stands, since indexOfChild
        // finds a part by its pointer.
        if (const auto found = m_parts.constFind(index); found != m_parts.constEnd())
            return QAccessible::accessibleInterface(*found);
        // The inverse of Logical. With 8 model columns a line has 9 children: index 0 is the
        // corner, 1 to 8 are column heads, 9 is the head of row 0, and 10 gives row 10 / 9 - 1 = 0
        // and column 10 % 9 - 1 = 0, the first cell.
        const int columns = Model()->columnCount() + 1;
        const int row = index / columns - 1;
        const int column = index % columns - 1;
        CalendarPart::Kind kind = CalendarPart::Kind::Cell;
        if (row < 0 && column < 0)
            kind = CalendarPart::Kind::Corner;
        else if (row < 0)
            kind = CalendarPart::Kind::ColumnHead;
        else if (column < 0)
            kind = CalendarPart::Kind::RowHead;
        auto* part = new CalendarPart(View(), kind, row, column);
        // Registering hands the part to Qt's cache; the hash keeps the id alone, and Forget
        // deletes the part through it.
        m_parts.insert(index, QAccessible::registerAccessibleInterface(part));
        return part;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // A part does not know its logical index, so the remembered parts are searched; a pointer
        // not among them gives -1.
        for (auto it = m_parts.constBegin(); it != m_parts.constEnd(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key();
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        // indexAt expects viewport coordinates while the point comes in screen coordinates. Points
        // outside the cells give null, so a head is not found this way.
        const QPoint at = View()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = View()->indexAt(at);
        return index.isValid() ? child(Logical(index.row(), index.column())) : nullptr;
    }

    QAccessibleInterface* focusChild() const override
    {
        const QModelIndex current = View()->currentIndex();
        // The same condition as the focused state in CalendarPart::state, so the two agree on
        // which day has the keyboard.
        return current.isValid() && View()->hasFocus() ? child(Logical(current.row(), current.column())) : nullptr;
    }

    // QAccessibleTableInterface
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override
    {
        // Checked here because Logical would turn a wrong column into another child: with 8
        // columns, row 0 and column 8 give 18, the head of row 1.
        if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
            return nullptr;
        return child(Logical(row, column));
    }
    int columnCount() const override { return Model() ? Model()->columnCount() : 0; }
    int rowCount() const override { return Model() ? Model()->rowCount() : 0; }
    QString columnDescription(int column) const override;
    QString rowDescription(int row) const override;
    int selectedCellCount() const override { return static_cast<int>(Selected().size()); }
    // Selection is reported by cell, so rows and columns count as unselected, and requests to
    // change the selection are refused.
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    QList<QAccessibleInterface*> selectedCells() const override
    {
        QList<QAccessibleInterface*> cells;
        for (const QModelIndex& index : Selected())
            cells.append(child(Logical(index.row(), index.column())));
        return cells;
    }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // Parts read their dates when asked, so changed data needs no new ones. Another column count,
    // however, would give the remembered indexes a different meaning.
    void modelChange(QAccessibleTableModelChangeEvent* event) override
    {
        // The grid's shape only changes with the calendar's heads; its parts are made again then.
        if (event->modelChangeType() != QAccessibleTableModelChangeEvent::DataChanged)
            Forget();
    }

private:
    QModelIndexList Selected() const
    {
        return View()->selectionModel() ? View()->selectionModel()->selectedIndexes() : QModelIndexList();
    }
    void Forget()
    {
        // This destroys the parts, so a pointer obtained from child must not be used afterwards.
        for (const QAccessible::Id id : std::as_const(m_parts))
            QAccessible::deleteAccessibleInterface(id);
        m_parts.clear();
    }

    // Logical index to Qt's id for the part. Mutable because child fills it on demand although it
    // is const.
    mutable QHash<int, QAccessible::Id> m_parts;
};

QString AccessibleCalendarGrid::columnDescription(int column) const
{
    const QCalendarWidget* calendar = CalendarOf(View());
    // With 8 columns, column 0 gives -1, the week numbers, and column 7 gives 6, the last day.
    const int day = column - FirstDayColumn(Model());
    if (!calendar || column < 0 || day >= Days)
        return {};
    if (day < 0) // the column of week numbers, shown before the days
        return Strings::Get(QStringLiteral("Calendar_WeekNumbers"));
    return WeekdayName(calendar, day);
}

QString AccessibleCalendarGrid::rowDescription(int row) const
{
    const QCalendarWidget* calendar = CalendarOf(View());
    // With 7 rows, row 0 gives -1, the weekday names, and row 1 gives week 0.
    const int week = row - FirstWeekRow(Model());
    if (!calendar || row < 0 || row >= Model()->rowCount())
        return {};
    if (week < 0)
        return Strings::Get(QStringLiteral("Calendar_Weekdays"));
    // The ISO week that holds most of the row's days (its fourth day's).
    const int number = GridStart(calendar).addDays(qint64(Days) * week + 3).weekNumber();
    return Strings::Format(QStringLiteral("Calendar_Week"), {calendar->locale().toString(number)});
}

bool CalendarPart::isValid() const
{
    if (!m_view || !m_view->model())
        return false;
    const QAbstractItemModel* model = m_view->model();
    // No lower bound is tested, because a head holds -1 for the position it lacks and is still
    // valid. A part beyond a model that has shrunk is not.
    return m_row < model->rowCount() && m_column < model->columnCount();
}

QAccessible::State CalendarPart::state() const
{
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    // The corner counts as hidden in every case; the column and row heads follow the table's own
    // header views.
    const bool headsShown = m_kind == Kind::ColumnHead ? m_view->horizontalHeader()->isVisible()
                            : m_kind == Kind::RowHead  ? m_view->verticalHeader()->isVisible()
                            : m_kind == Kind::Corner   ? false
                                                       : true;
    state.invisible = !m_view->isVisible() || !headsShown;
    // What follows needs a model index, which the heads do not have.
    if (m_kind != Kind::Cell)
        return state;
    const QModelIndex index = Index();
    const Qt::ItemFlags flags = m_view->model()->flags(index);
    // Both come from the model's flags, and a day can take the focus just when it can be selected.
    state.disabled = !(flags & Qt::ItemIsEnabled);
    state.selectable = flags & Qt::ItemIsSelectable;
    state.focusable = state.selectable;
    state.selected = isSelected();
    // The current day has the keyboard only while the grid does.
    state.focused = m_view->hasFocus() && m_view->currentIndex() == index;
    return state;
}

QRect CalendarPart::rect() const
{
    if (!isValid() || !m_view->isVisible())
        return {};
    if (m_kind == Kind::Cell) {
        // visualRect answers in viewport coordinates, while accessibility expects the screen's.
        const QRect cell = m_view->visualRect(Index());
        return QRect(m_view->viewport()->mapToGlobal(cell.topLeft()), cell.size());
    }
    return {}; // the heads are not shown
}

QString CalendarPart::text(QAccessible::Text t) const
{
    if (t != QAccessible::Name || !isValid())
        return {};
    // The cast relies on the view's interface being the grid of this file, which holds because the
    // grid is what creates parts.
    auto* grid = static_cast<AccessibleCalendarGrid*>(QAccessible::queryAccessibleInterface(m_view.data()));
    const QCalendarWidget* calendar = CalendarOf(m_view);
    switch (m_kind) {
    case Kind::Corner:
        return {};
    case Kind::ColumnHead:
        return grid->columnDescription(m_column);
    case Kind::RowHead:
        return grid->rowDescription(m_row);
    case Kind::Cell:
        break;
    }
    const QAbstractItemModel* model = m_view->model();
    const int week = m_row - FirstWeekRow(model);
    const int day = m_column - FirstDayColumn(model);
    // Week number cells, and cells whose calendar cannot be found, have no date and read as the
    // model's own text.
    if (!calendar || day < 0)
        return model->data(Index(), Qt::DisplayRole).toString();
    // The weekday row reads as the long day name, whatever form the model displays.
    if (week < 0)
        return WeekdayName(calendar, day);
    // With weekday names and week numbers shown, the cell at row 2 and column 3 is week 1, day 2,
    // so its date lies 7 + 2 = 9 days after the grid's start.
    const QDate date = GridStart(calendar).addDays(qint64(Days) * week + day);
    return calendar->locale().toString(date, QLocale::LongFormat);
}

QList<QAccessibleInterface*> CalendarPart::columnHeaderCells() const
{
    auto* grid = static_cast<AccessibleCalendarGrid*>(QAccessible::queryAccessibleInterface(m_view.data()));
    // The column head sits in the first line of children, after the corner: Logical with row -1.
    return {grid->child(m_column + 1)};
}

QList<QAccessibleInterface*> CalendarPart::rowHeaderCells() const
{
    auto* grid = static_cast<AccessibleCalendarGrid*>(QAccessible::queryAccessibleInterface(m_view.data()));
    // The first child of the row's line, Logical with column -1: row 2 of a table with 8 columns
    // gives 3 * 9 = 27.
    return {grid->child((m_row + 1) * (m_view->model()->columnCount() + 1))};
}

// Qt asks this for objects of many classes. Null declines the object and leaves it to Qt's other
// factories, so the test must match a calendar's day view and nothing else; the name is the one
// QCalendarWidget gives that view.
QAccessibleInterface* Factory(const QString& className, QObject* object)
{
    Q_UNUSED(className);
    auto* view = qobject_cast<QTableView*>(object);
    if (view && view->objectName() == QLatin1String("qt_calendar_calendarview") && CalendarOf(view))
        return new AccessibleCalendarGrid(view);
    return nullptr;
}

} // namespace

void CalendarAccessibility::Install()
{
    // Adopt comes through here for each calendar, and the flag keeps it to one installation.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(&Factory);
}

void CalendarAccessibility::Adopt(QCalendarWidget* calendar)
{
    // Must come before the query below, which may create the interface and would otherwise build
    // Qt's generic table.
    Install();
    if (!calendar)
        return;
    auto* view = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    if (!view)
        return;
    // Qt keeps one interface per object, so one made before the factory was installed would stay
    // in use. Deleting it makes the next query go through Factory; a grid of the right type is
    // kept, along with its parts.
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(view);
    if (grid && !dynamic_cast<AccessibleCalendarGrid*>(grid))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(grid));
}

} // namespace Quillmere::Tasks::App::Controls
