// Start-up benchmark: how long the program takes to draw its first screen
// and how much memory and CPU it needs to get there, against the smallest
// Qt Quick Controls Material window built with the same toolkit.
//
// Every run is a new process (posix_spawn) reaped with wait4, so the CPU time
// and peak resident set are the kernel's own figures for that process. The
// variants alternate so that a change in the machine's load (another build)
// touches all of them alike; medians make one slow outlier harmless.

#include "core/async/wait_for.h"
#include "core/auth/biometric_prompt.h"
#include "core/auth/biometric_service.h"
#include "core/error/app_exception.h"
#include "core/network/interceptors.h"
#include "core/platform/keychain_secure_store.h"
#include "core/platform/secure_store.h"
#include "core/platform/settings.h"
#include "core/tenant/brand_api.h"
#include "core/tenant/tenant_config_service.h"
#include "features/auth/data/auth_local_datasource.h"
#include "features/auth/data/auth_remote_datasource.h"
#include "features/auth/data/auth_repository_impl.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Prepares a temporary directory, a reference service and, where needed, a private X server, then
// starts the measured programs round by round and prints medians and ratios. main() picks the
// platform and builds the child environments once; in each round measure() turns one start into an
// Outcome, and keep() files it in a Variant as a good run or a failure. The credential store is
// the state shared between this process and the children, so clear() has to come before the tenant
// starts and signIn() before each launcher start. The helper processes live as long as the Service
// and VirtualDisplay objects that own them.
extern char** environ;

namespace {

// One budget for a whole child, counted from its spawn and not from its last output. The failure
// message divides it by 1000, so whole seconds read best.
constexpr int kChildTimeoutMs = 60000;
// signIn() uses this slug, user and password against the reference service, so they must be ones
// that service accepts; otherwise every launcher start counts as failed.
const char* const kTenant = "brisano";
const char* const kUser = "ana";
const char* const kPassword = "demo1234";

// Reads the monotonic clock, so a wall-clock adjustment during a run cannot distort a difference.
// Only differences between two calls mean anything: 2 s and 500000000 ns give 2000 + 500 = 2500.
double nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// medianOf() picks a column through a pointer to member and collects it into doubles, so a new
// figure should be a double as well.
struct Figures {
    double firstFrameMs = 0;  // start until the child printed its first-frame line
    double exitMs = 0;        // start until the child was reaped
    double cpuMs = 0;         // user + system
    double peakMiB = 0;       // ru_maxrss
};

// Exactly one of figures and problem is filled when measure() returns: figures after a clean exit
// with the expected lines printed, problem otherwise. The output is kept in both cases so that
// report() can show what a failed child said.
struct Outcome {
    std::optional<Figures> figures;
    std::string output;
    std::string problem;
};

// Where the children draw: the display they were given, a private virtual
// display (Xvfb, drawn with OpenGL as on a desktop), or the headless
// offscreen platform with the software renderer.
enum class Platform { Inherited, VirtualDisplay, Offscreen };

// The environment of every child: ours, with the first-frame exit switched
// on and the platform chosen.
// `exitAfter`: "1" quits at the first frame, "deferred" once the work put
// off past it has started.
std::vector<std::string> childEnvironment(Platform platform, const std::string& display,
                                          const std::string& exitAfter = "1") {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        // Drops a value the caller may have exported, because the child's own value is appended
        // below and two entries of one name would leave it open which one counts. DISPLAY is
        // treated the same way, but only when the private display replaces it.
        if (entry.rfind("VXGO_EXIT_AFTER_FIRST_FRAME=", 0) == 0) continue;
        if (platform == Platform::VirtualDisplay && entry.rfind("DISPLAY=", 0) == 0) continue;
        env.push_back(entry);
    }
    env.push_back("VXGO_EXIT_AFTER_FIRST_FRAME=" + exitAfter);
    if (platform == Platform::VirtualDisplay) env.push_back("DISPLAY=" + display);
    if (platform == Platform::Offscreen) {
        // A value the caller set was already copied by the loop above, so the default is added
        // only where there is none. This is how both variables still win over --offscreen.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) env.emplace_back("QT_QPA_PLATFORM=offscreen");
        if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) env.emplace_back("QT_QUICK_BACKEND=software");
    }
    return env;
}

// Builds the null-terminated pointer array that posix_spawn expects. The pointers lead into the
// given strings, so the vector must outlive the result and must not be changed while it is in use;
// this is also why it is taken by non-const reference.
std::vector<char*> cStrings(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Starts one child, reads its merged output until it closes, and reaps it.
// A child that is still running after the time-out is killed and reported.
// `lastLine`, when given, must also be printed before the child exits.
Outcome measure(std::vector<std::string> argv, std::vector<std::string> env, const std::string& firstFrameLine,
                const std::string& lastLine = {}) {
    Outcome outcome;
    int pipeFds[2];
    // Close-on-exec keeps the pipe's original descriptors out of the child. The copies made by
    // dup2 below do not carry the flag, so the child holds the write end only as its descriptors 1
    // and 2.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        outcome.problem = std::string("pipe: ") + std::strerror(errno);
        return outcome;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Standard output and standard error go into the same pipe, so the awaited line is found
    // whichever stream the child prints it to.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);

    auto args = cStrings(argv);
    auto envp = cStrings(env);
    pid_t pid = -1;
    // Taken after the argument arrays are built and right before the spawn, so the figures include
    // creating the process but not this function's preparation.
    const double start = nowMs();
    // Returns the error number itself and does not report through errno. There is no PATH search
    // here, so the first argument must be a usable path.
    const int spawnError = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write end. While it stayed open, read() would never report the
    // end of the output, and every child would seem to run until the time-out.
    close(pipeFds[1]);
    if (spawnError != 0) {
        close(pipeFds[0]);
        outcome.problem = std::string("cannot start ") + argv[0] + ": " + std::strerror(spawnError);
        return outcome;
    }

    std::optional<double> firstFrameAt;
    bool timedOut = false;
    char buffer[4096];
    for (;;) {
        // Recomputed on each pass, so a child that keeps printing cannot extend its time: after
        // 59000 ms, poll() below waits at most 1000 ms, however much was read before.
        const double left = kChildTimeoutMs - (nowMs() - start);
        if (left <= 0) {
            timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd p{pipeFds[0], POLLIN, 0};
        const int ready = poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR) continue;
        // Zero means that the remaining time ran out inside poll(). Going back to the top lets the
        // check there do the killing, so the time-out is handled in one place.
        if (ready <= 0) continue;
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // Zero is the end of the output: nobody holds the write end any more, which normally means
        // that the child has exited.
        if (n <= 0) break;
        outcome.output.append(buffer, size_t(n));
        // Searches all the output so far and not just the new bytes, since one line can arrive
        // split over two reads. The time is that of the read which completed the text, and later
        // matches leave it alone.
        if (!firstFrameAt && outcome.output.find(firstFrameLine) != std::string::npos) firstFrameAt = nowMs();
    }
    close(pipeFds[0]);

    int status = 0;
    rusage usage{};
    // Runs after a time-out too, so that a killed child does not remain as a zombie. A signal to
    // this process can interrupt the wait, hence the loop.
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {}
    const double end = nowMs();

    // The time-out is tested first because the child then died from our own SIGKILL and would
    // otherwise be reported as killed by signal 9. The exit status comes before the missing lines,
    // as a crash usually explains why they are missing.
    if (timedOut) {
        outcome.problem = "no exit within " + std::to_string(kChildTimeoutMs / 1000) + " s";
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        outcome.problem = WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                              : "exit status " + std::to_string(WEXITSTATUS(status));
    } else if (!firstFrameAt) {
        outcome.problem = "it never printed \"" + firstFrameLine + "\"";
    } else if (!lastLine.empty() && outcome.output.find(lastLine) == std::string::npos) {
        outcome.problem = "it never printed \"" + lastLine + "\"";
    }
    // A run with any problem gives no figures at all, so a child that drew its frame and then
    // failed does not enter the medians.
    if (!outcome.problem.empty()) return outcome;

    Figures f;
    f.firstFrameMs = *firstFrameAt - start;
    f.exitMs = end - start;
    // Adds the seconds and microseconds of both times separately: 0.9 s user and 0.3 s system give
    // 0 * 1000 + 1200000 / 1000 = 1200 ms. This can exceed exitMs when several threads run in
    // parallel.
    f.cpuMs = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
              double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    f.peakMiB = double(usage.ru_maxrss) / 1024.0;  // KiB on Linux
    outcome.figures = f;
    return outcome;
}

// The reference service on a free port with its own data, for as long as
// the benchmark runs.
class Service {
public:
    // Blocks until the service has written both its address and its CA file name to the output
    // file, until it exits, or until 30 s have passed. It does not throw on failure; callers must
    // ask running() and can then read problem().
    explicit Service(const QString& dir) {
        QDir().mkpath(dir);
        const QString outPath = dir + QStringLiteral("/service.out");
        std::vector<std::string> argv{VXGO_BENCH_SERVICE, "--port", "0", "--data-dir", dir.toStdString()};
        auto args = cStrings(argv);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        // A file, not a pipe: the service keeps writing and nobody reads it.
        posix_spawn_file_actions_addopen(&actions, 1, outPath.toLocal8Bit().constData(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Has to follow the opening of descriptor 1, as it copies whatever that descriptor refers
        // to at this point.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int err = posix_spawn(&_pid, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (err != 0) {
            // After a failed spawn the value of _pid is not defined, and the destructor would
            // signal whatever process it named.
            _pid = -1;
            _problem = QStringLiteral("cannot start %1: %2").arg(QString::fromLocal8Bit(args[0]),
                                                                 QString::fromLocal8Bit(std::strerror(err)));
            return;
        }
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 30000) {
            QFile out(outPath);
            // The file is read again from the start on each pass, so lines found earlier are
            // simply found again and no read position has to be kept.
            if (out.open(QIODevice::ReadOnly)) {
                for (const QByteArray& raw : out.readAll().split('\n')) {
                    const QString line = QString::fromUtf8(raw).trimmed();
                    // 17 and 16 are the lengths of the two prefixes including the equals sign; a
                    // changed prefix needs its number changed too.
                    if (line.startsWith(QLatin1String("VXGO_SERVICE_URL="))) url = line.mid(17);
                    if (line.startsWith(QLatin1String("VXGO_SERVICE_CA="))) caFile = line.mid(16);
                }
            }
            if (!url.isEmpty() && !caFile.isEmpty()) return;
            // A service that has already exited will print nothing more, so the wait ends early.
            // The call has also reaped it, and _pid is reset because the system may hand the same
            // number to another process.
            if (waitpid(_pid, nullptr, WNOHANG) == _pid) {
                _pid = -1;
                break;
            }
            QThread::msleep(50);
        }
        // Reached with at least one of the two values missing. Clearing the address makes
        // running() false even if only the CA line was absent. After a time-out _pid is kept, so
        // the destructor still ends the slow process.
        url.clear();
        _problem = QStringLiteral("the reference service did not start (see %1)").arg(outPath);
    }
    // Asks politely first and allows 100 checks of 50 ms, about 5 s, before killing. Each path
    // reaps the process, so none is left as a zombie.
    ~Service() {
        if (_pid <= 0) return;
        kill(_pid, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (waitpid(_pid, nullptr, WNOHANG) == _pid) return;
            QThread::msleep(50);
        }
        kill(_pid, SIGKILL);
        waitpid(_pid, nullptr, 0);
    }
    // The object owns a process; a copy would signal and reap the same one a second time.
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    bool running() const { return !url.isEmpty(); }
    QString problem() const { return _problem; }

    // Doubles as the success flag: after construction it is non-empty only if caFile was read as
    // well.
    QString url;
    QString caFile;

private:
    // -1 means that there is nothing to stop, either because the spawn failed or because the
    // process has already been reaped.
    pid_t _pid = -1;
    QString _problem;
};

// A private X server for as long as the benchmark runs; it picks a free
// display number itself and writes it to a pipe once it accepts clients.
class VirtualDisplay {
public:
    // Waits for the server to report its number, so once the constructor returns with running()
    // true, a child can connect at once.
    VirtualDisplay() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            _problem = std::string("pipe: ") + std::strerror(errno);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // Descriptor 3 must match the value given to -displayfd in the arguments below.
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        std::vector<std::string> argv{"Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp"};
        auto args = cStrings(argv);
        // Unlike the posix_spawn calls for the measured programs, this one searches PATH, as only
        // the bare name is given.
        const int err = posix_spawnp(&_pid, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // Without this close, a server that dies before reporting would not end the pipe, and the
        // loop below would sit out its full wait.
        close(fds[1]);
        if (err != 0) {
            _pid = -1;
            close(fds[0]);
            _problem = std::string("cannot start Xvfb: ") + std::strerror(err);
            return;
        }
        std::string number;
        char c = 0;
        for (;;) {
            pollfd p{fds[0], POLLIN, 0};
            // The 10 s apply to each byte and not to the whole number. In practice the wait is for
            // the first digit.
            const int ready = poll(&p, 1, 10000);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) break;
            const ssize_t n = read(fds[0], &c, 1);
            if (n < 0 && errno == EINTR) continue;
            // The newline marks the number as complete; the end of the pipe without one means that
            // the server went away.
            if (n <= 0 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        // Nothing read, because of a time-out or an early exit, ends here as well as anything that
        // is not a plain number. display then stays empty, and the destructor still stops the
        // process.
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
            _problem = "Xvfb did not start";
            return;
        }
        // The form X clients expect in DISPLAY: the digits 99 become :99.
        display = ":" + number;
    }
    ~VirtualDisplay() {
        if (_pid <= 0) return;
        kill(_pid, SIGTERM);
        while (waitpid(_pid, nullptr, 0) < 0 && errno == EINTR) {}
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool running() const { return !display.empty(); }
    const std::string& problem() const { return _problem; }

    std::string display;

private:
    pid_t _pid = -1;
    std::string _problem;
};

// The program's own credential store, and the program's own code to fill or
// empty it, so that what a run finds is exactly what the program keeps.
class StoredSession {
public:
    StoredSession()
        : _store(std::make_shared<vxgo::FallbackSecureStore>(
              std::make_unique<vxgo::KeychainSecureStore>(QStringLiteral("Vorlantix GO")))),
          _local(std::make_shared<vxgo::AuthLocalDatasource>(_store)) {}

    // Whether a Secret Service answers; without one the program keeps its
    // session in memory only and no run could find a stored one.
    static QString unavailableReason() {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return QStringLiteral("no D-Bus session");
        try {
            // Asks the keychain class directly and not through the FallbackSecureStore that the
            // session uses, because a failure has to surface here. The value read does not matter;
            // only an exception counts as unavailable.
            vxgo::KeychainSecureStore probe(QStringLiteral("Vorlantix GO"));
            vxgo::waitFor(probe.read(QStringLiteral("tenant_slug")));
            return {};
        } catch (const vxgo::AppException& e) {
            return e.message();
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
    }

    // As a first start, the tenant entry and the sign-in page would leave it.
    QString signIn(const Service& service, const QString& dataDir, const QString& configFile) {
        try {
            // The options match those that appArgs() gives the child, so both use the same data
            // directory, configuration and service. The empty environment object keeps the
            // caller's variables out of what is passed.
            const auto settings = vxgo::Settings::load(
                {QStringLiteral("startup_bench"), QStringLiteral("--service-url=") + service.url,
                 QStringLiteral("--ca-file=") + service.caFile, QStringLiteral("--data-dir=") + dataDir,
                 QStringLiteral("--config=") + configFile},
                QProcessEnvironment());
            // The program empties the store when no version is recorded.
            vxgo::waitFor(_local->clearSessionIfVersionChanged());

            auto brand = std::make_shared<vxgo::BrandApi>(vxgo::createPlainHttpClient(settings.caFile),
                                                          settings.serviceUrl.toString());
            vxgo::TenantConfigService tenant(_store, brand);
            // The tenant comes before the login, in the order a user would go through it, and
            // everything is written to the one _store that the login's HTTP client also receives.
            vxgo::waitFor(tenant.saveSlug(QString::fromLatin1(kTenant)));
            const auto logo = vxgo::waitFor(tenant.refreshLogo(QString::fromLatin1(kTenant)));
            // Errors arrive in two ways, as failed results and as exceptions. Both are turned into
            // a message for the caller, and an empty string means success.
            if (logo.isFailure()) return QStringLiteral("tenant lookup: ") + logo.failure().message();

            auto remote = std::make_shared<vxgo::AuthRemoteDatasource>(vxgo::createHttpClient(settings, _store));
            auto biometric = std::make_shared<vxgo::BiometricService>(vxgo::createPlatformBiometricPrompt());
            vxgo::AuthRepositoryImpl repository(remote, _local, biometric);
            const auto session =
                vxgo::waitFor(repository.login(QString::fromLatin1(kUser), QString::fromLatin1(kPassword)));
            if (session.isFailure()) return QStringLiteral("sign-in: ") + session.failure().message();
            return {};
        } catch (const vxgo::AppException& e) {
            return e.message();
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
    }

    // As a new installation: nothing stored, the tenant's entries included.
    QString clear() {
        try {
            vxgo::waitFor(_local->clearAll());
            return {};
        } catch (const vxgo::AppException& e) {
            return e.message();
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
    }

private:
    // Shared by the datasource, the tenant service and the HTTP client, so each of them sees what
    // the others have stored.
    std::shared_ptr<vxgo::SecureStore> _store;
    std::shared_ptr<vxgo::AuthLocalDatasource> _local;
};

// One row of the result table. Failed starts are only counted; runs holds the good ones, so its
// size can be smaller than the number of rounds.
struct Variant {
    std::string name;
    std::vector<Figures> runs;
    int failures = 0;
    bool skipped = false;
    std::string skipReason;
};

// Takes a copy because it sorts. An odd count gives the middle value, an even one the mean of the
// middle two: 4, 1, 3, 2 sorts to 1, 2, 3, 4 and gives 2.5. An empty list gives 0, so callers that
// divide must check for runs first.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Each figure gets its own median, so the numbers in one printed row may come from different runs.
template <class Field>
double medianOf(const Variant& v, Field field) {
    std::vector<double> values;
    for (const auto& f : v.runs) values.push_back(f.*field);
    return median(values);
}

// Writes to standard error, which leaves standard output to the result tables.
void report(const Variant& v, Outcome& o) {
    std::fprintf(stderr, "startup_bench: %s: %s\n", v.name.c_str(), o.problem.c_str());
    if (!o.output.empty()) std::fprintf(stderr, "---- its output ----\n%s\n--------------------\n", o.output.c_str());
}

void usage() {
    std::fputs(
        "Usage: startup_bench [--runs N] [--offscreen]\n\n"
        "Starts, alternating, N times each (default 10):\n"
        "  minimal   an empty Qt Quick Controls Material window\n"
        "  tenant    vxgo with a new data directory and configuration (to the tenant entry)\n"
        "  launcher  vxgo with a stored session (to the launcher)\n"
        "the two vxgo variants once more each on until the work deferred past the\n"
        "first frame has started (\"+ deferred started\")\n"
        "and prints the median first-frame time, time to exit, CPU time (user+system)\n"
        "and peak resident memory of each, and the ratios of vxgo to the minimal window.\n\n"
        "The stored session lives in the platform credential store and is replaced by\n"
        "every run: run the benchmark inside a private Secret Service, e.g.\n"
        "  tests/support/with-secret-service.sh build/bench/startup/startup_bench\n"
        "Without a reachable Secret Service the launcher variant is skipped.\n\n"
        "Where the children draw:\n"
        "  (default)      the display in DISPLAY or WAYLAND_DISPLAY; without one, a\n"
        "                 private Xvfb, drawn with OpenGL as on a desktop\n"
        "  --offscreen    the headless offscreen platform and the software renderer\n"
        "                 (QT_QPA_PLATFORM and QT_QUICK_BACKEND, if set, still win)\n"
        "Without Xvfb installed and without a display, --offscreen is the default.\n",
        stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
    int runs = 10;
    bool offscreen = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            usage();
            return 0;
        }
        if (a == "--offscreen") {
            offscreen = true;
            continue;
        }
        // A --runs without a value after it does not match here and is rejected below as an
        // unknown argument.
        if (a == "--runs" && i + 1 < argc) {
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            // *end catches trailing text such as 12x, while an empty argument parses as 0 and
            // fails the lower bound.
            if (!end || *end || n < 1 || n > 1000) {
                std::fputs("startup_bench: --runs takes a number from 1 to 1000\n", stderr);
                return 2;
            }
            runs = int(n);
            continue;
        }
        std::fprintf(stderr, "startup_bench: unknown argument \"%s\"\n", a.c_str());
        usage();
        return 2;
    }

    QCoreApplication app(argc, argv);
    // The stored entries belong to the program's name in the credential store.
    QCoreApplication::setApplicationName(QStringLiteral("Vorlantix GO"));
    QCoreApplication::setOrganizationName(QStringLiteral("Vorlantix"));

    // Declared before the display and the service so that it is destroyed after them: the service
    // has stopped by the time its data directory is deleted.
    QTemporaryDir work;
    if (!work.isValid()) {
        std::fputs("startup_bench: cannot create a temporary directory\n", stderr);
        return 1;
    }
    // A display the caller gave, or a platform it named, is used as it is.
    Platform platform = Platform::Offscreen;
    std::optional<VirtualDisplay> virtualDisplay;
    // A named Qt platform counts as well, since it can work without either display variable.
    const bool given = !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
                       !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    if (!offscreen && given) {
        platform = Platform::Inherited;
    } else if (!offscreen) {
        virtualDisplay.emplace();
        if (virtualDisplay->running()) {
            platform = Platform::VirtualDisplay;
        } else {
            std::fprintf(stderr, "startup_bench: %s; measuring on the offscreen platform instead\n",
                         virtualDisplay->problem().c_str());
            // Ends whatever is left of the failed attempt, and leaves virtualDisplay set exactly
            // when the platform is VirtualDisplay, which the heading further down relies on.
            virtualDisplay.reset();
        }
    }
    const auto env = childEnvironment(platform, virtualDisplay ? virtualDisplay->display : std::string());
    const auto deferredEnv =
        childEnvironment(platform, virtualDisplay ? virtualDisplay->display : std::string(), "deferred");
    const std::string deferredLine = "vxgo: deferred services started";

    Service service(work.path() + QStringLiteral("/service"));
    // Not fatal: the minimal and tenant variants still run, the latter without service arguments,
    // and only the launcher variants drop out.
    if (!service.running())
        std::fprintf(stderr, "startup_bench: %s\n", service.problem().toUtf8().constData());

    Variant minimal{"minimal window"}, tenant{"vxgo to tenant entry"}, launcher{"vxgo to launcher"};
    // The same starts, on until the work deferred past the first frame has
    // started (the minimal window defers nothing: its first frame is its end).
    Variant tenantDeferred{"  + deferred started"}, launcherDeferred{"  + deferred started"};
    const QString unavailable = StoredSession::unavailableReason();
    std::optional<StoredSession> stored;
    if (!unavailable.isEmpty()) {
        launcher.skipped = true;
        launcher.skipReason = "no Secret Service reachable (" + unavailable.toStdString() + ")";
    } else if (!service.running()) {
        launcher.skipped = true;
        launcher.skipReason = "no reference service";
    } else {
        // Created only when the store answers and the service runs, so a set value of stored also
        // tells the loop that signing in is possible.
        stored.emplace();
    }
    launcherDeferred.skipped = launcher.skipped;
    launcherDeferred.skipReason = launcher.skipReason;
    if (launcher.skipped)
        std::fprintf(stderr, "startup_bench: the stored-session variant is skipped: %s\n",
                     launcher.skipReason.c_str());

    // One data directory for the returning user, as on a real desktop.
    const QString launcherData = work.path() + QStringLiteral("/launcher-data");
    const QString launcherConfig = work.path() + QStringLiteral("/launcher.ini");
    QDir().mkpath(launcherData);

    auto appArgs = [&](const QString& dataDir, const QString& config) {
        std::vector<std::string> a{VXGO_BENCH_APP, "--data-dir=" + dataDir.toStdString(),
                                   "--config=" + config.toStdString()};
        if (service.running()) {
            a.push_back("--service-url=" + service.url.toStdString());
            a.push_back("--ca-file=" + service.caFile.toStdString());
        }
        return a;
    };
    // Tells success from failure by the figures alone and prints a failed child's output at once,
    // while the remaining rounds carry on.
    auto keep = [](Variant& v, Outcome o) {
        if (o.figures) {
            v.runs.push_back(*o.figures);
        } else {
            ++v.failures;
            report(v, o);
        }
    };

    for (int round = 0; round < runs; ++round) {
        std::fprintf(stderr, "startup_bench: round %d of %d\n", round + 1, runs);

        keep(minimal, measure({VXGO_BENCH_MINIMAL}, env, "minimal_window: first frame"));

        // The credential store does not belong to a data directory, so a new directory alone would
        // not give a first start: the session from the previous round's launcher start would still
        // be there.
        if (stored) {
            const QString problem = stored->clear();
            if (!problem.isEmpty()) std::fprintf(stderr, "startup_bench: emptying the store: %s\n", problem.toUtf8().constData());
        }
        const QString fresh = work.path() + QStringLiteral("/fresh-%1").arg(round);
        QDir().mkpath(fresh + QStringLiteral("/data"));
        // The expected line names the page, so a start that ends up on another page counts as a
        // failure and not as a fast run.
        keep(tenant, measure(appArgs(fresh + QStringLiteral("/data"), fresh + QStringLiteral("/vxgo.ini")), env,
                             "vxgo: first frame of TenantEntry"));
        // The first start may have written to the directory; removing and recreating it gives the
        // second one the same empty beginning.
        QDir(fresh).removeRecursively();
        QDir().mkpath(fresh + QStringLiteral("/data"));
        keep(tenantDeferred, measure(appArgs(fresh + QStringLiteral("/data"), fresh + QStringLiteral("/vxgo.ini")),
                                     deferredEnv, "vxgo: first frame of TenantEntry", deferredLine));
        QDir(fresh).removeRecursively();

        if (stored) {
            const QString problem = stored->signIn(service, launcherData, launcherConfig);
            if (!problem.isEmpty()) {
                std::fprintf(stderr, "startup_bench: storing a session failed: %s\n", problem.toUtf8().constData());
                // Counted as a failed start although no child ran, so that the table shows the
                // lost round.
                ++launcher.failures;
            } else {
                keep(launcher, measure(appArgs(launcherData, launcherConfig), env, "vxgo: first frame of SignedIn"));
            }
            // Signs in afresh, so that the second start does not depend on what the first one did
            // to the stored session.
            const QString again = stored->signIn(service, launcherData, launcherConfig);
            if (!again.isEmpty()) {
                std::fprintf(stderr, "startup_bench: storing a session failed: %s\n", again.toUtf8().constData());
                ++launcherDeferred.failures;
            } else {
                keep(launcherDeferred, measure(appArgs(launcherData, launcherConfig), deferredEnv,
                                               "vxgo: first frame of SignedIn", deferredLine));
            }
        }
    }
    // Leave the private store as a new installation would find it.
    if (stored) stored->clear();

    const std::string where = platform == Platform::VirtualDisplay ? "private Xvfb " + virtualDisplay->display + ", default renderer"
                              : platform == Platform::Offscreen ? "offscreen, software renderer"
                                                                : "platform from the environment";
    std::printf("\nStart-up to the first drawn frame, median of each variant (%s)\n", where.c_str());
    std::printf("%-22s %5s %8s %16s %10s %10s %10s\n", "variant", "runs", "failed", "first frame ms", "exit ms",
                "CPU ms", "peak MiB");
    // The two deferred variants carry the same name, so each has to follow directly after the
    // variant it belongs to.
    for (const Variant* v : {&minimal, &tenant, &tenantDeferred, &launcher, &launcherDeferred}) {
        if (v->skipped) {
            std::printf("%-22s skipped: %s\n", v->name.c_str(), v->skipReason.c_str());
            continue;
        }
        // A variant without a single good run is still listed, with 0.0 in each figure; the failed
        // column explains it.
        std::printf("%-22s %5zu %8d %16.1f %10.1f %10.1f %10.1f\n", v->name.c_str(), v->runs.size(), v->failures,
                    medianOf(*v, &Figures::firstFrameMs), medianOf(*v, &Figures::exitMs),
                    medianOf(*v, &Figures::cpuMs), medianOf(*v, &Figures::peakMiB));
    }
    // The ratios divide by the minimal window's medians, which would be 0 without any runs.
    if (!minimal.runs.empty()) {
        // Goals: the first frame within 1.1x of the minimal window signed out
        // and 1.2x to the launcher, peak memory at the first frame within
        // 1.25x; after the deferred work, reported beside them.
        std::printf("\nvxgo / minimal window       first frame           peak memory           CPU\n");
        // A goal of 0 means that there is none: goal() then returns an empty text, and the fixed
        // column width keeps the table aligned.
        const struct {
            const Variant* v;
            double frameGoal;
            double memoryGoal;
        } rows[] = {{&tenant, 1.1, 1.25}, {&tenantDeferred, 0, 0}, {&launcher, 1.2, 1.25}, {&launcherDeferred, 0, 0}};
        for (const auto& row : rows) {
            const Variant* v = row.v;
            if (v->skipped || v->runs.empty()) continue;
            // A ratio of two medians and not a median of per-round ratios: 345 ms against 300 ms
            // gives 1.15x, which is over a goal of 1.1.
            const double ff = medianOf(*v, &Figures::firstFrameMs) / medianOf(minimal, &Figures::firstFrameMs);
            const double mem = medianOf(*v, &Figures::peakMiB) / medianOf(minimal, &Figures::peakMiB);
            const double cpu = medianOf(*v, &Figures::cpuMs) / medianOf(minimal, &Figures::cpuMs);
            const auto goal = [](double ratio, double limit) -> std::string {
                if (limit == 0) return "";
                char text[32];
                // The unrounded ratio is compared, so 1.104 prints as 1.10x and is still over a
                // limit of 1.10.
                std::snprintf(text, sizeof text, "(<= %.2fx %s)", limit, ratio <= limit ? "met" : "over");
                return text;
            };
            std::printf("%-26s %5.2fx %-15s %5.2fx %-15s %5.2fx\n", v->name.c_str(), ff,
                        goal(ff, row.frameGoal).c_str(), mem, goal(mem, row.memoryGoal).c_str(), cpu);
        }
    }
    // A child's peak includes what it inherited at spawn time; it only
    // matters when the driver itself is near the children's figures.
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    std::printf("\n(driver's own peak: %.1f MiB)\n", double(self.ru_maxrss) / 1024.0);
    // True as soon as one required variant has no good run, not only when all of them failed.
    // Single failed starts, missed goals, the deferred variants and a skipped launcher do not
    // change the exit status.
    const bool allFailed = minimal.runs.empty() || tenant.runs.empty() || (!launcher.skipped && launcher.runs.empty());
    return allFailed ? 1 : 0;
}
