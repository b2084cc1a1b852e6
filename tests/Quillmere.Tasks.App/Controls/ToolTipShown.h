#pragma once

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QString>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

#include <optional>

namespace Quillmere::Testing {

// The characters a label shows for its text: rich text read as HTML, plain text as it is. A label of
// automatic format (what a tooltip is) reads its text as rich when Qt::mightBeRichText says so.
inline QString ShownText(const QString& text, Qt::TextFormat format = Qt::AutoText)
{
    const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich)
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// Asks the widget for its tooltip at the point (a help event, as the pointer resting there sends) and
// answers what the tooltip label then shows; none when no tooltip shows. The tooltip is hidden again.
inline std::optional<QString> ShownToolTipAt(QWidget* widget, const QPoint& at)
{
    QToolTip::hideText();
    QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &help);
    std::optional<QString> shown;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* label = qobject_cast<QLabel*>(top);
            label && label->objectName() == QStringLiteral("qtooltip_label") && label->isVisible())
            shown = ShownText(label->text(), label->textFormat());
    QToolTip::hideText();
    return shown;
}

// Hides the tooltip shown and waits until it is gone (a tooltip told to hide goes a moment later, and
// ShownToolTipAt would read it still); whether none shows.
inline bool NoToolTipShown(int milliseconds = 2000)
{
    QToolTip::hideText();
    return QTest::qWaitFor([] { return !QToolTip::isVisible(); }, milliseconds);
}

} // namespace Quillmere::Testing
