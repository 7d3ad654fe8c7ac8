// The yardstick for the program's start-up: the smallest Qt Quick Controls
// Material window, which quits on its first drawn frame as the program does
// with VXGO_EXIT_AFTER_FIRST_FRAME.

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

#include <cstdio>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    engine.loadData(QByteArrayLiteral(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ApplicationWindow {
    width: 400
    height: 700
    visible: true
    title: "Minimal"
    ColumnLayout {
        anchors.centerIn: parent
        Label { text: "Hello" }
        Button { text: "Continue" }
    }
}
)"));
    if (engine.rootObjects().isEmpty()) {
        std::fputs("minimal_window: the window could not be created\n", stderr);
        return 1;
    }
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window) return 1;
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [] {
        static bool done = false;
        if (done) return;
        done = true;
        std::fputs("minimal_window: first frame\n", stdout);
        std::fflush(stdout);
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    });
    return app.exec();
}
