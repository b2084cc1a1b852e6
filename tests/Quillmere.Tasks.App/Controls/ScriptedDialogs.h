#pragma once

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Tasks.App/Controls/ContentDialogService.h"

#include <QList>

namespace Quillmere::Testing {

// A dialog service that answers from a script and records every request. With the script used up
// it answers None (the user closed the dialog).
class ScriptedDialogs final : public Tasks::App::Controls::IContentDialogService {
public:
    using Result = Tasks::App::Controls::ContentDialogResult;

    explicit ScriptedDialogs(QList<Result> answers = {}) : m_answers(std::move(answers)) {}

    QFuture<Result> ShowAsync(QWidget*, const Tasks::App::Controls::ContentDialogRequest& request) override
    {
        Asked.append(request);
        return Foundation::Async::FromResult(m_answers.isEmpty() ? Result::None : m_answers.takeFirst());
    }

    QList<Tasks::App::Controls::ContentDialogRequest> Asked;

private:
    QList<Result> m_answers;
};

} // namespace Quillmere::Testing
