#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Controls/HeaderTextsRow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using Quillmere::Tasks::App::Controls::HeaderTextsRow;

namespace {

struct Row {
    Row()
    {
        auto* layout = new QHBoxLayout(texts);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(text);
        layout->addStretch(1);
        auto* buttonRow = new QHBoxLayout(buttons);
        buttonRow->setContentsMargins(0, 0, 0, 0);
        buttonRow->addWidget(new QPushButton(u"Select all"_qs));
        buttonRow->addWidget(new QPushButton(u"Check now"_qs));
        row = new HeaderTextsRow(lead, texts, buttons, &window);
        auto* outer = new QVBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(row);
        outer->addStretch(1);
    }
    // Shows the row at the width and lets it settle.
    void At(int width)
    {
        window.resize(width, 200);
        window.show();
        Settle();
    }
    // The layout requests a change of text posts, up through the row, have run.
    static void Settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    // The text's whole line is in sight.
    bool Whole() const
    {
        return text->wordWrap() || text->width() >= text->fontMetrics().horizontalAdvance(text->text());
    }
    bool BesideTheButtons() const { return text->mapTo(&window, QPoint()).y() < buttons->geometry().bottom(); }

    QWidget window;
    QPushButton* lead = new QPushButton(u"Incoming: 2"_qs);
    QWidget* texts = new QWidget;
    QLabel* text = new QLabel(u"Checked today at 12:48 PM"_qs);
    QWidget* buttons = new QWidget;
    HeaderTextsRow* row = nullptr;
};

} // namespace

TEST(HeaderTextsRow, TheTextsStandBesideTheButtonsOnlyWhileTheyFitWhole)
{
    Row r;
    r.At(1200);
    EXPECT_FALSE(r.row->TextsBelow());
    EXPECT_TRUE(r.BesideTheButtons());
    EXPECT_TRUE(r.Whole());
    EXPECT_FALSE(r.text->wordWrap());

    // Too narrow for all three: the text takes its own line, whole, and the row fits the window.
    const int natural = r.lead->sizeHint().width() + r.buttons->sizeHint().width();
    r.At(natural + r.text->fontMetrics().horizontalAdvance(r.text->text()) / 2);
    EXPECT_TRUE(r.row->TextsBelow());
    EXPECT_FALSE(r.BesideTheButtons());
    EXPECT_TRUE(r.Whole());
    EXPECT_FALSE(r.text->wordWrap());
    EXPECT_LE(r.row->width(), r.window.width());

    // A longer text that fits beside them no more moves below; shorter again, it comes back.
    r.At(1200);
    r.text->setText(QString(u"word "_qs).repeated(60));
    Row::Settle();
    EXPECT_TRUE(r.row->TextsBelow());
    EXPECT_TRUE(r.text->wordWrap()) << "longer than its own line: it wraps between its words";
    r.text->setText(u"Checked now"_qs);
    Row::Settle();
    EXPECT_FALSE(r.row->TextsBelow());
    EXPECT_FALSE(r.text->wordWrap());
    EXPECT_TRUE(r.Whole());
}

TEST(HeaderTextsRow, NeedsItsThreeParts)
{
    QWidget a, b;
    EXPECT_THROW(HeaderTextsRow(nullptr, &a, &b), Quillmere::Foundation::ArgumentNullException);
    EXPECT_THROW(HeaderTextsRow(&a, nullptr, &b), Quillmere::Foundation::ArgumentNullException);
    EXPECT_THROW(HeaderTextsRow(&a, &b, nullptr), Quillmere::Foundation::ArgumentNullException);
}
