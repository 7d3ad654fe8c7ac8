/*
 * Shows one message at a time from a queue: _current is on screen, _waiting holds the rest, and
 * one single-shot timer ends a message that is not persistent. Each change to the messages takes a
 * snapshot with _shown, alters the state, then calls _tell, which emits signals for just the
 * properties that differ. Listeners thus see the finished state, not a gap between two messages.
 */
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

SnackBarHost::Shown SnackBarHost::_shown() const {
    return {showing(), text(), fontSize(), actionLabel(), isError(), isSuccess(), persistent()};
}

// The text goes last: a screen reader speaks the message as it changes,
// by then in its colours and with its action.
void SnackBarHost::_tell(const Shown& before) {
    const Shown now = _shown();
    if (now.showing != before.showing) emit showingChanged();
    if (now.fontSize != before.fontSize) emit fontSizeChanged();
    if (now.actionLabel != before.actionLabel) emit actionLabelChanged();
    if (now.isError != before.isError) emit isErrorChanged();
    if (now.isSuccess != before.isSuccess) emit isSuccessChanged();
    if (now.persistent != before.persistent) emit persistentChanged();
    if (now.text != before.text) emit textChanged();
}

void SnackBarHost::removeAll() {
    const Shown before = _shown();
    _waiting.clear();
    _timer.stop();
    _current.reset();
    _tell(before);
}

void SnackBarHost::remove(const std::function<bool(const Toast&)>& which) {
    const Shown before = _shown();
    // The queue is filtered first, so that _showNext cannot bring up a message that was to be
    // removed. If the current message stays, its timer runs on.
    std::erase_if(_waiting, [&which](const Entry& entry) { return which(entry.toast); });
    if (_current && which(_current->toast)) {
        _current.reset();
        _showNext();
    }
    _tell(before);
}

void SnackBarHost::show(Toast toast) {
    const Shown before = _shown();
    if (toast.immediate && _current) {
        // The interrupted message goes back to the front and the new one before it: with A showing
        // and B waiting, an immediate C gives C, A, B. A later gets its full display time again.
        _waiting.push_front(std::move(*_current));
        _current.reset();
        _waiting.push_front({std::move(toast)});
        _showNext();
    } else {
        _waiting.push_back({std::move(toast)});
        if (!_current) _showNext();
    }
    _tell(before);
}

void SnackBarHost::_showNext() {
    // A timer left running from the last message would dismiss a persistent one.
    _timer.stop();
    _current.reset();
    if (_waiting.empty()) return;
    _current = std::move(_waiting.front());
    _waiting.pop_front();
    if (!_current->toast.persistent) _timer.start(_current->toast.displayTime);
}

void SnackBarHost::pressAction() {
    if (!_current || !_current->toast.action) return;
    const Shown before = _shown();
    // The action may show messages of its own; take it out first.
    auto action = _current->toast.action->onPressed;
    _current.reset();
    _timer.stop();
    _tell(before);
    if (action) action();
    // If the action showed a message, show has already filled _current; otherwise the next in the
    // queue gets its turn.
    if (!_current) {
        const Shown after = _shown();
        _showNext();
        _tell(after);
    }
}

void SnackBarHost::dismiss() {
    if (!_current) return;
    const Shown before = _shown();
    _showNext();
    _tell(before);
}

}  // namespace vxgo
