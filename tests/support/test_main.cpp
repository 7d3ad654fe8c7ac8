// GoogleTest entry with a Qt application object, so tests can run the event
// loop (QCoro::waitFor, QSignalSpy::wait) as the program does.

#include <gtest/gtest.h>

#ifdef VXGO_TEST_GUI
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
