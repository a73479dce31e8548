/*
 * Each box goes through ShowBox, which blocks until the player closes it and returns the button's
 * id. Windows-1251 text is turned into UTF-8 on its way to a box or the log.
 */
#include "gui/message_box.h"

#include <wx/msgdlg.h>

#include "launcher/launcher_texts.h"
#include "log/run_log.h"
#include "util/cp1251.h"

namespace tolvane {
namespace {

wxString Utf8(const char* text) { return wxString::FromUTF8(text); }

// The toolkit's stock buttons speak the system's language (English on a desktop without a
// Russian locale): each box names its buttons itself.
int ShowBox(wxWindow* parent, const wxString& text, long style) {
  wxMessageDialog box(parent, text, kApplicationTitle, style);
  // wxYES_NO joins two bits, wxYES and wxNO; a style with neither gets the single OK label.
  if (style & wxYES_NO) {
    box.SetYesNoLabels(Utf8(launcher_texts::kYesButton), Utf8(launcher_texts::kNoButton));
  } else {
    box.SetOKLabel(Utf8(launcher_texts::kOkButton));
  }
  return box.ShowModal();
}

}  // namespace

wxString Shown(const std::string& cp1251) { return wxString::FromUTF8(Cp1251ToUtf8(cp1251)); }

void ShowPlainMessage(wxWindow* parent, const wxString& text) {
  ShowBox(parent, text, wxOK | wxICON_NONE);
}

void ShowErrorBox(wxWindow* parent, const std::string& text_cp1251) {
  // Logged before the modal box blocks, and without the full stop added below.
  LogWindowFailure(Cp1251ToUtf8(text_cp1251));
  wxString text = Shown(text_cp1251);
  if (!text.EndsWith(".")) text += ".";
  ShowBox(parent, text, wxOK | wxICON_ERROR);
}

bool AskYesNo(wxWindow* parent, const wxString& question) {
  // An answer other than wxID_YES counts as no.
  return ShowBox(parent, question, wxYES_NO | wxICON_QUESTION) == wxID_YES;
}

void LogWindowFailure(const std::string& text) {
  RunLog().Append(LogTimestamp() + " " + text + "\n");
}

}  // namespace tolvane
