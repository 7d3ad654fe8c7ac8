// GoogleTest entry with a Qt application object, so tests can run the event
// loop (QCoro::waitFor, QSignalSpy::wait) as the program does.

#include <gtest/gtest.h>

#ifdef VXGO_TEST_GUI
#include "app/components/embedded_fonts.h"
#include "support/qml_warnings.h"

#include <QGuiApplication>
using TestApplication = QGuiApplication;

namespace {

QtMessageHandler previousHandler = nullptr;

// A QML warning while a test runs fails that test (see qml_warnings.h); it
// is still printed as before.
void failOnQmlWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (vxgo::test::isQmlWarning(type, context.category, context.file, message) &&
        ::testing::UnitTest::GetInstance()->current_test_info() != nullptr &&
        !vxgo::test::QmlWarningAllowances::instance().allows(message))
        ADD_FAILURE() << "QML warning: " << message.toStdString();
    previousHandler(type, context, message);
}

}  // namespace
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
    previousHandler = qInstallMessageHandler(failOnQmlWarnings);
#endif
    return RUN_ALL_TESTS();
}
