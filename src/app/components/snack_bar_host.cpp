#include "app/components/snack_bar_host.h"

namespace vxgo {

SnackBarHost::SnackBarHost(QObject* parent) : QObject(parent) {
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, &SnackBarHost::dismiss);
}

void SnackBarHost::setOnScreen(bool onScreen) {
    if (_onScreen == onScreen) return;
    _onScreen = onScreen;
    emit onScreenChanged();
}

void SnackBarHost::removeAll() {
    _waiting.clear();
    _timer.stop();
    if (_current) {
        _current.reset();
        emit changed();
    }
}

void SnackBarHost::remove(const std::function<bool(const Toast&)>& which) {
    std::erase_if(_waiting, [&which](const Entry& entry) { return which(entry.toast); });
    if (_current && which(_current->toast)) {
        _current.reset();
        _showNext();
    }
}

void SnackBarHost::show(Toast toast) {
    if (toast.immediate && _current) {
        _waiting.push_front(std::move(*_current));
        _current.reset();
        _waiting.push_front({std::move(toast)});
        _showNext();
        return;
    }
    _waiting.push_back({std::move(toast)});
    if (!_current) _showNext();
}

void SnackBarHost::_showNext() {
    _timer.stop();
    if (_waiting.empty()) {
        if (_current) {
            _current.reset();
            emit changed();
        }
        return;
    }
    _current = std::move(_waiting.front());
    _waiting.pop_front();
    if (!_current->toast.persistent) _timer.start(_current->toast.displayTime);
    emit changed();
}

void SnackBarHost::pressAction() {
    if (!_current || !_current->toast.action) return;
    // The action may show messages of its own; take it out first.
    auto action = _current->toast.action->onPressed;
    _current.reset();
    _timer.stop();
    emit changed();
    if (action) action();
    if (!_current) _showNext();
}

void SnackBarHost::dismiss() {
    if (!_current) return;
    _current.reset();
    _showNext();
    emit changed();
}

}  // namespace vxgo
