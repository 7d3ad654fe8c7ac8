// vxgo-service: the Vorlantix GO reference service. See service/README.md.

#include "service.h"

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

int main(int argc, char **argv) {
  using namespace vxgo::service;
  const auto parsed = parse_command_line(argc, argv, [](const char *name) { return std::getenv(name); });
  if (parsed.help) {
    std::fputs(usage_text().c_str(), stdout);
    return 0;
  }
  if (!parsed.config) {
    // A refusal of a value is one line; a command line of the wrong form
    // also gets the list of options.
    std::fprintf(stderr, "vxgo-service: %s\n", parsed.error.c_str());
    if (parsed.usage_error) std::fprintf(stderr, "\n%s", usage_text().c_str());
    return 2;
  }
  for (const auto &warning : parsed.warnings) {
    std::fprintf(stderr, "vxgo-service: %s\n", warning.c_str());
  }

  // Blocked before any thread starts, so that every thread inherits the mask
  // and the signals wait for sigwait below.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  Service service(*parsed.config);
  try {
    service.start();
  } catch (const std::exception &e) {
    std::fprintf(stderr, "vxgo-service: cannot start: %s\n", e.what());
    return 1;
  }
  // Machine-readable: scripts and tests wait for these lines; the control
  // URL comes last, so whoever has it has the token too.
  std::printf("VXGO_SERVICE_URL=%s\n", service.base_url().c_str());
  std::printf("VXGO_SERVICE_CA=%s\n", service.ca_file().c_str());
  std::printf("VXGO_SERVICE_CONTROL_TOKEN=%s\n", service.control_token().c_str());
  std::printf("VXGO_SERVICE_CONTROL=%s\n", service.control_url().c_str());
  std::fflush(stdout);

  int received = 0;
  sigwait(&stop_signals, &received);
  service.stop();
  return 0;
}
