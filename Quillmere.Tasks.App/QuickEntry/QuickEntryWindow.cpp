#include "Quillmere.Tasks.App/QuickEntry/QuickEntryWindow.h"

#include "Quillmere.Navigation/CursorNavigation.h"
#include "Quillmere.Navigation/KeyState.h"
#include "Quillmere.Navigation/NavigationSession.h"
#include "Quillmere.Tasks.App/Controls/Automation.h"
#include "Quillmere.Tasks.App/Lists/OpenData.h"
#include "Quillmere.Tasks.App/Controls/CultureFormats.h"
#include "Quillmere.Tasks.App/Controls/ElidedButton.h"
#include "Quillmere.Tasks.App/Controls/FlowLayout.h"
#include "Quillmere.Tasks.App/Controls/Glyphs.h"
#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Controls/TagChip.h"
#include "Quillmere.Tasks.App/Controls/DeadlineText.h"
#include "Quillmere.Tasks.App/QuickEntry/DraftChecklist.h"
#include "Quillmere.Tasks.App/Keyboard/KeyDispatcher.h"
#include "Quillmere.Tasks.App/Keyboard/QuickEntryKeys.h"
#include "Quillmere.Tasks.App/Platform/PointerMonitor.h"
#include "Quillmere.Tasks.App/QuickEntry/QuickEntryChoices.h"
#include "Quillmere.Tasks.App/QuickEntry/QuickEntryCursorNavigation.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Controls/ThemeService.h"
#include "Quillmere.Tasks.App/Controls/UiActionFailure.h"
#include "Quillmere.Tasks.Sync.Client/Commands/QuickEntry.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Quillmere::Tasks::App {

namespace {

QPushButton* Button(const QString& name, const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAccessibleName(text);
    return button;
}

// A button of the bar's row whose text is cut with "…" where the row has less room for it than it asks.
Controls::ElidedButton* CuttableButton(const QString& name, const QString& text, QWidget* parent)
{
    auto* button = new Controls::ElidedButton(text, parent);
    button->setObjectName(name);
    button->setAccessibleName(text);
    return button;
}

// The bar's row of buttons: each as wide as its whole text, left to right, and those added after the
// end mark (Cancel and Save) at the right end of the last line. Where the next button would pass the
// right edge (a longer language's words), it starts a new line, and so do the end ones when the last
// line has no room for them; a button wider than a whole line (a long destination title) keeps a line
// of its own, cut to its width. Its height follows its width.
class ButtonRow final : public QLayout {
public:
    explicit ButtonRow(int spacing)
    {
        setSpacing(spacing);
        setContentsMargins(0, 0, 0, 0);
    }
    ~ButtonRow() override
    {
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }

    // The buttons added from now on stand at the right end.
    void AddEndMark() { m_endFrom = m_items.size(); }

    void addItem(QLayoutItem* item) override
    {
        m_items.append(item);
        invalidate();
    }
    int count() const override { return static_cast<int>(m_items.size()); }
    QLayoutItem* itemAt(int index) const override
    {
        return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
    }
    QLayoutItem* takeAt(int index) override
    {
        if (index < 0 || index >= m_items.size())
            return nullptr;
        if (index < m_endFrom)
            --m_endFrom;
        QLayoutItem* item = m_items.takeAt(index);
        invalidate();
        return item;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return Arrange(QRect(0, 0, width, 0), false); }

    // One line of every button.
    QSize sizeHint() const override
    {
        int width = 0;
        int height = 0;
        for (const QLayoutItem* item : m_items) {
            if (item->isEmpty())
                continue;
            width += item->sizeHint().width() + (width > 0 ? spacing() : 0);
            height = std::max(height, item->sizeHint().height());
        }
        return QSize(width, height).grownBy(contentsMargins());
    }
    // The widest button that cannot be cut, or the end ones side by side.
    QSize minimumSize() const override
    {
        int width = 0;
        int end = 0;
        int height = 0;
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            const QLayoutItem* item = m_items.at(i);
            if (item->isEmpty())
                continue;
            if (AtEnd(i))
                end += item->sizeHint().width() + (end > 0 ? spacing() : 0);
            else
                width = std::max(width, item->minimumSize().width());
            height = std::max(height, item->sizeHint().height());
        }
        return QSize(std::max(width, end), height).grownBy(contentsMargins());
    }

    void setGeometry(const QRect& rect) override
    {
        QLayout::setGeometry(rect);
        Arrange(rect, true);
    }

private:
    bool AtEnd(qsizetype index) const { return m_endFrom >= 0 && index >= m_endFrom; }

    struct Placed {
        QLayoutItem* Item;
        int Width;
        bool End;
    };

    // Places the shown buttons in the rectangle (only measures when apply is false); answers the height used.
    int Arrange(const QRect& rect, bool apply) const
    {
        const QRect area = rect.marginsRemoved(contentsMargins());
        const int gap = spacing();
        QList<QList<Placed>> lines(1);
        QList<Placed> end;
        int x = 0;
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            QLayoutItem* item = m_items.at(i);
            if (item->isEmpty())
                continue;
            const int wanted = item->sizeHint().width();
            if (AtEnd(i)) {
                end.append(Placed{item, wanted, true});
                continue;
            }
            const int width = std::min(wanted, std::max(area.width(), item->minimumSize().width()));
            if (x > 0 && x + width > area.width()) {
                lines.append(QList<Placed>());
                x = 0;
            }
            lines.last().append(Placed{item, width, false});
            x += width + gap;
        }
        if (!end.isEmpty()) {
            int endWidth = -gap;
            for (const Placed& placed : end)
                endWidth += placed.Width + gap;
            if (x > 0 && x + endWidth > area.width())
                lines.append(QList<Placed>());
            lines.last().append(end);
        }
        const Qt::LayoutDirection direction = parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;
        int y = area.top();
        int used = 0;
        for (const QList<Placed>& line : lines) {
            if (line.isEmpty())
                continue;
            int height = 0;
            int endLeft = area.right() + 1 + gap;
            for (const Placed& placed : line) {
                height = std::max(height, placed.Item->sizeHint().height());
                if (placed.End)
                    endLeft -= placed.Width + gap;
            }
            if (apply) {
                int left = area.left();
                for (const Placed& placed : line) {
                    // the end ones against the right edge, the others from the left one
                    if (placed.End)
                        left = std::max(left, endLeft);
                    const int itemHeight = std::min(height, placed.Item->sizeHint().height());
                    const QRect at(left, y + (height - itemHeight) / 2, placed.Width, itemHeight);
                    placed.Item->setGeometry(QStyle::visualRect(direction, area, at));
                    left += placed.Width + gap;
                }
            }
            used += (used > 0 ? gap : 0) + height;
            y += height + gap;
        }
        const QMargins margins = contentsMargins();
        return margins.top() + used + margins.bottom();
    }

    QList<QLayoutItem*> m_items;
    qsizetype m_endFrom = -1;
};

// The tags chip: a button that holds the chosen tags' chips. They wrap onto more lines inside the
// width the button is given, as the card's do, and a chip wider than a whole line is cut with "…": the
// button asks for one line of every chip but can be squeezed to the least width of its widest chip, and
// its height follows its width. Its least height is that of a button of text, so one line of chips
// stands as tall as the When and deadline chips beside it.
class TagsChipButton final : public QPushButton {
public:
    explicit TagsChipButton(QWidget* parent) : QPushButton(parent)
    {
        // A button's own policy neither shrinks below its size hint nor grows taller than it.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        auto* chips = new Controls::FlowLayout(this, 4, 4);
        chips->setContentsMargins(4, 2, 4, 2);
    }

    QSize sizeHint() const override { return QPushButton::sizeHint().expandedTo(layout()->totalSizeHint()); }
    QSize minimumSizeHint() const override
    {
        return {layout()->totalMinimumSize().width(), QPushButton::sizeHint().height()};
    }

protected:
    bool event(QEvent* event) override
    {
        const bool handled = QPushButton::event(event);
        // The layout's height for a width stands for the button's, bounded below by the button's least
        // height: that of a button of text, in the font and style it has now.
        const QEvent::Type type = event->type();
        if (type == QEvent::Polish || type == QEvent::FontChange || type == QEvent::StyleChange)
            setMinimumHeight(QPushButton::sizeHint().height());
        return handled;
    }
};

// The default saver: one writer job that saves the draft; the window does not wait for it.
QuickEntryWindow::Saver PostToWriter()
{
    const auto writer = OpenData::Current().Writer();
    const auto clock = OpenData::Current().Clock();
    return [writer, clock](const QuickEntryWindow::Saved& saved) {
        writer->Post([clock, draft = saved.Draft, today = saved.Today](Sync::Client::LocalStore& store) {
            Sync::Client::Commands::QuickEntry(&store, clock.get()).Save(draft, today);
        });
    };
}

} // namespace

QuickEntryWindow::QuickEntryWindow(Saver saver, std::shared_ptr<Foundation::TimeProvider> time, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint),
      m_saver(saver ? std::move(saver) : PostToWriter()), m_time(time ? std::move(time) : OpenData::Current().Time())
{
    setObjectName(QStringLiteral("QuickEntryWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Strings::Get(QStringLiteral("QuickEntryWindow_Title")));
    setWindowIcon(QIcon(QStringLiteral(":/AppIcon/AppIcon.svg")));
    setFixedWidth(Width);
    const bool open = OpenData::Current().IsOpen();
    m_choices = new QuickEntryChoices(open ? OpenData::Current().Store() : nullptr,
                                      open ? OpenData::Current().Clock() : nullptr, m_time, this);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 12, 12, 10);
    root->setSpacing(8);

    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("QuickEntryContent"));
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(6);
    m_title = new QLineEdit(m_content);
    m_title->setObjectName(QStringLiteral("TitleBox"));
    m_title->setPlaceholderText(Strings::Get(QStringLiteral("QuickEntry_TitlePlaceholder")));
    m_title->setAccessibleName(m_title->placeholderText());
    content->addWidget(m_title);
    m_notes = new QPlainTextEdit(m_content);
    m_notes->setObjectName(QStringLiteral("NotesBox"));
    m_notes->setPlaceholderText(Strings::Get(QStringLiteral("QuickEntry_NotesPlaceholder")));
    m_notes->setAccessibleName(m_notes->placeholderText());
    m_notes->setTabChangesFocus(true);
    m_notes->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_notes->setFrameShape(QFrame::NoFrame);
    content->addWidget(m_notes);
    m_checklistSection = new QWidget(m_content);
    m_checklistSection->setObjectName(QStringLiteral("QuickEntryChecklist"));
    auto* section = new QVBoxLayout(m_checklistSection);
    section->setContentsMargins(0, 0, 0, 0);
    m_checklistRows = new QWidget(m_checklistSection);
    m_checklistRows->setObjectName(QStringLiteral("ChecklistItems"));
    section->addWidget(m_checklistRows);
    content->addWidget(m_checklistSection);
    root->addWidget(m_content, 1);

    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("QuickEntryBar"));
    auto* bar = new QVBoxLayout(m_bar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(6);
    m_chosenRow = new QWidget(m_bar);
    m_chosenRow->setObjectName(QStringLiteral("QuickEntryChosen"));
    auto* chosen = new QHBoxLayout(m_chosenRow);
    chosen->setContentsMargins(0, 0, 0, 0);
    // A chip is named by what it shows once there is something to show; until then by what it is for,
    // since a screen reader lists it all the same.
    m_whenChip = Button(QStringLiteral("WhenRow"), {}, m_chosenRow);
    m_whenChip->setAccessibleName(Strings::Get(QStringLiteral("QuickEntry_When")));
    m_deadlineChip = Button(QStringLiteral("DeadlineRow"), {}, m_chosenRow);
    m_deadlineChip->setAccessibleName(Strings::Get(QStringLiteral("QuickEntry_Deadline")));
    m_tagsChip = new TagsChipButton(m_chosenRow);
    m_tagsChip->setObjectName(QStringLiteral("TagChips"));
    m_tagsChip->setAccessibleName(Strings::Get(QStringLiteral("QuickEntry_Tags")));
    chosen->addWidget(m_whenChip);
    chosen->addWidget(m_deadlineChip);
    chosen->addWidget(m_tagsChip);
    chosen->addStretch(1);
    bar->addWidget(m_chosenRow);

    auto* buttons = new ButtonRow(6);
    // The icon and title are the button's own, so its size hint holds the whole title; a title wider than
    // the whole row is cut with "…", the whole title its tooltip.
    m_destination = CuttableButton(QStringLiteral("Destination"), {}, m_bar);
    m_destination->setIconSize(QSize(16, 16));
    m_destination->setMinimumWidth(120);
    m_whenButton = CuttableButton(QStringLiteral("AddWhen"), Strings::Get(QStringLiteral("QuickEntry_When")), m_bar);
    m_deadlineButton =
        CuttableButton(QStringLiteral("AddDeadline"), Strings::Get(QStringLiteral("QuickEntry_Deadline")), m_bar);
    m_tagsButton = CuttableButton(QStringLiteral("AddTags"), Strings::Get(QStringLiteral("QuickEntry_Tags")), m_bar);
    m_addChecklist =
        CuttableButton(QStringLiteral("AddChecklist"), Strings::Get(QStringLiteral("QuickEntry_Checklist")), m_bar);
    m_cancel = Button(QStringLiteral("CancelButton"), Strings::Get(QStringLiteral("QuickEntry_Cancel")), m_bar);
    m_save = Button(QStringLiteral("SaveButton"), Strings::Get(QStringLiteral("QuickEntry_Save")), m_bar);
    m_save->setEnabled(false);
    m_save->setDefault(false);
    m_save->setAutoDefault(false);
    buttons->addWidget(m_destination);
    buttons->addWidget(m_whenButton);
    buttons->addWidget(m_deadlineButton);
    buttons->addWidget(m_tagsButton);
    buttons->addWidget(m_addChecklist);
    // Cancel and Save keep their whole words, at the right end.
    buttons->AddEndMark();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    bar->addLayout(buttons);
    root->addWidget(m_bar, 0);
    // Seven buttons share the row of a 600-wide window: they are as wide as their text, not the style's
    // minimum button width, and where the words of a language are too wide for one line the row wraps.
    m_bar->setStyleSheet(QStringLiteral("QPushButton { padding: 3px 8px; }"));

    m_checklist = new DraftChecklist(
        m_checklistRows, m_checklistSection, m_addChecklist,
        [this] {
            Navigation::CursorNavigation::FocusForEditing(m_notes);
            m_notes->moveCursor(QTextCursor::End);
        },
        this);
    connect(m_checklist, &DraftChecklist::Changed, this, &QuickEntryWindow::Fit);

    connect(m_choices, &QuickEntryChoices::DestinationChanged, this, &QuickEntryWindow::RenderDestination);
    connect(m_choices, &QuickEntryChoices::Changed, this, &QuickEntryWindow::RenderChosen);
    ThemeService::Apply(this, ThemeService::Current());
    connect(&ThemeService::Instance(), &ThemeService::Changed, this,
            [this](ElementTheme theme) { ThemeService::Apply(this, theme); });

    connect(m_title, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_save->setEnabled(!text.trimmed().isEmpty()); });
    connect(m_notes, &QPlainTextEdit::textChanged, this, &QuickEntryWindow::Fit);
    connect(m_save, &QPushButton::clicked, this, &QuickEntryWindow::Save);
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);
    connect(m_addChecklist, &QPushButton::clicked, m_checklist, &DraftChecklist::Start);
    connect(m_destination, &QPushButton::clicked, this, &QuickEntryWindow::OnDestinationClick);
    connect(m_whenButton, &QPushButton::clicked, this, [this] { OnWhenClick(m_whenButton); });
    connect(m_whenChip, &QPushButton::clicked, this, [this] { OnWhenClick(m_whenChip); });
    connect(m_deadlineButton, &QPushButton::clicked, this, [this] { OnDeadlineClick(m_deadlineButton); });
    connect(m_deadlineChip, &QPushButton::clicked, this, [this] { OnDeadlineClick(m_deadlineChip); });
    connect(m_tagsButton, &QPushButton::clicked, this, [this] { OnTagsClick(m_tagsButton); });
    connect(m_tagsChip, &QPushButton::clicked, this, [this] { OnTagsClick(m_tagsChip); });
    m_title->installEventFilter(this);
    m_content->installEventFilter(this);

    auto& dispatcher = Keyboard::KeyDispatcher::Instance();
    dispatcher.RegisterWindow(this);
    m_routerId = dispatcher.AddPreview(this, [this](const Keyboard::KeyInput& input) {
        if (input.Event == nullptr || input.Event->type() != QEvent::KeyPress)
            return false;
        return OnRootKey(input.Key, input.Focus);
    });

    RenderDestination();
    RenderChosen();
    resize(Width, MinHeight);
    m_navigation = QuickEntryCursorNavigation::Attach(this);
}

QuickEntryWindow::~QuickEntryWindow()
{
    if (m_navigation)
        m_navigation->Dispose();
    Keyboard::KeyDispatcher::Instance().Remove(m_routerId);
    Keyboard::KeyDispatcher::Instance().UnregisterWindow(this);
}

Foundation::Date QuickEntryWindow::Today() const
{
    return DeadlineText::Today(m_time);
}

void QuickEntryWindow::Place()
{
    const PointerMonitor::Placement placement = PointerMonitor::Centered(Width, MinHeight);
    PlaceAt(placement.Physical(), placement.Scale, placement.DevicePixelRatio);
}

void QuickEntryWindow::PlaceAt(const QRect& physical, double scale, double devicePixelRatio)
{
    m_scale = scale;
    m_ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    PointerMonitor::Placement placement;
    placement.X = physical.x();
    placement.Y = physical.y();
    placement.Width = physical.width();
    placement.Height = physical.height();
    placement.DevicePixelRatio = m_ratio;
    const QRect logical = placement.Logical();
    setFixedWidth(logical.width());
    setGeometry(logical);
}

std::optional<int> QuickEntryWindow::FitHeight(double barHeight, double contentHeight, double scale, int currentPixels)
{
    const double height = std::clamp(barHeight + contentHeight, double(MinHeight), double(MaxHeight));
    const int pixels = PointerMonitor::ToPixels(height * scale);
    if (std::abs(static_cast<std::int64_t>(pixels) - currentPixels) < 2)
        return std::nullopt;
    return pixels;
}

double QuickEntryWindow::ContentHeight() const
{
    // The notes box grows with its lines: the document's line count at the box's width.
    const QFontMetrics metrics(m_notes->font());
    int lines = 0;
    for (QTextBlock block = m_notes->document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() != nullptr ? block.layout()->lineCount() : 1);
    const int notes = std::max(1, lines) * metrics.lineSpacing() +
                      2 * static_cast<int>(m_notes->document()->documentMargin()) + m_notes->contentsMargins().top() +
                      m_notes->contentsMargins().bottom();
    const int spacing = m_content->layout()->spacing();
    double height = m_title->sizeHint().height() + spacing + notes;
    if (!m_checklistSection->isHidden())
        height += spacing + m_checklistSection->sizeHint().height();
    return height;
}

void QuickEntryWindow::Fit()
{
    if (m_content->width() <= 0)
        return;
    const QMargins margins = layout()->contentsMargins();
    // The bar is as tall as it is at its width: the tag chips take more lines where one does not hold them.
    const int barWidth = m_bar->width() > 0 ? m_bar->width() : m_content->width();
    const int barHeight = m_bar->hasHeightForWidth() ? m_bar->heightForWidth(barWidth) : m_bar->sizeHint().height();
    const double bar = barHeight + margins.top() + margins.bottom() + layout()->spacing();
    // The content never gets less than its least height (the window's least height keeps that for it
    // beside a bar of one line of chips, not beside more lines).
    const double content = std::max(ContentHeight(), double(m_content->minimumSizeHint().height()));
    const int current = PointerMonitor::ToPixels(height() * m_ratio);
    const std::optional<int> pixels = FitHeight(bar, content, m_scale, current);
    if (!pixels)
        return;
    const int logical = static_cast<int>(std::lround(*pixels / m_ratio));
    setGeometry(x(), y(), width(), logical);
    resize(width(), logical);
}

QString QuickEntryWindow::NormalizeNotes(QString notes)
{
    notes.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    notes.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return notes;
}

void QuickEntryWindow::Save()
{
    const QString title = m_title->text().trimmed();
    if (title.isEmpty())
        return;
    Saved saved;
    saved.Draft = m_choices->Draft(title, NormalizeNotes(m_notes->toPlainText()), m_checklist->Items());
    saved.Today = Today();
    saved.DestinationTitle = m_choices->Destination().Title;
    saved.TagTitles = m_choices->TagTitles();
    m_saver(saved);
    close();
}

void QuickEntryWindow::Restore(const Saved& saved)
{
    const auto& draft = saved.Draft;
    m_title->setText(draft.Title);
    m_notes->setPlainText(draft.Notes);
    m_choices->Restore(draft, saved.DestinationTitle);
    for (const Core::ClipboardChecklistItem& item : draft.Checklist)
        m_checklist->Append(item.Title, item.Checked);
}

Controls::PopupHost* QuickEntryWindow::OpenPopup() const
{
    return m_popup;
}

void QuickEntryWindow::Opened(const QString& action, const std::function<Controls::PopupHost*()>& open)
{
    UiActionFailure::Guard(action, [&] { m_popup = open(); }, nullptr);
}

void QuickEntryWindow::OnWhenClick(QWidget* anchor)
{
    Opened(QStringLiteral("QuickEntryWhen"), [&] { return m_choices->ChooseWhen(anchor, Today()); });
}

void QuickEntryWindow::OnDeadlineClick(QWidget* anchor)
{
    Opened(QStringLiteral("QuickEntryDeadline"), [&] { return m_choices->ChooseDeadline(anchor, Today()); });
}

void QuickEntryWindow::OnTagsClick(QWidget* anchor)
{
    Opened(QStringLiteral("QuickEntryTags"), [&] { return m_choices->ChooseTags(anchor); });
}

void QuickEntryWindow::OnDestinationClick()
{
    Opened(QStringLiteral("QuickEntryDestination"), [&] { return m_choices->ChooseDestination(m_destination); });
}

bool QuickEntryWindow::OnRootKey(std::int32_t key, QWidget* focused)
{
    if (QuickEntryCursorNavigation::PickerOwnsInput(this, focused))
        return false;
    const Keyboard::QuickEntryKeyAction action = Keyboard::QuickEntryKeys::Resolve(key, focused);
    if (action.Action == 0)
        return false;
    const Foundation::Date today = Today();
    switch (action.Action) {
    case 1:
        Save();
        break;
    case 2:
        close();
        break;
    case 3:
        OnWhenClick(m_whenChip->isVisible() ? m_whenChip : m_whenButton);
        break;
    case 4:
    case 5:
    case 6:
    case 7:
        m_choices->SetWhenShortcut(action.Action, today);
        break;
    case 8:
        m_choices->ShiftWhen(action.Days, today);
        break;
    case 9:
        OnDeadlineClick(m_deadlineChip->isVisible() ? m_deadlineChip : m_deadlineButton);
        break;
    case 10:
        m_choices->ShiftDeadline(action.Days, today);
        break;
    case 11:
        OnTagsClick(m_tagsChip->isVisible() ? m_tagsChip : m_tagsButton);
        break;
    case 12:
        m_checklist->FocusFirst();
        break;
    case 13:
        OnDestinationClick();
        break;
    default:
        break;
    }
    return true;
}

bool QuickEntryWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_title && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        using Navigation::KeyState;
        const bool control = KeyState::IsDown(17), shift = KeyState::IsDown(16), alt = KeyState::IsDown(18);
        if (m_title->isReadOnly() && !control && !shift && !alt)
            return false;
        if (shift) {
            Navigation::CursorNavigation::FocusForEditing(m_notes);
            m_notes->moveCursor(QTextCursor::End);
        } else {
            Save();
        }
        return true;
    }
    if (watched == m_content && event->type() == QEvent::Resize)
        Fit();
    return QWidget::eventFilter(watched, event);
}

void QuickEntryWindow::RenderDestination()
{
    const auto& destination = m_choices->Destination();
    const QString glyph = m_choices->DestinationGlyph();
    const QPixmap icon =
        Controls::Glyphs::Pixmap(glyph, 16, palette().color(QPalette::Active, QPalette::ButtonText), devicePixelRatioF());
    m_destination->setIcon(icon.isNull() ? QIcon() : QIcon(icon));
    m_destination->SetText(destination.Title);
    Controls::Automation::SetName(m_destination,
                                  Strings::Format(QStringLiteral("QuickEntry_DestinationName"), {destination.Title}));
}

void QuickEntryWindow::RenderChosen()
{
    const Foundation::Date today = Today();
    const auto& culture = Controls::CultureFormats::Current();

    const QuickEntryChoices::WhenBadge badge = m_choices->When(today);
    m_whenChip->setVisible(badge.Shown);
    m_whenButton->setVisible(!badge.Shown);
    if (badge.Shown) {
        QString text = badge.Text;
        if (m_choices->Reminder())
            text += QStringLiteral(", ") + *m_choices->Reminder();
        const QPixmap icon =
            Controls::Glyphs::Pixmap(badge.Glyph, 16, palette().color(QPalette::Active, QPalette::ButtonText),
                                     devicePixelRatioF());
        m_whenChip->setIcon(QIcon(icon));
        // Named before its text changes: the button tells of a new text too, and a screen reader then
        // reads the new name, not the old one.
        Controls::Automation::SetName(m_whenChip, text);
        m_whenChip->setText(text);
    } else {
        Controls::Automation::SetName(m_whenChip, Strings::Get(QStringLiteral("QuickEntry_When")));
    }

    const auto& deadline = m_choices->Deadline();
    m_deadlineChip->setVisible(deadline.has_value());
    m_deadlineButton->setVisible(!deadline.has_value());
    if (deadline) {
        const QString label = Strings::Format(QStringLiteral("Card_DeadlineLabel"),
                                              {Controls::CultureFormats::Format(*deadline, u"ddd, d MMM", culture)});
        const QString relative = DeadlineText::ForDraft(*deadline, today, &culture);
        Controls::Automation::SetName(m_deadlineChip, label + QStringLiteral(", ") + relative);
        m_deadlineChip->setText(label + QStringLiteral("  ") + relative);
    } else {
        Controls::Automation::SetName(m_deadlineChip, Strings::Get(QStringLiteral("QuickEntry_Deadline")));
    }

    const QStringList titles = m_choices->TagTitles();
    QLayout* chips = m_tagsChip->layout();
    while (QLayoutItem* item = chips->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString& title : titles)
        chips->addWidget(Controls::TagChip::For(title, m_tagsChip));
    m_tagsChip->setVisible(!titles.isEmpty());
    m_tagsButton->setVisible(titles.isEmpty());
    Controls::Automation::SetName(
        m_tagsChip, Strings::Format(QStringLiteral("Card_TagsList"), {titles.join(QStringLiteral(", "))}));

    m_chosenRow->setVisible(badge.Shown || deadline.has_value() || !titles.isEmpty());
    // The chips' width and lines changed, and with them the heights of the row and of the bar at their
    // widths: each layout up to the window's measures again now, for Fit, rather than when a queued
    // layout request gets to it.
    for (QWidget* changed : {static_cast<QWidget*>(m_tagsChip), m_chosenRow, m_bar})
        changed->updateGeometry();
    Fit();
    KeepPickerAnchored();
}

void QuickEntryWindow::KeepPickerAnchored()
{
    if (!m_popup || !m_popup->IsOpen())
        return;
    const std::pair<QWidget*, QWidget*> turns[] = {
        {m_whenButton, m_whenChip}, {m_deadlineButton, m_deadlineChip}, {m_tagsButton, m_tagsChip}};
    for (const auto& [button, chip] : turns) {
        QWidget* shown = chip->isHidden() ? button : chip;
        if (m_popup->Anchor() != (shown == chip ? button : chip))
            continue;
        // Laid out now, so that the picker is placed where the control stands, not where it will.
        for (QWidget* widget : {static_cast<QWidget*>(this), m_bar, m_chosenRow})
            widget->layout()->activate();
        // The picker keeps its content, its keyboard and its side: the pickers at the buttons and chips
        // open below them.
        m_popup->ShowAt(shown, Controls::PopupHost::Placement::Below);
        return;
    }
}

void QuickEntryWindow::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // No system frame: a border and a faint inner edge set the window off from what lies behind it.
    QPainter painter(this);
    const QColor window = palette().color(QPalette::Window);
    const bool dark = window.lightness() < 128;
    QColor outer = dark ? QColor(255, 255, 255, 70) : QColor(0, 0, 0, 90);
    QColor inner = dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 25);
    painter.setPen(outer);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setPen(inner);
    painter.drawRect(rect().adjusted(1, 1, -2, -2));
}

void QuickEntryWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange || m_redrawQueued)
        return;
    // A new palette reaches the window before its children, so the bar is drawn again once it has
    // reached every one. The bar's style sheet gave each button the palette of the moment it was
    // polished, which a new palette does not replace: the buttons are polished again under it, faces
    // and texts in the new colours. The destination's and the When chip's glyphs and the tag chips were
    // drawn in the colours they were made in: they are made again.
    m_redrawQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_redrawQueued = false;
            m_bar->setStyleSheet(m_bar->styleSheet());
            RenderDestination();
            RenderChosen();
        },
        Qt::QueuedConnection);
}

void QuickEntryWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted() && m_navigation)
        m_navigation->Dispose();
    if (event->isAccepted() && !m_closed) {
        m_closed = true;
        Q_EMIT Closed();
    }
}

} // namespace Quillmere::Tasks::App
