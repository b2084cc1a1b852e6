/*
 * Checks one sidebar row on its own, without a Sidebar around it: its expansion state, its indent,
 * what a screen reader is told, where a click goes and what its icon column holds. The tests set
 * state through the setters or a simulated click, then read it back from the getters, signal spies
 * and the row's accessibility interface. A row starts out expanded, and only one with children has
 * a chevron and reports an expand state.
 */
#include "Quillmere.Tasks.App/Shell/SidebarItem.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App;

TEST(SidebarItem, SettingTheSameExpansionRaisesNothingAndAChangeRaisesOnce)
{
    SidebarItem item;
    item.SetHasChildren(true);
    QSignalSpy changed(&item, &SidebarItem::ExpansionChanged);
    EXPECT_TRUE(item.IsExpanded());
    EXPECT_EQ(item.ChevronGlyph(), QString(QChar(0xE70D)));
    // The row is already expanded, so this is the no-change case; a signal here would make
    // listeners repeat their work for nothing.
    item.SetIsExpanded(true);
    EXPECT_EQ(changed.count(), 0);
    item.SetIsExpanded(false);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(item.ChevronGlyph(), QString(QChar(0xE76C)));
    item.SetIsExpanded(false);
    EXPECT_EQ(changed.count(), 1);
}

TEST(SidebarItem, LevelsPaddingsAndHeight)
{
    SidebarItem top;
    SidebarItem inner;
    // A parent key alone makes a row level 2, whether or not such a parent exists; the indent then
    // grows by 24, from 12 to 36.
    inner.SetParentKey(u"area:a1"_qs);
    EXPECT_EQ(top.Level(), 1);
    EXPECT_EQ(top.LeftPadding(), 12);
    EXPECT_EQ(inner.Level(), 2);
    EXPECT_EQ(inner.LeftPadding(), 36);
    EXPECT_EQ(top.minimumHeight(), 36);
    EXPECT_EQ(SidebarItem::IconColumnWidth, 20);
}

TEST(SidebarItem, OnlyRowsWithChildrenReportAnExpandState)
{
    SidebarItem leaf;
    leaf.SetTitle(u"Garden"_qs);
    QAccessibleInterface* leafFace = QAccessible::queryAccessibleInterface(&leaf);
    ASSERT_NE(leafFace, nullptr);
    EXPECT_FALSE(leafFace->state().expandable);
    EXPECT_FALSE(leafFace->state().expanded);
    EXPECT_FALSE(leafFace->state().collapsed);
    // A title becomes the accessible name unless one was set.
    EXPECT_EQ(leafFace->text(QAccessible::Name), u"Garden"_qs);
    leaf.setAccessibleName(u"Named"_qs);
    EXPECT_EQ(leafFace->text(QAccessible::Name), u"Named"_qs);
    EXPECT_TRUE(leaf.ChevronRect().isEmpty());

    SidebarItem area;
    area.SetHasChildren(true);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&area);
    ASSERT_NE(face, nullptr);
    EXPECT_TRUE(face->state().expandable);
    EXPECT_TRUE(face->state().expanded);
    area.SetIsExpanded(false);
    EXPECT_TRUE(face->state().collapsed);
    EXPECT_FALSE(face->state().expanded);
}

TEST(SidebarItem, TheChevronTogglesAndTheRestOfTheRowInvokes)
{
    SidebarItem area;
    area.SetHasChildren(true);
    // No layout or window sizes this row, so it gets a size by hand before the chevron's place is
    // read.
    area.resize(240, 36);
    QSignalSpy changed(&area, &SidebarItem::ExpansionChanged);
    QSignalSpy invoked(&area, &SidebarItem::Invoked);
    ASSERT_FALSE(area.ChevronRect().isEmpty());
    QTest::mouseClick(&area, Qt::LeftButton, {}, area.ChevronRect().center());
    EXPECT_FALSE(area.IsExpanded());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(invoked.count(), 0);
    QTest::mouseClick(&area, Qt::LeftButton, {}, QPoint(30, 18));
    EXPECT_EQ(invoked.count(), 1);
    EXPECT_EQ(changed.count(), 1);
}

TEST(SidebarItem, TheIconColumnHoldsOneKindAtATime)
{
    SidebarItem item;
    EXPECT_FALSE(item.HasIcon());
    item.SetGlyph(QString(QChar(0xE715)));
    EXPECT_TRUE(item.HasIcon());
    item.SetProgress(0.5);
    EXPECT_FALSE(item.HasIcon());
    EXPECT_EQ(item.Progress(), 0.5);
    // Setting an icon drops the progress to no value at all, which differs from a progress of 0.
    item.SetIcon({u"🏡"_qs, true});
    EXPECT_EQ(item.Progress(), std::nullopt);
    EXPECT_EQ(item.Icon().Glyph, u"🏡"_qs);
}
