#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.App/Controls/ElidedButton.h"
#include "Quillmere.Tasks.Sync.Client/Commands/QuickEntryDraft.h"

#include <QStringList>
#include <QWidget>

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace Quillmere::Foundation {
class TimeProvider;
}

namespace Quillmere::Navigation {
class NavigationSession;
}

namespace Quillmere::Tasks::App {

class DraftChecklist;
class QuickEntryChoices;

namespace Controls {
class PopupHost;
}

// The small always-on-top window in which a to-do is written from anywhere: title, notes, checklist,
// destination, When with reminder, deadline and tags. Enter in the title (or Ctrl+Enter anywhere)
// saves through the saver and closes at once; Esc, Cancel or closing otherwise discards the draft.
// The pickers open from the buttons, the chips and their chords; the arrow keys walk the window's
// elements. The buttons stand on one line where a language's words fit it, else on two. The height follows the content between 194 and 400 DIPs. The window has no system frame, so
// it paints its own border. UI thread only.
class QuickEntryWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int Width = 600;
    static constexpr int MinHeight = 194;
    static constexpr int MaxHeight = 400;

    // What a save hands on: the draft, the day it was saved for, and what is needed to show it again
    // (the destination's and the tags' titles).
    struct Saved {
        Sync::Client::Commands::QuickEntryDraft Draft;
        Foundation::Date Today;
        QString DestinationTitle;
        QStringList TagTitles;
    };
    using Saver = std::function<void(const Saved& saved)>;

    // Without a saver the window posts to the open store's writer (the store-not-open error when
    // there is none); without a time the store's time decides "today". The choices take the open
    // store and clock; without them the destination and tag pickers report the store-not-open error.
    explicit QuickEntryWindow(Saver saver = nullptr, std::shared_ptr<Foundation::TimeProvider> time = nullptr,
                              QWidget* parent = nullptr);
    ~QuickEntryWindow() override;

    // Centres the window on the pointer's display at 600 x 194 DIPs and remembers the display's scale.
    void Place();
    // Places at a given physical rectangle and scale (what Place computes).
    void PlaceAt(const QRect& physical, double scale, double devicePixelRatio);
    double Scale() const { return m_scale; }

    // Fills the window with a draft that could not be saved, so the user can try again.
    void Restore(const Saved& saved);

    QLineEdit* TitleBox() const { return m_title; }
    QPlainTextEdit* NotesBox() const { return m_notes; }
    QPushButton* SaveButton() const { return m_save; }
    QPushButton* CancelButton() const { return m_cancel; }
    QPushButton* DestinationButton() const { return m_destination; }
    QPushButton* WhenButton() const { return m_whenButton; }
    QPushButton* DeadlineButton() const { return m_deadlineButton; }
    QPushButton* TagsButton() const { return m_tagsButton; }
    QPushButton* AddChecklistButton() const { return m_addChecklist; }
    QWidget* ChosenRow() const { return m_chosenRow; }
    QPushButton* WhenChip() const { return m_whenChip; }
    QPushButton* DeadlineChip() const { return m_deadlineChip; }
    QPushButton* TagsChip() const { return m_tagsChip; }
    // The picker popup opened last while it is open.
    Controls::PopupHost* OpenPopup() const;
    QuickEntryChoices& Choices() const { return *m_choices; }
    DraftChecklist& Checklist() const { return *m_checklist; }

    // Refits the height to the content.
    void Fit();
    // The fitting rule: bar + content DIPs clamped to 194..400, times the scale rounded with halves to
    // even; none when that differs from the current pixel height by less than 2.
    static std::optional<int> FitHeight(double barHeight, double contentHeight, double scale, int currentPixels);
    // Notes line ends: CR LF, then lone CR, become LF.
    static QString NormalizeNotes(QString notes);

    // Saves when the trimmed title is not empty, then closes.
    void Save();

Q_SIGNALS:
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // A new palette (a theme switch while the window is open) draws the glyphs and tag chips again in it.
    void changeEvent(QEvent* event) override;

private:
    bool OnRootKey(std::int32_t key, QWidget* focused);
    // The pickers at the anchor (its chip when shown, else its button); a failure to open one is
    // logged and leaves the window as it was.
    void OnWhenClick(QWidget* anchor);
    void OnDeadlineClick(QWidget* anchor);
    void OnTagsClick(QWidget* anchor);
    void OnDestinationClick();
    void Opened(const QString& action, const std::function<Controls::PopupHost*()>& open);
    void RenderDestination();
    void RenderChosen();
    // A button and its chip take turns (the Tags button gives way to the tag chips at the first tag
    // chosen, and comes back when the last is removed): an open picker at the one that gave way goes on
    // at the one that shows, as a popup closes with an anchor that hides.
    void KeepPickerAnchored();
    Foundation::Date Today() const;
    double ContentHeight() const;

    Saver m_saver;
    std::shared_ptr<Foundation::TimeProvider> m_time;
    QuickEntryChoices* m_choices = nullptr;
    DraftChecklist* m_checklist = nullptr;
    double m_scale = 1.0;
    double m_ratio = 1.0;
    bool m_closed = false;
    bool m_redrawQueued = false;
    int m_routerId = 0;
    std::unique_ptr<Navigation::NavigationSession> m_navigation;
    QPointer<Controls::PopupHost> m_popup;

    QWidget* m_content = nullptr;
    QWidget* m_bar = nullptr;
    QLineEdit* m_title = nullptr;
    QPlainTextEdit* m_notes = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
    Controls::ElidedButton* m_destination = nullptr;
    Controls::ElidedButton* m_whenButton = nullptr;
    Controls::ElidedButton* m_deadlineButton = nullptr;
    Controls::ElidedButton* m_tagsButton = nullptr;
    Controls::ElidedButton* m_addChecklist = nullptr;
    QWidget* m_chosenRow = nullptr;
    QPushButton* m_whenChip = nullptr;
    QPushButton* m_deadlineChip = nullptr;
    QPushButton* m_tagsChip = nullptr;
    QWidget* m_checklistSection = nullptr;
    QWidget* m_checklistRows = nullptr;
};

} // namespace Quillmere::Tasks::App
