#pragma once
// The failure boundary around every call a host makes into a plug-in. Nothing
// thrown inside (running out of memory in a list or string included) may cross
// into the host: a modeller's unsaved work must survive a failed export. The
// boundary turns it into one error line naming the call and the host's failure
// value.

#include <exception>
#include <new>
#include <type_traits>
#include <utility>

struct tmboundary {
  // Writes "'<what>' failed: <reason>\n" as an error under the tag "tmboundary".
  static void LogFailure(const char* what, const char* reason) noexcept;

  // Runs fn() and returns its value; returns `failure` when it throws.
  template <class R, class Fn>
  static R Call(const char* what, R failure, Fn&& fn) noexcept {
    try {
      return std::forward<Fn>(fn)();
    } catch (const std::bad_alloc&) {
      LogFailure(what, "out of memory");
    } catch (const std::exception& e) {
      LogFailure(what, e.what());
    } catch (...) {
      LogFailure(what, "unknown exception");
    }
    return failure;
  }

  // For host calls that return nothing; true when fn() returned normally.
  template <class Fn>
  static bool Run(const char* what, Fn&& fn) noexcept {
    return Call(what, false, [&]() {
      std::forward<Fn>(fn)();
      return true;
    });
  }
};
