#include "launcher/full_patch.h"

#include "platform/files.h"
#include "platform/process.h"
#include "update/minisign.h"
#include "update/transfers.h"
#include "util/cp1251.h"
#include "util/local_path.h"
#include "util/run_program.h"

namespace tolvane {
namespace {

constexpr const char* kPatchTarget = "full_patch.rar";

std::string FileName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// With trusted keys, the archive goes to the patch script only when `<PatchUrl>.minisig` verifies
// over it. Empty when it does; otherwise why not, in Windows-1251.
std::string FullPatch::SignatureProblem(const std::string& url) {
  const std::string signature_url = url + ".minisig";
  const SmallFile fetched = FetchSmallFile(signature_url, minisign::kMaxSignatureFile);
  if (fetched.outcome != SmallFile::Outcome::kRead || fetched.status >= 400) {
    return Utf8ToCp1251("не удалось скачать подпись ") + signature_url;
  }
  std::string why;
  const std::optional<minisign::Signature> signature = minisign::ParseSignature(fetched.body, &why);
  if (!signature) return Utf8ToCp1251("подпись испорчена (") + why + ")";
  switch (minisign::VerifyFile(*signature, state_.TrustedKeys, kPatchTarget)) {
    case minisign::Verdict::kValid:
      return {};
    case minisign::Verdict::kUnknownKey:
      return Utf8ToCp1251("подписан неизвестным ключом ") + minisign::KeyIdText(signature->key_id);
    case minisign::Verdict::kBadSignature:
    case minisign::Verdict::kBadTrustedComment:
      break;
  }
  return Utf8ToCp1251("подпись не подходит к скачанному файлу (он изменён или подменён)");
}

void FullPatch::SetDownloadLayout(bool downloading) {
  state_.ImgBtn(1).Enabled = !downloading;
  state_.ImgBtn(2).Visible = !downloading;
  state_.ImgBtn(3).Visible = !downloading;
  state_.ImgBtn(8).Visible = downloading;
  state_.ProgressBar1().visible = downloading;
  state_.Changed();
}

void FullPatch::WindowClosing() {
  window_closing_ = true;
  cancel_download_ = true;
}

bool FullPatch::ImgBtn7Click() {
  if (running_) return false;
  running_ = true;
  cancel_download_ = false;
  // The download counts as over however the handler ends, an error included.
  struct Over {
    bool& running;
    ~Over() { running = false; }
  } over{running_};

  const std::string url = state_.Settings()[siPatchUrl];
  SetDownloadLayout(true);
  MainWindowState::ProgressBar& bar = state_.ProgressBar1();
  bar.position = 0;
  bar.maximum = GetUrlSize(url);
  state_.Changed();

  const PatchDownloadHooks hooks{window_.process_messages, [this](std::int32_t step) {
                                   state_.ProgressBar1().position += step;
                                   state_.Changed();
                                 }};
  const bool fetched = FetchPatchFile(url, kPatchTarget, FileName(platform::OwnExecutablePath()),
                                      hooks, cancel_download_);
  if (window_closing_) {
    platform::RemoveFile(kPatchTarget);
    return true;
  }
  bool close = false;
  if (fetched && !cancel_download_ && !state_.TrustedKeys.empty()) {
    if (const std::string why = SignatureProblem(url); !why.empty()) {
      platform::RemoveFile(kPatchTarget);
      window_.message(Utf8ToCp1251("Патч не прошёл проверку подписи и удалён: ") + why);
      SetDownloadLayout(false);
      return false;
    }
  }
  if (fetched && !cancel_download_) {
    window_.message(
        Utf8ToCp1251("Патч успешно скачался! Нажмите \"ОК\", чтобы начать распаковку."));
    const SettingsTable& settings = state_.Settings();
    RunProgram(settings[siBaseDir] + LocalName(settings[siPatchBat]));
    close = true;
  } else {
    window_.message(Utf8ToCp1251("Патч не скачался."));
  }
  if (cancel_download_) {
    window_.message(Utf8ToCp1251(platform::RemoveFile(kPatchTarget)
                                     ? "Закачка прервана, патч удален!"
                                     : "Закачка прервана."));
  }
  SetDownloadLayout(false);
  return close;
}

}  // namespace tolvane
