#pragma once
// The check of the manifest's signature: with trusted keys, the downloaded manifest is used only
// when its minisign signature, published beside it, verifies over its bytes. Worker thread.

#include <string>

#include "run/run_context.h"

namespace tolvane {

// Throws ERunFailure, after removing `local`, unless the signature at `manifest_url` + ".minisig"
// verifies over the downloaded manifest `local` with a trusted key and has not expired.
void VerifyManifest(RunContext& run, const std::string& manifest_url, const std::string& local);

}  // namespace tolvane
