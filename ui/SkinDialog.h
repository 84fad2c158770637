// What every skinned dialog shares: no caption bar (the body drags the
// window), a background bitmap from the skin, layered with an opacity and
// the magenta key, and the common key filter (Enter and Escape do not close,
// Alt+F4 is swallowed; pickers and stock boxes keep Escape as Cancel).
// Child pages made on demand delete themselves when their window goes and
// clear their owner's pointer to them.
#pragma once

#include <functional>

#include "platform/win/Dialog.h"
#include "platform/win/Gdi.h"

class CSkinDialog : public CDialog {
public:
    CSkinDialog() = default;
    CSkinDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}
    ~CSkinDialog() override;

    // Loads the background bitmap (current resource module) and, when the
    // window exists, places it at `rect` (screen or parent coordinates as
    // the window is top-level or a child). TRUE when the bitmap loaded.
    BOOL LoadBackground(UINT id, const CRect& rect);
    BOOL LoadBackground(UINT id);
    // Layered with the skin's magenta key and `alpha` (255 opaque).
    BOOL ApplyOpacity(BYTE alpha);
    // Escape presses Cancel (pickers and stock boxes).
    void SetEscapeCancels(BOOL on) { m_bEscapeCancels = on != FALSE; }

    // A page that deletes itself when its window is destroyed and then
    // clears `*slot` when it still points at it.
    template <class T> void DeleteOnDestroy(T** slot)
    {
        m_bAutoDelete = true;
        T* self = static_cast<T*>(this);
        m_clearOwner = [slot, self] {
            if (slot && *slot == self)
                *slot = nullptr;
        };
    }
    void DeleteOnDestroy() { m_bAutoDelete = true; }

    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnInitDialog() override;

    CBitmap m_bmpBackground;

    DECLARE_MESSAGE_MAP()

protected:
    BOOL OnEraseBkgnd(CDC* dc);
    LRESULT OnNcHitTest(CPoint point);
    void PostNcDestroy() override;
    // Modeless pages close by going away, not by hiding.
    void OnOK() override;
    void OnCancel() override;

    bool m_bEscapeCancels = false;
    bool m_bAutoDelete = false;
    std::function<void()> m_clearOwner;
};
