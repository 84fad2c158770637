// Message boxes over QMessageBox. UI thread only: a worker posts to a window
// that then shows the box.
#pragma once

#include <functional>

#include "platform/win/WinDefs.h"

// Shows a modal box with the buttons of `type` (MB_OK, MB_OKCANCEL, MB_YESNO,
// MB_YESNOCANCEL, MB_RETRYCANCEL) and its icon, and returns IDOK, IDCANCEL,
// IDYES, IDNO or IDRETRY. A null caption gives the application's name.
// Called from another thread it shows nothing and returns 0.
int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpId = 0);
// The text is resource string `stringId` of the current resource module.
int AfxMessageBox(UINT stringId, UINT type = MB_OK, UINT helpId = 0);

// Tests: while a hook is set it answers every box instead of the user and
// no box is shown. The open box otherwise has the object name
// "RzMessageBox", so a test can find it among the top-level widgets.
using MessageBoxHook = std::function<int(const char* text, const char* caption, UINT type)>;
void SetMessageBoxHook(MessageBoxHook hook);
