// A dialog that, once shown, runs `onShown` from inside its own modal loop.
#pragma once

#include <functional>

#include <QTimer>

#include "platform/win/Afx.h"

namespace wintest {

class RunningDialog : public CDialog {
public:
    std::function<void()> onShown;
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        QTimer::singleShot(0, [this] {
            if (onShown)
                onShown();
        });
        return TRUE;
    }
};

}  // namespace wintest
