/*
 * Lets worker calls run inside the wx event loop through the hand-off.
 */
#include "gui/wx_main_thread.h"

#include <wx/app.h>

namespace tolvane {

void WxMainThread::RunOnMainThread(const std::function<void()>& call) {
  hand_off_.Send(call, [this] { wxTheApp->CallAfter([this] { hand_off_.RunPending(); }); });
}

}  // namespace tolvane
