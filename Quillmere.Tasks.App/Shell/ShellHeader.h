#pragma once

#include "Quillmere.Tasks.App/Controls/ContentDialogService.h"
#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Controls/UiActionFailure.h"

#include <QFuture>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QToolButton;

namespace Quillmere::Tasks::App::Controls {
class AreaIcon;
class CardFocusRetention;
class NotesEditor;
class NotesTextBox;
class ProjectProgressGlyph;
class ViewSwitcher;
} // namespace Quillmere::Tasks::App::Controls

namespace Quillmere::Tasks::App {

// The header above the list: a glyph or an area's icon, or a project's progress mark, beside the title;
// the view switcher of the temporary views; the search bar of search lists; the list menu; the title's
// in-place rename; the notes of a shown project; and the dialogs that complete, cancel or delete the
// shown project, area or person. The list factory fills the texts through Show, the page calls
// ShowControls after it. Titles are user text and show as plain text.
//
// Writes go through ShellWrites over the open data: each is one writer job, and its effect comes back
// through the page's next rebuild. UI thread only.
class ShellHeader : public QWidget {
    Q_OBJECT

public:
    // A project, area or person list: its kind ("project", "area", "person") and id.
    struct Entity {
        QString Kind;
        QString Id;
        bool operator==(const Entity&) const = default;
    };

    // The object names of the header's keyboard stops, which it sets on them: whoever finds one by
    // name (a test, an accessibility walk) uses these.
    static constexpr const char* TitleEditorName = "TitleEditor";
    static constexpr const char* ProjectNotesBoxName = "ProjectNotesBox";
    static constexpr const char* SearchBoxName = "SearchBox";
    static constexpr const char* ListMenuButtonName = "ListMenuButton";

    explicit ShellHeader(QWidget* parent = nullptr);
    ~ShellHeader() override;

    // ---- wiring by the page ----
    // The key shown now (the page's current key).
    void SetCurrentKey(std::function<QString()> currentKey) { m_currentKey = std::move(currentKey); }
    // Whether the list area shows (false while the settings page shows).
    void SetListAreaShown(std::function<bool()> shown) { m_listAreaShown = std::move(shown); }
    // The dialogs of complete, cancel and delete; the real dialogs when none is set.
    void SetDialogs(std::shared_ptr<Controls::IContentDialogService> dialogs);
    // Where a failure of a header action shows (the list's info bar); logged in any case.
    void SetFailureShow(UiActionFailure::Show show) { m_failureShow = std::move(show); }
    // The list menu of a project or area list (the entity menus); none: the default list menu.
    using EntityMenuFactory = std::function<QMenu*(const QString& kind, const QString& id, QWidget* anchor)>;
    void SetEntityMenu(EntityMenuFactory factory) { m_entityMenu = std::move(factory); }
    // Where focus goes when the user ends a title edit with Enter or Escape (the list's rows); none:
    // the header keeps it. Without it, hiding the focused editor would hand focus to the notes box.
    void SetFocusAfterTitleEdit(std::function<void()> focus) { m_focusAfterTitleEdit = std::move(focus); }

    // The icon is hidden without a glyph, else shows the area's emoji when given, else the glyph; the
    // progress mark shows exactly when a progress is given (0 when none); the title is set as given, and
    // an open title edit in which the user has changed nothing takes it too.
    void Show(const std::optional<QString>& glyph, std::optional<double> progress, const QString& title,
              const std::optional<QString>& areaIcon);
    // The list menu, rename entries and notes box for the list of kind and id; notes are given for
    // project lists only. A changed list first leaves the notes of the previous one (written once).
    // Without a change, notes the user is editing stay as they are.
    void ShowControls(const QString& kind, const QString& id, const std::optional<QString>& notes, bool changed);

    // The project, area or person of the current key; none for any other key.
    std::optional<Entity> ShownEntity() const;
    static std::optional<Entity> EntityOf(const QString& key);

    // ---- title ----
    // Starts the rename of the shown project, area or person; false on any other list and while the
    // list area is hidden.
    bool BeginTitleEdit();
    // Selects the whole text of the title being edited, so that typing replaces it.
    void SelectEditedTitle();
    // Writes the trimmed title to the entity the edit began on while it is still the one shown; an
    // empty title, or one the user left as the edit found it, writes nothing. Ends the edit in any case.
    void CommitTitleEdit();
    // Ends the edit without a write.
    void CancelTitleEdit();
    bool IsEditingTitle() const { return m_editing.has_value(); }
    // Whether the title being edited is the one of the key's project, area or person.
    bool IsEditingTitleOf(const QString& key) const { return m_editing && m_editing == EntityOf(key); }

    // ---- notes ----
    Controls::NotesEditor& ProjectNotesEditor();
    // Made when first asked for or when a project first shows its notes.
    Controls::NotesTextBox* ProjectNotesBox() const { return const_cast<ShellHeader*>(this)->NotesBox(); }
    // The notes box when it has been made, else null; never makes it.
    Controls::NotesTextBox* MadeNotesBox() const { return m_notesBox; }
    // The notes last shown or written for the shown project.
    const QString& ShownNotes() const { return m_shownNotes; }
    const std::optional<QString>& NotesProjectId() const { return m_notesProjectId; }
    // The box lost focus: commits, unless the notes menu is open, a focus restore is pending or the
    // notes are being left.
    void OnNotesLostFocus();
    // Writes the notes when they differ from the shown ones.
    void CommitShownNotes();
    // Commits and forgets the project whose notes the box holds.
    void LeaveNotesProject();

    // Whether the focused widget of this window is, or lies in, a text input.
    bool FocusIsInTextInput() const;

    // ---- actions on the shown entity (the list menu's items and the entity menus) ----
    // The tag picker of the shown project or area at the list-menu button.
    QFuture<void> AddTags();
    // Completes (cancel: cancels) the shown project: at once without open to-dos, else after the
    // count dialog's primary answer.
    QFuture<void> CompleteProjectAsync(bool cancel);
    // Deletes the shown project, area or person after its dialog's primary answer.
    QFuture<void> DeleteListAsync();
    // Click handlers: run the action; a failure is logged and shown.
    void OnCompleteProject();
    void OnCancelProject();
    void OnDeleteList();

    Controls::AreaIcon* HeaderIcon() const { return m_icon; }
    Controls::ProjectProgressGlyph* HeaderProgress() const { return m_progress; }
    QLabel* TitleText() const { return m_title; }
    Controls::ViewSwitcher* ViewSwitcher() const { return m_switcher; }
    QWidget* SearchBar() const { return m_searchBar; }
    QLineEdit* SearchBox() const { return m_searchBox; }
    QLineEdit* TitleEditor() const { return m_titleEditor; }
    QToolButton* ListMenuButton() const { return m_listMenuButton; }
    QMenu* DefaultListMenu() const { return m_defaultListMenu; }
    QAction* LogCompletedItem() const { return m_logCompletedItem; }
    QAction* RenameItem() const { return m_renameItem; }
    QAction* DeleteListItem() const { return m_deleteListItem; }
    // The header's keyboard stops in the order Tab walks them, shown or not: the title editor, the
    // project notes box (once made), the search field and the list menu button. A project's or an
    // area's tags are set from the list menu; the header has no tags button of its own.
    QList<QWidget*> KeyboardStops() const;
    // The menu the list-menu button opens now: the default one, or an entity menu made for it.
    QMenu* CurrentListMenu() const { return m_currentListMenu; }
    // The tag picker's flyout of the last AddTags, while it exists.
    Controls::PopupHost* TagsFlyout() const { return m_tagsFlyout; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QFuture<void> AfterDialog(const QFuture<Controls::ContentDialogResult>& answer, std::function<void()> onPrimary);
    void Guard(const QString& action, const std::function<QFuture<void>()>& body);
    bool NotesBusy() const;
    void EndTitleEditByKey(bool commit);
    void FitNotesBox();
    Controls::NotesTextBox* NotesBox();
    void OpenListMenu();

    static constexpr int TitleRowSpacing = 12;

    std::function<QString()> m_currentKey;
    std::function<bool()> m_listAreaShown;
    std::shared_ptr<Controls::IContentDialogService> m_dialogs;
    UiActionFailure::Show m_failureShow;
    EntityMenuFactory m_entityMenu;
    std::function<void()> m_focusAfterTitleEdit;

    Controls::AreaIcon* m_icon = nullptr;
    Controls::ProjectProgressGlyph* m_progress = nullptr;
    QLabel* m_title = nullptr;
    QLineEdit* m_titleEditor = nullptr;
    Controls::ViewSwitcher* m_switcher = nullptr;
    QWidget* m_searchBar = nullptr;
    QLineEdit* m_searchBox = nullptr;
    QToolButton* m_listMenuButton = nullptr;
    QMenu* m_defaultListMenu = nullptr;
    QAction* m_logCompletedItem = nullptr;
    QAction* m_renameItem = nullptr;
    QAction* m_deleteListItem = nullptr;
    QHBoxLayout* m_notesRow = nullptr;
    Controls::NotesTextBox* m_notesBox = nullptr;
    Controls::NotesEditor* m_notesEditor = nullptr;
    Controls::CardFocusRetention* m_notesRetention = nullptr;
    QPointer<Controls::PopupHost> m_tagsFlyout;
    QPointer<QMenu> m_currentListMenu;

    // The entity whose controls show now (ShowControls), and the one a title edit began on.
    std::optional<Entity> m_controlsEntity;
    std::optional<Entity> m_editing;
    // The stored title the open edit holds unless the user changed it: the title it began with, or a
    // title shown meanwhile that the untouched editor took.
    QString m_editBase;
    QString m_shownNotes;
    std::optional<QString> m_notesProjectId;
    bool m_leaving = false;
    // Set while Enter or Escape ends the title edit: focus then moves on before the editor hides.
    bool m_endingByKey = false;
};

} // namespace Quillmere::Tasks::App
