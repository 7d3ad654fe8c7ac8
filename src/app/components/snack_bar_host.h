#pragma once

#include "core/network/message_area.h"

#include <QObject>
#include <QQmlEngine>
#include <QTimer>

#include <deque>

namespace vxgo {

// The application's one message area: floating messages at the bottom of the
// window, one at a time, later ones waiting their turn. The core reaches it
// through MessageArea; the QML SnackBar item renders it and reports whether
// it is on screen.
class SnackBarHost : public QObject, public MessageArea {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")
    Q_PROPERTY(bool showing READ showing NOTIFY showingChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(int fontSize READ fontSize NOTIFY fontSizeChanged)
    Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY actionLabelChanged)
    Q_PROPERTY(bool isError READ isError NOTIFY isErrorChanged)
    Q_PROPERTY(bool isSuccess READ isSuccess NOTIFY isSuccessChanged)
    Q_PROPERTY(bool persistent READ persistent NOTIFY persistentChanged)
    Q_PROPERTY(bool onScreen READ isOnScreen WRITE setOnScreen NOTIFY onScreenChanged)

public:
    explicit SnackBarHost(QObject* parent = nullptr);

    bool isOnScreen() const override { return _onScreen; }
    void removeAll() override;
    void remove(const std::function<bool(const Toast&)>& which) override;
    void show(Toast toast) override;

    // A message in the error colour (#EF4444).
    void showError(const QString& text) { show(errorToast(text)); }

    void setOnScreen(bool onScreen);
    bool showing() const { return _current.has_value(); }
    QString text() const { return _current ? _current->toast.text : QString(); }
    int fontSize() const { return _current && _current->toast.fontSize ? *_current->toast.fontSize : 14; }
    QString actionLabel() const {
        return _current && _current->toast.action ? _current->toast.action->label : QString();
    }
    bool isError() const { return _current && _current->toast.error; }
    bool isSuccess() const { return _current && _current->toast.success && !_current->toast.error; }
    bool persistent() const { return _current && _current->toast.persistent; }

    Q_INVOKABLE void pressAction();
    Q_INVOKABLE void dismiss();

signals:
    void showingChanged();
    void textChanged();
    void fontSizeChanged();
    void actionLabelChanged();
    void isErrorChanged();
    void isSuccessChanged();
    void persistentChanged();
    void onScreenChanged();

private:
    // What the properties read, to tell only those a change touched.
    struct Shown {
        bool showing;
        QString text;
        int fontSize;
        QString actionLabel;
        bool isError;
        bool isSuccess;
        bool persistent;
    };
    Shown _shown() const;
    void _tell(const Shown& before);
    void _showNext();

    bool _onScreen = false;
    struct Entry {
        Toast toast;
    };
    std::optional<Entry> _current;
    std::deque<Entry> _waiting;
    QTimer _timer;
};

}  // namespace vxgo
