#pragma once
// A disk that fills up, for tests of failed writes: while an object lives, no
// file of this process can grow past the given size. A write beyond it is cut
// short and then refused, as on a full disk (EFBIG in place of ENOSPC), and it
// stops root as well, which read-only files and folders do not.

#include <signal.h>
#include <sys/resource.h>

#include <cstdint>

namespace orvex_test {

class file_size_limit {
 public:
  explicit file_size_limit(uint64_t bytes) {
    // Without this the first refused write would end the process.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &saved_action_);
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limit = saved_;
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    active_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~file_size_limit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::sigaction(SIGXFSZ, &saved_action_, nullptr);
  }
  file_size_limit(const file_size_limit&) = delete;
  file_size_limit& operator=(const file_size_limit&) = delete;

  // False when the process may not lower its limit that far.
  bool active() const { return active_; }

 private:
  struct sigaction saved_action_ {};
  rlimit saved_{};
  bool active_ = false;
};

}  // namespace orvex_test
