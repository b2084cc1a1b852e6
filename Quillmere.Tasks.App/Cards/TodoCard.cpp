#include "Quillmere.Tasks.App/Cards/TodoCard.h"

#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Navigation/CursorNavigation.h"
#include "Quillmere.Navigation/KeyState.h"
#include "Quillmere.Navigation/VirtualKeyCodes.h"
#include "Quillmere.Tasks.App/Controls/Automation.h"
#include "Quillmere.Tasks.App/Cards/CardChecklist.h"
#include "Quillmere.Tasks.App/Cards/CardCursorNavigation.h"
#include "Quillmere.Tasks.App/Cards/CardFieldFind.h"
#include "Quillmere.Tasks.App/Cards/CardFocusRetention.h"
#include "Quillmere.Tasks.App/Cards/CardLayout.h"
#include "Quillmere.Tasks.App/Cards/CardRules.h"
#include "Quillmere.Tasks.App/Cards/ChecklistItemRow.h"
#include "Quillmere.Tasks.App/Cards/NotesEditor.h"
#include "Quillmere.Tasks.App/Cards/NotesTextBox.h"
#include "Quillmere.Tasks.App/Cards/NotesTextMenu.h"
#include "Quillmere.Tasks.App/Controls/CultureFormats.h"
#include "Quillmere.Tasks.App/Controls/DeadlineText.h"
#include "Quillmere.Tasks.App/Controls/Glyphs.h"
#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Controls/RepeatWords.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Controls/FlowLayout.h"
#include "Quillmere.Tasks.App/Controls/TagChip.h"
#include "Quillmere.Tasks.App/Controls/Theme.h"
#include "Quillmere.Tasks.App/Controls/TodoCheckBox.h"
#include "Quillmere.Tasks.App/Controls/ToolTipText.h"
#include "Quillmere.Tasks.App/Keyboard/FocusContext.h"
#include "Quillmere.Tasks.App/Keyboard/KeyDispatcher.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.Core/NotesText.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatRuleCodec.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <tuple>

namespace Quillmere::Tasks::App::Controls {

namespace Vk = Navigation::Vk;
using Navigation::KeyState;
using Views::CardProperty;

// ---- title box ----

CardTitleBox::CardTitleBox(QWidget* parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("CardTitle"));
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { updateGeometry(); });
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { updateGeometry(); });
}

QString CardTitleBox::OneLine(const QString& text)
{
    QString line = text;
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar& c : line)
        if (c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = u' ';
    return line;
}

void CardTitleBox::SetText(const QString& text)
{
    const QString line = OneLine(text);
    if (toPlainText() != line)
        setPlainText(line);
}

int CardTitleBox::LinesHeight() const
{
    int lines = 0;
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next())
        lines += block.layout() ? qMax(1, block.layout()->lineCount()) : 1;
    const int lineHeight = fontMetrics().lineSpacing();
    const QMargins margins = contentsMargins();
    return qMax(1, lines) * lineHeight + 2 * static_cast<int>(document()->documentMargin()) + margins.top() +
           margins.bottom();
}

QSize CardTitleBox::sizeHint() const
{
    return {200, LinesHeight()};
}

QSize CardTitleBox::minimumSizeHint() const
{
    return {40, LinesHeight()};
}

bool CardTitleBox::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress && m_hook && m_hook(static_cast<QKeyEvent*>(event)))
        return true;
    if (event->type() == QEvent::Resize)
        updateGeometry();
    return QPlainTextEdit::event(event);
}

void CardTitleBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->ignore(); // one logical line: Enter belongs to the card
        return;
    }
    // Tab moves focus and is never text here: a tab the focus chain declined is left to the parents.
    // (A stored title that holds a tab still shows it as it is.)
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab || event->text() == QStringLiteral("\t")) {
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void CardTitleBox::insertFromMimeData(const QMimeData* source)
{
    if (!source || !source->hasText())
        return;
    // An edit block of its own: the document would otherwise merge the paste with the typing right
    // before it, and one undo would take back both.
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.insertText(OneLine(source->text()));
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

// ---- card ----

namespace {

QString Text(const char* key)
{
    return Strings::Get(QString::fromLatin1(key));
}

QWidget* RowWidget(QWidget* parent, const QString& name)
{
    auto* row = new QWidget(parent);
    row->setObjectName(name);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    return row;
}

} // namespace

TodoCard::TodoCard(QWidget* parent, Logging::Logger logger)
    : QWidget(parent), m_logger(logger ? std::move(logger) : Logging::AppLog::For(QStringLiteral("Card"))),
      m_time(Foundation::TimeProvider::SystemShared())
{
    setObjectName(QStringLiteral("TodoCard"));
    setProperty(Keyboard::FocusContext::OwnerProperty, static_cast<int>(Keyboard::FocusOwner::Card));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(8, 6, 8, 6);
    root->setSpacing(4);

    // check box and title
    auto* top = new QHBoxLayout();
    top->setSpacing(6);
    m_check = new TodoCheckBox(this); // the size and look of the row's check box
    m_check->setObjectName(QStringLiteral("CardCheck"));
    m_check->setAccessibleName(Text("Card_CheckBox.Name"));
    m_title = new CardTitleBox(this);
    m_title->setPlaceholderText(Text("Todo_Placeholder"));
    m_title->setAccessibleName(Text("Card_Title.Name"));
    // The title reads at the size of the row's title it replaces, so opening the card does not shrink it.
    m_title->setFont(Theme::Font(QStringLiteral("BodyTextBlockFontSize"), font()));
    top->addWidget(m_check, 0, Qt::AlignTop);
    top->addWidget(m_title, 1);
    root->addLayout(top);
    m_titleFind = new CardFieldFind(this);
    m_titleFind->setObjectName(QStringLiteral("TitleFind"));
    root->addWidget(m_titleFind);

    // notes
    m_notesBox = new NotesTextBox(this);
    m_notesBox->setObjectName(QStringLiteral("NotesBox"));
    m_notesBox->setAccessibleName(Text("Card_Notes.Name"));
    m_notesBox->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_notesBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // the notes box grows with its text, up to a limit where it scrolls
    auto fitNotes = [this] {
        const int lines = m_notesBox->fontMetrics().lineSpacing();
        const int content = static_cast<int>(m_notesBox->document()->size().height()) + 2 * m_notesBox->frameWidth();
        m_notesBox->setFixedHeight(qBound(2 * lines, content, 20 * lines));
    };
    connect(m_notesBox->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            fitNotes);
    fitNotes();
    root->addWidget(m_notesBox);
    m_notesFind = new CardFieldFind(this);
    m_notesFind->setObjectName(QStringLiteral("NotesFind"));
    root->addWidget(m_notesFind);

    // checklist
    m_checklistSection = new QWidget(this);
    m_checklistSection->setObjectName(QStringLiteral("ChecklistSection"));
    auto* sectionLayout = new QVBoxLayout(m_checklistSection);
    sectionLayout->setContentsMargins(0, 0, 0, 0);
    m_checklistPanel = new QWidget(m_checklistSection);
    m_checklistPanel->setObjectName(QStringLiteral("ChecklistItems"));
    auto* linesLayout = new QVBoxLayout(m_checklistPanel);
    linesLayout->setContentsMargins(0, 0, 0, 0);
    linesLayout->setSpacing(0);
    sectionLayout->addWidget(m_checklistPanel);
    m_checklistSection->hide();
    root->addWidget(m_checklistSection);
    m_entryFrame = new QFrame(this);
    m_entryFrame->setObjectName(QStringLiteral("ChecklistEntry"));
    auto* entryLayout = new QHBoxLayout(m_entryFrame);
    entryLayout->setContentsMargins(0, 0, 0, 0);
    m_entryBox = new QLineEdit(m_entryFrame);
    m_entryBox->setObjectName(QStringLiteral("ChecklistEntryBox"));
    m_entryBox->setAccessibleName(Text("Card_ChecklistEntry.Name"));
    entryLayout->addWidget(m_entryBox);
    m_entryFrame->hide();
    root->addWidget(m_entryFrame);

    // field rows
    m_fieldRows = new QWidget(this);
    m_fieldRows->setObjectName(QStringLiteral("FieldRows"));
    auto* fields = new QVBoxLayout(m_fieldRows);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(2);
    // Each row: its field button, which shows the field's value and opens its picker, and at the end
    // the button that clears the field, shown while the pointer is over the row.
    m_whenRow = RowWidget(m_fieldRows, QStringLiteral("WhenRow"));
    m_whenGlyph = new QLabel(m_whenRow);
    m_whenText = new QLabel(m_whenRow);
    m_reminderText = new QLabel(m_whenRow);
    for (QLabel* label : {m_whenGlyph, m_whenText, m_reminderText})
        label->setTextFormat(Qt::PlainText);
    m_whenField = NewFieldButton(QStringLiteral("WhenField"), {m_whenGlyph, m_whenText, m_reminderText});
    m_whenClear = NewClearButton(QStringLiteral("WhenClear"), Text("Card_ClearWhen"));
    m_deadlineRow = RowWidget(m_fieldRows, QStringLiteral("DeadlineRow"));
    m_deadlineLabel = new QLabel(m_deadlineRow);
    m_deadlineRelative = new QLabel(m_deadlineRow);
    for (QLabel* label : {m_deadlineLabel, m_deadlineRelative})
        label->setTextFormat(Qt::PlainText);
    m_deadlineField = NewFieldButton(QStringLiteral("DeadlineField"), {m_deadlineLabel, m_deadlineRelative});
    m_deadlineClear = NewClearButton(QStringLiteral("DeadlineClear"), Text("Card_ClearDeadline"));
    m_personRow = RowWidget(m_fieldRows, QStringLiteral("PersonRow"));
    m_personText = new QLabel(m_personRow);
    m_personText->setTextFormat(Qt::PlainText);
    m_personField = NewFieldButton(QStringLiteral("PersonField"), {m_personText});
    m_personClear = NewClearButton(QStringLiteral("PersonClear"), Text("Card_ClearPerson"));
    for (const auto& [row, field, clear] :
         {std::tuple{m_whenRow, m_whenField, m_whenClear}, std::tuple{m_deadlineRow, m_deadlineField, m_deadlineClear},
          std::tuple{m_personRow, m_personField, m_personClear}}) {
        auto* layout = static_cast<QHBoxLayout*>(row->layout());
        layout->addWidget(field);
        layout->addStretch(1);
        layout->addWidget(clear);
    }
    m_repeatField = new QToolButton(m_fieldRows);
    m_repeatField->setObjectName(QStringLiteral("RepeatField"));
    m_repeatField->setAutoRaise(true);
    m_repeatField->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (QWidget* w : {m_whenRow, m_deadlineRow, m_personRow, static_cast<QWidget*>(m_repeatField)})
        fields->addWidget(w);
    root->addWidget(m_fieldRows);
    for (QWidget* row : {m_whenRow, m_deadlineRow, m_personRow})
        row->installEventFilter(this);

    // tags
    m_tagsField = new QToolButton(this);
    m_tagsField->setObjectName(QStringLiteral("TagsField"));
    m_tagsField->setAutoRaise(true);
    auto* chipsLayout = new QHBoxLayout(m_tagsField);
    chipsLayout->setContentsMargins(2, 2, 2, 2);
    m_tagChips = new QWidget(m_tagsField);
    m_tagChips->setObjectName(QStringLiteral("TagChips"));
    m_tagChips->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The chips wrap onto more lines inside the card's width: a to-do with many tags shows all of them.
    // The field takes the card's width and the height its lines of chips need (a tool button is fixed
    // at the size of its own text otherwise).
    new FlowLayout(m_tagChips, 4, 4);
    QSizePolicy fieldPolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    fieldPolicy.setHeightForWidth(true);
    m_tagsField->setSizePolicy(fieldPolicy);
    chipsLayout->addWidget(m_tagChips);
    chipsLayout->addStretch(1);
    m_tagsField->hide();
    m_tagsField->installEventFilter(this);
    root->addWidget(m_tagsField);

    // action bar
    m_actionBar = new QWidget(this);
    m_actionBar->setObjectName(QStringLiteral("CardActions"));
    auto* actions = new QHBoxLayout(m_actionBar);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(2);
    actions->addStretch(1);
    m_addWhen = NewActionButton(0xE787, QStringLiteral("AddWhen"), Text("Card_WhenField"));
    m_addTags = NewActionButton(Glyphs::Tag, QStringLiteral("AddTags"), Text("Card_TagsField"));
    m_addPerson = NewActionButton(Glyphs::Person, QStringLiteral("AddPerson"), Text("Card_PersonField"));
    m_addChecklist = NewActionButton(Glyphs::Checklist, QStringLiteral("AddChecklist"), Text("Card_ChecklistField"));
    m_addRepeat = NewActionButton(Glyphs::Repeat, QStringLiteral("AddRepeat"), Text("Card_RepeatField"));
    m_addDeadline = NewActionButton(Glyphs::Flag, QStringLiteral("AddDeadline"), Text("Card_DeadlineField"));
    for (QAbstractButton* button : ActionButtons()) {
        actions->addWidget(button);
        button->installEventFilter(this);
    }
    root->addWidget(m_actionBar);
    root->addStretch(1);

    // behaviour
    // A press inside the card on what takes no focus would otherwise give it to the nearest widget
    // around the card that takes a click, the list row, where the card's keys (Esc) no longer reach.
    setFocusPolicy(Qt::ClickFocus);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && now != this && isAncestorOf(now))
            m_lastFocus = now;
    });
    m_retention = new CardFocusRetention(
        this, [this] { return m_item && m_item->IsExpanded(); },
        [this](QWidget* element) { return EditorFor(element); });
    m_titleFind->SetEditor(CardFieldEditor(static_cast<QPlainTextEdit*>(m_title)));
    m_notes = new NotesEditor(m_notesBox, this, m_title, [this] { FinishNotesEditing(); });
    m_notesFind->SetEditor(m_notes->FieldEditor());
    connect(m_titleFind, &CardFieldFind::CommitRequested, this, [this] { CommitTitle(); });
    connect(m_notesFind, &CardFieldFind::CommitRequested, this, [this] { CommitNotes(); });
    CardCursorNavigation::AttachButtonGroup(m_actionBar, ActionButtons());
    m_checklist = new CardChecklist(
        m_checklistPanel, m_checklistSection, m_addChecklist, [this] { return m_item.data(); }, [this] { EditNotes(); },
        [this] { return m_retention->IsPending(); }, m_logger);

    m_title->SetKeyHook([this](QKeyEvent* event) { return HandleTitleKey(event); });
    m_title->installEventFilter(this);
    m_notesBox->installEventFilter(this);
    m_entryBox->installEventFilter(this);
    connect(m_check, &QCheckBox::clicked, this, [this] {
        if (m_item)
            m_item->RaiseToggled();
        Render();
    });
    connect(m_entryBox, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty())
            return;
        m_entryBox->clear();
        CloseEntry();
        m_checklist->Start(text);
    });
    connect(m_addChecklist, &QToolButton::clicked, this, [this] { OpenEntry(); });
    connect(m_addWhen, &QToolButton::clicked, this, [this] { OnFieldButton(m_addWhen, CardProperty::When); });
    connect(m_whenField, &QToolButton::clicked, this, [this] { OnFieldButton(m_whenField, CardProperty::When); });
    connect(m_addDeadline, &QToolButton::clicked, this,
            [this] { OnFieldButton(m_addDeadline, CardProperty::Deadline); });
    connect(m_deadlineField, &QToolButton::clicked, this,
            [this] { OnFieldButton(m_deadlineField, CardProperty::Deadline); });
    connect(m_addTags, &QToolButton::clicked, this, [this] { OnFieldButton(m_addTags, CardProperty::Tags); });
    connect(m_tagsField, &QToolButton::clicked, this, [this] { OnFieldButton(m_tagsField, CardProperty::Tags); });
    connect(m_addRepeat, &QToolButton::clicked, this, [this] { OnFieldButton(m_addRepeat, CardProperty::Repeat); });
    connect(m_repeatField, &QToolButton::clicked, this, [this] { OnFieldButton(m_repeatField, CardProperty::Repeat); });
    connect(m_addPerson, &QToolButton::clicked, this,
            [this] { OpenPersonPickerAt(m_addPerson, Qt::MouseFocusReason); });
    connect(m_personField, &QToolButton::clicked, this,
            [this] { OpenPersonPickerAt(m_personField, Qt::MouseFocusReason); });
    auto clear = [this](CardProperty property) {
        if (!m_item || !m_item->CardHost())
            return;
        try {
            m_item->CardHost()->ClearProperty(m_item, property);
        } catch (...) {
            Failed(QStringLiteral("clear"), std::current_exception());
        }
    };
    connect(m_whenClear, &QToolButton::clicked, this, [clear] { clear(CardProperty::When); });
    connect(m_deadlineClear, &QToolButton::clicked, this, [clear] { clear(CardProperty::Deadline); });
    connect(m_personClear, &QToolButton::clicked, this, [clear] { clear(CardProperty::Person); });

    // the card's keys: before the focused part, and what bubbles out of it
    m_previewRouter = Keyboard::KeyDispatcher::Instance().AddPreview(this, [this](const Keyboard::KeyInput& input) {
        return input.Event && HandleCardKey(input.Event, input.Focus);
    });
    m_bubbleRouter = Keyboard::KeyDispatcher::Instance().AddBubble(
        this, [this](const Keyboard::KeyInput& input) { return input.Event && HandleBubbleKey(input.Event); });
    Render();
}

TodoCard::~TodoCard()
{
    ResetFields();
    if (QCoreApplication::instance()) {
        Keyboard::KeyDispatcher::Instance().Remove(m_previewRouter);
        Keyboard::KeyDispatcher::Instance().Remove(m_bubbleRouter);
    }
    m_textNavigation.reset();
}

TodoItem* TodoCard::Item() const
{
    return m_item.data();
}

void TodoCard::SetTimeProvider(std::shared_ptr<Foundation::TimeProvider> time)
{
    if (time)
        m_time = std::move(time);
}

QList<QAbstractButton*> TodoCard::ActionButtons() const
{
    return {m_addWhen, m_addTags, m_addPerson, m_addChecklist, m_addRepeat, m_addDeadline};
}

QToolButton* TodoCard::NewActionButton(char16_t glyph, const QString& name, const QString& accessible)
{
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setProperty("glyph", Glyphs::Text(glyph));
    TintGlyph(button);
    button->setAccessibleName(accessible);
    button->setToolTip(ToolTipText::Plain(accessible));
    return button;
}

void TodoCard::TintGlyph(QToolButton* button)
{
    // In the colour of an enabled card, also while a closed (disabled) card takes a new palette: a
    // disabled button greys its icon itself.
    const QString text = button->property("glyph").toString();
    const QPixmap pixmap = Glyphs::Pixmap(text, 16, palette().color(QPalette::Active, QPalette::ButtonText),
                                          devicePixelRatioF());
    if (!pixmap.isNull())
        button->setIcon(QIcon(pixmap));
    else
        button->setText(text);
}

QToolButton* TodoCard::NewFieldButton(const QString& name, const QList<QWidget*>& content)
{
    // The field's value is the button: a click on it opens the field's picker. Nothing in it reads as
    // a menu of its own.
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    button->setAutoRaise(true);
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(6);
    layout->setSizeConstraint(QLayout::SetMinimumSize); // the button is never narrower than its value
    for (QWidget* part : content) {
        part->setParent(button);
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(part);
    }
    return button;
}

QToolButton* TodoCard::NewClearButton(const QString& name, const QString& accessible)
{
    // A cross, drawn from our own icons: it takes the field away and reads as nothing else.
    QToolButton* button = NewActionButton(Glyphs::Cancel, name, accessible);
    auto* effect = new QGraphicsOpacityEffect(button);
    effect->setOpacity(0.0);
    button->setGraphicsEffect(effect);
    return button;
}

void TodoCard::Failed(const QString& operation, std::exception_ptr error)
{
    Logging::AppLog::UiActionFailed(m_logger, QStringLiteral("Card ") + operation, error);
}

// ---- binding ----

void TodoCard::Bind(TodoItem* item)
{
    ResetFields();
    m_retention->Clear();
    m_notes->ResetSession();
    m_titleFind->Close(false);
    m_notesFind->Close(false);
    m_textNavigation.reset();
    CloseEntry();
    for (const QMetaObject::Connection& c : m_itemConnections)
        disconnect(c);
    m_itemConnections.clear();
    if (m_item)
        m_item->SetDropEdits(false);

    m_item = item;
    if (!item) {
        m_checklist->Clear();
        return;
    }
    m_checklist->Clear();
    m_textNavigation = CardCursorNavigation::AttachText(
        this, m_title, m_notesBox, m_checklistPanel, [this] { FocusTitle(); }, [this] { EditNotes(); });
    m_itemConnections.append(connect(item, &TodoItem::propertyChanged, this, [this] { Render(); }));
    m_itemConnections.append(connect(item, &TodoItem::Refreshed, this, [this] { Refresh(); }));

    m_title->SetText(item->Title());
    m_titleBaseline = item->Title();
    m_notesBaseline.clear();
    if (Views::ITodoCardHost* host = item->CardHost()) {
        try {
            m_notesBaseline = host->Notes(item).value_or(QString());
        } catch (...) {
            Failed(QStringLiteral("notes"), std::current_exception());
        }
    }
    m_notes->SetText(m_notesBaseline);
    m_notesBox->setReadOnly(!m_notesBaseline.isEmpty());
    Render();
    m_checklist->Reload();
    Render();
}

void TodoCard::DropEdits()
{
    if (m_item)
        m_item->SetDropEdits(true);
}

void TodoCard::Render()
{
    TodoItem* item = m_item;
    if (!item)
        return;
    m_check->setChecked(item->Check() == TodoCheck::Completed);
    m_check->setEnabled(item->CheckEnabled());
    // The card takes a click (and hands the focus on to a field), so it is named as its row is.
    Automation::SetName(this,
                        item->Title().isEmpty() ? Strings::Get(QStringLiteral("Todo_Placeholder")) : item->Title());

    const Foundation::Culture& culture = CultureFormats::Current();
    const Foundation::Date today = DeadlineText::Today(m_time.get());
    const CardRules::When when = CardRules::WhenOf(item->WhenDate(), item->WhenEvening(), today, culture);
    const std::optional<Foundation::Date> deadline = DeadlineText::TryDate(item->Deadline());
    std::optional<Core::RepeatRule> rule;
    if (item->Series())
        rule = Sync::Client::Commands::RepeatRuleCodec::Parse(item->Series()->Rule);
    QStringList tags;
    if (Views::ITodoCardHost* host = item->CardHost()) {
        try {
            tags = host->TagTitles(item);
        } catch (...) {
            Failed(QStringLiteral("tags"), std::current_exception());
        }
    }
    CardRules::Facts facts;
    facts.HasWhen = when.HasWhen;
    facts.HasDeadline = deadline.has_value();
    facts.HasPerson = item->PersonName().has_value();
    facts.HasRepeat = rule.has_value();
    facts.HasTags = !tags.isEmpty();
    facts.HasChecklist = !m_checklist->Rows().isEmpty();
    const CardRules::Shown shown = CardRules::ShownFor(facts);

    // What takes a button's place is shown before the button hides, so that a focused button can hand
    // the focus to it (KeepFocusFrom).
    if (shown.FieldRows)
        m_fieldRows->show();
    m_whenRow->setVisible(shown.WhenRow);
    m_addWhen->setVisible(shown.WhenButton);
    if (when.HasWhen) {
        const QPixmap pixmap =
            Glyphs::Pixmap(when.Glyph, 16, palette().color(QPalette::WindowText), devicePixelRatioF());
        if (!pixmap.isNull())
            m_whenGlyph->setPixmap(pixmap);
        else
            m_whenGlyph->setText(when.Glyph);
        m_whenGlyph->setAccessibleName(QString()); // a glyph is never a name: the When text beside it is
        m_whenText->setText(when.Text);
        m_reminderText->setText(item->Reminder() ? Strings::Format(QStringLiteral("Card_Reminder"), {*item->Reminder()})
                                                 : QString());
        Automation::SetName(m_whenField, when.Text);
    }

    m_deadlineRow->setVisible(shown.DeadlineRow);
    m_addDeadline->setVisible(shown.DeadlineButton);
    if (deadline) {
        m_deadlineLabel->setText(Strings::Format(QStringLiteral("Card_DeadlineLabel"),
                                                 {CultureFormats::Format(*deadline, u"ddd, d MMM", culture)}));
        m_deadlineRelative->setText(item->DeadlineText().value_or(QString()));
        Automation::SetName(m_deadlineField, m_deadlineLabel->text());
    }

    m_personRow->setVisible(shown.PersonRow);
    m_addPerson->setVisible(shown.PersonButton);
    m_personText->setText(item->PersonName().value_or(QString()));
    Automation::SetName(m_personField, Strings::Format(QStringLiteral("Card_PersonName"), {m_personText->text()}));

    m_repeatField->setVisible(shown.RepeatField);
    m_addRepeat->setVisible(shown.RepeatButton);
    if (rule) {
        const QString label = Text(item->Series()->Role == QStringLiteral("copy") ? "Card_RepeatCopy" : "Card_Repeat");
        const QString description = RepeatWords::Describe(&*rule, &culture);
        m_repeatField->setText(label + QStringLiteral("\n") + description);
        Automation::SetName(m_repeatField, label + QStringLiteral(", ") + description);
    }

    QLayout* chips = m_tagChips->layout();
    while (QLayoutItem* child = chips->takeAt(0)) {
        delete child->widget();
        delete child;
    }
    for (const QString& title : tags)
        chips->addWidget(TagChip::For(title, m_tagChips));
    m_tagsField->setVisible(shown.TagsField);
    m_addTags->setVisible(shown.TagsButton);
    Automation::SetName(m_tagsField,
                        Strings::Format(QStringLiteral("Card_TagsList"), {tags.join(QStringLiteral(", "))}));
    // The field's layout keeps the chip box's last measure until told it changed.
    m_tagChips->updateGeometry();
    m_tagsField->setMinimumSize(m_tagsField->layout()->minimumSize());

    m_addChecklist->setVisible(shown.ChecklistButton && m_entryFrame->isHidden());
    m_fieldRows->setVisible(shown.FieldRows);
    KeepPopupAnchored();
}

void TodoCard::Refresh()
{
    if (!m_item)
        return;
    const bool holding = m_retention->IsPending();
    const bool menuOpen = m_notes->Menu() && m_notes->Menu()->IsOpen();
    if (!holding && !menuOpen && !m_notesBox->hasFocus() && m_notesFind->isHidden()) {
        m_notesBaseline.clear();
        if (Views::ITodoCardHost* host = m_item->CardHost()) {
            try {
                m_notesBaseline = host->Notes(m_item).value_or(QString());
            } catch (...) {
                Failed(QStringLiteral("notes"), std::current_exception());
            }
        }
        m_notes->SetText(m_notesBaseline);
        m_notesBox->setReadOnly(!m_notesBaseline.isEmpty());
    }
    // A title typed that the next commit would write stays in its box: the box can hold it without
    // having the keyboard in Qt's sense (typed while its window was not the active one, or left for
    // another window), and a new to-do's draft has nowhere else that holds it until its card closes.
    const bool titleEdited =
        CardRules::DecideTitle(m_item->DropEdits(), m_item->IsNew(), m_title->Text(), m_titleBaseline, m_item->Title())
            .Action == CardRules::TitleCommit::Kind::Write;
    if (!holding && !titleEdited && !m_title->hasFocus() && m_titleFind->isHidden() &&
        m_title->Text() != m_item->Title()) {
        m_title->SetText(m_item->Title());
        m_titleBaseline = m_item->Title();
    }
    m_checklist->Reload();
    Render();
    if (m_item && m_item->StartChecklistOnOpen()) {
        m_item->SetStartChecklistOnOpen(false);
        m_checklist->Start(QString());
    }
}

// ---- commits ----

void TodoCard::Commit()
{
    if (!m_item)
        return;
    CommitTitle();
    CommitNotes();
    m_checklist->CommitEditing();
}

void TodoCard::CommitTitle()
{
    TodoItem* item = m_item;
    if (!item)
        return;
    const CardRules::TitleCommit decision =
        CardRules::DecideTitle(item->DropEdits(), item->IsNew(), m_title->Text(), m_titleBaseline, item->Title());
    switch (decision.Action) {
    case CardRules::TitleCommit::Kind::Write:
        if (Views::ITodoCardHost* host = item->CardHost()) {
            try {
                host->SetTitle(item, decision.Title);
                m_titleBaseline = decision.Title;
            } catch (...) {
                Failed(QStringLiteral("title"), std::current_exception());
            }
        }
        break;
    case CardRules::TitleCommit::Kind::Revert:
        m_title->SetText(decision.Title);
        m_titleBaseline = decision.Title;
        break;
    case CardRules::TitleCommit::Kind::Nothing:
        break;
    }
}

void TodoCard::CommitNotes()
{
    TodoItem* item = m_item;
    if (item && item->DropEdits())
        return;
    Views::ITodoCardHost* host = item ? item->CardHost() : nullptr;
    std::optional<QString> hostNotes;
    const QString text = m_notes->Text();
    try {
        if (host && Core::NotesText::Canonical(text) == Core::NotesText::Canonical(m_notesBaseline))
            hostNotes = host->Notes(item);
        const CardRules::NotesCommit decision =
            CardRules::DecideNotes(item != nullptr, false, text, m_notesBaseline, hostNotes);
        if (decision.Action == CardRules::NotesCommit::Kind::Reload) {
            m_notesBaseline = decision.Notes;
            m_notes->SetText(decision.Notes);
        } else if (decision.Action == CardRules::NotesCommit::Kind::Write && host) {
            host->SetNotes(item, decision.Notes);
            m_notesBaseline = decision.Notes;
        }
    } catch (...) {
        Failed(QStringLiteral("notes"), std::current_exception());
    }
}

void TodoCard::FinishNotesEditing()
{
    if (!m_notesFind->isHidden() || (m_notes->Menu() && m_notes->Menu()->IsOpen()) || !m_item ||
        m_retention->IsPending())
        return;
    CommitNotes();
    m_notesBox->setReadOnly(!m_notesBaseline.isEmpty());
}

// ---- focus of hiding action buttons ----

namespace {

// Where the focus goes from a hidden action button: the field shown for the button's property (the first
// checklist line's check box for Add checklist), else the first shown action button, else the title; or
// none.
QWidget* FocusAfterHiding(const TodoCard& card, QAbstractButton* button)
{
    auto usable = [](QWidget* w) { return w && w->isVisible() && w->isEnabled(); };
    const QList<QAbstractButton*> buttons = card.ActionButtons();
    const qsizetype at = buttons.indexOf(button);
    QWidget* field = nullptr;
    switch (at) {
    case 0:
        field = card.WhenField();
        break;
    case 1:
        field = card.TagsField();
        break;
    case 2:
        field = card.PersonField();
        break;
    case 3:
        if (!card.Checklist()->Rows().isEmpty())
            field = card.Checklist()->Rows().first()->CheckBox();
        break;
    case 4:
        field = card.RepeatField();
        break;
    case 5:
        field = card.DeadlineField();
        break;
    default:
        return nullptr;
    }
    if (usable(field))
        return field;
    // the button group's tab stop, which passes to the first shown button when its own hides
    for (QAbstractButton* other : buttons)
        if (usable(other))
            return other;
    return usable(card.TitleBox()) ? card.TitleBox() : nullptr;
}

// A focused action button hides when its field gets a value. Qt would pass the focus on along the
// window's tab chain, which leads out of the card after the action bar; it goes to the field that took
// the button's place instead. Called from the button's hide event.
void KeepFocusFrom(const TodoCard& card, QAbstractButton* button)
{
    if (!card.Item() || !button->isHidden() || !card.isVisible())
        return; // a card that hides lets the focus go on
    // An inactive window keeps the hidden button as its focus child and would look for the next tab stop
    // when it is active again: the field becomes its focus child instead. (While a popup of the window
    // has the focus, the popup's close returns it: the focus child is left alone.)
    const QWidget* top = card.window();
    const bool focused = QApplication::focusWidget() == button;
    const bool heldByInactiveWindow = !top->isActiveWindow() && top->focusWidget() == button;
    if (!focused && !heldByInactiveWindow)
        return;
    if (QWidget* target = FocusAfterHiding(card, button))
        target->setFocus(Qt::TabFocusReason);
}

} // namespace

// ---- focus ----

void TodoCard::FocusTitle()
{
    if (!m_item)
        return;
    if (Navigation::CursorNavigation::FocusForEditing(m_title)) {
        QTextCursor cursor = m_title->textCursor();
        cursor.movePosition(QTextCursor::End);
        m_title->setTextCursor(cursor);
    }
}

void TodoCard::EditNotes()
{
    m_notes->FocusForEditingAtEnd();
}

bool TodoCard::BeginEditing()
{
    if (!m_item)
        return false;
    if (m_item->StartChecklistOnOpen()) {
        m_item->SetStartChecklistOnOpen(false);
        m_checklist->Start(QString());
    } else {
        FocusTitle();
    }
    return Views::CardLook::Within(QApplication::focusWidget(), this);
}

bool TodoCard::ReadyForSession(const TodoItem* item) const
{
    return item && item == m_item && isVisible() && m_title->isVisible() && m_title->width() > 0 &&
           m_title->height() > 0;
}

bool TodoCard::FocusKeyboardEntry(QWidget* target)
{
    if (CardCursorNavigation::FocusRememberedChecklist(m_checklistPanel, target))
        return true;
    if (target && target == m_notesBox) {
        m_notes->FocusForEditingAtEnd();
        return m_notesBox->hasFocus();
    }
    if (target && target != this && Views::CardLook::Within(target, this) && target->isVisible() &&
        target->isEnabled() && target->focusPolicy() != Qt::NoFocus) {
        target->setFocus(Qt::TabFocusReason);
        if (target->hasFocus())
            return true;
    }
    FocusTitle();
    return m_title->hasFocus();
}

std::optional<CardFieldEditor> TodoCard::EditorFor(QWidget* element)
{
    if (!element)
        return std::nullopt;
    if (element == m_title)
        return CardFieldEditor(static_cast<QPlainTextEdit*>(m_title));
    if (element == m_notesBox)
        return CardFieldEditor(m_notesBox, {});
    return m_checklist->EditorFor(element);
}

bool TodoCard::TitleFocusInside() const
{
    return Views::CardLook::Within(QApplication::focusWidget(), this);
}

void TodoCard::Close()
{
    if (!m_item || !m_item->CardHost())
        return;
    try {
        m_item->CardHost()->Collapse(m_item);
    } catch (...) {
        Failed(QStringLiteral("close"), std::current_exception());
    }
}

// ---- keys ----

bool TodoCard::HandleCardKey(QKeyEvent* event, QWidget* source)
{
    if (!m_item)
        return false; // an unbound card keeps no key
    if (CardFieldFind::TryHandleKey(m_titleFind, m_notesFind, m_title, m_notesBox, event)) {
        event->accept();
        return true;
    }
    const bool control = KeyState::IsDown(Vk::Control);
    const bool shift = KeyState::IsDown(Vk::Shift);
    const int key = Navigation::CursorNavigation::VirtualKeyOf(*event);
    if (key == Vk::Tab)
        m_checklist->OrderTabStops(); // the key itself goes on to the focused part
    if (CardCursorNavigation::ClosesCard(key, control, source != m_entryBox)) {
        event->accept();
        Close();
        return true;
    }
    if (CardCursorNavigation::StartsChecklist(key, control, shift)) {
        event->accept();
        m_checklist->Start(QString());
        return true;
    }
    return false;
}

bool TodoCard::HandleBubbleKey(QKeyEvent* event)
{
    if (!m_item)
        return false;
    if (!CardCursorNavigation::StopsNavigation(Navigation::CursorNavigation::VirtualKeyOf(*event)))
        return false;
    event->accept();
    return true;
}

bool TodoCard::HandleTitleKey(QKeyEvent* event)
{
    const int key = Navigation::CursorNavigation::VirtualKeyOf(*event);
    // The key reached the title box as its window's focused control: the window hands keys on to it
    // even while Qt does not count the window active (hasFocus is false then).
    const bool keyboard = m_title->window()->focusWidget() == m_title;
    if (key == Vk::Return && keyboard && !m_title->isReadOnly() && !KeyState::IsDown(Vk::Control)) {
        event->accept();
        if (m_item && m_item->IsNew())
            Close();
        else
            m_notes->FocusForEditingAtEnd();
        return true;
    }
    // Tab goes on to the notes, whether they show read-only or are already being edited; the title
    // never takes a typed tab (the box below refuses it too).
    if (key == Vk::Tab && keyboard && !m_title->isReadOnly() && !KeyState::IsDown(Vk::Shift) &&
        !KeyState::IsDown(Vk::Control) && !KeyState::IsDown(Vk::Menu)) {
        event->accept();
        m_notes->FocusForEditingAtEnd();
        return true;
    }
    return false;
}

void TodoCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = std::max<qreal>(2, Theme::Number(QStringLiteral("ControlCornerRadius"))) + 2;
    const QRectF frame = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    // a soft edge below the card, then the card itself
    QColor shade = Theme::Color(QStringLiteral("ControlStrokeColorDefaultBrush"), palette());
    shade.setAlphaF(0.35);
    painter.setPen(Qt::NoPen);
    painter.setBrush(shade);
    painter.drawRoundedRect(frame.translated(0, 1.5), radius, radius);
    // The outline shows where the card and its fields are against the list, in either theme.
    painter.setBrush(palette().color(QPalette::Base));
    painter.setPen(QPen(Theme::Color(QStringLiteral("ControlStrongStrokeColorDefaultBrush"), palette()), 1));
    painter.drawRoundedRect(frame, radius, radius);
}

bool TodoCard::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::ToolTip && watched == m_tagsField) {
        // The chips let the pointer through to the field (a click on one opens the tags): the field
        // shows the tooltip of the chip under the pointer, the whole title of a cut one.
        const auto* help = static_cast<QHelpEvent*>(event);
        const QPoint at = m_tagChips->mapFrom(m_tagsField, help->pos());
        for (TagChip* chip : m_tagChips->findChildren<TagChip*>(Qt::FindDirectChildrenOnly)) {
            if (chip->geometry().contains(at) && !chip->toolTip().isEmpty()) {
                QToolTip::showText(help->globalPos(), chip->toolTip(), chip);
                return true;
            }
        }
    }
    if (type == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        const bool real = reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
        if (watched == m_title && real && m_titleFind->isHidden() && !m_retention->IsPending())
            CommitTitle();
        else if (watched == m_notesBox && real)
            FinishNotesEditing();
        else if (watched == m_entryBox && real)
            CloseEntry();
    } else if (type == QEvent::KeyPress && watched == m_entryBox) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            key->accept();
            CloseEntry();
            m_title->setFocus(Qt::OtherFocusReason);
            return true;
        }
    } else if (type == QEvent::Enter || type == QEvent::Leave || type == QEvent::Hide) {
        // A row that hides under the pointer gets no leave: its clear button is put out of sight with
        // it, or it would come back shown with the row.
        QToolButton* clear = watched == m_whenRow       ? m_whenClear
                             : watched == m_deadlineRow ? m_deadlineClear
                             : watched == m_personRow   ? m_personClear
                                                        : nullptr;
        if (clear)
            if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(clear->graphicsEffect()))
                effect->setOpacity(type == QEvent::Enter ? 1.0 : 0.0);
        if (type == QEvent::Hide && !event->spontaneous())
            if (auto* button = qobject_cast<QAbstractButton*>(watched); button && ActionButtons().contains(button))
                KeepFocusFrom(*this, button);
    }
    return QWidget::eventFilter(watched, event);
}

void TodoCard::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    QWidget* target = m_lastFocus && m_lastFocus->isVisibleTo(this) && m_lastFocus->isEnabled() ? m_lastFocus.data()
                                                                                               : m_title;
    if (target && target->isVisibleTo(this))
        target->setFocus(event->reason());
}

void TodoCard::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange)
        return;
    // The glyphs are pictures tinted in the colours of the palette they were drawn in, and the row keeps
    // its card from one opening to the next: each is drawn again in the new colours. Render draws the
    // When glyph and the tag chips again.
    for (QAbstractButton* button : ActionButtons())
        TintGlyph(static_cast<QToolButton*>(button));
    for (QToolButton* clear : {m_whenClear, m_deadlineClear, m_personClear})
        TintGlyph(clear);
    Render();
}

// ---- checklist entry ----

void TodoCard::OpenEntry()
{
    // the entry takes the focus before the button that had it hides
    m_entryFrame->show();
    m_entryBox->setFocus(Qt::OtherFocusReason);
    m_addChecklist->hide();
}

void TodoCard::CloseEntry()
{
    if (!m_entryFrame)
        return;
    m_entryFrame->hide();
    if (m_checklist)
        m_addChecklist->setVisible(m_checklist->Rows().isEmpty());
}

// ---- field popups ----

void TodoCard::OnFieldButton(QAbstractButton* button, CardProperty property)
{
    if (!button)
        return;
    std::optional<QString> label;
    if (button == m_addWhen)
        label = Text("Card_WhenField");
    else if (button == m_addDeadline)
        label = Text("Card_DeadlineField");
    else if (button == m_addTags)
        label = Text("Card_TagsField");
    OpenField(property, button, label);
}

void TodoCard::OpenPersonPicker()
{
    QToolButton* anchor = m_personRow->isHidden() ? m_addPerson : m_personField;
    OpenPersonPickerAt(anchor, Qt::TabFocusReason);
}

void TodoCard::OpenTagPicker()
{
    OnFieldButton(m_tagsField->isHidden() ? m_addTags : m_tagsField, CardProperty::Tags);
}

void TodoCard::OpenPersonPickerAt(QAbstractButton* anchor, Qt::FocusReason reason)
{
    if (!anchor)
        return;
    anchor->setFocusPolicy(Qt::StrongFocus);
    anchor->setFocus(reason);
    OpenField(CardProperty::Person, anchor,
              anchor == m_addPerson ? std::optional(Text("Card_PersonField")) : std::nullopt);
}

void TodoCard::ResetFields()
{
    if (m_layoutCancel) {
        const std::function<void()> cancel = std::move(m_layoutCancel);
        m_layoutCancel = nullptr;
        cancel();
    }
    if (m_popupClosed)
        disconnect(m_popupClosed);
    m_popupClosed = {};
    // Left open, the popup would stay where the card was, still editing a to-do the card has let go.
    if (const QPointer<PopupHost> popup = std::exchange(m_popup, nullptr); popup && popup->IsOpen())
        popup->close();
    if (m_restoreAnchor) {
        const std::function<void()> restore = std::move(m_restoreAnchor);
        m_restoreAnchor = nullptr;
        restore();
    }
    m_popupOpen = false;
}

void TodoCard::KeepPopupAnchored()
{
    if (!m_popup || !m_popup->IsOpen())
        return;
    // A field's button and the field that shows its value take turns: the tag picker's first pick puts
    // the tags row where the Tags button was, its last removal brings the button back. A popup closes
    // with its anchor, so the one open goes on at whichever of the two the card shows now.
    const std::pair<QWidget*, QWidget*> turns[] = {{m_addWhen, m_whenField},
                                                   {m_addDeadline, m_deadlineField},
                                                   {m_addPerson, m_personField},
                                                   {m_addTags, m_tagsField}};
    QWidget* anchor = m_popup->Anchor();
    for (const auto& [button, field] : turns) {
        if (anchor != button && anchor != field)
            continue;
        QWidget* other = anchor == button ? field : button;
        if (anchor->isVisibleTo(this) || !other->isVisibleTo(this))
            return;
        // Laid out now, so that the popup is placed where the field stands, not where it will.
        layout()->activate();
        m_popup->ShowAt(other, PopupHost::Placement::Below);
        return;
    }
}

void TodoCard::OpenField(CardProperty property, QAbstractButton* anchor, const std::optional<QString>& label)
{
    if (m_popupOpen || !m_item || !m_item->CardHost())
        return;
    ResetFields();
    auto* tool = qobject_cast<QToolButton*>(anchor);
    if (label && tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull()) {
        tool->setText(*label);
        tool->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        tool->setAutoRaise(false);
        QPointer<QToolButton> guard(tool);
        m_restoreAnchor = [guard] {
            if (!guard)
                return;
            guard->setToolButtonStyle(Qt::ToolButtonIconOnly);
            guard->setText(QString());
            guard->setAutoRaise(true);
        };
    }
    m_popupOpen = true;
    Logging::AppLog::CardWindowReturn(m_logger, QStringLiteral("opened"));
    PopupHost* popup = nullptr;
    TodoItem* item = m_item;
    try {
        popup = item->CardHost()->OpenProperty(item, property, anchor);
    } catch (...) {
        Failed(QStringLiteral("open field"), std::current_exception());
    }
    if (!popup) {
        ResetFields();
        return;
    }
    QPointer<TodoItem> openedFor(item);
    m_popup = popup;
    m_popupClosed = connect(popup, &PopupHost::closed, this, [this, openedFor] { OnPopupClosed(openedFor); });
}

void TodoCard::OnPopupClosed(TodoItem* openedFor)
{
    if (m_popupClosed)
        disconnect(m_popupClosed);
    m_popupClosed = {};
    m_popup = nullptr;
    m_popupOpen = false;
    if (m_restoreAnchor) {
        const std::function<void()> restore = std::move(m_restoreAnchor);
        m_restoreAnchor = nullptr;
        restore();
    }
    Logging::AppLog::CardWindowReturn(m_logger, QStringLiteral("closed"));
    QPointer<TodoItem> expected(openedFor);
    m_layoutCancel = Views::CardLayout::After(
        this,
        [this, expected] {
            return expected && m_item == expected && m_title->isVisible() && m_title->width() > 0 &&
                   m_title->height() > 0;
        },
        [this] {
            m_layoutCancel = nullptr;
            ReturnFromPopup();
            Logging::AppLog::CardWindowReturn(m_logger, QStringLiteral("return-layout"));
        });
}

void TodoCard::ReturnFromPopup()
{
    // While the popup closes the keyboard is still in it; Qt then hands it back to the widget of the
    // card's window that had it before.
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != window())
        focus = window()->focusWidget();
    const bool inside = Views::CardLook::Within(focus, this);
    if (focus && focus->isVisible()) {
        // The keyboard went on elsewhere in the window (a click there closed the popup): the title takes
        // it back.
        if (!inside)
            FocusTitle();
        return;
    }
    // A widget that went while the popup was open (the Tags button that gave way to the tags row) would
    // leave the keyboard on a hidden widget: it goes to what took that widget's place, else the title.
    if (auto* button = qobject_cast<QAbstractButton*>(focus); inside && button && ActionButtons().contains(button))
        if (QWidget* target = FocusAfterHiding(*this, button); target && target != m_title) {
            target->setFocus(Qt::TabFocusReason);
            if (target->hasFocus())
                return;
        }
    FocusTitle();
}

} // namespace Quillmere::Tasks::App::Controls
