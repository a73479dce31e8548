#include "run/install_route.h"

namespace tolvane {

InstallStep NextStep(const InstallRoute& route) {
  using At = InstallRoute::At;
  switch (route.at) {
    case At::kStart:
      return route.way == InstallRoute::Way::kByParts ? InstallStep::kFetchParts
                                                      : InstallStep::kFetchWhole;
    case At::kFetched:
      return InstallStep::kMake;
    case At::kPartsUnusable:
      return InstallStep::kFetchAgain;
    case At::kBadContent:
      // The bytes kept from before may be of another file than the rest; a download from its
      // start was judged by its content alone, and is not fetched again.
      return route.resumed && route.FirstDownload() ? InstallStep::kFetchAgain : InstallStep::kNone;
    case At::kEnded:
      return InstallStep::kNone;
  }
  return InstallStep::kNone;
}

}  // namespace tolvane
