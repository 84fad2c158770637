// What the end-to-end setup tests share when they press a main-window button.
#pragma once

#include <QApplication>

#include "tests/platform/win/WinTestUtil.h"

namespace setuptest {

// A notice box that came up meanwhile (the previous update's answer, say) is
// modal: a click on the main window while it is up is dropped. The tests
// answer every box; this waits until they have.
inline bool WaitForNoModalBox()
{
    if (!wintest::WaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 30000))
        return false;
    wintest::Pump(5);
    return true;
}

}  // namespace setuptest
