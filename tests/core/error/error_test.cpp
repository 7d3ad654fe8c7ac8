/*
 * Checks the path from a thrown exception to a Failure the program can show. A scheme takes an
 * exception pointer and answers with a Failure, or with nothing when it does not cover that
 * exception. guarded applies a scheme to a whole task and yields a Result, which is then read
 * through fold or its accessors. The schemes are tried alone first, then around a task, and Result
 * last.
 */
#include "core/error/error_mapping.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vxgo;

namespace {

QCoro::Task<int> throwing(std::exception_ptr e) {
    // Rethrown inside the coroutine, so the exception reaches whoever awaits the task rather than
    // the caller creating it. The null check is needed because rethrowing a null pointer is
    // undefined.
    if (e) std::rethrow_exception(e);
    co_return 7;
}

template <class E, class... A>
std::exception_ptr make(A&&... a) {
    // E cannot be deduced and is named by the caller; the pointer holds exactly that type, which
    // is what the schemes tell apart.
    return std::make_exception_ptr(E(std::forward<A>(a)...));
}

}  // namespace

TEST(ErrorSchemes, MapEachExceptionAsItsSchemeSays) {
    struct Case {
        const char* name;
        ErrorScheme scheme;
        std::exception_ptr error;
        std::optional<Failure> expected;
    };
    // The same kind of exception recurs under several schemes on purpose: an AuthException becomes
    // an AuthFailure under standard but a ServerFailure under serverOnly, with its message kept.
    // An expected nullopt marks an error the scheme must leave uncovered.
    const std::vector<Case> cases = {
        {"standard/auth", schemes::standard, make<AuthException>(QStringLiteral("Sin permiso")),
         AuthFailure{QStringLiteral("Sin permiso")}},
        // Whatever the exception said, a network failure reads the same.
        {"standard/network", schemes::standard, make<NetworkException>(QStringLiteral("timeout xyz")),
         NetworkFailure{}},
        {"standard/server", schemes::standard, make<ServerException>(QStringLiteral("Respuesta de check-in sin id")),
         ServerFailure{QStringLiteral("Respuesta de check-in sin id")}},
        {"standard/programming error", schemes::standard, make<std::logic_error>("bug"), std::nullopt},
        {"local/network", schemes::local, make<NetworkException>(), CacheFailure{QStringLiteral("Sin conexión a internet")}},
        {"local/programming error", schemes::local, make<std::runtime_error>("bug"), std::nullopt},
        {"serverOnly/auth", schemes::serverOnly, make<AuthException>(QStringLiteral("Sesión expirada")),
         ServerFailure{QStringLiteral("Sesión expirada")}},
        {"serverOnly/programming error", schemes::serverOnly, make<std::out_of_range>("x"), std::nullopt},
        {"catchAll/app", schemes::catchAll<ServerFailure>, make<ServerException>(), ServerFailure{QStringLiteral("Error del servidor")}},
        {"catchAll/other", schemes::catchAll<CacheFailure>, make<std::runtime_error>("disk I/O error"),
         CacheFailure{QStringLiteral("disk I/O error")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares optionals, so an uncovered error passes only if nothing was expected, and a
        // covered one only if the Failure is equal.
        EXPECT_EQ(c.scheme(c.error), c.expected);
    }
}

TEST(ErrorSchemes, GuardedTaskFoldsCoveredErrorsAndRethrowsTheRest) {
    auto ok = test::run(guarded<int>(schemes::standard, throwing(nullptr)));
    ASSERT_FALSE(ok.isFailure());
    EXPECT_EQ(ok.value(), 7);

    auto failed = test::run(guarded<int>(schemes::standard, throwing(make<NetworkException>())));
    ASSERT_TRUE(failed.isFailure());
    EXPECT_TRUE(failed.failure().is<NetworkFailure>());
    EXPECT_EQ(failed.failure().message(), QStringLiteral("Sin conexión a internet"));

    // A programming error is not folded into a Result; it travels through guarded and the task
    // runner with its type intact.
    EXPECT_THROW(test::run(guarded<int>(schemes::standard, throwing(make<std::logic_error>("bug")))),
                 std::logic_error);
}

TEST(Result, FoldCallsOnlyTheMatchingHandler) {
    // Both folds below share these counters, so ending at one each shows that neither called the
    // wrong handler as well.
    int failures = 0, successes = 0;
    Result<QString> success = QStringLiteral("ok");
    const QString got = success.fold([&](const Failure&) { ++failures; return QString(); },
                                     [&](const QString& v) { ++successes; return v; });
    EXPECT_EQ(got, QStringLiteral("ok"));
    EXPECT_EQ(failures, 0);

    Result<void> failure = TenantNotFoundFailure{};
    // With no value to pass on, the success handler of a Result<void> takes no argument.
    failure.fold([&](const Failure& f) { ++failures; EXPECT_TRUE(f.is<TenantNotFoundFailure>()); },
                 [&] { ++successes; });
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(successes, 1);
    EXPECT_TRUE(failure.isFailure());
    EXPECT_EQ(failure.failure().message(),
              QStringLiteral("Este ID de acceso no está registrado en Vorlantix, verifícalo"));
    EXPECT_FALSE(Result<void>::success().isFailure());
}
