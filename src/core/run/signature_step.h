#pragma once
// The check of the manifest's signature: with trusted keys, the downloaded manifest is used only
// when its minisign signature, published beside it, verifies over its bytes. Worker thread.

#include <cstdint>
#include <string>

#include "run/run_context.h"

namespace tolvane {

// Throws ERunFailure, after removing `local` and `manifest_path` (what it would be extracted to),
// unless the signature at `manifest_url` + ".minisig" verifies over the downloaded manifest `local`
// with a trusted key, says when it expires in a way that can be read and has not expired, and is
// for the run's channel (live when the run names none; a signature without a channel is live's).
// Keeps what the signature said in the run state.
void VerifyManifest(RunContext& run, const std::string& manifest_url, const std::string& local,
                    const std::string& manifest_path);

// A signed manifest refused for what its signature says: the caller removes it once it is closed.
class EManifestRefused : public ERunFailure {
 public:
  using ERunFailure::ERunFailure;
};

// Throws EManifestRefused when the signed manifest of `revision` is older than the last signed one
// this folder accepted; otherwise keeps it as the last one. The first signed manifest a folder
// sees is accepted whatever revision the folder had, and a revision above the last signed one
// (stored before any signature was checked) no longer counts.
void AcceptSignedRevision(RunContext& run, std::int32_t revision);

}  // namespace tolvane
