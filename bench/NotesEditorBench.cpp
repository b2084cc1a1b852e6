// links: QuillmereTasksApp
// The cost of keeping notes formatted in place: re-formatting a 20,000-character note after one
// keystroke (the document change, one Markdown parse, the format runs and the per-block formats), in ms
// per keystroke, beside Markdown::Parse alone and the format runs alone over the same text in the same
// run; and the find bar's Find over 100,000 characters beside the bare search and a plain
// case-insensitive QString::indexOf.
#include "WidgetBenchSupport.h"

#include "Quillmere.Tasks.App/Cards/CardFieldFind.h"
#include "Quillmere.Tasks.App/Cards/NotesEditor.h"
#include "Quillmere.Tasks.App/Cards/NotesFormatRuns.h"
#include "Quillmere.Tasks.App/Cards/NotesTextBox.h"
#include "Quillmere.Tasks.Core/FieldTextSearch.h"
#include "Quillmere.Tasks.Core/Markdown.h"

#include <benchmark/benchmark.h>

#include <QLineEdit>
#include <QTextCursor>

using namespace Quillmere::Tasks;

namespace {

// Notes as people write them: headings, lists, emphasis, code and links, about `length` characters.
QString Note(int length)
{
    const QString lines[] = {
        QStringLiteral("# Trip planning\n"),
        QStringLiteral("Book the **train** early and check the *return* times.\n"),
        QStringLiteral("- pack the `charger` and [tickets](https://example.com/tickets)\n"),
        QStringLiteral("## Budget\n"),
        QStringLiteral("1. hotel about 120 per night, see https://example.org/hotel\n"),
        QStringLiteral("Plain words to fill a paragraph that goes on for a while without any markup at all.\n"),
    };
    QString text;
    for (int i = 0; text.size() < length; ++i)
        text += lines[i % 6];
    text.truncate(length);
    return text;
}

void MarkdownParse(benchmark::State& state)
{
    const QString text = Note(20000);
    for (auto _ : state)
        benchmark::DoNotOptimize(Core::Markdown::Parse(text));
    state.counters["chars"] = static_cast<double>(text.size());
}
BENCHMARK(MarkdownParse)->Unit(benchmark::kMillisecond);

void FormatRuns(benchmark::State& state)
{
    const QString text = Note(20000);
    for (auto _ : state)
        benchmark::DoNotOptimize(App::Controls::NotesFormatRuns::Of(text));
}
BENCHMARK(FormatRuns)->Unit(benchmark::kMillisecond);

// One typed character in the middle of the note, then its removal: each is a keystroke that the editor
// re-formats in full.
void ReformatAfterKeystroke(benchmark::State& state)
{
    App::Controls::NotesTextBox box;
    App::Controls::NotesEditor editor(&box);
    box.resize(600, 400);
    box.show();
    editor.SetText(Note(20000));
    const int middle = 10000;
    bool insert = true;
    for (auto _ : state) {
        QTextCursor cursor(box.document());
        cursor.setPosition(middle);
        if (insert) {
            cursor.insertText(QStringLiteral("x"));
        } else {
            cursor.setPosition(middle + 1, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
        insert = !insert;
    }
    state.counters["links"] = static_cast<double>(editor.Links().size());
}
BENCHMARK(ReformatAfterKeystroke)->Unit(benchmark::kMillisecond);

QString Haystack()
{
    QString text = Note(100000);
    text.replace(99990, 6, QStringLiteral("NeEdLe"));
    return text;
}

void FindBare(benchmark::State& state)
{
    const QString text = Haystack();
    for (auto _ : state)
        benchmark::DoNotOptimize(Core::FieldTextSearch::Find(text, QStringLiteral("needle"), 0, false));
}
BENCHMARK(FindBare)->Unit(benchmark::kMicrosecond);

void FindIndexOfBaseline(benchmark::State& state)
{
    const QString text = Haystack();
    for (auto _ : state)
        benchmark::DoNotOptimize(text.indexOf(QStringLiteral("needle"), 0, Qt::CaseInsensitive));
}
BENCHMARK(FindIndexOfBaseline)->Unit(benchmark::kMicrosecond);

// The find bar over a title box of 100,000 characters: the field's text, the search and the selection.
void FindBar(benchmark::State& state)
{
    QLineEdit field;
    field.setMaxLength(200000);
    field.setText(Haystack());
    App::Controls::CardFieldFind bar;
    bar.SetEditor(App::Controls::CardFieldEditor(&field));
    bar.QueryBox()->setText(QStringLiteral("needle"));
    for (auto _ : state) {
        field.setCursorPosition(0);
        bar.Find(false, true);
    }
    if (bar.CurrentMatch() != 99990)
        state.SkipWithError("the match was not found");
}
BENCHMARK(FindBar)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return Quillmere::Bench::RunWithApplication(argc, argv);
}
