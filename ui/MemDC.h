// The off-screen drawing surface of ported paint handlers. Windows here are
// double-buffered already, so it draws straight into the target; the
// constructor forms stay for the code written against them.
#pragma once

#include "platform/win/Gdi.h"

class CMemDC : public CDC {
public:
    CMemDC(CDC* target, const CRect* area = nullptr, BOOL copyFirst = FALSE) : m_pDC(target)
    {
        if (!target)
            return;
        if (area)
            m_rect = *area;
        else
            target->GetClipBox(&m_rect);
        if (target->GetSurface())
            AttachImage(target->GetSurface());
        SetWindowOrg(target->GetWindowOrg());
        SetViewportOrg(target->GetViewportOrg().x, target->GetViewportOrg().y);
        IntersectClipRect(m_rect.left, m_rect.top, m_rect.right, m_rect.bottom);
        SetBkColor(target->GetBkColor());
        if (!copyFirst)
            FillSolidRect(&m_rect, target->GetBkColor());
    }
    CMemDC(CDC* target, const CRect& area) : CMemDC(target, &area) {}
    ~CMemDC() override { DetachImage(); }

    CMemDC* operator->() { return this; }
    operator CMemDC*() { return this; }

    CDC* m_pDC;
    CRect m_rect;
    BOOL m_bMemDC = TRUE;
};
