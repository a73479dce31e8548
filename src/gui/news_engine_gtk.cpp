#include <wx/utils.h>

#include "gui/news_engine.h"

namespace tolvane {

void PrepareNewsEngine() {
  // The news panel needs no GPU compositing, and WebKitGTK's compositing leaves what another
  // window uncovers black on X servers without a compositor (the corners of the skinned dialogs
  // over the news). A player may still ask for it.
  if (!wxGetEnv("WEBKIT_DISABLE_COMPOSITING_MODE", nullptr)) {
    wxSetEnv("WEBKIT_DISABLE_COMPOSITING_MODE", "1");
  }
}

}  // namespace tolvane
