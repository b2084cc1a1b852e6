#pragma once

#include "Quillmere.Tasks.App/Motion/IMotionSettings.h"
#include "Quillmere.Tasks.App/Motion/MotionPreference.h"

#include <QHash>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QPropertyAnimation>

#include <chrono>

class QWidget;

namespace Quillmere::Tasks::App::Motion {

// Lets the realised rows of a list glide to their new places when a card opens or closes or rows
// come and go, with the card's timing (200 ms while a card opens, 250 ms while one closes) and the
// card's easing. The list control moves every row through Move; a row glides when motion is on and
// the list prepared it, and jumps otherwise. There is no transition for added or removed rows.
// Made by the list control once it is shown; UI thread only.
class ListMotion final : public QObject {
    Q_OBJECT

public:
    // Without settings it reads the desktop's flag.
    explicit ListMotion(QWidget* list, IMotionSettings* settings = nullptr);
    ~ListMotion() override;

    // A row container was realised (or reused) for an item: it is tracked and takes the current
    // setting.
    void PrepareContainer(QWidget* container);
    // A row container was cleared: it is no longer tracked and stops gliding.
    void ClearContainer(QWidget* container);
    // Reset ends a running glide at its destination and stops gliding; enabled makes the container
    // glide with the current card duration.
    void ApplyOffset(QWidget* container, bool enabled, bool reset);
    // A card opens (true) or closes: the duration rows glide with while motion is on.
    void SetCardDuration(bool opening);
    // Puts the container at the position: gliding when it glides, at once otherwise.
    void Move(QWidget* container, const QPoint& position);

    // Stops following the setting, ends every glide and forgets every container.
    void Dispose();

    bool AnimationsEnabled() const { return m_preference && m_preference->AnimationsEnabled(); }
    std::chrono::milliseconds CardDuration() const { return m_cardDuration; }
    bool IsTracked(const QWidget* container) const { return m_entries.contains(container); }
    bool Glides(const QWidget* container) const;
    // The running glide of the container, or none.
    QPropertyAnimation* GlideOf(const QWidget* container) const;

private:
    struct Entry {
        QPointer<QWidget> Container;
        bool Glides = false;
        std::chrono::milliseconds Duration{0};
        QPointer<QPropertyAnimation> Glide;
    };

    void Apply();
    void Track(QWidget* container);
    static void EndGlide(Entry& entry);

    QPointer<QWidget> m_list;
    QPointer<MotionPreference> m_preference;
    QHash<const QWidget*, Entry> m_entries;
    std::chrono::milliseconds m_cardDuration;
};

} // namespace Quillmere::Tasks::App::Motion
