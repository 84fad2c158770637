// The windows and drawing layer in one include.
#pragma once

#include "platform/win/Controls.h"
#include "platform/win/Dialog.h"
#include "platform/win/Gdi.h"
#include "platform/win/MsgBox.h"
#include "platform/win/WinDefs.h"
#include "platform/win/Wnd.h"
