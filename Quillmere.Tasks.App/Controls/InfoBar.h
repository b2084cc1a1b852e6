#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace Quillmere::Tasks::App::Controls {

// A notice strip across a window: a bold title, a message, an optional action button and a close
// button. Created closed (hidden); Open shows it, the close button or Close hides it again. The
// severity tints the strip.
class InfoBar : public QWidget {
    Q_OBJECT
public:
    enum class Severity { Informational, Success, Warning, Error };

    explicit InfoBar(QWidget* parent = nullptr);

    void SetSeverity(Severity severity);
    Severity GetSeverity() const { return m_severity; }
    void SetTitle(const QString& title);
    QString Title() const;
    void SetMessage(const QString& message);
    QString Message() const;
    // The action button: shown with a text, hidden with an empty one.
    void SetActionText(const QString& text);
    QPushButton* ActionButton() const { return m_action; }
    QToolButton* CloseButton() const { return m_close; }
    // Whether the user may close it (the close button shows).
    void SetClosable(bool closable);

    bool IsOpen() const { return m_open; }
    void Open();
    void Close();

Q_SIGNALS:
    void ActionInvoked();
    // The bar closed, by the user or by Close.
    void Closed();

private:
    void ApplySeverity();

    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_action = nullptr;
    QToolButton* m_close = nullptr;
    Severity m_severity = Severity::Informational;
    bool m_open = false;
};

} // namespace Quillmere::Tasks::App::Controls
