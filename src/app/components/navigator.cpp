#include "app/components/navigator.h"

namespace vxgo {

Navigator::Navigator(QObject* parent) : QObject(parent) {}

void Navigator::push(QObject* viewModel) {
    // Held here until the window adopts it into its page: a push nobody
    // shows leaves nothing behind once the navigator goes.
    if (viewModel && !viewModel->parent()) viewModel->setParent(this);
    emit pushRequested(viewModel);
}

void Navigator::pop() { emit popRequested(); }

QString Navigator::pageFile(QObject* viewModel) const {
    if (!viewModel) return {};
    const QMetaObject* type = viewModel->metaObject();
    const int entry = type->indexOfClassInfo("QmlPage");
    return entry < 0 ? QString() : QString::fromUtf8(type->classInfo(entry).value());
}

void Navigator::adopt(QObject* viewModel, QObject* page) {
    if (!viewModel || !page) return;
    QQmlEngine::setObjectOwnership(viewModel, QQmlEngine::CppOwnership);
    viewModel->setParent(page);
}

}  // namespace vxgo
