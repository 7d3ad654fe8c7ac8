#pragma once

#include "core/navigation/page_navigator.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>

namespace vxgo {

// The window's page stack as C++ sees it. The QML window listens to
// pushRequested/popRequested, builds the page of the view model's type from
// the feature modules' page registries, and hands the view model to adopt()
// so that it lives exactly as long as its page.
//
// A view model from a library loaded at run time (the QR scanner's) has a
// type the window's modules cannot name: it names its page's file in a
// class info entry "QmlPage" instead, which pageFile() reads.
class Navigator : public QObject, public PageNavigator {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")

public:
    explicit Navigator(QObject* parent = nullptr);

    void push(QObject* viewModel) override;
    void pop() override;

    // The page built for `viewModel` owns it from now on.
    Q_INVOKABLE void adopt(QObject* viewModel, QObject* page);
    // The page file a view model names (class info "QmlPage"); empty for
    // the others, whose page the registries know by type.
    Q_INVOKABLE QString pageFile(QObject* viewModel) const;

signals:
    void pushRequested(QObject* viewModel);
    void popRequested();
};

}  // namespace vxgo
