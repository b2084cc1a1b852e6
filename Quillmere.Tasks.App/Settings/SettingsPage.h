#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace Quillmere::Tasks::App {

namespace Controls {
class InfoBar;
class PopupHost;
} // namespace Controls

class SettingsControls;

// The settings page the shell shows for the key "settings": a section bar ("GeneralTab", "AccountTab",
// "QuickEntryTab" and the sources item) over one scroll area whose panels follow the selected item.
// The general panel holds the general settings (theme, language with its restart notice, logbook
// mode, grouping of Today, the keyboard-help and tags buttons); the Quick Entry panel the shortcut
// recorder ("QuickEntryShortcut") and its notice. UI thread only.
//
// The account, backup, sources and update sections are separate widgets that plug into the hosts
// below: each host is an empty container with a zero-margin QVBoxLayout; add the section with
// `page->AccountHost()->layout()->addWidget(section)`. The account host sits first in the account
// panel (so its first control is the first focus target of that section), the backup host below it;
// the update host at the end of the general panel; the sources host is the whole sources section.
class SettingsPage : public QWidget {
    Q_OBJECT

public:
    enum class Section { General = 0, Account = 1, QuickEntry = 2, Sources = 3 };

    explicit SettingsPage(QWidget* parent = nullptr);
    ~SettingsPage() override;

    // The "language" setting as the program read it at start (normalised), which a new choice is
    // compared with to tell whether a restart is needed. The host hands it in at start; before that
    // it is the empty text.
    using StartLanguage = std::function<QString()>;
    static void SetStartLanguage(StartLanguage startLanguage);

    // Section hosts (see above).
    QWidget* AccountHost() const { return m_accountHost; }
    QWidget* BackupHost() const { return m_backupHost; }
    QWidget* SourcesHost() const { return m_sourcesHost; }
    QWidget* UpdatesHost() const { return m_updatesHost; }

    // The section bar.
    void SelectSection(Section section);
    Section SelectedSection() const;
    // The scroll area's downward focus target for the section shown: the first theme button, the
    // first focusable widget of the account panel or of the sources section, or the shortcut box.
    QWidget* DownTarget() const;

    // Opens the tags flyout: at the fallback anchor when the page is not visible, else at the tags
    // button while the general panel shows and at the section bar otherwise.
    void ShowTags(QWidget* fallbackAnchor);
    // Fills the tags flyout each time it opens (the shell hands in its tag pane builder); may be empty.
    using PrepareTagsPaneCallback = std::function<void(Controls::PopupHost* flyout)>;
    void SetPrepareTagsPane(PrepareTagsPaneCallback callback) { m_prepareTagsPane = std::move(callback); }

    // The companion that reads and writes the general settings; the shell detaches it before a restore.
    SettingsControls& Controls() const { return *m_controls; }

    void NotifyGroupTodayChanged();

    // The page's widgets, for the companion and the tests.
    QTabBar* SectionBar() const { return m_sectionBar; }
    QScrollArea* ScrollArea() const { return m_scroll; }
    QWidget* GeneralPanel() const { return m_generalPanel; }
    QWidget* AccountPanel() const { return m_accountPanel; }
    QWidget* QuickEntryPanel() const { return m_quickEntryPanel; }
    QButtonGroup* ThemeChoice() const { return m_themeChoice; }
    QWidget* ThemeChoiceBox() const { return m_themeBox; }
    QComboBox* LanguageChooser() const { return m_language; }
    QLabel* RestartNotice() const { return m_restartNotice; }
    QButtonGroup* LogbookChoice() const { return m_logbookChoice; }
    QCheckBox* GroupTodayBox() const { return m_groupToday; }
    QLineEdit* ShortcutBox() const { return m_shortcutBox; }
    Controls::InfoBar* ShortcutNotice() const { return m_shortcutNotice; }
    QPushButton* ChangeShortcutLink() const { return m_changeShortcut; }
    QPushButton* KeyboardHelpButton() const { return m_keyboardHelp; }
    QPushButton* TagsButton() const { return m_tagsButton; }
    Controls::PopupHost* TagsFlyout() const { return m_tagsFlyout; }
    // The page's own notice for a general setting that could not be changed.
    Controls::InfoBar* FailureBar() const { return m_failureBar; }

    // The language: selects the item of the saved preference and updates the restart notice.
    void ReflectLanguage();
    // The restart notice shows while the preference differs from the one the program started with.
    void ReflectLanguageRestart(const QString& preference);

Q_SIGNALS:
    // The grouping of Today was changed and saved.
    void GroupTodayChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    static StartLanguage& TheStartLanguage();
    void BuildGeneral();
    void BuildQuickEntry();
    void OnSectionChanged();
    void OnLanguageChoiceChanged();
    void OpenTags(QWidget* anchor);

    QTabBar* m_sectionBar = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_panels = nullptr;
    QWidget* m_generalPanel = nullptr;
    QWidget* m_accountPanel = nullptr;
    QWidget* m_quickEntryPanel = nullptr;
    QWidget* m_sourcesHost = nullptr;
    QWidget* m_accountHost = nullptr;
    QWidget* m_backupHost = nullptr;
    QWidget* m_updatesHost = nullptr;
    QWidget* m_themeBox = nullptr;
    QButtonGroup* m_themeChoice = nullptr;
    QComboBox* m_language = nullptr;
    QLabel* m_restartNotice = nullptr;
    QButtonGroup* m_logbookChoice = nullptr;
    QCheckBox* m_groupToday = nullptr;
    QLineEdit* m_shortcutBox = nullptr;
    Controls::InfoBar* m_shortcutNotice = nullptr;
    QPushButton* m_changeShortcut = nullptr;
    QPushButton* m_keyboardHelp = nullptr;
    QPushButton* m_tagsButton = nullptr;
    Controls::PopupHost* m_tagsFlyout = nullptr;
    Controls::InfoBar* m_failureBar = nullptr;
    PrepareTagsPaneCallback m_prepareTagsPane;
    std::unique_ptr<SettingsControls> m_controls;
    bool m_languageReady = false;
    bool m_reflectingLanguage = false;
};

} // namespace Quillmere::Tasks::App
