// main() for test programs that need a QApplication: widgets are created on
// this, the main thread, and run on Qt's offscreen platform unless the caller
// chose another (an Xvfb display, say).
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
