#include "app/components/navigator.h"

namespace vxgo {

Navigator::Navigator(QObject* parent) : QObject(parent) {}

void Navigator::push(const QString& page, QObject* viewModel) {
    // Held here until the window adopts it into its page: a push nobody
    // shows leaves nothing behind once the navigator goes.
    if (viewModel && !viewModel->parent()) viewModel->setParent(this);
    emit pushRequested(page, viewModel);
}

void Navigator::pop() { emit popRequested(); }

void Navigator::adopt(QObject* viewModel, QObject* page) {
    if (!viewModel || !page) return;
    QQmlEngine::setObjectOwnership(viewModel, QQmlEngine::CppOwnership);
    viewModel->setParent(page);
}

}  // namespace vxgo
