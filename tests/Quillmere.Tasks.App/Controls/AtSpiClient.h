#pragma once

// What a screen reader reads of this very process over AT-SPI: a client of the session's accessibility
// bus that finds this process's application there, reads an element's role, name and states through
// the bus (as Orca does, never through QAccessible directly) and records the state-change and focus
// events the program sends. Only useful in the inner run of RunInsideAccessibilityBus, where the
// platform's bridge is on. The program answers on the main thread, so every call to it waits while
// the event loop runs.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>

class QAccessibleInterface;

namespace Quillmere::Testing {

class AtSpiClient final : public QObject {
    Q_OBJECT

public:
    // The AT-SPI state numbers the tests read.
    enum State { Checked = 4, Focused = 12, Pressed = 20, Selectable = 22, Selected = 23, Checkable = 41 };

    struct Element {
        bool Found = false;
        QString Role; // the role's name, as "list item"
        QString Name;
        quint64 States = 0;
        bool Has(State state) const { return (States >> state) & 1U; }
    };
    struct Event {
        QString Path;
        QString Kind;   // "state-changed", "focus", "property-change"
        QString Detail; // "focused", "selected", "accessible-name"...
        int Value = 0;
    };

    AtSpiClient();
    ~AtSpiClient() override;
    AtSpiClient(const AtSpiClient&) = delete;
    AtSpiClient& operator=(const AtSpiClient&) = delete;

    // Connects to the accessibility bus, finds this process's application on it and asks for every
    // object and focus event, as a screen reader does; returns once the program sends them. False with
    // the reason otherwise.
    bool Start(QString* error);

    Element Read(QObject* object);
    // An element that is no object of its own, such as a menu's entry.
    Element Read(QAccessibleInterface* element);
    // The key binding of the element's first action (its shortcut, as a reader announces it), or empty.
    QString KeyBinding(QAccessibleInterface* element);
    static QString PathOf(QObject* object);
    static QString PathOf(QAccessibleInterface* element);

    // The events recorded for the object since the last Clear, oldest first.
    QList<Event> EventsFor(QObject* object) const;
    bool HasEvent(QObject* object, const QString& kind, const QString& detail, int value) const;
    // Runs the event loop until the event came (or five seconds passed).
    bool WaitEvent(QObject* object, const QString& kind, const QString& detail, int value);
    void Clear() { m_events.clear(); }

private Q_SLOTS:
    void OnStateChanged(const QDBusMessage& message);
    void OnPropertyChange(const QDBusMessage& message);
    void OnFocus(const QDBusMessage& message);

private:
    QDBusMessage CallProgram(const QString& path, const QString& interface, const QString& method,
                             const QVariantList& arguments = {});
    QString FindApplication();
    void Record(const QDBusMessage& message, const QString& kind);

    QDBusConnection m_bus;
    QString m_application;
    QList<Event> m_events;
};

} // namespace Quillmere::Testing
