// The yardstick for the program's start-up: the smallest Qt Quick Controls
// Material window, the program's size, its QML compiled ahead of time as the
// program's is, which quits on its first drawn frame as the program does
// with VXGO_EXIT_AFTER_FIRST_FRAME (it defers nothing, so that frame is also
// its end for the figures taken after the deferred work).

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

#include <cstdio>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    // Compiled ahead of time into the program like the client's own QML, so
    // that both pay the same for loading it.
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/VxgoBenchMinimal/minimal/Main.qml")));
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
