#pragma once

#include <QString>

#include <variant>

namespace vxgo {

// The domain failures a repository returns. Each is its own type so that code
// reacting to a specific failure tests the type, never the text.
struct ServerFailure {
    QString message;
    bool operator==(const ServerFailure&) const = default;
};

struct NetworkFailure {
    QString message = QStringLiteral("Sin conexión a internet");
    bool operator==(const NetworkFailure&) const = default;
};

struct AuthFailure {
    QString message;
    bool operator==(const AuthFailure&) const = default;
};

struct CacheFailure {
    QString message;
    bool operator==(const CacheFailure&) const = default;
};

struct TenantNotFoundFailure {
    QString message =
        QStringLiteral("Este ID de acceso no está registrado en Vorlantix, verifícalo");
    bool operator==(const TenantNotFoundFailure&) const = default;
};

struct WorkOrderFailure {
    QString message;
    bool operator==(const WorkOrderFailure&) const = default;

    static WorkOrderFailure blockReasonRequired() {
        return {QStringLiteral("El motivo del bloqueo es obligatorio")};
    }
    static WorkOrderFailure itemsNotInstalled() {
        return {QStringLiteral("Instala todos los ítems antes de completar la orden")};
    }
};

// One failure of any of the kinds above, as a value.
class Failure {
public:
    using Variant = std::variant<ServerFailure, NetworkFailure, AuthFailure, CacheFailure,
                                 TenantNotFoundFailure, WorkOrderFailure>;

    template <class F>
        requires std::is_constructible_v<Variant, F>
    Failure(F failure) : _value(std::move(failure)) {}  // NOLINT: implicit by design

    QString message() const {
        return std::visit([](const auto& f) { return f.message; }, _value);
    }

    template <class F>
    bool is() const {
        return std::holds_alternative<F>(_value);
    }

    const Variant& variant() const { return _value; }

    bool operator==(const Failure&) const = default;

private:
    Variant _value;
};

}  // namespace vxgo
