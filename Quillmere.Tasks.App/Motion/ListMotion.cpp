/*
 * Places row containers either through an animation of their pos property or directly. m_entries
 * holds one entry per tracked container; ApplyOffset writes its glide flag and duration, and Move
 * reads them. A container has to go through PrepareContainer before Move can animate it, and
 * SetCardDuration affects only the moves that come after it. A change of the preference reaches
 * all entries through Apply.
 */
#include "Quillmere.Tasks.App/Motion/ListMotion.h"

#include "Quillmere.Tasks.App/Motion/LinuxMotionSettings.h"
#include "Quillmere.Tasks.App/Motion/MotionTiming.h"

#include <QPropertyAnimation>
#include <QWidget>

namespace Quillmere::Tasks::App::Motion {

ListMotion::ListMotion(QWidget* list, IMotionSettings* settings)
    : QObject(list), m_list(list), m_cardDuration(MotionTiming::CardOpening)
{
    if (!settings)
        settings = new LinuxMotionSettings(this);
    m_preference = new MotionPreference(settings, this);
    connect(m_preference, &MotionPreference::Changed, this, &ListMotion::Apply);
}

ListMotion::~ListMotion()
{
    Dispose();
}

bool ListMotion::Glides(const QWidget* container) const
{
    const auto it = m_entries.constFind(container);
    return it != m_entries.constEnd() && it->Glides;
}

QPropertyAnimation* ListMotion::GlideOf(const QWidget* container) const
{
    const auto it = m_entries.constFind(container);
    return it != m_entries.constEnd() ? it->Glide.data() : nullptr;
}

void ListMotion::Track(QWidget* container)
{
    if (m_entries.contains(container))
        return;
    Entry entry;
    entry.Container = container;
    m_entries.insert(container, entry);
    // The entry goes with the widget, since a later widget at the same address would otherwise
    // find it. The pointer serves only as a key here.
    connect(container, &QObject::destroyed, this, [this, container] { m_entries.remove(container); });
}

void ListMotion::PrepareContainer(QWidget* container)
{
    if (!container)
        return;
    Track(container);
    ApplyOffset(container, AnimationsEnabled(), true);
}

void ListMotion::ClearContainer(QWidget* container)
{
    if (!container)
        return;
    if (auto it = m_entries.find(container); it != m_entries.end()) {
        EndGlide(*it);
        m_entries.erase(it);
        // Without this, a container that is prepared again would carry a second destroyed
        // connection.
        disconnect(container, &QObject::destroyed, this, nullptr);
    }
}

void ListMotion::EndGlide(Entry& entry)
{
    if (!entry.Glide)
        return;
    QPropertyAnimation* glide = entry.Glide;
    entry.Glide = nullptr;
    const QPoint end = glide->endValue().toPoint();
    glide->stop();
    // Stopping midway does not emit finished, so the glide has to be released here. A row gliding
    // from y 40 to 100 that stands at 70 is then put at 100.
    glide->deleteLater();
    if (entry.Container)
        entry.Container->move(end);
}

void ListMotion::ApplyOffset(QWidget* container, bool enabled, bool reset)
{
    const auto it = m_entries.find(container);
    if (it == m_entries.end())
        return;
    // Without reset a running glide goes on with its old duration, and the new one counts from the
    // next Move.
    if (reset) {
        EndGlide(*it);
        it->Glides = false;
    }
    if (enabled) {
        it->Glides = true;
        it->Duration = m_cardDuration;
    }
}

void ListMotion::SetCardDuration(bool opening)
{
    m_cardDuration = opening ? MotionTiming::CardOpening : MotionTiming::CardClosing;
    // The stored duration is not lost while motion is off: Apply and PrepareContainer copy it into
    // the entries once motion is on.
    if (!AnimationsEnabled())
        return;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        ApplyOffset(const_cast<QWidget*>(it.key()), true, false);
}

void ListMotion::Apply()
{
    const bool enabled = AnimationsEnabled();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        ApplyOffset(const_cast<QWidget*>(it.key()), enabled, true);
}

void ListMotion::Move(QWidget* container, const QPoint& position)
{
    if (!container)
        return;
    const auto it = m_entries.find(container);
    if (it == m_entries.end() || !it->Glides || !container->isVisible()) {
        // A glide still running would pull the container away from the position set below, so it
        // ends first.
        if (it != m_entries.end())
            EndGlide(*it);
        if (container->pos() != position)
            container->move(position);
        return;
    }
    if (it->Glide) {
        // While a glide runs, its destination is compared rather than the present position, so a
        // repeated layout pass does not restart it.
        if (it->Glide->endValue().toPoint() == position)
            return;
    } else if (container->pos() == position) {
        return;
    }
    if (!it->Glide) {
        auto* glide = new QPropertyAnimation(container, "pos", this);
        glide->setEasingCurve(MotionTiming::Easing());
        connect(glide, &QAbstractAnimation::finished, this, [this, container, glide] {
            // The entry is looked up again because it may have been removed, or may hold a newer
            // glide, by the time this one finishes.
            const auto entry = m_entries.find(container);
            if (entry != m_entries.end() && entry->Glide == glide)
                entry->Glide = nullptr;
            glide->deleteLater();
        });
        it->Glide = glide;
    }
    // A new destination continues from where the row is: on its way from y 40 to 100, a move to
    // 120 at y 70 glides from 70 to 120 with the full duration.
    it->Glide->stop();
    it->Glide->setDuration(static_cast<int>(it->Duration.count()));
    it->Glide->setStartValue(container->pos());
    it->Glide->setEndValue(position);
    it->Glide->start();
}

void ListMotion::Dispose()
{
    // The destructor calls this as well; a second run finds no entries and has nothing left to
    // end.
    if (m_preference) {
        m_preference->Dispose();
        disconnect(m_preference, nullptr, this, nullptr);
    }
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        EndGlide(*it);
        if (it->Container)
            disconnect(it->Container, &QObject::destroyed, this, nullptr);
    }
    m_entries.clear();
}

} // namespace Quillmere::Tasks::App::Motion
