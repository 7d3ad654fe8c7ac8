/*
 * Turns a stored exception back into a typed one by rethrowing it inside a try block, so the order
 * of the catch clauses decides the failure. An empty optional means the scheme does not cover the
 * error, and guarded and guardedSync then rethrow it. The functions keep no state.
 */
#include "core/error/error_mapping.h"

namespace vxgo::schemes {

// AuthException and NetworkException must be caught before their base AppException, whose clause
// would otherwise turn both into a ServerFailure.
std::optional<Failure> standard(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AuthException& e) {
        return Failure(AuthFailure{e.message()});
    } catch (const NetworkException&) {
        // The exception's own message is dropped; the failure carries its default text.
        return Failure(NetworkFailure{});
    } catch (const AppException& e) {
        return Failure(ServerFailure{e.message()});
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<Failure> local(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AppException& e) {
        return Failure(CacheFailure{e.message()});
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<Failure> serverOnly(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AppException& e) {
        return Failure(ServerFailure{e.message()});
    } catch (...) {
        return std::nullopt;
    }
}

QString describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AppException& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Error desconocido");
    }
}

}  // namespace vxgo::schemes
