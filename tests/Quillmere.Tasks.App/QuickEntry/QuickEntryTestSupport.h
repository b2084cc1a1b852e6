#pragma once

// Shared by the Quick Entry and settings tests: a hot-key backend that records its grabs, a
// foreground that counts its raises, and a logger that records events.

#include "Quillmere.Foundation/Logging.h"
#include "Quillmere.Tasks.App/Platform/ForegroundActivation.h"
#include "Quillmere.Tasks.App/Platform/GlobalHotKey.h"

#include <QElapsedTimer>
#include <QList>
#include <QTest>
#include <QVariantList>

#include <functional>

namespace Quillmere::Testing {

class FakeHotKeyBackend final : public Tasks::App::IHotKeyBackend {
public:
    struct Grab {
        int Id = 0;
        int Modifiers = 0;
        std::int32_t Key = 0;
        bool operator==(const Grab&) const = default;
    };

    void SetReceiver(Receiver receiver) override { m_receiver = std::move(receiver); }
    bool Register(int id, int modifiers, std::int32_t virtualKey) override
    {
        if (!Available || Taken.contains(virtualKey))
            return false;
        Grabs.append({id, modifiers, virtualKey});
        return true;
    }
    void Unregister(int id) override
    {
        ++Unregisters;
        Grabs.removeIf([id](const Grab& grab) { return grab.Id == id; });
    }
    bool IsAvailable() const override { return Available; }

    // A press as the platform delivers it; true when the receiver took it.
    bool Deliver(std::uint32_t message, std::uintptr_t id) { return m_receiver ? m_receiver(message, id) : false; }

    QList<Grab> Grabs;
    // Keys another program holds.
    QList<std::int32_t> Taken;
    bool Available = true;
    int Unregisters = 0;

private:
    Receiver m_receiver;
};

// The Qt foreground with its raises counted; with Front false the window never gets in front.
class FakeForeground final : public Tasks::App::IForegroundPlatform {
public:
    void Show(QWidget* window) override { Tasks::App::ForegroundActivation::QtPlatform()->Show(window); }
    void Raise(QWidget* window, const QString& layer) override
    {
        ++Raises;
        Layers.append(layer);
        if (Front)
            Tasks::App::ForegroundActivation::QtPlatform()->Raise(window, layer);
    }
    bool IsForeground(const QWidget* window) const override
    {
        return Front && Tasks::App::ForegroundActivation::QtPlatform()->IsForeground(window);
    }

    bool Front = true;
    int Raises = 0;
    QStringList Layers;
};

class EventRecorder final : public Foundation::ILogger {
public:
    void Log(const Foundation::LogEvent& event) override { Events.append(event); }
    int Count(int id) const
    {
        return static_cast<int>(std::count_if(Events.begin(), Events.end(),
                                              [id](const Foundation::LogEvent& e) { return e.EventId == id; }));
    }
    // The values of the last event with the id.
    QVariantList Values(int id) const
    {
        for (auto it = Events.rbegin(); it != Events.rend(); ++it) {
            if (it->EventId == id)
                return it->Values;
        }
        return {};
    }
    QList<Foundation::LogEvent> Events;
};

inline bool WaitFor(const std::function<bool()>& condition, int milliseconds = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QTest::qWait(5);
    }
    return true;
}

} // namespace Quillmere::Testing
