/*
 * Checks the message-box entry points. A hook set with SetMessageBoxHook answers MessageBox
 * instead of a window, and it sees the text, caption and type exactly as passed. A real box, found
 * among the top-level widgets by its object name, is clicked by a timer from inside
 * AfxMessageBox's modal loop, and the return code must match the button.
 */
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/win/Afx.h"

TEST(MessageBox, TheHookAnswersAndSeesTextCaptionAndType)
{
    std::string seenText, seenCaption;
    UINT seenType = 0;
    // The lambda writes into these locals by reference and its return value, IDNO, becomes
    // MessageBox's result.
    SetMessageBoxHook([&](const char* text, const char* caption, UINT type) {
        seenText = text;
        seenCaption = caption;
        seenType = type;
        return IDNO;
    });
    EXPECT_EQ(MessageBox(nullptr, "Delete it?", "Confirm", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(seenText, "Delete it?");
    EXPECT_EQ(seenCaption, "Confirm");
    EXPECT_EQ(seenType, MB_YESNO | MB_ICONQUESTION);
    // The hook is cleared so that later tests reach the real box rather than this lambda, whose
    // captured locals are gone once the test returns.
    SetMessageBoxHook(nullptr);
}

TEST(MessageBox, ARealBoxReturnsTheButtonClicked)
{
    struct Case {
        UINT type;
        QMessageBox::StandardButton press;
        int expected;
    };
    const Case cases[] = {
        {MB_OK, QMessageBox::Ok, IDOK},
        {MB_OKCANCEL, QMessageBox::Cancel, IDCANCEL},
        {MB_YESNO, QMessageBox::Yes, IDYES},
        {MB_YESNOCANCEL, QMessageBox::No, IDNO},
    };
    for (const Case& c : cases) {
        // The timer is queued before the call because AfxMessageBox blocks in its own loop; the
        // timer fires there 10 ms later. c is captured by reference, which stays valid because the
        // loop does not advance until the box returns.
        QTimer::singleShot(10, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (box && box->objectName() == QLatin1String("RzMessageBox") && box->isVisible())
                    box->button(c.press)->click();
            }
        });
        EXPECT_EQ(AfxMessageBox("text", c.type), c.expected);
    }
}
