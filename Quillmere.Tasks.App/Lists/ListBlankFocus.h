#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QMouseEvent;

namespace Quillmere::Tasks::App::Views {

class SurfaceListView;

// Keeps an empty list reachable by keyboard and lets a click into a list's blank area clear the
// selection and focus the list as its empty surface. One per list view; the empty rule answers whether
// the view shows no rows worth focusing. UI thread only.
class ListBlankFocus : public QObject {
    Q_OBJECT

public:
    using EmptyRule = std::function<bool()>;

    // Queued: an empty list is a tab stop and walks Tab locally; a list with rows is no tab stop itself and
    // hands Tab to one of its rows once. Each is set only when it differs. Calls while one is queued for
    // the list join it (the rule is asked when it runs).
    static void UpdateEmptyFocus(SurfaceListView* list, EmptyRule rule);
    // Handles mouse releases over the list's blank area and the list's loss of focus; the helper lives as
    // the list's child. A missing list answers none.
    static ListBlankFocus* Attach(SurfaceListView* list, EmptyRule rule);
    // Makes the list a tab stop and focuses its surface; when that fails the tab stop follows the rule
    // again. Answers whether the surface took focus.
    static bool FocusSurface(SurfaceListView* list, const EmptyRule& rule);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ListBlankFocus(SurfaceListView* list, EmptyRule rule);

    // A release of the mouse (touch and pen do nothing) whose innermost widget is blank list area.
    bool OnTapped(QMouseEvent* event);
    void RestoreTabStop();
    bool Empty() const;

    QPointer<SurfaceListView> m_list;
    EmptyRule m_rule;
};

} // namespace Quillmere::Tasks::App::Views
