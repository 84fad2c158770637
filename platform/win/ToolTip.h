// Tooltips: windows add their controls as tools, each with a fixed text or
// with a callback that asks the tool's parent for the text each time the tip
// is about to show (WM_NOTIFY with TTN_NEEDTEXT).
#pragma once

#include <memory>
#include <vector>

#include "platform/win/Wnd.h"

class QObject;

constexpr UINT TTN_NEEDTEXT = static_cast<UINT>(-520);
constexpr UINT TTF_IDISHWND = 0x0001;
constexpr UINT TTF_SUBCLASS = 0x0010;
constexpr int TTDT_AUTOMATIC = 0;
constexpr int TTDT_RESHOW = 1;
constexpr int TTDT_AUTOPOP = 2;
constexpr int TTDT_INITIAL = 3;
// The text argument that asks the parent for the text.
inline LPSTR const LPSTR_TEXTCALLBACK = reinterpret_cast<LPSTR>(static_cast<std::intptr_t>(-1));

// WM_NOTIFY record of TTN_NEEDTEXT: the parent fills szText (at most 79
// characters and the terminator) or points lpszText at its own text.
struct NMTTDISPINFO {
    NMHDR hdr;
    LPSTR lpszText = nullptr;
    char szText[80] = {};
    UINT uFlags = 0;
    LPARAM lParam = 0;
};

class CToolTipCtrl {
public:
    CToolTipCtrl();
    virtual ~CToolTipCtrl();
    CToolTipCtrl(const CToolTipCtrl&) = delete;
    CToolTipCtrl& operator=(const CToolTipCtrl&) = delete;

    BOOL Create(CWnd* parent, DWORD style = 0);
    BOOL GetSafeHwnd() const { return m_bCreated ? TRUE : FALSE; }
    // Adds (or replaces) `tool`; text may be LPSTR_TEXTCALLBACK.
    BOOL AddTool(CWnd* tool, LPCSTR text);
    void DelTool(CWnd* tool);
    void UpdateTipText(LPCSTR text, CWnd* tool);
    void Activate(BOOL active) { m_bActive = active != FALSE; }
    BOOL IsActive() const { return m_bActive ? TRUE : FALSE; }
    int SetMaxTipWidth(int width);
    int GetMaxTipWidth() const { return m_nMaxWidth; }
    void SetDelayTime(DWORD which, int milliseconds);
    int GetDelayTime(DWORD which) const;
    // Tools see their own mouse messages here; nothing to relay.
    void RelayEvent(MSG*) {}

    // The text the tip of `tool` would show now (empty: no tip). Asks the
    // parent for callback tools.
    CString TipTextFor(CWnd* tool) const;
    int GetToolCount() const { return static_cast<int>(m_tools.size()); }

private:
    struct Tool {
        HWND hwnd;
        bool callback;
        CString text;
    };
    class Filter;
    Tool* Find(HWND hwnd);
    const Tool* Find(HWND hwnd) const;

    bool m_bCreated = false;
    bool m_bActive = true;
    int m_nMaxWidth = -1;
    int m_nInitial = 500;
    int m_nAutoPop = 5000;
    std::vector<Tool> m_tools;
    std::unique_ptr<Filter> m_filter;
};
