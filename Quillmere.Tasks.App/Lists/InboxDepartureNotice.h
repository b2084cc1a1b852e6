#pragma once

#include <QObject>
#include <QString>

#include <cstdint>

namespace Quillmere::Tasks::App::Views {

// The notice row that heads the to-dos which left the Inbox while it was shown. It shows Message and an
// OK button; the button calls RaiseDismissed, and the list's rows answer Dismissed by removing the notice
// and every departure row. UI thread only.
class InboxDepartureNotice : public QObject {
    Q_OBJECT

public:
    explicit InboxDepartureNotice(QObject* parent = nullptr);

    // Empty until the first Update.
    const QString& Message() const { return m_message; }

    // Message = the counted text of "Inbox_MovedOut" for count; notifies "Message" only when the text
    // changed (ordinal).
    void Update(std::int64_t count);

    // The notice's OK button was clicked.
    void RaiseDismissed() { Q_EMIT Dismissed(); }

Q_SIGNALS:
    void propertyChanged(const QString& name);
    void Dismissed();

private:
    QString m_message;
};

} // namespace Quillmere::Tasks::App::Views
