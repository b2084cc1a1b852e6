#pragma once

#include "Quillmere.Tasks.Core/KeyboardLayoutSwap.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QAbstractButton;
class QLineEdit;
class QWidget;

namespace Quillmere::Tasks::App::Views {

class SourceInboxExpander;

// The incoming panel's search bar: opened by its toggle (or Ctrl+F while the panel is expanded), it
// reports the query as typed with its readings in the user's other keyboard layouts (the layouts are
// read at each opening). UI thread only.
class SourceInboxSearch : public QObject {
    Q_OBJECT

public:
    struct Elements {
        SourceInboxExpander* Expander = nullptr;
        QWidget* Bar = nullptr;
        QLineEdit* Box = nullptr;
        QAbstractButton* Toggle = nullptr;
        QAbstractButton* CloseButton = nullptr;
        // Where Ctrl+F is heard (the panel); none: not wired.
        QWidget* Scope = nullptr;
    };
    struct Callbacks {
        std::function<void(const QString& text, const QStringList& readings)> QueryChanged;
        std::function<void()> Closed;
        std::function<void()> MoveDown;
    };
    // The layouts' swaps, taken at each opening (KeyboardLayouts::Swaps by default).
    using SwapSource = std::function<QList<Core::KeyboardLayoutSwap>()>;

    SourceInboxSearch(Elements elements, Callbacks callbacks, SwapSource swaps = {}, QObject* parent = nullptr);
    ~SourceInboxSearch() override;

    void Attach();
    void Open();
    void Close();
    void Reset();
    // A key (virtual-key code) on the search box.
    bool Navigate(std::int32_t key);
    void OnToggle();
    void OnTextChanged();
    bool IsOpen() const;

private:
    Elements m_elements;
    Callbacks m_callbacks;
    SwapSource m_swapSource;
    QList<Core::KeyboardLayoutSwap> m_swaps;
    int m_accelerator = 0;
};

} // namespace Quillmere::Tasks::App::Views
