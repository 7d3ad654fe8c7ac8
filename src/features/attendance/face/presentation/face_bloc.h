#pragma once

#include "core/bloc/bloc.h"
#include "features/attendance/face/domain/face_use_cases.h"

#include <chrono>
#include <memory>
#include <variant>

namespace vxgo {

struct FaceStatusRequested {
    bool operator==(const FaceStatusRequested&) const = default;
};
struct FaceEnrollRequested {
    QStringList selfiesBase64;  // the photographs, Base64
    QDateTime consentAt;        // when the user consented
    bool operator==(const FaceEnrollRequested&) const = default;
};
struct FaceDeleteRequested {
    bool operator==(const FaceDeleteRequested&) const = default;
};
using FaceEvent = std::variant<FaceStatusRequested, FaceEnrollRequested, FaceDeleteRequested>;

struct FaceInitial {
    bool operator==(const FaceInitial&) const = default;
};
struct FaceLoading {
    bool operator==(const FaceLoading&) const = default;
};
struct FaceSubmitting {
    bool operator==(const FaceSubmitting&) const = default;
};
struct FaceLoaded {
    FaceEnrollmentStatus status;
    bool operator==(const FaceLoaded&) const = default;
};
// The status request failed; a new one starts when the countdown ends.
struct FaceRetrying {
    QString message;
    int secondsRemaining = 0;
    int attempt = 0;  // consecutive failures so far
    bool operator==(const FaceRetrying&) const = default;
};
// An enrolment or deletion failed; nothing is retried.
struct FaceError {
    QString message;
    bool operator==(const FaceError&) const = default;
};
using FaceState = std::variant<FaceInitial, FaceLoading, FaceSubmitting, FaceLoaded, FaceRetrying, FaceError>;

struct FaceBlocOptions {
    // How long one second of the countdown lasts (tests shorten it).
    std::chrono::milliseconds secondLength{1000};
};

// Face enrolment: its status, sending an enrolment and deleting it.
//
// A failed status request never ends in an error: it counts down, once a
// second, for 2, 4, 8, 16, 32 and then 60 seconds per consecutive failure,
// and asks again, without limit, until a request succeeds, a newer request
// starts or the machine is closed. Every status request takes a new number;
// only the newest may announce its outcome or go on counting, so at most
// one countdown runs visibly and closing stops it at its next step.
//
//   auto bloc = Bloc<FaceEvent, FaceState>::create<FaceBloc>(useCases);
//   bloc->add(FaceStatusRequested{});
class FaceBloc : public Bloc<FaceEvent, FaceState> {
public:
    static constexpr int kMaxRetryWaitSeconds = 60;

    using Options = FaceBlocOptions;

    explicit FaceBloc(std::shared_ptr<FaceUseCases> useCases, Options options = {});

    // The countdown after the n-th consecutive failure: 2^n seconds, at
    // most 60.
    static int retryWaitSeconds(int failures);

    int statusRequestNumber() const { return _statusRequest; }
    int consecutiveFailures() const { return _failures; }

protected:
    QCoro::Task<> handle(FaceEvent event) override;
    void onHandlerError(const std::exception_ptr& error) override;

private:
    QCoro::Task<> _onStatus();
    QCoro::Task<> _onEnroll(QDateTime consentAt, QStringList selfiesBase64);
    QCoro::Task<> _onDelete();
    QCoro::Task<> _afterChange(QCoro::Task<Result<void>> change);
    bool _isCurrent(int request) const { return request == _statusRequest && !isClosed(); }

    std::shared_ptr<FaceUseCases> _useCases;
    Options _options;
    int _statusRequest = 0;
    int _failures = 0;
};

}  // namespace vxgo
