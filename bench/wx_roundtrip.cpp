// The notification round trip through the launcher's wx event loop: a worker thread sends COUNT
// notifications, each waiting until the event loop has run it; prints the median in microseconds.

#include <wx/app.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "gui/wx_main_thread.h"

namespace {

class RoundTripApp : public wxApp {
 public:
  bool OnInit() override {
    const long count = argc > 1 ? std::atol(argv[1].utf8_str()) : 20000;
    samples_.resize(static_cast<std::size_t>(count));
    worker_ = std::thread([this] {
      int touched = 0;
      for (double& sample : samples_) {
        const auto start = std::chrono::steady_clock::now();
        main_thread_.RunOnMainThread([&touched] { ++touched; });
        sample = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                     .count();
      }
      CallAfter([this] { ExitMainLoop(); });
    });
    return true;
  }

  int OnExit() override {
    worker_.join();
    std::nth_element(samples_.begin(), samples_.begin() + samples_.size() / 2, samples_.end());
    std::printf("%.2f\n", samples_[samples_.size() / 2]);
    return 0;
  }

 private:
  tolvane::WxMainThread main_thread_;
  std::thread worker_;
  std::vector<double> samples_;
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(RoundTripApp);

int main(int argc, char** argv) { return wxEntry(argc, argv); }
