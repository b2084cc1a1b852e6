#include "Quillmere.Tasks.App/Controls/ToolTipText.h"

#include "tests/Quillmere.Tasks.App/Controls/ToolTipShown.h"

#include <QToolButton>

#include <gtest/gtest.h>

using Quillmere::Tasks::App::Controls::ToolTipText;
using Quillmere::Testing::ShownText;
using Quillmere::Testing::ShownToolTipAt;

// Every name shows in a tooltip exactly as it was typed, whether or not Qt would take it for markup;
// a name Qt reads as plain text is passed on as it is.
TEST(ToolTipText, ShowsEveryNameAsTyped)
{
    struct Case {
        const char* Name;
        QString Text;
        bool Unchanged; // Qt shows it as plain text, so it is passed on as it is
    };
    const Case cases[] = {
        {"ampersand", u"Tom & Jerry"_qs, true},
        {"an entity typed out", u"Tom &amp; Jerry"_qs, true},
        {"a lone less-than", u"a < b"_qs, true},
        {"quotes", u"Say \"cheese\" & 'smile'"_qs, true},
        {"a known tag", u"<b>Plans</b> & notes"_qs, false},
        {"a tag after text", u"Weekend <i>maybe</i>"_qs, false},
        {"an escaped tag typed out", u"x &lt;b&gt; y"_qs, false},
        {"a doctype", u"<!DOCTYPE plans>"_qs, false},
        {"markup and double spaces", u"<u>Move</u>  house   soon"_qs, false},
        {"markup over two lines", u"<b>first</b>\nsecond  line"_qs, false},
        {"empty", QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString tip = ToolTipText::Plain(c.Text);
        EXPECT_EQ(ShownText(tip), c.Text) << tip.toStdString();
        if (c.Unchanged) {
            EXPECT_EQ(tip, c.Text);
        }
    }
}

// What the tooltip label itself shows when the pointer rests on a button whose tooltip is a name.
TEST(ToolTipText, TheTooltipLabelShowsTheNameAsTyped)
{
    QToolButton button;
    button.resize(80, 30);
    button.show();
    for (const QString& name : {u"Tom & Jerry"_qs, u"<b>Plans</b> & \"notes\""_qs, u"a &lt; b"_qs}) {
        SCOPED_TRACE(name.toStdString());
        button.setToolTip(ToolTipText::Plain(name));
        EXPECT_EQ(ShownToolTipAt(&button, QPoint(10, 10)), std::optional<QString>(name));
    }
}
