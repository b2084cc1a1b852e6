#include <QCoreApplication>

#include <gtest/gtest.h>

// Every test executable runs with a QCoreApplication so that code using Qt's event loop,
// time zones and threads behaves as it does in the program.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
