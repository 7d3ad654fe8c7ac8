#include "service.h"

#include "api_routes.h"
#include "crypto.h"
#include "http_common.h"
#include "logo_png.h"
#include "service_context.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <list>
#include <sstream>
#include <thread>

namespace vxgo::service {

namespace fs = std::filesystem;

void RequestCounter::count(const std::string &route) {
  // Bounded: a client inventing paths must not grow the map for ever.
  constexpr std::size_t kMaxRoutes = 1000;
  std::lock_guard lock(mutex_);
  if (counts_.size() < kMaxRoutes || counts_.count(route)) {
    ++counts_[route];
  } else {
    ++counts_["(other)"];
  }
  ++total_;
}

std::map<std::string, long> RequestCounter::snapshot(long &total) const {
  std::lock_guard lock(mutex_);
  total = total_;
  return counts_;
}

void RequestCounter::reset() {
  std::lock_guard lock(mutex_);
  counts_.clear();
  total_ = 0;
}

std::string ServiceContext::base_url() const {
  // The certificate names 127.0.0.1 and localhost; a wildcard listen address
  // is still reached through loopback from this machine.
  std::string host = config.host;
  if (host == "0.0.0.0" || host == "::" || host.empty()) host = "127.0.0.1";
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return "https://" + host + ":" + std::to_string(port.load());
}

std::string ServiceContext::control_url() const {
  return "http://127.0.0.1:" + std::to_string(control_port.load());
}

const std::string &ServiceContext::decoy_hash() {
  std::call_once(decoy_once_, [this] {
    decoy_hash_ = hash_password(random_bytes(16), config.pbkdf2_iterations);
  });
  return decoy_hash_;
}

namespace {

// One listener with the thread that runs it.
struct Listener {
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);

  void run() {
    auto *s = server.get();
    auto done = finished;
    thread = std::thread([s, done] {
      s->listen_after_bind();
      done->store(true);
    });
    // stop() only takes effect on a running server: wait until it is.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!s->is_running() && !done->load() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!s->is_running()) {
      s->stop();
      thread.join();
      throw std::runtime_error("the listener did not start");
    }
  }
  void stop() {
    if (server) server->stop();
  }
  void join() {
    if (thread.joinable()) thread.join();
  }
};

std::string read_secret_file(const fs::path &path) {
  std::ifstream in(path);
  std::string s;
  std::getline(in, s);
  return s;
}

void write_secret_file(const fs::path &path, const std::string &secret) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot create " + path.string());
  const std::string line = secret + "\n";
  const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  ::fsync(fd);
  ::close(fd);
  if (!ok) throw std::runtime_error("cannot write " + path.string());
}

// Reads the signing secret kept in the data directory, creating it on the
// first start: there is deliberately no built-in default.
std::string stored_jwt_secret(const fs::path &data_dir) {
  const fs::path path = data_dir / "jwt-secret";
  if (fs::exists(path)) {
    std::string secret = read_secret_file(path);
    if (secret.size() >= 32) return secret;
    throw std::runtime_error(path.string() + " holds fewer than 32 characters");
  }
  const std::string secret = to_hex(random_bytes(32));
  write_secret_file(path, secret);
  return secret;
}

}  // namespace

struct Service::Impl {
  explicit Impl(Config config) : ctx(std::move(config)) {}

  ServiceContext ctx;
  std::mutex listeners_mutex;
  Listener api;
  std::list<Listener> retired;  // closed API listeners whose threads still finish
  Listener control;
  bool started = false;

  void open_api() {
    Listener l;
    auto server = std::make_unique<httplib::SSLServer>(ctx.tls.server_cert.c_str(),
                                                       ctx.tls.server_key.c_str());
    if (!server->is_valid()) throw std::runtime_error("cannot load the TLS certificate");
    // Answers are written in small pieces (headers, then body, through TLS):
    // with Nagle's algorithm each kept-alive request would wait for the
    // client's delayed ACK, some 40 ms, before its answer went out.
    server->set_tcp_nodelay(true);
    install_api_routes(*server, ctx);
    const int wanted = ctx.port.load();
    if (wanted == 0) {
      const int got = server->bind_to_any_port(ctx.config.host);
      if (got <= 0) throw std::runtime_error("cannot listen on " + ctx.config.host);
      ctx.port = got;
    } else if (!server->bind_to_port(ctx.config.host, wanted)) {
      throw std::runtime_error("cannot listen on " + ctx.config.host + ":" +
                               std::to_string(wanted) + " (port in use?)");
    }
    l.server = std::move(server);
    l.run();
    api = std::move(l);
  }

  void close_api() {
    if (!api.server) return;
    api.stop();
    retired.push_back(std::move(api));
    api = Listener{};
    // Reap listeners whose threads have already ended.
    for (auto it = retired.begin(); it != retired.end();) {
      if (it->finished->load()) {
        it->join();
        it = retired.erase(it);
      } else {
        ++it;
      }
    }
  }

  void apply_faults(const FaultSwitches &f) {
    std::lock_guard lock(listeners_mutex);
    const bool was_offline = !api.server;
    if (f.offline && !was_offline) {
      // Switch first, so requests on connections that stay open are cut too.
      ctx.faults.set(f);
      close_api();
      return;
    }
    if (!f.offline && was_offline) open_api();
    ctx.faults.set(f);
  }
};

Service::Service(Config config) : impl_(std::make_unique<Impl>(std::move(config))) {}

Service::~Service() { stop(); }

void Service::start() {
  auto &ctx = impl_->ctx;
  if (impl_->started) throw std::logic_error("the service is already started");
  if (ctx.config.data_dir.empty()) throw std::runtime_error("no data directory");
  if (auto problem = remote_problem(ctx.config); !problem.empty()) {
    throw std::runtime_error(problem);
  }
  // The control API flips faults and shows every record: a web page in a
  // local browser must not reach it, and cannot know this.
  if (ctx.config.control_token.empty()) ctx.config.control_token = to_hex(random_bytes(24));
  // Cutting connections makes later writes to them fail; that must not kill
  // the process through SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);

  fs::create_directories(ctx.config.data_dir);
  fs::permissions(ctx.config.data_dir, fs::perms::owner_all, fs::perm_options::replace);
  ctx.config.data_dir = fs::canonical(ctx.config.data_dir);
  ctx.tls = ensure_tls_material(ctx.config.data_dir / "tls");
  ctx.jwt_secret = ctx.config.jwt_secret.empty() ? stored_jwt_secret(ctx.config.data_dir)
                                                 : ctx.config.jwt_secret;
  // Password hashes live here: private from the start (SQLite gives its
  // journal files the database file's mode).
  const fs::path db_file = ctx.config.data_dir / kDatabaseFileName;
  if (const int fd = ::open(db_file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600); fd >= 0) {
    ::close(fd);
  }
  ctx.store = std::make_unique<Store>(Store::Options{db_file,
                                                     ctx.config.pbkdf2_iterations, ctx.now(),
                                                     ctx.config.demo_password});
  // A directory seeded earlier keeps the passwords it was seeded with,
  // whatever --demo-password says now.
  if (ctx.config.allow_remote && ctx.store->any_user_with_password(kBuiltInDemoPassword)) {
    throw std::runtime_error(
        std::string("--allow-remote: the demo accounts in ") + ctx.config.data_dir.string() +
        " still take the built-in password " + kBuiltInDemoPassword +
        ", which would open them all to the network; start over with a new --data-dir and "
        "VXGO_SERVICE_DEMO_PASSWORD (or --demo-password)");
  }
  ctx.logos["brisano"] = make_logo_png(0x00897B, 0xFFFFFF, 128);
  ctx.logos["vorlantix"] = make_logo_png(0x283593, 0xFFC107, 128);
  ctx.apply_faults = [this](const FaultSwitches &f) { impl_->apply_faults(f); };
  ctx.log_requests = ctx.config.log_requests;

  {
    std::lock_guard lock(impl_->listeners_mutex);
    ctx.port = ctx.config.port;
    impl_->open_api();
    if (ctx.config.faults.offline) impl_->close_api();

    auto control = std::make_unique<httplib::Server>();
    control->set_tcp_nodelay(true);
    install_control_routes(*control, ctx);
    if (ctx.config.control_port == 0) {
      const int got = control->bind_to_any_port("127.0.0.1");
      if (got <= 0) throw std::runtime_error("cannot open the control port");
      ctx.control_port = got;
    } else if (!control->bind_to_port("127.0.0.1", ctx.config.control_port)) {
      throw std::runtime_error("cannot open the control port " +
                               std::to_string(ctx.config.control_port) + " (in use?)");
    } else {
      ctx.control_port = ctx.config.control_port;
    }
    impl_->control.server = std::move(control);
    impl_->control.run();
  }
  impl_->started = true;
}

void Service::stop() {
  if (!impl_) return;
  // The control listener first and without the lock: one of its handlers may
  // be waiting for that lock to switch "offline".
  impl_->control.stop();
  impl_->control.join();
  std::lock_guard lock(impl_->listeners_mutex);
  impl_->api.stop();
  for (auto &l : impl_->retired) l.stop();
  impl_->api.join();
  for (auto &l : impl_->retired) l.join();
  impl_->retired.clear();
  impl_->api = Listener{};
  impl_->control = Listener{};
}

int Service::port() const { return impl_->ctx.port.load(); }
int Service::control_port() const { return impl_->ctx.control_port.load(); }
std::string Service::base_url() const { return impl_->ctx.base_url(); }
std::string Service::control_url() const { return impl_->ctx.control_url(); }
std::string Service::control_token() const { return impl_->ctx.config.control_token; }
fs::path Service::ca_file() const { return impl_->ctx.tls.ca_cert; }

}  // namespace vxgo::service
