#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Json.h"
#include "tests/common/TestSupport.h"

using namespace Quillmere::Foundation;

TEST(Json, TopLevelScalars)
{
    EXPECT_TRUE(JsonReader::Parse(u"null").IsNull());
    EXPECT_TRUE(JsonReader::Parse(u" true ").AsBool());
    EXPECT_EQ(JsonReader::Parse(u"\"a\"").AsString(), QStringLiteral("a"));
    EXPECT_EQ(JsonReader::Parse(u"-12").AsInt64(), -12);
}
