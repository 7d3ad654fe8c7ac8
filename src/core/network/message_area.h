#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace vxgo {

struct ToastAction {
    QString label;
    std::function<void()> onPressed;
};

// One floating message.
struct Toast {
    QString text;  // plain text, never rich text
    std::optional<int> fontSize;  // none: the area's usual size
    std::optional<ToastAction> action;
    std::chrono::milliseconds displayTime{4000};
    // A persistent message does not go away by itself: it stays until the
    // user closes it (the area offers a close control), presses its action,
    // or a newer message replaces it.
    bool persistent = false;
    // Shown in the error colour.
    bool error = false;
    // Shown in the success colour: the outcome the user was waiting for
    // (a check-in or check-out recorded), told apart at a glance.
    bool success = false;
    // Shown at once, in front of what is on screen, which comes back after
    // it: the outcome of what the user just did.
    bool immediate = false;
    // What raised it, so that a later message can take back exactly that:
    // the service client's error messages carry their request's path.
    QString origin;
};

inline Toast successToast(QString text) {
    Toast toast;
    toast.text = std::move(text);
    toast.success = true;
    return toast;
}

inline Toast errorToast(QString text) {
    Toast toast;
    toast.text = std::move(text);
    toast.error = true;
    return toast;
}

// The application's one area for floating messages (the snack-bar host of the
// window). The window implements it; the core and the features' view models
// only talk to it through this, so messages flow up without anything below
// the window knowing it. The area outlives every page's view model.
class MessageArea {
public:
    virtual ~MessageArea() = default;

    // False while no window shows the area (nothing would be seen).
    virtual bool isOnScreen() const = 0;
    // Removes the messages shown and any waiting to be shown.
    virtual void removeAll() = 0;
    // Removes those of them `which` picks.
    virtual void remove(const std::function<bool(const Toast&)>& which) = 0;
    virtual void show(Toast toast) = 0;

    // Removes the messages that `origin` raised.
    void removeFrom(const QString& origin) {
        remove([&origin](const Toast& toast) { return toast.origin == origin; });
    }
};

// Puts a text on the system clipboard; handed in by the UI.
using ClipboardFunction = std::function<void(const QString&)>;

}  // namespace vxgo
