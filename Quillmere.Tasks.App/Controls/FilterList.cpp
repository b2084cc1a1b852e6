#include "Quillmere.Tasks.App/Controls/FilterList.h"
#include "Quillmere.Tasks.App/Controls/Automation.h"
#include "Quillmere.Tasks.App/Controls/FittingList.h"

#include "Quillmere.Tasks.App/Controls/Glyphs.h"
#include "Quillmere.Tasks.App/Controls/HintWidth.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Controls/Theme.h"
#include "Quillmere.Tasks.App/Controls/ToolTipText.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace Quillmere::Tasks::App::Controls {

namespace {

// The list's rows: each as wide as the list, so a long title (the create row's typed name among them)
// is cut with an ellipsis where the row ends and the list never scrolls sideways. The whole title stays
// the row's accessible name and shows as its tooltip while it is cut.
class RowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The title as the row shows it: whole where it fits, else cut where the style's text area ends.
    static QString Shown(const QStyleOptionViewItem& option)
    {
        const QWidget* widget = option.widget;
        const QStyle* style = widget ? widget->style() : QApplication::style();
        const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &option, widget);
        // The style keeps this much inside the text area on either side.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        return option.fontMetrics.elidedText(option.text, Qt::ElideRight, std::max(0, area.width() - 2 * margin));
    }

    QString Shown(const QStyleOptionViewItem& option, const QModelIndex& index) const
    {
        QStyleOptionViewItem filled(option);
        initStyleOption(&filled, index);
        return Shown(filled);
    }

    // No width of its own: a row takes the list's width, whatever its title's.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {0, QStyledItemDelegate::sizeHint(option, index).height()};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // As the base class paints, with the text cut here (the style would cut it the same way, but the
        // row's text and what is shown are then one computation).
        QStyleOptionViewItem filled(option);
        initStyleOption(&filled, index);
        filled.text = Shown(filled);
        const QWidget* widget = option.widget;
        const QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &filled, painter, widget);
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        // A title shown whole needs no tooltip repeating it.
        if (event && event->type() == QEvent::ToolTip && index.isValid() &&
            Shown(option, index) == index.data(Qt::DisplayRole).toString()) {
            QToolTip::hideText();
            return true;
        }
        const bool handled = QStyledItemDelegate::helpEvent(event, view, option, index);
        if (event && event->type() == QEvent::ToolTip && QToolTip::isVisible())
            m_tip = QToolTip::text();
        return handled;
    }

    // Hides the tooltip a row showed, if it still shows: Qt keeps a tooltip up while the pointer rests
    // where it was asked for, whatever came of the row under it.
    void HideTip()
    {
        if (!m_tip.isEmpty() && QToolTip::isVisible() && QToolTip::text() == m_tip)
            QToolTip::hideText();
        m_tip.clear();
    }

private:
    QString m_tip;
};

// The fitting list with the item options it paints with, for the text a row shows.
class ChoiceRows final : public FittingList {
public:
    using FittingList::FittingList;

    QStyleOptionViewItem OptionFor(const QModelIndex& index) const
    {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = visualRect(index);
        return option;
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        FittingList::resizeEvent(event);
        // The highlighted row stays in view when the list gets less room (its popup's other rows grew).
        if (QListWidgetItem* current = currentItem())
            scrollToItem(current);
    }
};

} // namespace

FilterList::FilterList(QWidget* parent) : QWidget(parent), m_box(new QLineEdit(this)), m_list(new ChoiceRows(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    layout->addWidget(m_box);
    layout->addWidget(m_list);
    m_box->setClearButtonEnabled(false);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setIconSize(QSize(16, 16));
    m_list->setUniformItemSizes(true);
    // Rows never wider than the list: a long title is cut, and no scroll bar across the list covers the
    // rows it was measured to show.
    m_list->setItemDelegate(new RowDelegate(m_list));
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setTextElideMode(Qt::ElideRight);
    // Scrolled by pixels: scrolled by rows, a list exactly as tall as its rows still offered one row's
    // scrolling (a scroll bar beside every row shown whole).
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // As tall as its rows, up to the height a list takes by default: a few matches leave no empty
    // space under them.
    m_list->setMaximumHeight(m_list->sizeHint().height());
    // Typing goes to the box whenever the list is given the keyboard (a popup focusing its content).
    setFocusProxy(m_box);
    m_box->installEventFilter(this);
    connect(m_box, &QLineEdit::textChanged, this, [this] { Refresh(); });
    connect(m_list, &QListWidget::itemClicked, this, &FilterList::OnItemClicked);
}

void FilterList::Configure(const QString& placeholder, const QString& automationId, const QString& createFormat,
                           const QString& rowPrefix)
{
    m_box->setPlaceholderText(placeholder);
    HintWidth::Fit(m_box);
    Automation::SetName(m_box, placeholder);
    Automation::SetId(m_box, automationId);
    m_createFormat = createFormat;
    m_rowPrefix = rowPrefix;
}

void FilterList::Refresh()
{
    // The rows go: so does a tooltip one of them showed (the create row's, after a pick emptied the box).
    static_cast<RowDelegate*>(m_list->itemDelegate())->HideTip();
    const QString text = m_box->text();
    const QStringList readings = Core::KeyboardLayoutSwap::Readings(text.trimmed(), m_swaps);
    const FilterRows rows = FilterChoices::Apply(m_choices, text, m_createFormat, Glyphs::Text(CreateGlyph), readings);
    m_rows = rows.Rows;

    m_list->clear();
    const QColor color = Theme::Color(QStringLiteral("TextFillColorPrimaryBrush"), palette());
    const int glyphSize = static_cast<int>(Theme::Number(QStringLiteral("BodyTextBlockFontSize")));
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const FilterChoice& row = m_rows[i];
        auto* item = new QListWidgetItem(row.Title);
        const QString glyph = row.IsChecked ? Glyphs::Text(CheckGlyph) : row.Glyph;
        const QPixmap pixmap = Glyphs::Pixmap(glyph, glyphSize, color, devicePixelRatioF());
        if (!pixmap.isNull())
            item->setIcon(QIcon(pixmap));
        const QString id = row.IsClear ? QStringLiteral("none") : row.Id ? *row.Id : QStringLiteral("new");
        item->setData(RowIndexRole, static_cast<int>(i));
        item->setData(AutomationIdRole, m_rowPrefix + id);
        item->setData(Qt::AccessibleTextRole, row.Title);
        item->setData(Qt::ToolTipRole, ToolTipText::Plain(row.Title));
        item->setData(ItemStatusRole, row.IsChecked ? Strings::Get(QStringLiteral("FilterList_Assigned")) : QString());
        m_list->addItem(item);
    }
    if (rows.Index >= 0 && rows.Index < m_list->count())
        m_list->setCurrentRow(static_cast<int>(rows.Index));
    m_list->setVisible(!m_rows.isEmpty());
    static_cast<FittingList*>(m_list)->FitRows();
}

void FilterList::RefreshKeepingHighlight()
{
    const QListWidgetItem* current = m_list->currentItem();
    const QString highlighted = current ? current->data(AutomationIdRole).toString() : QString();
    const int scrolled = m_list->verticalScrollBar()->value();
    Refresh();
    if (highlighted.isEmpty())
        return;
    QListWidgetItem* again = ItemById(highlighted);
    if (!again)
        return; // gone: the default row Refresh chose stays
    m_list->setCurrentItem(again);
    m_list->verticalScrollBar()->setValue(scrolled);
    m_list->scrollToItem(again);
}

void FilterList::Pick(const FilterChoice& choice)
{
    Q_EMIT Picked(FilterPick{choice, m_box->text().trimmed()});
}

int FilterList::SelectedIndex() const
{
    return m_list->currentRow();
}

QString FilterList::ShownText(int row) const
{
    const QModelIndex index = m_list->model()->index(row, 0);
    if (!index.isValid())
        return {};
    const auto* delegate = static_cast<const RowDelegate*>(m_list->itemDelegate());
    return delegate->Shown(static_cast<const ChoiceRows*>(m_list)->OptionFor(index), index);
}

void FilterList::hideEvent(QHideEvent* event)
{
    // Out of sight with its popup (a pick that closes the picker): its rows' tooltip goes with it.
    static_cast<RowDelegate*>(m_list->itemDelegate())->HideTip();
    QWidget::hideEvent(event);
}

QListWidgetItem* FilterList::ItemById(const QString& automationId) const
{
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->data(AutomationIdRole).toString() == automationId)
            return m_list->item(i);
    return nullptr;
}

void FilterList::OnItemClicked(QListWidgetItem* item)
{
    if (!item)
        return;
    const int index = item->data(RowIndexRole).toInt();
    if (index >= 0 && index < m_rows.size())
        Pick(m_rows[index]);
}

void FilterList::MoveSelection(int step)
{
    const int count = m_list->count();
    const int current = m_list->currentRow();
    const int next = current < 0 ? 0 : std::clamp(current + step, 0, count - 1);
    m_list->setCurrentRow(next);
    m_list->scrollToItem(m_list->item(next));
}

bool FilterList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_box || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const int index = m_list->currentRow();
        if (index < 0 || index >= m_rows.size())
            return false;
        Pick(m_rows[index]);
        return true;
    }
    case Qt::Key_Escape:
        if (m_box->text().isEmpty())
            Q_EMIT Dismissed();
        else
            m_box->clear();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (m_list->count() == 0)
            return false;
        MoveSelection(key->key() == Qt::Key_Up ? -1 : 1);
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

} // namespace Quillmere::Tasks::App::Controls
