#pragma once

#include "core/navigation/page_navigator.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>

namespace vxgo {

// The window's page stack as C++ sees it. The QML window listens to
// pushRequested/popRequested, builds the page from the feature modules'
// page registries, and hands the view model to adopt() so that it lives
// exactly as long as its page.
class Navigator : public QObject, public PageNavigator {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")

public:
    explicit Navigator(QObject* parent = nullptr);

    void push(const QString& page, QObject* viewModel) override;
    void pop() override;

    // The page built for `viewModel` owns it from now on.
    Q_INVOKABLE void adopt(QObject* viewModel, QObject* page);

signals:
    void pushRequested(const QString& page, QObject* viewModel);
    void popRequested();
};

}  // namespace vxgo
