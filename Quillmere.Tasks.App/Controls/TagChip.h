#pragma once

#include <QFrame>
#include <QString>

namespace Quillmere::Tasks::App::Controls {

class ElidedLabel;

// A read-only chip that shows one tag title (the card and Quick Entry show assigned tags with it): a
// rounded frame with a thin border around the title in the caption font. The title is plain text. The
// chip asks for its whole title's width and can be squeezed below it: given less, as where a title is
// wider than the whole line the chips wrap in, it shows as much of the title as fits followed by "…",
// and the whole title as its tooltip. Its accessible name is the whole title.
class TagChip : public QFrame {
    Q_OBJECT

public:
    explicit TagChip(const QString& title, QWidget* parent = nullptr);

    // A new chip (owned by the parent, when given).
    static TagChip* For(const QString& title, QWidget* parent = nullptr) { return new TagChip(title, parent); }

    const QString& Title() const { return m_title; }
    // The title as painted at the chip's present width: whole, or cut with "…".
    QString ShownTitle() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_title;
    ElidedLabel* m_label = nullptr;
};

} // namespace Quillmere::Tasks::App::Controls
