/*
 * Builds the settings page: a tab bar over one scroll area whose four panels are shown one at a
 * time. The constructor creates all controls first and connects them afterwards, because the
 * handlers use m_controls and the finished widgets. Theme, logbook, grouping and shortcut changes
 * are passed to SettingsControls, which is attached when the page is shown; the language is
 * handled here, with its own guard flags and restart notice. The tags flyout is filled just before
 * it opens, by a function that can be replaced.
 */
#include "Quillmere.Tasks.App/Settings/SettingsPage.h"

#include "Quillmere.Navigation/CursorNavigation.h"
#include "Quillmere.Tasks.App/Controls/Automation.h"
#include "Quillmere.Tasks.App/Lists/OpenData.h"
#include "Quillmere.Tasks.App/Controls/AppLanguage.h"
#include "Quillmere.Tasks.App/Controls/ChoiceBoxAccessibility.h"
#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.App/Controls/InfoBar.h"
#include "Quillmere.Tasks.App/Controls/LogFolderButton.h"
#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Settings/TagsPane.h"
#include "Quillmere.Tasks.App/Settings/KeyboardHelpWindow.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Controls/UiActionFailure.h"
#include "Quillmere.Tasks.App/Settings/SettingsControls.h"
#include "Quillmere.Tasks.App/Controls/TabAccessibility.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabBar>
#include <QVBoxLayout>

namespace Quillmere::Tasks::App {

namespace {

QVBoxLayout* Column(QWidget* widget, int spacing = 12)
{
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// Makes a named, empty container with its layout in place, so content can be added later without
// changing the page's own layout.
QWidget* Host(const QString& name, QWidget* parent)
{
    auto* host = new QWidget(parent);
    host->setObjectName(name);
    Column(host);
    return host;
}

QLabel* Heading(const QString& key, QWidget* parent)
{
    auto* label = new QLabel(Strings::Get(key), parent);
    // Keeps QLabel from guessing the format: a translated text that looks like markup is shown as
    // written.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// The first widget inside the container that takes the keyboard focus, or none.
QWidget* FirstFocusable(QWidget* container)
{
    if (container == nullptr)
        return nullptr;
    // The search covers all levels below the container. Visibility is judged relative to the
    // container, so a control in a panel that is itself hidden can still be found, while one
    // hidden inside the panel is passed over. Widgets that take focus by click alone do not count.
    for (QWidget* child : container->findChildren<QWidget*>()) {
        if (child->focusPolicy() & Qt::TabFocus && child->isEnabled() && child->isVisibleTo(container))
            return child;
    }
    return nullptr;
}

struct Choice {
    const char* Tag;
    const char* TextKey;
};

} // namespace

SettingsPage::SettingsPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SettingsPage"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(40, 28, 40, 12);
    root->setSpacing(12);

    m_failureBar = new Controls::InfoBar(this);
    m_failureBar->setObjectName(QStringLiteral("SettingsFailureNotice"));
    root->addWidget(m_failureBar);

    Controls::TabAccessibility::Install(); // a hidden or unfocused bar's current tab reports no keyboard
    m_sectionBar = new QTabBar(this);
    m_sectionBar->setObjectName(QStringLiteral("SettingsSectionBar"));
    m_sectionBar->setDrawBase(false);
    m_sectionBar->setExpanding(false);
    const char* tabs[][2] = {{"GeneralTab", "Settings_General"},
                             {"AccountTab", "Settings_Account"},
                             {"QuickEntryTab", "Settings_QuickEntry"},
                             {"SourcesTab", "Settings_Sources"}};
    for (const auto& tab : tabs) {
        const int index = m_sectionBar->addTab(Strings::Get(QString::fromLatin1(tab[1])));
        // A tab is not a widget and has no object name, so its name is kept as tab data.
        m_sectionBar->setTabData(index, QString::fromLatin1(tab[0]));
        m_sectionBar->setTabToolTip(index, Strings::Get(QString::fromLatin1(tab[1])));
    }
    root->addWidget(m_sectionBar);

    m_scroll = new QScrollArea(this);
    m_scroll->setAccessibleName(Strings::Get(QStringLiteral("Shell_Settings"))); // it takes focus: named
    m_scroll->setObjectName(QStringLiteral("SettingsScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_panels = new QWidget(m_scroll);
    auto* panels = Column(m_panels, 0);
    m_generalPanel = new QWidget(m_panels);
    m_generalPanel->setObjectName(QStringLiteral("GeneralPanel"));
    m_accountPanel = new QWidget(m_panels);
    m_accountPanel->setObjectName(QStringLiteral("AccountPanel"));
    m_quickEntryPanel = new QWidget(m_panels);
    m_quickEntryPanel->setObjectName(QStringLiteral("QuickEntryPanel"));
    m_sourcesHost = Host(QStringLiteral("SourcesHost"), m_panels);
    panels->addWidget(m_generalPanel);
    panels->addWidget(m_accountPanel);
    panels->addWidget(m_quickEntryPanel);
    panels->addWidget(m_sourcesHost);
    // Takes up the spare height, so the one visible panel stays at the top instead of being
    // stretched.
    panels->addStretch(1);
    m_scroll->setWidget(m_panels);
    root->addWidget(m_scroll, 1);

    auto* account = Column(m_accountPanel, 24);
    m_accountHost = Host(QStringLiteral("AccountHost"), m_accountPanel);
    m_backupHost = Host(QStringLiteral("BackupHost"), m_accountPanel);
    account->addWidget(m_accountHost);
    account->addWidget(m_backupHost);

    // Both builders only create and lay out controls; the connections follow once everything
    // exists. ReflectLanguage also runs before the language box is connected, so filling and
    // preselecting it saves nothing.
    BuildGeneral();
    BuildQuickEntry();

    m_tagsFlyout = new Controls::PopupHost(QStringLiteral("SettingsPage"), this);
    m_tagsFlyout->setObjectName(QStringLiteral("TagsFlyout"));
    // Until the shell hands in its own, the flyout holds a tags pane over the open store.
    m_prepareTagsPane = [](Controls::PopupHost* flyout) {
        // Runs at each opening: content already in the flyout is kept, and while no store is open
        // no pane is made, so a later opening tries again.
        if (flyout->Content() != nullptr || !OpenData::Current().IsOpen())
            return;
        auto* pane = new Controls::TagsPane();
        pane->Bind(OpenData::Current().Store(), OpenData::Current().Clock());
        pane->setMinimumSize(320, 360);
        flyout->SetContent(pane);
    };
    connect(m_tagsButton, &QPushButton::clicked, this, [this] { OpenTags(m_tagsButton); });

    ReflectLanguage();
    connect(m_keyboardHelp, &QPushButton::clicked, this, [] { KeyboardHelpWindow::Show(); });
    // Created without a QObject parent, so this pointer is the sole owner. It has to exist before
    // the connections below, whose lambdas use it without a check.
    m_controls = std::make_unique<SettingsControls>(this);

    // Switching a radio button toggles two buttons, the old one off and the new one on. Reacting
    // only to the checked one handles the switch once, and clearing the group triggers nothing.
    connect(m_themeChoice, &QButtonGroup::buttonToggled, this, [this](QAbstractButton*, bool checked) {
        if (checked)
            m_controls->OnThemeChoiceChanged();
    });
    connect(m_logbookChoice, &QButtonGroup::buttonToggled, this, [this](QAbstractButton*, bool checked) {
        if (checked)
            m_controls->OnLogbookChoiceChanged();
    });
    connect(m_groupToday, &QCheckBox::stateChanged, this, [this] { m_controls->OnGroupTodayChanged(); });
    connect(m_language, &QComboBox::currentIndexChanged, this, &SettingsPage::OnLanguageChoiceChanged);
    connect(m_changeShortcut, &QPushButton::clicked, this,
            [this] { Navigation::CursorNavigation::FocusProgrammatically(m_shortcutBox); });
    connect(m_sectionBar, &QTabBar::currentChanged, this, &SettingsPage::OnSectionChanged);
    // Unnamed, the bar is read by its current tab: a new tab is a new name.
    connect(m_sectionBar, &QTabBar::currentChanged, m_sectionBar,
            [bar = m_sectionBar] { Controls::Automation::NameChanged(bar); });

    m_sectionBar->setCurrentIndex(0);
    // Adding the first tab already made it current, so setCurrentIndex(0) reports no change.
    // Without this direct call all four panels would stay visible together.
    OnSectionChanged();
}

// Detaches while the shortcut box still exists, since QWidget deletes the children only after this
// body. The Detach in the destructor of SettingsControls then finds nothing left to do.
SettingsPage::~SettingsPage()
{
    if (m_controls)
        m_controls->Detach();
}

// Fills the general panel from top to bottom; the order of the addWidget calls is the order on
// screen. Nothing is selected here: the stored values come later, from ReflectLanguage and from
// SettingsControls::Attach.
void SettingsPage::BuildGeneral()
{
    auto* general = Column(m_generalPanel, 16);

    general->addWidget(Heading(QStringLiteral("Settings_Theme"), m_generalPanel));
    m_themeBox = new QWidget(m_generalPanel);
    m_themeBox->setObjectName(QStringLiteral("ThemeChoice"));
    auto* themes = Column(m_themeBox, 4);
    m_themeChoice = new QButtonGroup(this);
    const Choice themeChoices[] = {
        {"Default", "Settings_ThemeDefault"}, {"Light", "Settings_ThemeLight"}, {"Dark", "Settings_ThemeDark"}};
    for (const Choice& choice : themeChoices) {
        auto* button = new QRadioButton(Strings::Get(QString::fromLatin1(choice.TextKey)), m_themeBox);
        button->setObjectName(QStringLiteral("Theme_") + QString::fromLatin1(choice.Tag));
        // The tag is the value that SettingsControls compares and parses, so it has to be one of
        // the names ParseThemeTag accepts. The visible text is translated and plays no part in it.
        button->setProperty("tag", QString::fromLatin1(choice.Tag));
        m_themeChoice->addButton(button);
        themes->addWidget(button);
    }
    general->addWidget(m_themeBox);

    general->addWidget(Heading(QStringLiteral("Settings_Language"), m_generalPanel));
    Controls::ChoiceBoxAccessibility::Install(); // before the box is built: it is read by its name
    m_language = new QComboBox(m_generalPanel);
    m_language->setObjectName(QStringLiteral("LanguageChoice"));
    // named by its heading: unnamed, the box would be read by its current entry
    m_language->setAccessibleName(Strings::Get(QStringLiteral("Settings_Language")));
    // The system entry carries an empty string as its data, where the other entries carry a
    // language code.
    m_language->addItem(Strings::Get(QStringLiteral("Settings_LanguageSystem")), QString());
    // The language names are not translated, so users can recognise their own whatever language
    // the program is running in.
    const char* languages[][2] = {
        {"en-US", "English"}, {"ru-RU", "Русский"}, {"de-DE", "Deutsch"}, {"es-ES", "Español"}, {"fr-FR", "Français"}};
    for (const auto& language : languages)
        m_language->addItem(QString::fromUtf8(language[1]), QString::fromLatin1(language[0]));
    m_language->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    general->addWidget(m_language, 0, Qt::AlignLeft);
    m_restartNotice = new QLabel(Strings::Get(QStringLiteral("Settings_LanguageRestart")), m_generalPanel);
    m_restartNotice->setObjectName(QStringLiteral("LanguageRestartNotice"));
    m_restartNotice->setTextFormat(Qt::PlainText);
    m_restartNotice->setWordWrap(true);
    // Hidden explicitly, or it would appear together with its parent; ReflectLanguageRestart
    // decides when it shows.
    m_restartNotice->setVisible(false);
    general->addWidget(m_restartNotice);

    general->addWidget(Heading(QStringLiteral("Settings_Logbook"), m_generalPanel));
    auto* logbookBox = new QWidget(m_generalPanel);
    logbookBox->setObjectName(QStringLiteral("LogbookChoice"));
    auto* logbook = Column(logbookBox, 4);
    m_logbookChoice = new QButtonGroup(this);
    const Choice logbookChoices[] = {{"Immediately", "Settings_LogbookImmediately"},
                                     {"Daily", "Settings_LogbookDaily"},
                                     {"Manually", "Settings_LogbookManually"}};
    for (const Choice& choice : logbookChoices) {
        auto* button = new QRadioButton(Strings::Get(QString::fromLatin1(choice.TextKey)), logbookBox);
        button->setObjectName(QStringLiteral("Logbook_") + QString::fromLatin1(choice.Tag));
        // This tag is passed on unchanged as the mode to store and is compared with the stored
        // mode when reflecting, so renaming one changes what is written.
        button->setProperty("tag", QString::fromLatin1(choice.Tag));
        m_logbookChoice->addButton(button);
        logbook->addWidget(button);
    }
    general->addWidget(logbookBox);

    m_groupToday = new QCheckBox(Strings::Get(QStringLiteral("Settings_GroupToday")), m_generalPanel);
    m_groupToday->setObjectName(QStringLiteral("GroupTodayBox"));
    general->addWidget(m_groupToday);

    auto* buttons = new QHBoxLayout;
    m_keyboardHelp = new QPushButton(Strings::Get(QStringLiteral("Settings_KeyboardHelp")), m_generalPanel);
    m_keyboardHelp->setObjectName(QStringLiteral("KeyboardHelpButton"));
    m_tagsButton = new QPushButton(Strings::Get(QStringLiteral("Settings_Tags")), m_generalPanel);
    m_tagsButton->setObjectName(QStringLiteral("TagsButton"));
    // The log files, for a user asked to send them along with a problem report.
    auto* logFolder = new Controls::LogFolderButton(m_generalPanel);
    logFolder->setObjectName(QStringLiteral("LogFolderButton"));
    buttons->addWidget(m_keyboardHelp);
    buttons->addWidget(m_tagsButton);
    buttons->addWidget(logFolder);
    buttons->addStretch(1);
    general->addLayout(buttons);

    m_updatesHost = Host(QStringLiteral("UpdatesHost"), m_generalPanel);
    general->addWidget(m_updatesHost);
}

// The box is a plain line edit here; it becomes a recorder of key presses only while
// SettingsControls is attached and filters its events.
void SettingsPage::BuildQuickEntry()
{
    auto* panel = Column(m_quickEntryPanel, 12);
    panel->addWidget(Heading(QStringLiteral("Settings_QuickEntryShortcut"), m_quickEntryPanel));
    m_shortcutBox = new QLineEdit(m_quickEntryPanel);
    m_shortcutBox->setObjectName(QStringLiteral("QuickEntryShortcut"));
    m_shortcutBox->setAccessibleName(Strings::Get(QStringLiteral("Settings_QuickEntryShortcut")));
    m_shortcutBox->setMaximumWidth(320);
    panel->addWidget(m_shortcutBox);
    m_shortcutNotice = new Controls::InfoBar(m_quickEntryPanel);
    m_shortcutNotice->setObjectName(QStringLiteral("ShortcutTakenNotice"));
    m_shortcutNotice->SetSeverity(Controls::InfoBar::Severity::Warning);
    // The notice reflects the state of the hot key, so ShowQuickEntryShortcut alone opens and
    // closes it; a user closing it would hide a state that still holds.
    m_shortcutNotice->SetClosable(false);
    panel->addWidget(m_shortcutNotice);
    m_changeShortcut = new QPushButton(Strings::Get(QStringLiteral("Settings_ChangeShortcut")), m_quickEntryPanel);
    m_changeShortcut->setObjectName(QStringLiteral("ChangeShortcutLink"));
    m_changeShortcut->setFlat(true);
    panel->addWidget(m_changeShortcut, 0, Qt::AlignLeft);
}

// The section's number is used directly as the tab index, so the values of Section must follow the
// order in which the constructor adds the tabs. OnSectionChanged and DownTarget count on the same
// order.
void SettingsPage::SelectSection(Section section)
{
    m_sectionBar->setCurrentIndex(static_cast<int>(section));
}

SettingsPage::Section SettingsPage::SelectedSection() const
{
    // A tab bar without a current tab reports -1, which is turned into section 0.
    return static_cast<Section>(std::max(0, m_sectionBar->currentIndex()));
}

void SettingsPage::OnSectionChanged()
{
    const int index = m_sectionBar->currentIndex();
    m_generalPanel->setVisible(index == 0);
    m_accountPanel->setVisible(index == 1);
    m_quickEntryPanel->setVisible(index == 2);
    m_sourcesHost->setVisible(index == 3);
}

// Gives the control that Down leads to from the section bar. The result can be null: a section
// whose host is still empty, or holds nothing that takes Tab focus, has no target, so the caller
// must check it.
QWidget* SettingsPage::DownTarget() const
{
    switch (m_sectionBar->currentIndex()) {
    case 0:
        // value(0) gives null for an empty list, where indexing would be out of range.
        return m_themeChoice->buttons().value(0);
    case 1:
        return FirstFocusable(m_accountPanel);
    case 2:
        return m_shortcutBox;
    case 3:
        return FirstFocusable(m_sourcesHost);
    default:
        return nullptr;
    }
}

// Picks an anchor that is on screen. With the page hidden that is the caller's widget; with the
// general panel showing it is the tags button; in another section that button is hidden, so the
// section bar stands in.
void SettingsPage::ShowTags(QWidget* fallbackAnchor)
{
    if (!isVisible())
        OpenTags(fallbackAnchor);
    else if (m_generalPanel->isVisible())
        OpenTags(m_tagsButton);
    else
        OpenTags(m_sectionBar);
}

void SettingsPage::OpenTags(QWidget* anchor)
{
    // the pane goes in before the flyout is placed, so its size decides where the flyout fits
    if (m_prepareTagsPane)
        m_prepareTagsPane(m_tagsFlyout);
    m_tagsFlyout->ShowAt(anchor);
}

void SettingsPage::NotifyGroupTodayChanged()
{
    Q_EMIT GroupTodayChanged();
}

// ---- language ----

SettingsPage::StartLanguage& SettingsPage::TheStartLanguage()
{
    // One function shared by every page, created on first use, so it can be set before a page
    // exists.
    static StartLanguage startLanguage;
    return startLanguage;
}

// Set this before a page is constructed: the constructor already reads it for the restart notice,
// and setting it later does not refresh a page that is open.
void SettingsPage::SetStartLanguage(StartLanguage startLanguage)
{
    TheStartLanguage() = std::move(startLanguage);
}

// Selects the stored language without writing it back, then updates the notice. The constructor
// uses it for the first fill, and OnLanguageChoiceChanged uses it to undo a choice that could not
// be saved.
void SettingsPage::ReflectLanguage()
{
    const QString preference = AppLanguage::Preference(AppSettings::Current().Language);
    m_reflectingLanguage = true;
    for (int i = 0; i < m_language->count(); ++i) {
        // Both sides pass through Preference, so the stored value and the entry are compared in
        // the same form. If no entry matches, the box keeps its present selection.
        if (AppLanguage::Preference(m_language->itemData(i).toString()) == preference) {
            m_language->setCurrentIndex(i);
            break;
        }
    }
    m_reflectingLanguage = false;
    ReflectLanguageRestart(preference);
    // Set last, so index changes before the first reflection are not taken for a user's choice.
    m_languageReady = true;
}

// The notice compares the choice with the language the program started in, not with the previous
// choice. Starting in "de-DE", picking "fr-FR" shows it and going back to "de-DE" hides it again.
void SettingsPage::ReflectLanguageRestart(const QString& preference)
{
    const StartLanguage& startLanguage = TheStartLanguage();
    m_restartNotice->setVisible(preference != (startLanguage ? startLanguage() : QString()));
}

// Stores the user's choice. It ignores changes made by ReflectLanguage and an index of -1, which a
// combo box reports when nothing is selected.
void SettingsPage::OnLanguageChoiceChanged()
{
    if (!m_languageReady || m_reflectingLanguage || m_language->currentIndex() < 0)
        return;
    const QString preference = AppLanguage::Preference(m_language->currentData().toString());
    AppSettings& settings = AppSettings::Current();
    // Kept as an optional, so that a failed save can bring back a setting that had no value at
    // all.
    const std::optional<QString> previous = settings.Language;
    settings.Language = preference;
    try {
        settings.Save();
    } catch (...) {
        // Must come before ReflectLanguage, which reads the setting again and would otherwise
        // select the language that was not saved.
        settings.Language = previous;
        UiActionFailure::Report(QStringLiteral("SetLanguage"), std::current_exception(),
                                UiActionFailure::OnInfoBar(m_failureBar));
        ReflectLanguage();
        return;
    }
    ReflectLanguageRestart(preference);
}

// Attached when first shown (the page's loading); the shell detaches it before a restore and the
// destructor at the end. Hiding the page for a list keeps it attached.
void SettingsPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Does nothing while still attached, so repeated showing adds no second set of connections;
    // after a detach the next showing attaches again and refreshes the controls.
    m_controls->Attach();
}

} // namespace Quillmere::Tasks::App
