/*
 * Checks that ProductInfo finds its stamped metadata by key and gives a version of three numbers.
 */
#include "Quillmere.Tasks.App/Host/ProductInfo.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using Quillmere::Tasks::App::ProductInfo;

TEST(ProductInfo, ReadsTheStampedMetadataByExactKey)
{
    EXPECT_EQ(ProductInfo::ReadMetadata(QStringLiteral("ProductDisplayName")), QStringLiteral("Quillmere Tasks"));
    EXPECT_EQ(ProductInfo::DisplayName(), QStringLiteral("Quillmere Tasks"));
    // Keys are case-sensitive, and a key without a match gives nullopt, not an empty string.
    EXPECT_EQ(ProductInfo::ReadMetadata(QStringLiteral("productdisplayname")), std::nullopt);
    EXPECT_EQ(ProductInfo::ReadMetadata(QStringLiteral("Company")), std::nullopt);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(ProductInfo::Version()).hasMatch());
    EXPECT_TRUE(ProductInfo::StampedVersion().has_value());
}
