/*
 * Reads this program's own accessibility tree and events back over the AT-SPI bus, as a screen
 * reader in another process would. Start connects to the bus, finds this program among the
 * registry's applications and subscribes to its events; it has to succeed before anything else
 * gives a useful answer. After that, Read and KeyBinding ask the program about one element by its
 * object path. The signal slots all feed Record, which collects the events that EventsFor,
 * HasEvent and WaitEvent search by the same path. Replies and signals both arrive through the Qt
 * event loop, so the waits keep it running.
 */
#include "tests/Quillmere.Tasks.App/Controls/AtSpiClient.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QTest>
#include <QWidget>

namespace Quillmere::Testing {

namespace {

// The name under which Qt keeps the connection for the whole process; Start opens it and the
// destructor closes it by this same name.
const QString ConnectionName = QStringLiteral("quillmere-atspi-client");
const QString Registry = QStringLiteral("org.a11y.atspi.Registry");
const QString AccessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString ObjectEvents = QStringLiteral("org.a11y.atspi.Event.Object");
const QString FocusEvents = QStringLiteral("org.a11y.atspi.Event.Focus");
const QString PathPrefix = QStringLiteral("/org/a11y/atspi/accessible/");
const QString RootPath = QStringLiteral("/org/a11y/atspi/accessible/root");

// The accessibility bus is separate from the session bus, which only tells its address. An error
// reply or one without arguments gives an empty string, which Start reports as a missing bus.
QString BusAddress()
{
    const QDBusMessage reply = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
        QStringLiteral("GetAddress")));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().toString();
}

} // namespace

// No connection is opened under this name here, so m_bus counts as disconnected until Start
// replaces it, and the destructor then has nothing to close.
AtSpiClient::AtSpiClient() : m_bus(QStringLiteral("none")) {}

AtSpiClient::~AtSpiClient()
{
    if (m_bus.isConnected())
        QDBusConnection::disconnectFromBus(ConnectionName);
}

// Returns false with the reason in *error, which must not be null, at the first step that fails.
// The order matters: Record compares senders with m_application, so the application is found
// before the slots are connected.
bool AtSpiClient::Start(QString* error)
{
    const QString address = BusAddress();
    if (address.isEmpty()) {
        *error = QStringLiteral("the session has no accessibility bus");
        return false;
    }
    m_bus = QDBusConnection::connectToBus(address, ConnectionName);
    if (!m_bus.isConnected()) {
        *error = QStringLiteral("cannot connect to the accessibility bus: ") + m_bus.lastError().message();
        return false;
    }
    // Asking whether accessibility is on starts the platform's bridge, which then finds the bus switched
    // on and registers this program with the registry.
    if (!QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000)) {
        *error = QStringLiteral("accessibility never came on");
        return false;
    }
    (void)QTest::qWaitFor([&] { return !(m_application = FindApplication()).isEmpty(); }, 10000);
    // Each try of the wait above stores its result in m_application, so it now holds the name
    // found or is empty after ten seconds.
    if (m_application.isEmpty()) {
        *error = QStringLiteral("this program never appeared among the registry's applications");
        return false;
    }

    // The empty service and path match every sender and object; Record does the narrowing. The
    // slots take the whole message because they need its sender and path as well as its arguments.
    const auto listen = [&](const QString& interface, const QString& member, const char* slot) {
        return m_bus.connect(QString(), QString(), interface, member, this, slot);
    };
    if (!listen(ObjectEvents, QStringLiteral("StateChanged"), SLOT(OnStateChanged(QDBusMessage)))
        || !listen(ObjectEvents, QStringLiteral("PropertyChange"), SLOT(OnPropertyChange(QDBusMessage)))
        || !listen(FocusEvents, QStringLiteral("Focus"), SLOT(OnFocus(QDBusMessage)))) {
        *error = QStringLiteral("cannot listen to the accessibility events");
        return false;
    }
    for (const QString& kind : {QStringLiteral("object:"), QStringLiteral("focus:")}) {
        QDBusMessage call = QDBusMessage::createMethodCall(Registry, QStringLiteral("/org/a11y/atspi/registry"),
                                                           QStringLiteral("org.a11y.atspi.Registry"),
                                                           QStringLiteral("RegisterEvent"));
        call.setArguments({kind, QStringList(), QString()});
        // A blocking call will do here, since the registry and not this program answers it;
        // compare CallProgram.
        const QDBusMessage reply = m_bus.call(call);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            *error = QStringLiteral("the registry refused the listener: ") + reply.errorMessage();
            return false;
        }
    }

    // The program learns of the listener from the registry on its own time: a renamed probe tells when
    // its events flow.
    QWidget probe;
    for (int i = 0; i < 200; ++i) {
        // A new name each time makes every pass a real change. Passes wait up to 50 ms each, so
        // 200 of them give the program about ten seconds.
        probe.setAccessibleName(QStringLiteral("probe %1").arg(i));
        if (QTest::qWaitFor([&] { return !EventsFor(&probe).isEmpty(); }, 50))
            break;
    }
    const bool flowing = !EventsFor(&probe).isEmpty();
    // Drops the probe's events and whatever else came during the start, so a test begins with an
    // empty list. The result is taken before this, as it is read from the same list.
    m_events.clear();
    if (!flowing)
        *error = QStringLiteral("the program never sent an event to the listener");
    return flowing;
}

// Gives the bus name of this process as the registry lists it, or an empty string if it isn't
// registered yet, so Start can simply ask again.
QString AtSpiClient::FindApplication()
{
    QDBusMessage call = QDBusMessage::createMethodCall(Registry, RootPath, AccessibleInterface,
                                                       QStringLiteral("GetChildren"));
    const QDBusMessage reply = m_bus.call(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    const auto children = reply.arguments().constFirst().value<QDBusArgument>();
    QStringList names;
    // The reply is an array of pairs, bus name and object path. Both fields have to be read in
    // that order, though only the name is kept, and each begin needs its matching end.
    children.beginArray();
    while (!children.atEnd()) {
        QString name;
        QDBusObjectPath path;
        children.beginStructure();
        children >> name >> path;
        children.endStructure();
        names.append(name);
    }
    children.endArray();
    // Other programs may be registered on the same bus, so the process id decides which entry is
    // this one.
    for (const QString& name : names)
        if (m_bus.interface()->servicePid(name).value() == QCoreApplication::applicationPid())
            return name;
    return {};
}

QDBusMessage AtSpiClient::CallProgram(const QString& path, const QString& interface, const QString& method,
                                      const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(m_application, path, interface, method);
    message.setArguments(arguments);
    // The program is calling itself: the answer is produced by its own event loop, so a blocking
    // call would hold up the very reply it waits for. The call times out after 5 seconds, before
    // the 6-second wait ends, so a silent element yields an error reply. Events may be recorded
    // meanwhile.
    QDBusPendingCall call = m_bus.asyncCall(message, 5000);
    (void)QTest::qWaitFor([&] { return call.isFinished(); }, 6000);
    return call.reply();
}

QString AtSpiClient::PathOf(QObject* object)
{
    return PathOf(QAccessible::queryAccessibleInterface(object));
}

QString AtSpiClient::PathOf(QAccessibleInterface* element)
{
    // An element with id 7 gets "/org/a11y/atspi/accessible/7". A null element gives an empty
    // path, which Read and KeyBinding take as nothing to ask for.
    return element ? PathPrefix + QString::number(QAccessible::uniqueId(element)) : QString();
}

AtSpiClient::Element AtSpiClient::Read(QObject* object)
{
    return Read(QAccessible::queryAccessibleInterface(object));
}

AtSpiClient::Element AtSpiClient::Read(QAccessibleInterface* accessible)
{
    Element element;
    const QString path = PathOf(accessible);
    if (path.isEmpty() || m_application.isEmpty())
        return element;
    const QDBusMessage role = CallProgram(path, AccessibleInterface, QStringLiteral("GetRoleName"));
    // The name is a property, not a method result, so it comes back wrapped in a variant that is
    // unpacked below.
    const QDBusMessage name = CallProgram(path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                          QStringLiteral("Get"), {AccessibleInterface, QStringLiteral("Name")});
    const QDBusMessage states = CallProgram(path, AccessibleInterface, QStringLiteral("GetState"));
    // All three replies are checked before a field is filled, so an element is either complete
    // with Found set or left as it was created.
    for (const QDBusMessage* reply : {&role, &name, &states})
        if (reply->type() != QDBusMessage::ReplyMessage || reply->arguments().isEmpty())
            return element;
    element.Found = true;
    element.Role = role.arguments().constFirst().toString();
    element.Name = name.arguments().constFirst().value<QDBusVariant>().variant().toString();
    // The states are a bit set sent as 32-bit words, low word first: {256, 2} becomes 0x200000100.
    // The cast to 64 bits comes before the shift, and a third word is ignored because shifting by
    // 64 is undefined.
    const auto words = qdbus_cast<QList<uint>>(states.arguments().constFirst());
    for (int i = 0; i < words.size() && i < 2; ++i)
        element.States |= quint64(words.at(i)) << (32 * i);
    return element;
}

QString AtSpiClient::KeyBinding(QAccessibleInterface* element)
{
    const QString path = PathOf(element);
    if (path.isEmpty() || m_application.isEmpty())
        return {};
    // Asks for the action at index 0 only. An empty result can mean a failed call as well as no
    // binding.
    const QDBusMessage reply =
        CallProgram(path, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("GetKeyBinding"), {0});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().toString();
}

// Returns copies in order of arrival. An object without an accessible element has an empty path,
// which no signal carries, so its list is empty.
QList<AtSpiClient::Event> AtSpiClient::EventsFor(QObject* object) const
{
    const QString path = PathOf(object);
    QList<Event> events;
    for (const Event& event : m_events)
        if (event.Path == path)
            events.append(event);
    return events;
}

bool AtSpiClient::HasEvent(QObject* object, const QString& kind, const QString& detail, int value) const
{
    for (const Event& event : EventsFor(object))
        if (event.Kind == kind && event.Detail == detail && event.Value == value)
            return true;
    return false;
}

// Succeeds at once if a matching event was already recorded, even before this call; otherwise it
// lets the slots run for up to 5 seconds.
bool AtSpiClient::WaitEvent(QObject* object, const QString& kind, const QString& detail, int value)
{
    return QTest::qWaitFor([&] { return HasEvent(object, kind, detail, value); }, 5000);
}

void AtSpiClient::Record(const QDBusMessage& message, const QString& kind)
{
    if (message.service() != m_application) // the registry's and other programs' events
        return;
    const QVariantList arguments = message.arguments();
    Event event;
    event.Path = message.path();
    event.Kind = kind;
    // A state change with arguments "focused" and 1 is stored as Detail "focused" and Value 1.
    // Missing arguments become an empty string and 0.
    event.Detail = arguments.value(0).toString();
    event.Value = arguments.value(1).toInt();
    m_events.append(event);
}

// Start connects this slot and the two below by their names as text, so a rename has to be made
// there too. The kind passed on is the exact text HasEvent compares.
void AtSpiClient::OnStateChanged(const QDBusMessage& message)
{
    Record(message, QStringLiteral("state-changed"));
}

void AtSpiClient::OnPropertyChange(const QDBusMessage& message)
{
    Record(message, QStringLiteral("property-change"));
}

void AtSpiClient::OnFocus(const QDBusMessage& message)
{
    Record(message, QStringLiteral("focus"));
}

} // namespace Quillmere::Testing
