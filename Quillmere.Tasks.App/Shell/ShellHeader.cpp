/*
 * Builds and runs the top of a list page: the title row with its in-place editor and menu, the
 * project notes and the search bar. Show refreshes icon, progress and title; ShowControls sets
 * which project, area or person the menu and notes belong to, and on a change of list first writes
 * the old project's notes. Title and notes edits end in CommitTitleEdit and CommitShownNotes,
 * which append a field write only for a real change. Completing and deleting run through Guard,
 * which reports their failures. ShownEntity asks for the current key at each call, while
 * m_controlsEntity holds what ShowControls last saw.
 */
#include "Quillmere.Tasks.App/Shell/ShellHeader.h"

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Tasks.App/Lists/OpenData.h"
#include "Quillmere.Tasks.App/Controls/AreaIcon.h"
#include "Quillmere.Tasks.App/Controls/MenuPlacement.h"
#include "Quillmere.Tasks.App/Cards/CardFocusRetention.h"
#include "Quillmere.Tasks.App/Cards/NotesEditor.h"
#include "Quillmere.Tasks.App/Cards/NotesTextBox.h"
#include "Quillmere.Tasks.App/Cards/NotesTextMenu.h"
#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Controls/ProjectProgressGlyph.h"
#include "Quillmere.Tasks.App/Lists/TagPicker.h"
#include "Quillmere.Tasks.App/Controls/Theme.h"
#include "Quillmere.Tasks.App/Shell/ViewSwitcher.h"
#include "Quillmere.Tasks.App/Controls/FutureWatch.h"
#include "Quillmere.Tasks.App/Keyboard/FocusContext.h"
#include "Quillmere.Tasks.App/Shell/People.h"
#include "Quillmere.Tasks.App/Shell/ShellWrites.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.Core/NotesText.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ContactQueries.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/TagTree.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPromise>
#include <QScopeGuard>
#include <QTextDocument>
#include <QtMath>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Quillmere::Tasks::App {

using Controls::ContentDialogButton;
using Controls::ContentDialogRequest;
using Controls::ContentDialogResult;

namespace {

QString Text(const char* key)
{
    return Strings::Get(QLatin1String(key));
}

// The tallest the project notes grow before they scroll.
constexpr int NotesMaxHeight = 120;

} // namespace

ShellHeader::ShellHeader(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ShellHeader"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* row = new QHBoxLayout();
    row->setSpacing(TitleRowSpacing);
    m_icon = new Controls::AreaIcon(this);
    m_icon->setObjectName(QStringLiteral("HeaderIcon"));
    m_icon->SetIconSize(24);
    m_icon->hide();
    m_progress = new Controls::ProjectProgressGlyph(this);
    m_progress->setObjectName(QStringLiteral("HeaderProgress"));
    m_progress->setFixedSize(22, 22);
    m_progress->hide();
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("TitleText"));
    m_title->setTextFormat(Qt::PlainText);
    QFont title = Controls::Theme::Font(QStringLiteral("SubtitleTextBlockFontSize"), font());
    title.setPixelSize(26);
    title.setWeight(QFont::DemiBold);
    m_title->setFont(title);
    // A long title wraps instead of widening the page past a narrow window.
    m_title->setWordWrap(true);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // A click on the title of a project, area or person starts its rename.
    m_title->installEventFilter(this);
    m_titleEditor = new QLineEdit(this);
    m_titleEditor->setObjectName(QLatin1String(TitleEditorName));
    m_titleEditor->setAccessibleName(Text("Card_Title.Name"));
    m_titleEditor->setFont(title);
    m_titleEditor->hide();
    m_titleEditor->installEventFilter(this);
    m_switcher = new Controls::ViewSwitcher(this);
    m_switcher->setObjectName(QStringLiteral("ViewSwitcher"));
    m_switcher->hide();

    m_listMenuButton = new QToolButton(this);
    m_listMenuButton->setObjectName(QLatin1String(ListMenuButtonName));
    m_listMenuButton->setText(QStringLiteral("\u2026"));
    m_listMenuButton->setToolTip(Text("ShellPage_ListMenu.ToolTip"));
    m_listMenuButton->setAccessibleName(Text("ShellPage_ListMenu.ToolTip")); // never the "…" it shows
    m_listMenuButton->setAutoRaise(true);
    // Reached with Tab but not focused by a click, so clicking the button does not by itself pull
    // focus out of an open title or notes edit.
    m_listMenuButton->setFocusPolicy(Qt::TabFocus);
    m_defaultListMenu = new QMenu(m_listMenuButton);
    m_defaultListMenu->setObjectName(QStringLiteral("ListMenu"));
    m_logCompletedItem = m_defaultListMenu->addAction(Text("ShellPage_LogCompleted.Text"));
    m_logCompletedItem->setObjectName(QStringLiteral("LogCompletedItem"));
    m_renameItem = m_defaultListMenu->addAction(Text("ShellPage_RenameList.Text"));
    m_renameItem->setObjectName(QStringLiteral("RenameItem"));
    m_deleteListItem = m_defaultListMenu->addAction(Text("ShellPage_DeleteList.Text"));
    m_deleteListItem->setObjectName(QStringLiteral("DeleteListItem"));
    // Both stay hidden until ShowControls finds a project, area or person to rename or delete.
    m_renameItem->setVisible(false);
    m_deleteListItem->setVisible(false);
    m_currentListMenu = m_defaultListMenu;
    connect(m_listMenuButton, &QToolButton::clicked, this, &ShellHeader::OpenListMenu);
    connect(m_renameItem, &QAction::triggered, this, [this] { BeginTitleEdit(); });
    connect(m_deleteListItem, &QAction::triggered, this, &ShellHeader::OnDeleteList);

    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addWidget(m_progress, 0, Qt::AlignVCenter);
    row->addWidget(m_title, 1, Qt::AlignVCenter);
    // Shares the title's stretch; only one of the two is visible at a time, so the editor opens in
    // the title's place.
    row->addWidget(m_titleEditor, 1, Qt::AlignVCenter);
    row->addWidget(m_switcher, 0, Qt::AlignVCenter);
    row->addWidget(m_listMenuButton, 0, Qt::AlignVCenter);
    column->addLayout(row);

    // The notes row holds the project notes box, made when a project first shows its notes.
    m_notesRow = new QHBoxLayout();
    m_notesRow->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_notesRow);

    m_searchBar = new QWidget(this);
    m_searchBar->setObjectName(QStringLiteral("SearchBar"));
    auto* search = new QHBoxLayout(m_searchBar);
    search->setContentsMargins(0, 0, 0, 0);
    m_searchBox = new QLineEdit(m_searchBar);
    m_searchBox->setObjectName(QLatin1String(SearchBoxName));
    m_searchBox->setAccessibleName(Text("Views_Search"));
    search->addWidget(m_searchBox);
    m_searchBar->hide();
    // The clear button (a style icon) is added when the search bar first shows.
    m_searchBar->installEventFilter(this);
    column->addWidget(m_searchBar);
}

// Makes the box at the first call and returns the same one after that. It starts hidden;
// ShowControls shows it.
Controls::NotesTextBox* ShellHeader::NotesBox()
{
    if (m_notesBox != nullptr)
        return m_notesBox;
    // The notes read as part of the page: no box of their own, the page's background (it follows the
    // theme through the inherited palette), lined up with the title's text, and only as tall as their
    // text, up to 120 pixels (then they scroll).
    m_notesBox = new Controls::NotesTextBox(this);
    m_notesBox->setObjectName(QLatin1String(ProjectNotesBoxName));
    m_notesBox->setAccessibleName(Text("Card_Notes.Name"));
    m_notesBox->setPlaceholderText(Text("ShellPage_ProjectNotes.PlaceholderText"));
    m_notesBox->setFrameShape(QFrame::NoFrame);
    m_notesBox->setAutoFillBackground(false);
    m_notesBox->viewport()->setBackgroundRole(QPalette::Window);
    m_notesBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_notesBox->hide();
    m_notesBox->installEventFilter(this);
    // Refits the height whenever the laid-out text changes size, as when a typed line wraps.
    connect(m_notesBox->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &ShellHeader::FitNotesBox);
    const int margin = qRound(m_notesBox->document()->documentMargin());
    // Indents by the progress glyph and the row's gap, less the document's own inner margin. With
    // a glyph of 22 and a margin of 4 that is 18 plus TitleRowSpacing, which puts the first letter
    // under the title's.
    m_notesRow->addSpacing(std::max(0, m_progress->width() + TitleRowSpacing - margin));
    m_notesRow->addWidget(m_notesBox, 1);
    // Made late, it still comes after the list menu button in the tab order, as it stands on screen.
    QWidget::setTabOrder(m_listMenuButton, m_notesBox);
    FitNotesBox();
    return m_notesBox;
}

// Lists the fields whether or not they are visible, so a caller has to skip hidden ones itself.
// The notes box is missing until it has been made.
QList<QWidget*> ShellHeader::KeyboardStops() const
{
    QList<QWidget*> stops{m_titleEditor};
    if (m_notesBox != nullptr)
        stops.append(m_notesBox);
    stops.append(m_searchBox);
    stops.append(m_listMenuButton);
    return stops;
}

ShellHeader::~ShellHeader()
{
    // The notes editor and its focus retention watch the box: they go before the box does.
    delete m_notesRetention;
    delete m_notesEditor;
    // The child widgets are destroyed by the base class after this body, when this object can no
    // longer handle their events, so the filters come off here.
    m_title->removeEventFilter(this);
    m_titleEditor->removeEventFilter(this);
    if (m_notesBox != nullptr)
        m_notesBox->removeEventFilter(this);
    m_searchBar->removeEventFilter(this);
}

// Optional: without a service, the first dialog makes a default one.
void ShellHeader::SetDialogs(std::shared_ptr<Controls::IContentDialogService> dialogs)
{
    m_dialogs = std::move(dialogs);
}

void ShellHeader::Show(const std::optional<QString>& glyph, std::optional<double> progress, const QString& title,
                       const std::optional<QString>& areaIcon)
{
    m_icon->setVisible(glyph.has_value());
    Controls::AreaIcon::Apply(m_icon, glyph.value_or(QString()), areaIcon);
    // A list without progress hides the glyph and resets it to zero, so no old fraction is left in
    // it.
    m_progress->setVisible(progress.has_value());
    m_progress->SetFraction(progress.value_or(0.0));
    // A title edit open on this list follows a title that changed underneath it (another device's
    // rename, pulled by the sync) for as long as the user has typed nothing: the editor then holds no
    // change of the user's, and ending the edit must not write the old name back over the new one.
    if (m_editing && title != m_editBase && m_titleEditor->text() == m_editBase) {
        // Setting the text drops the selection. If all of it was selected, it is selected again,
        // so the next typed letter still replaces the whole title.
        const bool wholeSelected =
            m_titleEditor->hasSelectedText() && m_titleEditor->selectedText() == m_titleEditor->text();
        m_titleEditor->setText(title);
        if (wholeSelected)
            m_titleEditor->selectAll();
        // The base moves along with the title. Opened on "Garden" and renamed elsewhere to "Yard",
        // the untouched editor and its base both become "Yard", and Enter writes nothing. Had the
        // user typed "Garden 2", editor and base would stay as they are, and Enter would write
        // "Garden 2".
        m_editBase = title;
    }
    m_title->setText(title);
}

void ShellHeader::ShowControls(const QString& kind, const QString& id, const std::optional<QString>& notes,
                               bool changed)
{
    // Writing the old notes in LeaveNotesProject may lead back here; such a nested call must not
    // replace the project id while it is still in use.
    if (m_leaving)
        return;
    // Must come before the id and text below are replaced, or the old project's notes would be
    // lost or written to the new one.
    if (changed)
        LeaveNotesProject();
    // Kinds other than the three in EntityOf give none, which hides rename and delete but leaves
    // the menu button.
    const std::optional<Entity> entity = EntityOf(kind + u':' + id);
    m_controlsEntity = entity;
    m_listMenuButton->setVisible(true);
    m_renameItem->setVisible(entity.has_value());
    m_deleteListItem->setVisible(entity.has_value());

    if (!notes) {
        if (m_notesBox != nullptr)
            m_notesBox->hide();
        return;
    }
    NotesBox()->show();
    // A refresh while the user edits the notes leaves the box as the user has it.
    if (!changed && NotesBusy())
        return;
    // CommitShownNotes compares the editor's text with this, so it has to hold the stored notes in
    // canonical form, not as they came in.
    m_shownNotes = Core::NotesText::Canonical(*notes);
    // Stays empty for anything but a project, and CommitShownNotes then writes nothing.
    m_notesProjectId = entity && entity->Kind == u"project" ? std::optional<QString>(entity->Id) : std::nullopt;
    ProjectNotesEditor().SetText(*notes);
}

// Splits a list key into kind and id: "project:42" gives project and 42. A key without a colon,
// with a second colon or with another kind gives none.
std::optional<ShellHeader::Entity> ShellHeader::EntityOf(const QString& key)
{
    const QStringList parts = key.split(u':');
    if (parts.size() != 2)
        return std::nullopt;
    if (parts[0] != u"project" && parts[0] != u"area" && parts[0] != u"person")
        return std::nullopt;
    return Entity{parts[0], parts[1]};
}

// Asks the callback each time, so the answer can be newer than m_controlsEntity. Without a
// callback there is no entity.
std::optional<ShellHeader::Entity> ShellHeader::ShownEntity() const
{
    return m_currentKey ? EntityOf(m_currentKey()) : std::nullopt;
}

// ---- title ----

bool ShellHeader::BeginTitleEdit()
{
    const std::optional<Entity> entity = ShownEntity();
    // Lists without an entity cannot be renamed, nor can any list while the list area is hidden.
    // The caller learns this from the false.
    if (!entity || (m_listAreaShown && !m_listAreaShown()))
        return false;
    // Remembers the entity the edit began on, because another list may be shown before the edit
    // ends.
    m_editing = entity;
    m_editBase = m_title->text();
    m_titleEditor->setText(m_editBase);
    m_title->hide();
    m_titleEditor->show();
    m_titleEditor->setFocus(Qt::OtherFocusReason);
    // Puts the cursor after the last letter with nothing selected; a caller that wants the title
    // replaced by typing calls SelectEditedTitle next.
    m_titleEditor->setCursorPosition(m_titleEditor->text().size());
    return true;
}

void ShellHeader::SelectEditedTitle()
{
    if (m_editing)
        m_titleEditor->selectAll();
}

// Runs on Enter and on loss of focus. Enter brings about both, as hiding the editor takes its
// focus; the second call finds m_editing empty and returns.
void ShellHeader::CommitTitleEdit()
{
    if (!m_editing)
        return;
    // Text and entity are copied before CancelTitleEdit, which clears m_editing. The text is
    // trimmed, so "  Home " over "Home" counts as unchanged, and blanks alone leave the title as
    // it was.
    const QString text = m_titleEditor->text().trimmed();
    const Entity entity = *m_editing;
    CancelTitleEdit();
    // Only while the entity the edit began on is still the one shown: a list shown meanwhile keeps
    // its title. Only a title the user changed is written: an editor still holding the title it
    // opened with (or last took from the store) writes nothing, whatever the header shows now.
    if (m_controlsEntity != entity || text.isEmpty() || text == m_editBase.trimmed() || text == m_title->text())
        return;
    // Shows the new title at once instead of waiting for the next Show.
    m_title->setText(text);
    ShellWrites::FromAppData().Append(ShellWrites::EntityType(entity.Kind), entity.Id, QStringLiteral("title"),
                                      Sync::Client::FieldJson::Of(text));
}

void ShellHeader::CancelTitleEdit()
{
    if (!m_editing)
        return;
    // Cleared first: hiding the focused editor makes it lose focus, which commits again.
    m_editing.reset();
    // Ended from the keyboard: focus moves on first, else hiding the editor hands it to the next
    // field of the header (the notes).
    if (m_endingByKey && m_titleEditor->hasFocus()) {
        // The callback may leave focus where it is; then the header itself takes it, so that
        // hiding the editor does not pass it on to the notes.
        if (m_focusAfterTitleEdit)
            m_focusAfterTitleEdit();
        if (m_titleEditor->hasFocus())
            setFocus(Qt::OtherFocusReason);
    }
    m_titleEditor->hide();
    m_title->show();
}

void ShellHeader::EndTitleEditByKey(bool commit)
{
    // Tells CancelTitleEdit to move focus. When an edit ends by losing focus, the focus has
    // already gone where the user put it and must stay there. The guard resets the flag even if
    // the commit throws.
    m_endingByKey = true;
    const auto clear = qScopeGuard([this] { m_endingByKey = false; });
    if (commit)
        CommitTitleEdit();
    else
        CancelTitleEdit();
}

// ---- notes ----

void ShellHeader::FitNotesBox()
{
    if (m_notesBox == nullptr)
        return;
    const QMargins margins = m_notesBox->contentsMargins();
    const int margin = qCeil(m_notesBox->document()->documentMargin());
    // The height of one line, so empty notes still show a full row to click into.
    const int line = m_notesBox->fontMetrics().lineSpacing() + 2 * margin;
    const int text = qCeil(m_notesBox->document()->size().height());
    // With a line spacing of 16, a margin of 4 and no contents margins, the least height is 24.
    // Text 60 high gives 60, and text 300 high is cut to 120 and scrolls.
    const int height = std::max(line, text) + margins.top() + margins.bottom();
    m_notesBox->setFixedHeight(std::min(height, NotesMaxHeight));
}

// Makes the editor and its focus retention together at the first call. Both hold the box, so
// NotesBox comes first.
Controls::NotesEditor& ShellHeader::ProjectNotesEditor()
{
    if (m_notesEditor == nullptr) {
        NotesBox();
        m_notesEditor =
            new Controls::NotesEditor(m_notesBox, m_notesBox, m_titleEditor, [this] { OnNotesLostFocus(); });
        m_notesEditor->setParent(this);
        // Tests isHidden, not isVisible: the box still counts as present while only a parent of it
        // is hidden.
        m_notesRetention = new Controls::CardFocusRetention(
            m_notesBox, [this] { return !m_notesBox->isHidden(); },
            [this](QWidget* element) -> std::optional<Controls::CardFieldEditor> {
                if (element == m_notesBox)
                    return m_notesEditor->FieldEditor();
                return std::nullopt;
            });
        m_notesRetention->setParent(this);
    }
    return *m_notesEditor;
}

// True while the user is in the notes, also when focus has left the box for the moment: a pending
// retention or an open text menu counts as editing. ShowControls then leaves the text alone.
bool ShellHeader::NotesBusy() const
{
    if (m_notesBox != nullptr && m_notesBox->hasFocus())
        return true;
    if (m_notesRetention != nullptr && m_notesRetention->IsPending())
        return true;
    return m_notesEditor != nullptr && m_notesEditor->Menu() != nullptr && m_notesEditor->Menu()->IsOpen();
}

// Called by the event filter and by the notes editor, so one loss of focus may arrive twice; the
// second finds the text equal to m_shownNotes and writes nothing.
void ShellHeader::OnNotesLostFocus()
{
    if (m_leaving)
        return;
    // An open menu or a pending retention means the edit goes on, so nothing is committed yet.
    if (m_notesEditor != nullptr && m_notesEditor->Menu() != nullptr && m_notesEditor->Menu()->IsOpen())
        return;
    if (m_notesRetention != nullptr && m_notesRetention->IsPending())
        return;
    CommitShownNotes();
}

void ShellHeader::CommitShownNotes()
{
    if (m_notesEditor == nullptr || !m_notesProjectId)
        return;
    const QString text = m_notesEditor->Text();
    if (text == m_shownNotes)
        return;
    // Set before the write, so a refresh or loss of focus set off by it does not write the same
    // text again.
    m_shownNotes = text;
    ShellWrites::FromAppData().Append(QStringLiteral("project"), *m_notesProjectId, QStringLiteral("notes"),
                                      Sync::Client::FieldJson::Of(text));
}

// Closes the notes of the project being left. The commit needs the project id, so the id is
// cleared only after it; m_leaving keeps focus changes and nested ShowControls calls out
// meanwhile.
void ShellHeader::LeaveNotesProject()
{
    m_leaving = true;
    const auto clear = qScopeGuard([this] { m_leaving = false; });
    CommitShownNotes();
    m_notesProjectId.reset();
    if (m_notesEditor != nullptr)
        m_notesEditor->ResetSession();
    if (m_notesRetention != nullptr)
        m_notesRetention->Clear();
}

bool ShellHeader::FocusIsInTextInput() const
{
    const QWidget* focused = QApplication::focusWidget();
    // Focus in another window, such as a dialog, does not count as typing in this page.
    if (focused == nullptr || focused->window() != window())
        return false;
    return Keyboard::FocusContext::Path(focused, {}).HasTextInput;
}

// ---- actions ----

void ShellHeader::OpenListMenu()
{
    QMenu* menu = m_defaultListMenu;
    // A person gets the default menu, and so does a project or area whose entity menu comes back
    // null.
    if (m_controlsEntity && m_controlsEntity->Kind != u"person" && m_entityMenu) {
        if (QMenu* entityMenu = m_entityMenu(m_controlsEntity->Kind, m_controlsEntity->Id, m_listMenuButton))
            menu = entityMenu;
    }
    m_currentListMenu = menu;
    Controls::MenuPlacement::Popup(menu, m_listMenuButton);
}

QFuture<void> ShellHeader::AddTags()
{
    const std::optional<Entity> entity = ShownEntity();
    if (!entity || entity->Kind == u"person")
        return Foundation::Async::Completed();
    const auto store = OpenData::Current().Store();
    // Stays empty if the store no longer has the entity; the picker then starts from what ParseIds
    // makes of no tags.
    std::optional<QString> tags;
    if (entity->Kind == u"project") {
        for (const auto& project : store->Projects())
            if (project.Id == entity->Id)
                tags = project.Tags;
    } else {
        for (const auto& area : store->Areas())
            if (area.Id == entity->Id)
                tags = area.Tags;
    }
    auto* picker = new Controls::TagPicker();
    picker->Bind(store, OpenData::Current().Clock(), ShellWrites::EntityType(entity->Kind), entity->Id,
                 Sync::Client::TagTree::ParseIds(tags));
    // Deleted later, not at once, because the old popup may still be in the middle of handling an
    // event.
    if (m_tagsFlyout)
        m_tagsFlyout->deleteLater();
    m_tagsFlyout = new Controls::PopupHost(QStringLiteral("ShellHeader.TagPicker"), this);
    m_tagsFlyout->SetContent(picker);
    connect(picker, &Controls::TagPicker::Dismissed, m_tagsFlyout.data(), &QWidget::hide);
    m_tagsFlyout->ShowAt(m_listMenuButton);
    if (auto* search = picker->findChild<QLineEdit*>())
        search->setFocus(Qt::OtherFocusReason);
    // Done as soon as the picker is open; the future does not wait for it to be dismissed.
    return Foundation::Async::Completed();
}

// Turns a dialog's answer into a plain future: onPrimary runs only for the primary button, other
// answers finish quietly, and a failure of the dialog or of onPrimary is passed on in the future.
QFuture<void> ShellHeader::AfterDialog(const QFuture<ContentDialogResult>& answer, std::function<void()> onPrimary)
{
    // Shared, because the handler may have to be copied and a QPromise can only be moved.
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    auto handle = [promise, onPrimary = std::move(onPrimary)](const QFuture<ContentDialogResult>& finished) {
        try {
            // A failed dialog rethrows here (a failed future also counts as cancelled).
            QFuture<ContentDialogResult>(finished).waitForFinished();
            // A cancelled dialog has no result to read, so the count is tested first.
            if (finished.resultCount() > 0 && finished.result() == ContentDialogResult::Primary)
                onPrimary();
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    };
    // An answer that is already there is handled at once, before this method returns.
    if (answer.isFinished())
        handle(answer);
    else
        Futures::OnFinished(this, answer, std::move(handle));
    return done;
}

QFuture<void> ShellHeader::CompleteProjectAsync(bool cancel)
{
    // The project is fixed here. Its id is captured by value, so an answer given after another
    // list was shown still applies to the project the dialog asked about.
    const std::optional<Entity> entity = ShownEntity();
    if (!entity || entity->Kind != u"project")
        return Foundation::Async::Completed();
    const QString id = entity->Id;
    const int open = ShellWrites::FromAppData().OpenTodos(id);
    // Nothing is left open, so there is nothing to ask about. With three open to-dos, the dialog
    // names the three instead.
    if (open == 0) {
        ShellWrites::FromAppData().CompleteProject(id, cancel);
        return Foundation::Async::Completed();
    }
    ContentDialogRequest request;
    request.Title = cancel ? Text("RowMenu_MarkCanceled") : Text("Project_CompleteTitle");
    request.Content = Strings::Plural(QStringLiteral("Project_CompleteContent"), open);
    request.PrimaryButtonText = cancel ? Text("RowMenu_MarkCanceled") : Text("Project_CompleteConfirm");
    request.CloseButtonText = Text("Dialog_Cancel");
    request.DefaultButton = ContentDialogButton::Primary;
    request.AutomationId = QStringLiteral("CompleteProjectDialog");
    if (!m_dialogs)
        m_dialogs = std::make_shared<Controls::ContentDialogService>();
    return AfterDialog(m_dialogs->ShowAsync(this, request),
                       [id, cancel] { ShellWrites::FromAppData().CompleteProject(id, cancel); });
}

QFuture<void> ShellHeader::DeleteListAsync()
{
    const std::optional<Entity> entity = ShownEntity();
    if (!entity)
        return Foundation::Async::Completed();
    const QString id = entity->Id;
    ContentDialogRequest request;
    request.PrimaryButtonText = Text("Dialog_Delete");
    request.CloseButtonText = Text("Dialog_Cancel");
    // Close is the default here, unlike in the completion dialog, so deleting takes a deliberate
    // choice.
    request.DefaultButton = ContentDialogButton::Close;
    std::function<void()> remove;
    // Each branch sets its texts and the matching action; the action runs only after the primary
    // button.
    if (entity->Kind == u"person") {
        // The person's own dialog texts (People::DeleteDialog), through the dialog service.
        const auto count =
            Sync::Client::Commands::ContactQueries::ContactTodoIds(OpenData::Current().Store().get(), id).size();
        request.Title = Text("People_DeleteTitle");
        request.Content = Strings::Plural(QStringLiteral("People_DeleteContent"), count);
        request.AutomationId = QStringLiteral("PersonDeleteDialog");
        remove = [id] { People::Delete(OpenData::Current().Clock(), id); };
    } else if (entity->Kind == u"project") {
        request.Title = Text("Project_DeleteTitle");
        request.Content = Text("Project_DeleteContent");
        request.AutomationId = QStringLiteral("DeleteProjectDialog");
        remove = [id] { ShellWrites::FromAppData().TrashProject(id); };
    } else {
        request.Title = Text("Area_DeleteTitle");
        request.Content = Text("Area_DeleteContent");
        request.AutomationId = QStringLiteral("DeleteAreaDialog");
        remove = [id] { ShellWrites::FromAppData().TrashArea(id); };
    }
    if (!m_dialogs)
        m_dialogs = std::make_shared<Controls::ContentDialogService>();
    return AfterDialog(m_dialogs->ShowAsync(this, request), std::move(remove));
}

// Catches failures in two places: body may throw before it returns a future, or the future may
// carry the exception. Either is reported once under the action's name.
void ShellHeader::Guard(const QString& action, const std::function<QFuture<void>()>& body)
{
    QFuture<void> future;
    try {
        future = body();
    } catch (...) {
        UiActionFailure::Report(action, std::current_exception(), m_failureShow);
        return;
    }
    auto report = [this, action](const QFuture<void>& finished) {
        try {
            QFuture<void> copy = finished; // waitForFinished is not const
            copy.waitForFinished();
        } catch (...) {
            UiActionFailure::Report(action, std::current_exception(), m_failureShow);
        }
    };
    // A finished future is reported at once; otherwise the report waits until it finishes.
    if (future.isFinished())
        report(future);
    else
        Futures::OnFinished(this, future, std::move(report));
}

void ShellHeader::OnCompleteProject()
{
    Guard(QStringLiteral("CompleteProject"), [this] { return CompleteProjectAsync(false); });
}

void ShellHeader::OnCancelProject()
{
    Guard(QStringLiteral("CancelProject"), [this] { return CompleteProjectAsync(true); });
}

void ShellHeader::OnDeleteList()
{
    Guard(QStringLiteral("DeleteList"), [this] { return DeleteListAsync(); });
}

// Handles the events of the child widgets watched by this header. Enter and Escape in the title
// editor are consumed; the other events handled here still reach their widget.
bool ShellHeader::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_titleEditor) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                EndTitleEditByKey(true);
                return true;
            }
            if (key == Qt::Key_Escape) {
                // Clears m_editing before the editor loses focus, so the loss of focus that
                // follows does not commit the abandoned text.
                EndTitleEditByKey(false);
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            CommitTitleEdit();
        }
    } else if (watched == m_notesBox && event->type() == QEvent::FocusOut) {
        OnNotesLostFocus();
    } else if (watched == m_title && event->type() == QEvent::MouseButtonRelease) {
        // Does nothing for lists that BeginTitleEdit refuses, so the title needs no test of its
        // own here.
        BeginTitleEdit();
    } else if (watched == m_searchBar && event->type() == QEvent::Show && !m_searchBox->isClearButtonEnabled()) {
        m_searchBox->setClearButtonEnabled(true);
        // The box's only button is the clear button, an icon without a text of its own.
        for (QToolButton* button : m_searchBox->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
            button->setAccessibleName(Text("Views_SearchClear.Name"));
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace Quillmere::Tasks::App
