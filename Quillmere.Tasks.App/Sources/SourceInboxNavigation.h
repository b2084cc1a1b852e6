#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <optional>

class QAbstractButton;
class QLineEdit;
class QWidget;

namespace Quillmere::Tasks::App::Views {

class SourceInboxExpander;
class SourceInboxPresentation;
class SourceInboxRowsList;

// Keyboard movement inside the incoming panel: the header controls, the expander, the search box, the
// rows and each row's controls; remembers the row last focused. Every focus move is a keyboard one
// (Qt::TabFocusReason). UI thread only.
class SourceInboxNavigation : public QObject {
    Q_OBJECT

public:
    struct Elements {
        SourceInboxRowsList* Rows = nullptr;
        SourceInboxExpander* Expander = nullptr;
        QAbstractButton* AcceptAll = nullptr;
        QAbstractButton* CheckNow = nullptr;
        QAbstractButton* Options = nullptr;
        QAbstractButton* SelectAll = nullptr;
        QAbstractButton* DeclineSelected = nullptr;
        QAbstractButton* SearchToggle = nullptr;
        QLineEdit* SearchBox = nullptr;
        QWidget* SearchBar = nullptr;
    };
    struct Callbacks {
        std::function<void()> FocusBelow;
        std::function<void(QObject* row)> Decline;
        std::function<void(QObject* entry, std::optional<bool> expand)> Activate;
    };

    SourceInboxNavigation(Elements elements, Callbacks callbacks, QObject* parent = nullptr);

    // Follows the focus: a focus landing in a row container remembers that row's index.
    void Attach();

    // Entering the panel: the remembered row when expanded with rows, else the expander.
    bool FocusEntry();
    // A key (virtual-key code) for the focused element (never the search box).
    bool Navigate(QWidget* element, std::int32_t key);
    bool FocusRowOrList(int index);
    bool FocusRow(int index);
    // The row container of this list holding the element, or none.
    QWidget* AncestorRow(QWidget* element) const;
    static bool Within(const QWidget* element, const QWidget* ancestor);

    int RememberedIndex() const { return m_index; }
    void ResetIndex() { m_index = 0; }

private:
    bool NavigateHeader(QWidget* element, std::int32_t key);
    QList<QWidget*> HeaderControls() const;
    static bool Focus(QWidget* widget);

    Elements m_elements;
    Callbacks m_callbacks;
    std::int32_t m_index = 0;
};

// Selection by click (Shift extends, Control toggles) and the accent look of the accept button.
class SourceInboxSelectionInput {
public:
    static void Attach(SourceInboxRowsList* rows, SourceInboxPresentation* presentation, std::function<void()> changed);
    // Sets the dynamic property "accent" that the style sheet reads, and re-polishes the button.
    static void SetAcceptStyle(QAbstractButton* button, bool accent);
};

} // namespace Quillmere::Tasks::App::Views
