#pragma once
// The news panel's browser engine, set up before the first web view is made. Main thread, at
// start-up.

namespace tolvane {

void PrepareNewsEngine();

}  // namespace tolvane
