// GoogleTest entry with a Qt application object, so tests can run the event
// loop (QCoro::waitFor, QSignalSpy::wait) as the program does.

#include <gtest/gtest.h>

#ifdef VXGO_TEST_GUI
#include "app/components/embedded_fonts.h"

#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
#ifdef VXGO_TEST_GUI
    // Screens render offscreen with the software renderer, also while CTest
    // lists the tests at build time: no display is ever needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
#endif
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
#ifdef VXGO_TEST_GUI
    // The screens are drawn with the fonts the program carries, as it draws them.
    vxgo::registerEmbeddedFonts();
#endif
    return RUN_ALL_TESTS();
}
