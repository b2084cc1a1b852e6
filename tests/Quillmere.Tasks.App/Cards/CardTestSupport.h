// The to-do card in a window routed by the key dispatcher, over the in-memory card host, with keys
// pressed as the keyboard would (the held modifiers through the key-state seam).
#pragma once

#include "tests/Quillmere.Tasks.App/Keyboard/HeldKeys.h"
#include "tests/Quillmere.Tasks.App/Cards/CardHostDouble.h"
#include "tests/Quillmere.Tasks.App/EventLoopWait.h"

#include "Quillmere.Navigation/KeyState.h"
#include "Quillmere.Tasks.App/Cards/CardChecklist.h"
#include "Quillmere.Tasks.App/Cards/ChecklistItemRow.h"
#include "Quillmere.Tasks.App/Cards/TodoCard.h"
#include "Quillmere.Tasks.App/Keyboard/KeyDispatcher.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"

#include <QApplication>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace Quillmere::Testing {

class CardWindowTest : public ::testing::Test {
protected:
    using Flavour = CardHostDouble::Flavour;

    void Open(Flavour flavour, const QStringList& lines = {}, const QString& title = QStringLiteral("Title"),
              const std::optional<QString>& notes = std::nullopt)
    {
        using namespace Quillmere::Tasks::App;
        Strings::Use(Strings::EmbeddedLookup(QStringLiteral("en-US")));
        Navigation::KeyState::Override([this](int key) { return held.contains(key); });
        host = std::make_unique<CardHostDouble>(flavour);
        host->SetLines(lines);
        host->notes = notes;
        window = MakeWindow();
        auto* layout = new QVBoxLayout(window);
        item = new TodoItem(QStringLiteral("todo1"), window);
        item->SetTitle(title);
        item->SetIsNew(flavour == Flavour::Draft);
        item->SetIsExpanded(true);
        item->SetCardHost(host.get());
        card = new Controls::TodoCard(window);
        layout->addWidget(card);
        AddBelowCard(*layout);
        window->resize(420, 640);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        Keyboard::KeyDispatcher::Instance().RegisterWindow(window);
        card->Bind(item);
        QCoreApplication::processEvents();
    }

    // The window the card stands in (a plain widget by default).
    virtual QWidget* MakeWindow() { return new QWidget(); }

    // What stands in the window below the card (nothing by default).
    virtual void AddBelowCard(QVBoxLayout&) {}

    void TearDown() override
    {
        if (window)
            Quillmere::Tasks::App::Keyboard::KeyDispatcher::Instance().UnregisterWindow(window);
        delete window;
        Navigation::KeyState::ResetForTesting();
    }

    // Presses the key on the focused widget with the modifiers held, then lets the checklist settle.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        Quillmere::Testing::ClickWithKeysHeld(held, key, modifiers);
        Settle();
    }

    void Settle()
    {
        WaitUntil([this] { return !card->Checklist()->IsBusy(); });
        QCoreApplication::processEvents();
    }

    QSet<int> held;
    std::unique_ptr<CardHostDouble> host;
    QWidget* window = nullptr;
    Quillmere::Tasks::App::TodoItem* item = nullptr;
    Quillmere::Tasks::App::Controls::TodoCard* card = nullptr;
};

} // namespace Quillmere::Testing
