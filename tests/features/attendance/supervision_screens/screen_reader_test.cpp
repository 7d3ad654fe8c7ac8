// The supervisor dashboard with Orca listening (run by
// tests/support/with-screen-reader.sh): a dashboard that cannot load says
// so aloud the moment its error appears. Elsewhere it skips and says why.

#include "features/attendance/supervision/presentation/ui/supervisor_dashboard_view_model.h"
#include "screens_fixture.h"
#include "support/screen_reader.h"

using namespace vxgo;
using namespace vxgo::test;

TEST_F(SessionScreens, ScreenReaderSpeaksTheDashboardErrorAsItAppears) {
    if (const QString why = ScreenReader::unavailable(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    supervisorRepository = std::make_shared<FailingSupervisorRepository>();
    auto* w = window();
    ASSERT_NE(w, nullptr);
    // Until Orca has taken the window as the active one it drops the
    // window's focus changes.
    ASSERT_TRUE(ScreenReader::activateUntilSpoken(w, QStringLiteral("frame")))
        << ScreenReader::spoken().join(QStringLiteral(" | ")).toStdString();
    const qsizetype from = ScreenReader::spoken().size();
    openSupervisorDashboard(screens());
    ASSERT_TRUE(waitFor("dashboardError"));
    EXPECT_TRUE(ScreenReader::waitForSpeech(QStringLiteral("No se pudo cargar la supervisión"), from,
                                            std::chrono::minutes(2)))
        << ScreenReader::spoken().mid(from).join(QStringLiteral(" | ")).toStdString();
}
