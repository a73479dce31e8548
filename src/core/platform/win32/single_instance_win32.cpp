// The Windows form: a named mutex of the session holds the name, and a named event beside it is
// set by a later process; the holder's thread waits on it. The system drops both with the holder.

#include <windows.h>

#include <chrono>
#include <thread>

#include "platform/single_instance.h"

namespace tolvane::platform {
namespace {

std::string ObjectName(const std::string& name, const char* what) {
  return "Local\\tolvane-" + name + what;
}

class Handle {
 public:
  explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (handle_ != nullptr) ::CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace

struct FirstInstance::Impl {
  Handle mutex;
  Handle asked;
  Handle stop{::CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  std::function<void()> on_asked;
  std::thread listening;

  Impl(HANDLE held, HANDLE event) : mutex(held), asked(event) {}
  ~Impl() {
    if (listening.joinable()) {
      ::SetEvent(stop.get());
      listening.join();
    }
  }

  void Listen() {
    const HANDLE waits[2] = {asked.get(), stop.get()};
    while (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0) on_asked();
  }
};

FirstInstance::FirstInstance(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FirstInstance::~FirstInstance() = default;

std::unique_ptr<FirstInstance> FirstInstance::Claim(const std::string& name,
                                                    std::function<void()> on_asked) {
  const HANDLE mutex = ::CreateMutexA(nullptr, FALSE, ObjectName(name, "").c_str());
  if (mutex != nullptr && ::GetLastError() == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(mutex);
    return nullptr;
  }
  auto impl = std::make_unique<Impl>(
      mutex, ::CreateEventA(nullptr, FALSE, FALSE, ObjectName(name, "-show").c_str()));
  impl->on_asked = std::move(on_asked);
  // Without the objects the launcher runs as before: alone, as far as it knows.
  if (impl->asked.get() != nullptr && impl->stop.get() != nullptr) {
    Impl* listener = impl.get();
    impl->listening = std::thread([listener] { listener->Listen(); });
  }
  return std::make_unique<FirstInstance>(std::move(impl));
}

bool AskFirstInstanceToShow(const std::string& name) {
  const std::string event = ObjectName(name, "-show");
  // The holder makes its event right after its mutex; a few seconds cover a busy machine.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  do {
    const Handle asked(::OpenEventA(EVENT_MODIFY_STATE, FALSE, event.c_str()));
    if (asked.get() != nullptr) {
      // The process that the player just started may hand the foreground on; the holder takes it.
      ::AllowSetForegroundWindow(ASFW_ANY);
      return ::SetEvent(asked.get()) != 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < give_up);
  return false;
}

}  // namespace tolvane::platform
