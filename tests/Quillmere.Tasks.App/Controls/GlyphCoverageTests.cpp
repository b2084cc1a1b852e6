// Every icon-font code point the program's code names has a drawing of its own among the icons the
// program ships, and that drawing paints something. The code points are read from the sources
// themselves: hexadecimal constants (0xE712), character escapes ('\xE7A7', "\uE8EC") and private-use
// characters written out, anywhere in the program's code outside comment lines. A code point named
// without a drawing would show an empty box where the icon belongs.
#include "Quillmere.Tasks.App/Controls/Glyphs.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSvgRenderer>

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace Quillmere::Tasks::App;
using Controls::Glyphs;

namespace {

bool PrivateUse(char32_t point)
{
    return point >= 0xE000 && point <= 0xF8FF;
}

// The private-use code points one line of code names; none on a comment line.
std::vector<char32_t> NamedIn(const QString& line)
{
    // A constant or escape of four hexadecimal digits that is not part of a longer number.
    static const QRegularExpression named(QStringLiteral("(?:\\b0[xX]|\\\\[xu])([0-9A-Fa-f]{4})(?![0-9A-Fa-f])"));
    std::vector<char32_t> points;
    if (line.trimmed().startsWith(QStringLiteral("//")))
        return points;
    for (const auto& match : named.globalMatch(line))
        points.push_back(match.captured(1).toUInt(nullptr, 16));
    for (const uint point : line.toUcs4())
        points.push_back(char32_t(point));
    std::erase_if(points, [](char32_t point) { return !PrivateUse(point); });
    return points;
}

// Each private-use code point the code names, with the first place that names it ("File.cpp:12").
std::map<char16_t, QString> CodePointsTheCodeNames()
{
    const QString root = QStringLiteral(QUILLMERE_APP_SOURCE_DIR);
    std::map<char16_t, QString> found;
    QDirIterator files(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i)
            for (const char32_t point : NamedIn(lines.at(i)))
                found.try_emplace(char16_t(point), path.mid(root.size() + 1) + u':' + QString::number(i + 1));
    }
    return found;
}

// Whether the drawing left any ink at the size.
bool Inked(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

} // namespace

TEST(GlyphCoverage, TheScanFindsTheCodePointsItMustSee)
{
    // Each form the code writes them in, and what is not one.
    const std::pair<const char*, std::vector<char32_t>> lines[] = {
        {"static constexpr char16_t More = 0xE712;", {0xE712}},
        {"header.Glyph = QString(QChar(0xe708));", {0xE708}},
        {"add(u\"RowReactivate\"_qs, text, u'\\xE7A7', {}, true);", {0xE7A7}},
        {"QStringLiteral(\"\\uE8EC\")", {0xE8EC}},
        {"const QString star = u\"\uE734\"_qs;", {0xE734}},
        {"// the More button's glyph 0xE712", {}},
        {"constexpr quint32 Mask = 0xE7120; int x = 0x0E71;", {}},
        {"QColor(0x1E7A7A)", {}},
    };
    for (const auto& [line, points] : lines)
        EXPECT_EQ(NamedIn(QString::fromUtf8(line)), points) << line;

    // and over the program's code: constants of the glyph table, of a list, of the row menu
    const std::map<char16_t, QString> found = CodePointsTheCodeNames();
    for (const char16_t point : {char16_t(Glyphs::More), char16_t(Glyphs::Evening), char16_t(0xE7A7),
                                 char16_t(Glyphs::Inbox), char16_t(0xE73E)})
        EXPECT_TRUE(found.count(point)) << std::hex << int(point);
    EXPECT_GT(found.size(), 30u);
}

TEST(GlyphCoverage, EveryCodePointTheCodeNamesHasADrawingThatPaints)
{
    for (const auto& [point, where] : CodePointsTheCodeNames()) {
        SCOPED_TRACE(QStringLiteral("U+%1 named at %2").arg(int(point), 4, 16, QChar(u'0')).toUpper().toStdString());
        const QString glyph = Glyphs::Text(point);
        ASSERT_TRUE(Glyphs::Has(glyph)) << "no drawing: it shows as an empty box";
        const QPixmap pixmap = Glyphs::Pixmap(glyph, 16, Qt::black);
        ASSERT_FALSE(pixmap.isNull());
        EXPECT_TRUE(QSvgRenderer(Glyphs::ResourceOf(glyph)).isValid()) << Glyphs::ResourceOf(glyph).toStdString();
        EXPECT_TRUE(Inked(pixmap)) << "the drawing paints nothing";
    }
}
