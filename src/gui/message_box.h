#pragma once
// The program's message boxes, all with the application title as caption and their buttons in
// Russian whatever the system's language: every box of the program goes through here. Main thread
// only.

#include <wx/string.h>
#include <wx/window.h>

#include <string>

namespace tolvane {

inline constexpr const char* kApplicationTitle = "Tolvane Updater";

// Windows-1251 text as the toolkit shows it.
wxString Shown(const std::string& cp1251);

// A plain box: no icon, one OK button; returns when it is closed.
void ShowPlainMessage(wxWindow* parent, const wxString& text);

// The error box: an error icon and the text with a final full stop; the text goes to the log too.
void ShowErrorBox(wxWindow* parent, const std::string& text_cp1251);

// A question with "Да" and "Нет"; true when the player answered "Да".
bool AskYesNo(wxWindow* parent, const wxString& question);

// Adds a line to the log support asks for (RunLog), with the moment it was written: what failed
// in a window, where the player is told of it too. UTF-8.
void LogWindowFailure(const std::string& text);

}  // namespace tolvane
