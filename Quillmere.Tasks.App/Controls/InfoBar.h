#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace Quillmere::Tasks::App::Controls {

// A notice strip across a window: a bold title, a message, an optional action button and a close
// button. Created closed (hidden); Open shows it, the close button or Close hides it again. The
// severity tints the strip. Most bars of a window are never opened: a closed bar keeps its texts and
// builds its labels and buttons when it is first shown or its buttons are first asked for.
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
    QPushButton* ActionButton() const;
    QToolButton* CloseButton() const;
    // Whether the user may close it (the close button shows).
    void SetClosable(bool closable);

    bool IsOpen() const { return m_open; }
    void Open();
    void Close();

    void setVisible(bool visible) override;

Q_SIGNALS:
    void ActionInvoked();
    // The bar closed, by the user or by Close.
    void Closed();

private:
    void ApplySeverity();
    // Makes the labels and buttons from the kept state, once.
    void Build();

    QString m_titleText;
    QString m_messageText;
    QString m_actionText;
    bool m_closable = true;
    bool m_built = false;
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_action = nullptr;
    QToolButton* m_close = nullptr;
    Severity m_severity = Severity::Informational;
    bool m_open = false;
};

} // namespace Quillmere::Tasks::App::Controls
