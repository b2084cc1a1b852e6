/*
 * Draws a query box over a list of results and turns typing, clicks and keys into one chosen row
 * or a dismissal. Text flows one way: an edit reaches ShowFor, which asks the row function given
 * to Open for entries, builds a row model for each to-do, then makes one list item with its own
 * widget per entry. m_rows, m_items and the list are rebuilt together there, so an index in the
 * list is also an index in m_rows. The query box keeps the keyboard focus throughout; eventFilter
 * catches its keys and moves the list's selection from outside. Choosing only emits a signal, and
 * closing the popup is left to whoever listens.
 */
#include "Quillmere.Tasks.App/Shell/QuickFind.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.App/Controls/CultureFormats.h"
#include "Quillmere.Tasks.App/Controls/Glyphs.h"
#include "Quillmere.Tasks.App/Controls/FittingList.h"
#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Controls/RowSelectionDelegate.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Controls/Theme.h"
#include "Quillmere.Tasks.App/Lists/TodoRow.h"
#include "Quillmere.Tasks.App/Controls/DeadlineText.h"
#include "Quillmere.Tasks.App/Lists/RowContext.h"
#include "Quillmere.Tasks.App/Lists/RowPresentation.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.Sync.Client/Commands/SeriesSnapshots.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace Quillmere::Tasks::App::Controls {

namespace {

// Row heights in device-independent pixels. The to-do height is a minimum that a taller row may
// exceed; the other three are used exactly as given.
constexpr int ChoosableHeight = 32;
constexpr int TodoHeight = 40;
constexpr int SeparatorHeight = 9;
constexpr int TextHeight = 28;

// The Today row's due count: a round badge in the critical fill, as the sidebar shows it.
class DueBadge : public QLabel {
public:
    using QLabel::QLabel;

    // The width never falls below the height, so a short number gets a full circle and a longer
    // one a pill. With a font 14 high the badge is 16 high: text 5 wide gives max(16, 15) = 16,
    // text 14 wide gives 24.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        const int height = metrics.height() + 2;
        return {std::max(height, Theme::TextWidth(metrics, text()) + 10), height};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // The layout may make the label taller than its hint, so the badge keeps the hinted height and
    // is centred: in a label 28 high with a hint of 16 it starts at y = 6. The width is the
    // label's own, and a radius of half the height rounds the ends fully.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QSize size = sizeHint();
        const QRectF badge(QPointF(0, (height() - size.height()) / 2.0), QSizeF(width(), size.height()));
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::Color(QStringLiteral("SystemFillColorCriticalBrush"), palette()));
        painter.drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
        painter.setPen(Theme::Color(QStringLiteral("TextOnCriticalFillColorBrush"), palette()));
        painter.drawText(badge, Qt::AlignCenter, text());
    }
};

// A line of quieter text (a caption, a hint, the no-match line, a subtitle, a count): the secondary
// text colour, held at 4.5:1 on the list's base and on a selected row alike. A disabled label's colour
// fell below 2:1 on the light base.
class QuietLabel final : public QLabel {
public:
    using QLabel::QLabel;

    static QColor Ink(const QPalette& palette)
    {
        return Theme::ReadableOn(Theme::Color(QStringLiteral("TextFillColorSecondaryBrush"), palette),
                                 {palette.color(QPalette::Base), RowSelectionDelegate::Fill(palette)}, 4.5);
    }

protected:
    // Replaces QLabel's own painting, so the text is always drawn as one plain line in Ink and
    // ends in an ellipsis when the row is too narrow. Drawing inside contentsRect keeps the
    // margins that MakeRowWidget sets on captions and hints.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect room = contentsRect();
        painter.setPen(Ink(palette()));
        painter.setFont(font());
        painter.drawText(room, static_cast<int>(alignment()) | Qt::TextSingleLine,
                         fontMetrics().elidedText(text(), Qt::ElideRight, room.width()));
    }
};

// One row that is not a to-do: glyph, title, subtitle, the current-list tick and the Today counts.
QWidget* TargetRow(const QuickFindEntry& entry, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 2, 10, 2);
    layout->setSpacing(8);
    auto* glyph = new QLabel(row);
    glyph->setObjectName(QStringLiteral("QuickFindGlyph"));
    // The fixed size holds the glyph's column open even when the entry has no glyph or its drawing
    // is null, so the titles of all target rows start at the same x.
    glyph->setFixedSize(16, 16);
    if (entry.Glyph) {
        const QPixmap drawing =
            Glyphs::Pixmap(*entry.Glyph, 16, row->palette().color(QPalette::WindowText), row->devicePixelRatioF());
        if (!drawing.isNull())
            glyph->setPixmap(drawing);
    }
    layout->addWidget(glyph);
    auto* title = new QLabel(entry.Title, row);
    title->setObjectName(QStringLiteral("QuickFindTitle"));
    // QLabel guesses the format by default and would render a title that looks like markup as rich
    // text; a title must show exactly as written.
    title->setTextFormat(Qt::PlainText);
    layout->addWidget(title);
    if (entry.Subtitle && !entry.Subtitle->isEmpty()) {
        auto* subtitle = new QuietLabel(*entry.Subtitle, row);
        subtitle->setObjectName(QStringLiteral("QuickFindSubtitle"));
        subtitle->setTextFormat(Qt::PlainText);
        layout->addWidget(subtitle);
    }
    // Takes up the spare width, so the tick and the counts added after it stand at the right edge.
    layout->addStretch(1);
    if (entry.IsCurrent) {
        auto* tick = new QLabel(QStringLiteral("\u2713"), row);
        tick->setObjectName(QStringLiteral("QuickFindCurrent"));
        layout->addWidget(tick);
    }
    // Zero shows no badge, and the same holds for the count below. The two are independent, so a
    // row can show either, both or neither.
    if (entry.Due >= 1) {
        auto* due = new DueBadge(QLocale().toString(entry.Due), row);
        due->setObjectName(QStringLiteral("QuickFindDue"));
        due->setFont(Theme::Font(QStringLiteral("CaptionTextBlockFontSize"), due->font()));
        layout->addWidget(due);
    }
    if (entry.Count >= 1) {
        auto* count = new QuietLabel(QLocale().toString(entry.Count), row);
        count->setObjectName(QStringLiteral("QuickFindCount"));
        layout->addWidget(count);
    }
    return row;
}

// The name a handled key gets in the focus log. Return and the keypad's Enter share one name
// because eventFilter treats them alike; a key without a case gives a null string.
QString KeyName(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QStringLiteral("Enter");
    case Qt::Key_Escape:
        return QStringLiteral("Escape");
    case Qt::Key_Up:
        return QStringLiteral("Up");
    case Qt::Key_Down:
        return QStringLiteral("Down");
    default:
        return QString();
    }
}

} // namespace

// Until Open supplies the real row function, m_results holds one that answers no rows. ShowFor can
// then run at any time, since calling an empty std::function would throw.
QuickFind::QuickFind(std::shared_ptr<Sync::Client::LocalStore> store, std::shared_ptr<Foundation::TimeProvider> time,
                     QWidget* parent, Logging::Logger logger)
    : QWidget(parent), m_store(std::move(store)),
      m_time(time ? std::move(time) : Foundation::TimeProvider::SystemShared()),
      m_logger(logger ? std::move(logger) : Logging::AppLog::For(QStringLiteral("Focus"))),
      m_results([](const QString&) { return QList<QuickFindEntry>(); })
{
    setObjectName(QStringLiteral("QuickFind"));
    setMinimumWidth(360);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_query = new QLineEdit(this);
    m_query->setObjectName(QStringLiteral("QuickFindQuery"));
    m_query->setAccessibleName(Strings::Get(QStringLiteral("QuickFind_Query.Name")));
    // The filter sees each key press before the line edit does, which lets Up, Down, Enter and
    // Escape drive the list while the caret stays in the box.
    m_query->installEventFilter(this);
    layout->addWidget(m_query);
    m_list = new FittingList(this);
    m_list->setObjectName(QStringLiteral("QuickFindList"));
    // A click on a row must not take the focus from the query box, or typing and the key filter
    // would stop working.
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setItemDelegate(new RowSelectionDelegate(m_list));
    // Not expanding: a window that can grow is never sized below 100 units, which leaves a short list
    // standing over empty space.
    m_list->setSizePolicy(m_list->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    layout->addWidget(m_list);

    connect(m_query, &QLineEdit::textChanged, this, [this](const QString& text) { ShowFor(text); });
    // The list holds one item per entry of m_rows in the same order, so the clicked item's row is
    // the entry's index. The bounds check covers an item that is no longer in the list, for which
    // row() gives -1.
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int index = m_list->row(item);
        if (index >= 0 && index < m_rows.size())
            Choose(m_rows[index]);
    });
}

// Members are destroyed before the QWidget base deletes its children, so without this step m_items
// would be gone while the list still held its rows.
QuickFind::~QuickFind()
{
    // The row widgets watch the row models: they go first.
    m_list->clear();
}

void QuickFind::Open(const QString& text, Results results, int maxHeight)
{
    if (text.isNull())
        throw Foundation::ArgumentNullException(QStringLiteral("text"));
    if (!results)
        throw Foundation::ArgumentNullException(QStringLiteral("results"));
    m_results = std::move(results);
    m_list->setMaximumHeight(maxHeight > 0 ? maxHeight : QWIDGETSIZE_MAX);
    // A new opening brings a new row function. Without the reset, opening again with the same text
    // would hit the early return in ShowFor and keep the rows of the previous opening.
    m_shownQuery.reset();
    {
        // With signals blocked, setText cannot trigger ShowFor through textChanged. The direct
        // call below then runs exactly once, also when the box already held this text and setText
        // would have signalled nothing.
        const QSignalBlocker quiet(m_query);
        m_query->setText(text);
    }
    ShowFor(text);
    m_query->setFocus(Qt::OtherFocusReason);
    // Puts the caret at the end with nothing selected, so the next character typed continues the
    // text that opened the popup.
    m_query->setCursorPosition(static_cast<int>(m_query->text().size()));
}

void QuickFind::ShowFor(const QString& query)
{
    // Enter calls this again with the text already shown. Returning here keeps the row the user
    // has stepped to, where a rebuild would jump back to the first one.
    if (m_shownQuery && *m_shownQuery == query)
        return;
    m_shownQuery = query;
    QList<QuickFindEntry> rows = m_results(query);
    // A query that finds no list and no to-do says so, in a line over the way on to a full search. The
    // line is one of the rows, so the popup fits it as it fits them.
    const bool found = std::any_of(rows.cbegin(), rows.cend(), [](const QuickFindEntry& entry) {
        return entry.Kind != QuickFindKind::ContinueSearch && entry.Kind != QuickFindKind::Separator;
    });
    // A blank query gets no such line even when it has no rows, because nothing was searched for
    // yet.
    if (!found && !query.trimmed().isEmpty()) {
        QuickFindEntry line;
        line.Kind = QuickFindKind::Hint;
        line.Title = Strings::Get(QStringLiteral("QuickFind_NoMatch"));
        rows.prepend(line);
    }

    // The order matters: the list lets go of the old rows before the models they show are
    // destroyed.
    m_list->clear();
    m_items.clear();
    const Foundation::Date today = DeadlineText::Today(m_time);
    for (QuickFindEntry& row : rows) {
        // Only a to-do entry that carries both its stored row and its id can get a model; anything
        // else passes through unchanged.
        if (row.Kind != QuickFindKind::Todo || !row.Row || !row.TodoId)
            continue;
        auto item = std::make_unique<TodoItem>(*row.TodoId);
        RowContext context;
        context.View = Views::RowView::QuickFind;
        context.ShowsTodayMark = true;
        context.CheckEnabled = true;
        context.Subtitle = row.Subtitle;
        std::optional<Sync::Client::Commands::SeriesSnapshot> series;
        if (m_store)
            series = Sync::Client::Commands::SeriesSnapshots::Series(m_store.get(), *row.TodoId, today);
        RowPresentation::Apply(item.get(), context, *row.Row, today, &CultureFormats::Current(), series);
        QuickFindEntry copy = row;
        // The entry merely points at the model, and m_items owns it until the next rebuild. Moving
        // the unique_ptr into the vector, or the vector growing, leaves the model's address
        // unchanged.
        copy.Item = item.get();
        row = copy;
        m_items.push_back(std::move(item));
    }
    // Stored only after the models are attached, so that the entries handed to MakeRowWidget and
    // returned by Shown carry them.
    m_rows = rows;

    int first = -1;
    for (int i = 0; i < m_rows.size(); ++i) {
        const QuickFindEntry& entry = m_rows[i];
        auto* item = new QListWidgetItem(m_list);
        // Without flags an item can be neither selected nor clicked, which keeps mouse and
        // keyboard in line with CanBeChosen.
        item->setFlags(entry.CanBeChosen() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags);
        // The item has no text of its own because a widget draws the row, so assistive tools need
        // the title given separately.
        item->setData(Qt::AccessibleTextRole, entry.Title);
        QWidget* widget = MakeRowWidget(entry);
        // A to-do row is as high as its lines need (a subtitle adds one), never cut at its bottom.
        const int height = entry.Kind == QuickFindKind::Todo
                               ? std::max(TodoHeight, widget->heightForWidth(m_list->viewport()->width()))
                           : entry.Kind == QuickFindKind::Separator ? SeparatorHeight
                           : entry.CanBeChosen()                    ? ChoosableHeight
                                                                    : TextHeight;
        // Only the height counts here, since the list stretches each row to its own width. A to-do
        // that needs 36 gets 40, and one that needs 58 gets 58.
        item->setSizeHint(QSize(0, height));
        m_list->setItemWidget(item, widget);
        if (first < 0 && entry.CanBeChosen())
            first = i;
    }
    // An open popup follows the new rows (it grows downwards from where it stands).
    static_cast<FittingList*>(m_list)->FitRows();
    // When no entry can be chosen, first is still -1 and Select clears the selection, so Enter
    // then does nothing.
    Select(first);
}

// Builds the widget that draws one entry. It is created as a child of the list, and setItemWidget
// in ShowFor then ties it to its item, so clearing the list also disposes of it.
QWidget* QuickFind::MakeRowWidget(const QuickFindEntry& entry)
{
    QWidget* widget = nullptr;
    switch (entry.Kind) {
    case QuickFindKind::Separator: {
        auto* line = new QFrame(m_list);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        line->setEnabled(false);
        widget = line;
        break;
    }
    case QuickFindKind::Caption:
    case QuickFindKind::Hint: {
        auto* label = new QuietLabel(entry.Title, m_list);
        label->setTextFormat(Qt::PlainText);
        // The side margins match those of TargetRow, which lines captions and hints up with the
        // rows below them.
        label->setContentsMargins(10, 0, 10, 0);
        if (entry.Kind == QuickFindKind::Caption) {
            QFont bold = label->font();
            bold.setBold(true);
            label->setFont(bold);
        }
        widget = label;
        break;
    }
    case QuickFindKind::Todo: {
        auto* row = new TodoRow(m_list);
        row->SetItem(qobject_cast<TodoItem*>(entry.Item.data()));
        widget = row;
        break;
    }
    default:
        widget = TargetRow(entry, m_list);
        break;
    }
    widget->setObjectName(AutomationIdOf(entry));
    widget->setAccessibleName(entry.Title);
    widget->setFocusPolicy(Qt::NoFocus);
    // Clicks go to the list, which chooses the row.
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    return widget;
}

// Reads the selection and not the current row, because clearSelection leaves the current row in
// place and it would still name an entry after everything was deselected.
int QuickFind::SelectedIndex() const
{
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    return selected.isEmpty() ? -1 : m_list->row(selected.front());
}

void QuickFind::Select(int index)
{
    if (index < 0 || index >= m_list->count()) {
        m_list->clearSelection();
        return;
    }
    m_list->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    m_list->scrollToItem(m_list->item(index));
}

// Walks in steps of delta until a row can be chosen, without wrapping at either end. With a
// caption, A, a separator and B, and A selected at 1, Step(1) passes 2 and selects 3; another
// Step(1) changes nothing. With no selection Step(1) starts at row 0, while Step(-1) starts at -2
// and ends at once. A delta of 0 would never leave the loop, hence the early return.
void QuickFind::Step(int delta)
{
    if (delta == 0)
        return;
    for (int index = SelectedIndex() + delta; index >= 0 && index < m_rows.size(); index += delta) {
        if (m_rows[index].CanBeChosen()) {
            Select(index);
            return;
        }
    }
}

// Callers pass an element of m_rows, which is copied into the optional. The entry given to the
// slots therefore stays valid even if one of them causes the rows to be rebuilt.
void QuickFind::Choose(const std::optional<QuickFindEntry>& entry)
{
    if (entry && entry->CanBeChosen())
        Q_EMIT Chosen(*entry);
}

QString QuickFind::AutomationIdOf(const QuickFindEntry& entry)
{
    switch (entry.Kind) {
    case QuickFindKind::Caption:
    case QuickFindKind::Separator:
    case QuickFindKind::Hint:
        return QStringLiteral("QuickFind_") + ToString(entry.Kind);
    case QuickFindKind::Heading:
        return QStringLiteral("QuickFind_heading_") + entry.Title;
    case QuickFindKind::Todo:
        return QStringLiteral("QuickFind_todo_") + entry.TodoId.value_or(QString());
    case QuickFindKind::ContinueSearch:
        return QStringLiteral("QuickFind_ContinueSearch");
    default:
        return QStringLiteral("QuickFind_") + entry.Key;
    }
}

// Returning true swallows the key, so the line edit never acts on it; returning false lets the
// edit handle it as usual.
bool QuickFind::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_query || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // Makes sure the rows belong to the text in the box before one is chosen. The index is
        // read afterwards because a rebuild moves the selection.
        ShowFor(m_query->text());
        const int index = SelectedIndex();
        LogKey(KeyName(key->key()), true);
        if (index >= 0 && index < m_rows.size())
            Choose(m_rows[index]);
        return true;
    }
    case Qt::Key_Escape:
        LogKey(KeyName(key->key()), true);
        Q_EMIT Dismissed();
        return true;
    case Qt::Key_Backspace:
        // While there is text, the key goes on to the line edit and deletes as usual; only a press
        // in an empty box closes the popup.
        if (!m_query->text().isEmpty())
            return false;
        Q_EMIT Dismissed();
        return true;
    case Qt::Key_Up:
        LogKey(KeyName(key->key()), true);
        Step(-1);
        return true;
    case Qt::Key_Down:
        LogKey(KeyName(key->key()), true);
        Step(1);
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void QuickFind::LogKey(const QString& key, bool handled)
{
    Logging::AppLog::FocusNavigation(m_logger, key, QStringLiteral("Preview"), QStringLiteral("QuickFind"),
                                     QStringLiteral("QuickFind"), QStringLiteral("none"), handled);
}

} // namespace Quillmere::Tasks::App::Controls
