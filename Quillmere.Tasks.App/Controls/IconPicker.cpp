/*
 * Builds an emoji chooser in which the search text and the category drive one search routine, and
 * that routine refills the results grid. A change in either box, Enter and Down all go through
 * Render, which returns early when neither input has changed. The recent grid is filled separately
 * by Bind and is shown only while the search box is empty. A click in a grid, or Enter in the
 * search box, ends in the Chosen signal with the emoji's text.
 */
#include "Quillmere.Tasks.App/Controls/IconPicker.h"

#include "Quillmere.Tasks.App/Controls/AreaIcon.h"
#include "Quillmere.Tasks.App/Controls/Automation.h"
#include "Quillmere.Tasks.App/Controls/ChoiceBoxAccessibility.h"
#include "Quillmere.Tasks.App/Controls/CultureFormats.h"
#include "Quillmere.Tasks.App/Controls/IconCatalog.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Controls/ToolTipText.h"
#include "Quillmere.Tasks.Core/IconCatalog.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include <limits>

namespace Quillmere::Tasks::App::Controls {

IconPicker::IconPicker(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);

    m_search = new QLineEdit(this);
    const QString searchText = Strings::Get(QStringLiteral("Icon_Search"));
    m_search->setPlaceholderText(searchText);
    Automation::SetName(m_search, searchText);
    Automation::SetId(m_search, QStringLiteral("IconSearch"));
    // Lets eventFilter see Enter and Down before the line edit handles them.
    m_search->installEventFilter(this);
    layout->addWidget(m_search);

    ChoiceBoxAccessibility::Install(); // before the box is built: it is read by its name
    m_category = new QComboBox(this);
    Automation::SetId(m_category, QStringLiteral("IconCategory"));
    // named for what it chooses: its first entry's text would read as the choice made
    Automation::SetName(m_category, Strings::Get(QStringLiteral("Icon_Category.Name")));
    m_category->addItem(Strings::Get(QStringLiteral("Icon_All")));
    // Entry 0 is "all", so category i stands at index i + 1: the keys run from 0 to 8, and Render
    // subtracts 1 again. The order and number of entries must keep to this.
    for (int i = 0; i < CategoryCount - 1; ++i)
        m_category->addItem(Strings::Get(QStringLiteral("Icon_Category_") + QString::number(i)));
    m_category->setCurrentIndex(0);
    layout->addWidget(m_category);

    m_recentSection = new QWidget(this);
    auto* recentLayout = new QVBoxLayout(m_recentSection);
    recentLayout->setContentsMargins(0, 0, 0, 0);
    m_recentHeader = new QLabel(Strings::Get(QStringLiteral("Icon_Recent")), m_recentSection);
    m_recentHeader->setTextFormat(Qt::PlainText);
    m_recent = MakeGrid(m_recentSection);
    Automation::SetId(m_recent, QStringLiteral("IconRecent"));
    m_recent->setAccessibleName(m_recentHeader->text());
    m_recent->setFixedHeight(40);
    m_recent->setFlow(QListView::LeftToRight);
    // Icon mode wraps by default; without wrapping the recent icons stay on one line within the
    // fixed height.
    m_recent->setWrapping(false);
    recentLayout->addWidget(m_recentHeader);
    recentLayout->addWidget(m_recent);
    m_recentSection->setVisible(false);
    layout->addWidget(m_recentSection);

    m_results = MakeGrid(this);
    Automation::SetId(m_results, QStringLiteral("IconResults"));
    m_results->setAccessibleName(Strings::Get(QStringLiteral("Icon_Results.Name")));
    m_results->setMinimumSize(320, 240);
    layout->addWidget(m_results, 1);

    m_noResults = new QLabel(Strings::Get(QStringLiteral("Icon_NoResults")), this);
    m_noResults->setTextFormat(Qt::PlainText);
    m_noResults->setVisible(false);
    layout->addWidget(m_noResults);

    // Connected after the category box is filled, since adding its first entry already changes the
    // current index and would call Render.
    connect(m_search, &QLineEdit::textChanged, this, &IconPicker::Render);
    connect(m_category, &QComboBox::currentIndexChanged, this, &IconPicker::Render);
    connect(m_recent, &QListWidget::itemClicked, this, &IconPicker::OnItemClicked);
    connect(m_results, &QListWidget::itemClicked, this, &IconPicker::OnItemClicked);
    setFocusProxy(m_search);

    // Render does nothing until this is set, so the first search runs here with every widget in
    // place. The initial last category of -2 matches no index of the box, so that search is not
    // skipped although the text is still empty.
    m_ready = true;
    Render();
}

QListWidget* IconPicker::MakeGrid(QWidget* parent)
{
    auto* grid = new QListWidget(parent);
    grid->setViewMode(QListView::IconMode);
    grid->setMovement(QListView::Static);
    grid->setResizeMode(QListView::Adjust);
    grid->setUniformItemSizes(true);
    // Batched layout places up to 256 items at a time and lets the event loop run in between, so a
    // long result list does not hold up typing.
    grid->setLayoutMode(QListView::Batched);
    grid->setBatchSize(256);
    grid->setGridSize(QSize(36, 36));
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    QFont font = AreaIcon::EmojiFont(grid->font());
    font.setPixelSize(20);
    grid->setFont(font);
    return grid;
}

// Row i belongs to emoji i, because the grid is emptied first and is not sorted. An emoji the
// catalogue does not know still gets its row, but no id, name or tooltip. Clearing deletes the old
// items, so item pointers taken before this call must not be used afterwards.
void IconPicker::Fill(QListWidget* grid, const QStringList& emoji, const QString& idPrefix)
{
    grid->setUpdatesEnabled(false);
    grid->clear();
    // One insertion of every row, then the data of each row before the view lays anything out.
    grid->addItems(emoji);
    for (int i = 0; i < emoji.size(); ++i) {
        const Tasks::Core::IconEntry* entry = IconCatalog::Find(emoji.at(i));
        if (!entry)
            continue;
        QListWidgetItem* item = grid->item(i);
        item->setData(AutomationIdRole, idPrefix + entry->Id);
        item->setData(Qt::AccessibleTextRole, entry->Name);
        item->setToolTip(ToolTipText::Plain(entry->Name));
    }
    grid->setUpdatesEnabled(true);
}

QStringList IconPicker::EmojiOf(const QListWidget* grid)
{
    QStringList emoji;
    emoji.reserve(grid->count());
    for (int i = 0; i < grid->count(); ++i)
        emoji.append(grid->item(i)->text());
    return emoji;
}

// The empty icon adds nothing in Remember, so this only filters the given list: ten known,
// distinct icons come out as the first eight. No list gives an empty grid, which hides the
// section.
void IconPicker::Bind(const std::optional<QStringList>& recent)
{
    Fill(m_recent, IconCatalog::Remember(recent, QString()), QStringLiteral("EmojiRecent_"));
    UpdateRecentSection();
}

void IconPicker::Render()
{
    if (!m_ready)
        return;
    const QString text = m_search->text();
    const int category = m_category->currentIndex();
    // Enter and Down call Render too, in case the grid is behind the boxes; this test makes that
    // cost nothing when the change was already searched.
    if (text == m_lastText && category == m_lastCategory)
        return;
    m_lastText = text;
    m_lastCategory = category;
    ++m_searches;
    // The catalogue takes an absent query or locale for a mistake: an emptied box is the empty query,
    // and the invariant culture (no name) searches the English words.
    const QString query = text.isNull() ? QStringLiteral("") : text;
    const QString& name = CultureFormats::Current().Name();
    const QString locale = name.isNull() ? QStringLiteral("") : name;
    // The "all" entry passes -1 as the category and index 3 passes 2. The largest int as the limit
    // leaves the number of results uncapped.
    const QList<Tasks::Core::IconEntry> results =
        Tasks::Core::IconCatalog::Search(query, locale, category - 1, std::numeric_limits<int>::max());
    QStringList emoji;
    emoji.reserve(results.size());
    for (const Tasks::Core::IconEntry& entry : results)
        emoji.append(entry.Glyph);
    Fill(m_results, emoji, QStringLiteral("Emoji_"));
    // The first result becomes current so that Enter in the search box can choose it without
    // entering the grid.
    m_results->setCurrentRow(emoji.isEmpty() ? -1 : 0);
    m_noResults->setVisible(emoji.isEmpty());
    UpdateRecentSection();
}

// Depends on the search text and the recent grid, so both Render and Bind call it after changing
// their side. The category has no influence.
void IconPicker::UpdateRecentSection()
{
    m_recentSection->setVisible(m_search->text().isEmpty() && m_recent->count() > 0);
}

void IconPicker::OnItemClicked(QListWidgetItem* item)
{
    if (item)
        Q_EMIT Chosen(item->text());
}

bool IconPicker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Render();
            // With no results there is no current item and nothing is chosen, but the key is still
            // consumed.
            if (QListWidgetItem* item = m_results->currentItem())
                Q_EMIT Chosen(item->text());
            return true;
        }
        // Goes to the first result, whichever one was current. With an empty grid the key falls
        // through to the line edit.
        if (key == Qt::Key_Down) {
            Render();
            if (m_results->count() > 0) {
                QListWidgetItem* first = m_results->item(0);
                m_results->scrollToItem(first);
                // Asks for the layout now, as fresh results may still be waiting for it when the
                // current item and the focus move to them.
                m_results->doItemsLayout();
                m_results->setCurrentItem(first);
                m_results->setFocus(Qt::TabFocusReason);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Receives the keys that the focused child leaves unhandled. Accepting Escape stops it from
// travelling on to the parent widget.
void IconPicker::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        Q_EMIT Dismissed();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace Quillmere::Tasks::App::Controls
