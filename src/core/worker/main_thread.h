#pragma once
// The blocking hand-off from a worker to the main thread. Each side of the program (the window's
// event loop, the plain loop of the headless tool and the tests) implements it.

#include <functional>

namespace tolvane {

class MainThread {
 public:
  virtual ~MainThread() = default;

  // Worker side: runs `call` on the main thread, after every call sent before it, and returns when
  // it has run. An exception that `call` raised is raised again here.
  virtual void RunOnMainThread(const std::function<void()>& call) = 0;
};

}  // namespace tolvane
