#include "Quillmere.Tasks.App/Lists/MovePicker.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Lists/OpenData.h"
#include "Quillmere.Tasks.App/Controls/AreaIcon.h"
#include "Quillmere.Tasks.App/Controls/Automation.h"
#include "Quillmere.Tasks.App/Controls/FittingList.h"
#include "Quillmere.Tasks.App/Controls/Glyphs.h"
#include "Quillmere.Tasks.App/Controls/ProjectProgressGlyph.h"
#include "Quillmere.Tasks.App/Controls/RowSelectionDelegate.h"
#include "Quillmere.Tasks.App/Controls/Theme.h"
#include "Quillmere.Tasks.App/Controls/ToolTipText.h"
#include "Quillmere.Tasks.App/Lists/Lists.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.Sync.Client/Commands/MoveCommands.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace Quillmere::Tasks::App::Controls {

namespace {

using Sync::Client::Commands::MoveCommands;

constexpr int TargetIndexRole = Qt::UserRole;
constexpr int RowMargin = 6;
constexpr int RowSpacing = 6;
constexpr int IconRoom = 16; // the widest row icon (a project's progress mark)

// The width a row needs to show the whole name.
int RowWidth(const QFontMetrics& metrics, const QString& title)
{
    return 2 * RowMargin + IconRoom + RowSpacing + Theme::TextWidth(metrics, title);
}

// A row's title: the whole name where it fits, else as much as fits and an ellipsis. It asks for the
// whole name's width, so the picker can size itself to its names, but takes what the row gives it.
class RowTitle final : public QLabel {
public:
    using QLabel::QLabel;

    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect room = contentsRect();
        painter.setPen(palette().color(foregroundRole()));
        painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, room.width()));
    }
};

AreaIcon* PlainGlyph(const QString& glyph, QWidget* parent)
{
    auto* icon = new AreaIcon(parent);
    icon->SetIconSize(static_cast<int>(Theme::Number(QStringLiteral("BodyTextBlockFontSize"))));
    AreaIcon::Apply(icon, glyph, std::nullopt);
    return icon;
}

} // namespace

MovePicker::MovePicker(QWidget* parent, SwapSource swaps) : QWidget(parent), m_swapSource(std::move(swaps))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    m_caption = new QLabel(this);
    m_caption->setTextFormat(Qt::PlainText);
    layout->addWidget(m_caption);

    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(Strings::Get(QStringLiteral("MovePicker_Search")));
    m_search->setAccessibleName(m_search->placeholderText()); // a hint is no name: say it as one too
    Automation::SetId(m_search, QStringLiteral("MoveSearch"));
    m_search->installEventFilter(this);
    layout->addWidget(m_search);

    // The list, or in its place the line that says nothing matches.
    m_results = new QStackedWidget(this);
    m_list = new FittingList(m_results);
    // As tall as its rows, up to the height a list takes by default: a single match leaves no empty
    // space under it.
    m_list->setMaximumHeight(m_list->sizeHint().height());
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // The rows draw their names in the text colour: the platform's solid highlight left them below
    // 4.5:1 in the dark theme.
    m_list->setItemDelegate(new RowSelectionDelegate(m_list));
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Automation::SetId(m_list, QStringLiteral("MoveTargets"));
    m_list->installEventFilter(this);
    m_results->addWidget(m_list);
    m_noMatch = new QLabel(Strings::Get(QStringLiteral("MovePicker_NoMatch")), m_results);
    m_noMatch->setTextFormat(Qt::PlainText);
    m_noMatch->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_noMatch->setContentsMargins(0, 12, 0, 0);
    m_noMatch->setWordWrap(true);
    Automation::SetId(m_noMatch, QStringLiteral("MoveNoMatch"));
    m_results->addWidget(m_noMatch);
    layout->addWidget(m_results, 1);

    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) { Show(Matching(text)); });
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int index = item->data(TargetIndexRole).toInt();
        if (index >= 0 && index < m_shown.size())
            Q_EMIT Chosen(m_shown.at(index));
    });
    setFocusProxy(m_search);
}

void MovePicker::Bind(const QList<MoveTarget>* targets, std::int64_t count)
{
    if (!targets)
        throw Foundation::ArgumentNullException(QStringLiteral("targets"));
    BindTargets(targets, count == 1 ? Strings::Get(QStringLiteral("MovePicker_CaptionSingle"))
                                    : Strings::Plural(QStringLiteral("MovePicker_Caption"), count));
}

void MovePicker::Bind(const QList<MoveTarget>* targets, const QString& caption)
{
    if (!targets)
        throw Foundation::ArgumentNullException(QStringLiteral("targets"));
    BindTargets(targets, caption);
}

void MovePicker::BindTargets(const QList<MoveTarget>* targets, const QString& caption)
{
    m_targets = *targets;
    // The store names the built-in places in English; the picker shows, and matches what is typed
    // against, the names the sidebar gives them in the UI language.
    for (MoveTarget& target : m_targets) {
        if (target.Kind == MoveKind::Inbox)
            target.Title = Lists::Inbox().Title;
        else if (target.Kind == MoveKind::Today)
            target.Title = Lists::Today().Title;
        else if (target.Kind == MoveKind::Someday)
            target.Title = Lists::Someday().Title;
    }
    m_swaps = m_swapSource ? m_swapSource() : QList<Tasks::Core::KeyboardLayoutSwap>();
    m_caption->setText(caption);
    m_list->setAccessibleName(caption); // the places the to-dos can go
    Show(m_targets);
    FitWidth();
}

void MovePicker::FitWidth()
{
    // Every bound target's name, whatever the search shows now, so the picker keeps its width while
    // the user types; the scroll bar's room is kept for a list that grows long.
    const QFontMetrics metrics = m_list->fontMetrics();
    int widest = 0;
    for (const MoveTarget& target : m_targets)
        widest = std::max(widest, RowWidth(metrics, target.Title));
    const int chrome = 2 * m_list->frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_list);
    m_list->setFixedWidth(std::clamp(widest + chrome, MinListWidth, MaxListWidth));
    m_rowRoom = m_list->width() - chrome;
    // Rows already shown learn which of them no longer fit.
    for (int i = 0; i < m_list->count() && i < m_shown.size(); ++i)
        SetTip(m_list->item(i), m_shown.at(i));
}

QString MovePicker::GlyphOf(MoveKind kind)
{
    switch (kind) {
    case MoveKind::Inbox:
        return Lists::Inbox().Glyph;
    case MoveKind::Today:
        return Lists::Today().Glyph;
    case MoveKind::Someday:
        return Lists::Someday().Glyph;
    case MoveKind::Project:
        return Glyphs::Text(Glyphs::Project);
    case MoveKind::Area:
        return Glyphs::Text(Glyphs::Area);
    case MoveKind::Heading:
        break;
    }
    return Glyphs::Text(Glyphs::Heading);
}

QWidget* MovePicker::IconOf(MoveKind kind, const std::optional<QString>& id, QWidget* parent)
{
    if (kind == MoveKind::Project && id) {
        const auto [done, total] = OpenData::Current().Store()->ProjectProgress(*id);
        auto* glyph = new ProjectProgressGlyph(parent);
        glyph->SetFraction(ProjectProgressGlyph::FractionOf(done, total));
        return glyph;
    }
    if (kind == MoveKind::Area) {
        std::optional<QString> emoji;
        for (const auto& area : OpenData::Current().Store()->Areas())
            if (id && area.Id == *id) {
                emoji = area.Icon;
                break;
            }
        return AreaIcon::Create(Glyphs::Text(Glyphs::Area), emoji,
                                QStringLiteral("MoveAreaIcon_") + id.value_or(QString()), parent);
    }
    return PlainGlyph(GlyphOf(kind), parent);
}

QList<MovePicker::MoveTarget> MovePicker::Matching(const QString& text) const
{
    // An emptied box can hold a null text, which the layout readings refuse as absent.
    const QString query = text.isNull() ? QStringLiteral("") : text;
    const QStringList readings = Tasks::Core::KeyboardLayoutSwap::Readings(query.trimmed(), m_swaps);
    return MoveCommands::Matching(&m_targets, query, readings);
}

void MovePicker::Show(const QList<MoveTarget>& targets)
{
    m_list->clear();
    m_shown = targets;
    for (int i = 0; i < targets.size(); ++i) {
        auto* item = new QListWidgetItem(m_list);
        item->setData(TargetIndexRole, i);
        item->setData(Qt::AccessibleTextRole, targets.at(i).Title);
        QWidget* row = MakeRow(targets.at(i));
        // No width of its own: the row takes the list's, so a long name is cut, never scrolled to.
        item->setSizeHint(QSize(0, row->sizeHint().height()));
        m_list->setItemWidget(item, row);
        SetTip(item, targets.at(i));
    }
    m_list->setCurrentRow(targets.isEmpty() ? -1 : 0);
    m_results->setCurrentWidget(targets.isEmpty() ? static_cast<QWidget*>(m_noMatch) : m_list);
    static_cast<FittingList*>(m_list)->FitRows();
}

void MovePicker::SetTip(QListWidgetItem* item, const MoveTarget& target) const
{
    // The whole name, shown as typed (a tooltip reads text that looks like markup as rich text).
    const bool cut = m_rowRoom > 0 && RowWidth(m_list->fontMetrics(), target.Title) > m_rowRoom;
    item->setToolTip(cut ? ToolTipText::Plain(target.Title) : QString());
}

QWidget* MovePicker::MakeRow(const MoveTarget& target) const
{
    auto* row = new QWidget;
    // The list takes the clicks: the row only shows.
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    Automation::SetId(row, QStringLiteral("MoveTo_") + target.Key());
    Automation::SetName(row, target.Title);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(RowMargin, 3, RowMargin, 3);
    layout->setSpacing(RowSpacing);
    QWidget* icon = nullptr;
    try {
        icon = IconOf(target.Kind, target.Id, row);
    } catch (const std::exception&) {
        // Without the open store a project or area shows its kind's glyph.
        icon = PlainGlyph(GlyphOf(target.Kind), row);
    }
    auto* title = new RowTitle(target.Title, row);
    title->setTextFormat(Qt::PlainText);
    layout->addWidget(icon);
    layout->addWidget(title, 1);
    return row;
}

std::optional<MovePicker::MoveTarget> MovePicker::SelectedTarget() const
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_shown.size())
        return std::nullopt;
    return m_shown.at(row);
}

void MovePicker::Submit()
{
    const QList<MoveTarget> matches = Matching(m_search->text());
    const std::optional<MoveTarget> selected = SelectedTarget();
    if (selected && matches.contains(*selected))
        Q_EMIT Chosen(*selected);
    else if (!matches.isEmpty())
        Q_EMIT Chosen(matches.first());
}

bool MovePicker::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (watched == m_search) {
        if (key == Qt::Key_Escape) {
            Q_EMIT Dismissed();
            return true;
        }
        if (enter) {
            Submit();
            return true;
        }
        if (key == Qt::Key_Down && m_list->count() > 0) {
            m_list->setCurrentRow(qMax(m_list->currentRow(), 0));
            m_list->setFocus(Qt::TabFocusReason);
            return true;
        }
    } else if (watched == m_list) {
        if (enter) {
            if (const std::optional<MoveTarget> selected = SelectedTarget())
                Q_EMIT Chosen(*selected);
            return true;
        }
        if (key == Qt::Key_Escape) {
            Q_EMIT Dismissed();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace Quillmere::Tasks::App::Controls
