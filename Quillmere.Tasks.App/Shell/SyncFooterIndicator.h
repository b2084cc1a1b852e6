#pragma once

#include "Quillmere.Tasks.Sync.Client/SyncIndicator.h"

#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

class QLabel;
class QTimer;

namespace Quillmere::Tasks::App {
class AccountSyncHost;
}

namespace Quillmere::Tasks::App::Controls {

// A small painted spinner: turns while active, paints nothing otherwise.
class SyncProgressRing : public QWidget {
    Q_OBJECT

public:
    explicit SyncProgressRing(QWidget* parent = nullptr);

    void SetActive(bool active);
    bool IsActive() const { return m_active; }
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* m_timer = nullptr;
    int m_angle = 0;
    bool m_active = false;
};

// The sync state at the foot of the sidebar: a turning ring while syncing, a glyph when offline
// (U+E753) or in trouble (U+E7BA), the state's text, and the count of changes not yet synced as
// tooltip. Hidden when there is nothing to say. A click selects the settings entry of the page it sits
// in. It follows the current sync host while it is shown. UI thread only.
class SyncFooterIndicator : public QWidget {
    Q_OBJECT

public:
    static constexpr char16_t OfflineGlyph = 0xE753;
    static constexpr char16_t ProblemGlyph = 0xE7BA;

    explicit SyncFooterIndicator(QWidget* parent = nullptr);

    void Show(const Sync::Client::SyncIndicatorView& view);

    // Whether the indicator shows anything (false for the None footer).
    bool IsShowing() const;
    QPushButton* Button() const { return m_button; }
    SyncProgressRing* Ring() const { return m_ring; }
    // The glyph shown (empty when none) and its label.
    QString Glyph() const { return m_glyphText; }
    QLabel* GlyphIcon() const { return m_glyph; }
    QString Text() const;

    // The settings entry a click selects: the widget named SidebarItem::SettingsItemName in the nearest
    // enclosing widget that holds one, or none.
    QWidget* SettingsEntry() const;

Q_SIGNALS:
    // The click reached a settings entry (after it was invoked).
    void SettingsRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void OnClicked();
    void Follow(AccountSyncHost* host);

    QWidget* m_content = nullptr;
    QPushButton* m_button = nullptr;
    SyncProgressRing* m_ring = nullptr;
    QLabel* m_glyph = nullptr;
    QLabel* m_text = nullptr;
    QString m_glyphText;
    QPointer<AccountSyncHost> m_host;
    QMetaObject::Connection m_subscription;
};

} // namespace Quillmere::Tasks::App::Controls
