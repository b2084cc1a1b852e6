// A box's hint (its placeholder) is drawn cut off with "…" where it does not fit, and a cut hint loses
// the very examples it is there to give. Each picker and window with a hinted box is shown as the
// program shows it (a picker in its popup, sized by its content), in each of the five languages, and
// every hint is measured with the box's font at the room the box gives its text.
#include "Quillmere.Tasks.App/Controls/AppLanguage.h"
#include "Quillmere.Tasks.App/Controls/CultureFormats.h"
#include "Quillmere.Tasks.App/Controls/DeadlinePicker.h"
#include "Quillmere.Tasks.App/Controls/IconPicker.h"
#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Controls/WhenPicker.h"
#include "Quillmere.Tasks.App/Host/AppData.h"
#include "Quillmere.Tasks.App/Lists/MovePicker.h"
#include "Quillmere.Tasks.App/Lists/PersonPicker.h"
#include "Quillmere.Tasks.App/Lists/TagPicker.h"
#include "Quillmere.Tasks.App/QuickEntry/QuickEntryWindow.h"

#include "tests/Quillmere.Tasks.App/Shell/ShellTestSupport.h"

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Quillmere::Tasks::App;
using Quillmere::Testing::LanguageScope;

namespace {

// The width a line edit gives its text: its contents less its text margins, the inner margin it
// keeps on either side, and any shown button inside it.
int TextRoom(const QLineEdit* box)
{
    QStyleOptionFrame option;
    option.initFrom(box);
    option.rect = box->rect();
    option.lineWidth = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QRect contents = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box);
    int room = contents.marginsRemoved(box->textMargins()).width() - 2 * 2;
    for (const QWidget* inside : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (inside->isVisible())
            room -= inside->width();
    return room;
}

class HintsFit : public Quillmere::Testing::ShellFixture {
protected:
    // Every shown box with a hint in the window, measured.
    void Measure(const QString& where, QWidget* window)
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window)) << where.toStdString();
        QCoreApplication::processEvents();
        int boxes = 0;
        for (const QLineEdit* box : window->findChildren<QLineEdit*>()) {
            if (!box->isVisible() || box->placeholderText().isEmpty())
                continue;
            ++boxes;
            const int needed = box->fontMetrics().horizontalAdvance(box->placeholderText());
            const int room = TextRoom(box);
            if (needed > room)
                faults.append(QStringLiteral("%1: \"%2\" needs %3 px, the box gives %4")
                                  .arg(where, box->placeholderText())
                                  .arg(needed)
                                  .arg(room));
        }
        EXPECT_GT(boxes, 0) << where.toStdString();
    }
    // A picker in its popup, sized as the program sizes it.
    void MeasureInPopup(const QString& where, QWidget* picker)
    {
        Controls::PopupHost popup;
        popup.SetContent(picker);
        popup.ShowAt(nullptr);
        Measure(where, &popup);
        popup.close();
    }

    QStringList faults;
};

TEST_F(HintsFit, EveryHintFitsItsBoxInEveryLanguage)
{
    const Quillmere::Foundation::Date today = Quillmere::Foundation::Date::FromYmd(2024, 5, 1);
    const QList<Controls::MovePicker::MoveTarget> targets;
    for (const QString& name : AppLanguage::Supported()) {
        const LanguageScope language(name);
        const QString in = u" ("_qs + name + u')';
        {
            auto* picker = new Controls::WhenPicker();
            picker->Bind(today, std::nullopt, false, std::nullopt, language.Culture());
            MeasureInPopup(u"When picker"_qs + in, picker);
        }
        {
            auto* picker = new Controls::DeadlinePicker();
            picker->Bind(today, std::nullopt, language.Culture());
            MeasureInPopup(u"deadline picker"_qs + in, picker);
        }
        {
            auto* picker = new Controls::MovePicker();
            picker->Bind(&targets, 1);
            MeasureInPopup(u"Move picker"_qs + in, picker);
        }
        {
            auto* picker = new Controls::IconPicker();
            picker->Bind(std::nullopt);
            MeasureInPopup(u"icon picker"_qs + in, picker);
        }
        {
            auto* picker = new Controls::TagPicker();
            picker->Bind(AppData::Store(), AppData::Clock(), u"todo"_qs, u"t1"_qs, {});
            MeasureInPopup(u"tag picker"_qs + in, picker);
        }
        {
            QWidget anchor;
            anchor.resize(40, 20);
            anchor.show();
            Controls::PopupHost* popup = Controls::PersonPicker::Open(
                AppData::Store(), AppData::Clock(), &anchor,
                [](const std::optional<Quillmere::Tasks::Sync::Client::ContactRow>&) {}, {});
            ASSERT_NE(popup, nullptr);
            Measure(u"person picker"_qs + in, popup);
            popup->close();
        }
        {
            QuickEntryWindow window({}, time);
            window.setAttribute(Qt::WA_DeleteOnClose, false);
            window.show();
            Measure(u"Quick Entry"_qs + in, &window);
            window.close();
        }
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

} // namespace
