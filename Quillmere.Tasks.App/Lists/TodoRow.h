#pragma once

#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <utility>

namespace Quillmere::Tasks::App::Motion {
class CardSizeMotion;
class IMotionSettings;
} // namespace Quillmere::Tasks::App::Motion

namespace Quillmere::Tasks::App::Controls {

class TodoCard;

// The row of one to-do in a list. It paints itself from its row model (check box, cancel mark, today
// mark, capsule, person prefix, title or placeholder with the search highlight, trailing state icons,
// subtitle, "new" mark and deadline badge) and holds no child widget but its card host, where the
// expanded card lives. The list container gives it its width and asks heightForWidth.
//
// Every notification of the model renders the whole row again. A click in the check box rectangle
// raises the model's Toggled; every other click goes on to the container. A row without a model
// paints nothing and ignores clicks. All user text is painted as plain text; the title is elided.
class TodoRow : public QWidget {
    Q_OBJECT

public:
    // The things a row paints, in paint order.
    enum class Part {
        CheckBox,
        FaintCheckBox,
        CancelMark,
        TodayMark,
        Capsule,
        PersonPrefix,
        Title,
        Placeholder,
        TagsIcon,
        NotesIcon,
        ChecklistIcon,
        RepeatIcon,
        ReminderIcon,
        Subtitle,
        NewMark,
        UrgentDeadlineBadge,
        DeadlineBadge,
    };

    using Ranges = QList<std::pair<int, int>>;

    // Where the row paints what: computed on every render and resize, read by painting, hit testing
    // and tests.
    struct Layout {
        QList<Part> Parts;
        bool Checked = false;
        bool CheckEnabled = false;
        QRect Check;
        QRect TitleArea;
        int TitleMaxWidth = 0;
        QString PersonPrefix;
        QRect PrefixRect;
        QString Title;
        QString TitleShown;
        QRect TitleRect;
        Ranges TitleHighlights;
        QString Subtitle;
        QString SubtitleShown;
        QRect SubtitleRect;
        Ranges SubtitleHighlights;
        QString Capsule;
        QRect CapsuleRect;
        QRect TodayRect;
        QList<std::pair<Part, QRect>> TrailingIcons;
        QString NewMarkId;
        QRect NewMarkRect;
        QString DeadlineText;
        QRect BadgeRect;
        int ContentHeight = 0;

        bool Shows(Part part) const { return Parts.contains(part); }
    };

    // Without settings the card motion reads the desktop's flag; without a logger the "Card" logger.
    explicit TodoRow(QWidget* parent = nullptr, Motion::IMotionSettings* motionSettings = nullptr,
                     Logging::Logger cardLogger = {});
    ~TodoRow() override;

    TodoItem* Item() const { return m_item; }
    // Binds another model (or none): the old one's notifications are dropped, the new one's followed.
    void SetItem(TodoItem* item);

    // The state tokens of the to-do, space separated, in a fixed order (empty for none): "capsule:"
    // + capsule, "tags", "today", "person:" + name, "note", "checklist", "repeat", "reminder",
    // "deadline:" + text then "urgent", "canceled" or "completed", "in:" + subtitle, "expanded".
    // The list containers use it for their help text.
    static QString Describe(const TodoItem* item);

    // The title's maximum width: the area's width less the person prefix and its spacing (when
    // shown) and less the trailing icons and their spacing (when shown); never below 0.
    static int TitleWidthRule(int areaWidth, bool prefixVisible, int prefixWidth, bool trailingVisible,
                              int trailingWidth, int spacing);

    const Layout& CurrentLayout() const { return m_layout; }
    // The card and its host with their motion (none before the first expansion: most rows never
    // open one), the item the card is bound to, and whether it shows.
    TodoCard* Card() const { return m_card; }
    TodoItem* CardItem() const { return m_cardItem; }
    bool ShowsCard() const { return m_shownExpanded; }
    QWidget* CardHost() const { return m_cardHost; }
    Motion::CardSizeMotion* SizeMotion() const { return m_motion; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Render();
    void Relayout();
    void ShowCard();
    void PlaceHost();
    void CreateCardHost();
    // Binds the card to its model, and has it write its pending edits.
    void BindCard(TodoItem* item);
    void CommitCard();
    int RowContentHeight() const;

    QPointer<TodoItem> m_item;
    QMetaObject::Connection m_subscription;
    QPointer<Motion::IMotionSettings> m_motionSettings;
    QWidget* m_cardHost = nullptr;
    QWidget* m_cardSurface = nullptr;
    Motion::CardSizeMotion* m_motion = nullptr;
    TodoCard* m_card = nullptr;
    QPointer<TodoItem> m_cardItem;
    Logging::Logger m_cardLogger;
    Layout m_layout;
    bool m_shownExpanded = false;
    bool m_contentVisible = true;
    bool m_checkPressed = false;
};

} // namespace Quillmere::Tasks::App::Controls
