/*
 * Holds the main window's skin tables and answers lookups on them. MakeTable builds the button
 * table once, on the first call to MainButtonTable, and keeps it in a function-local static.
 * FindMainButton searches that table in order, and the two slider definitions are kept the same
 * way. MainToolTipText turns a control id into a string number and gets the text through the
 * caller's callback, then trims it to 79 bytes. The two origin functions place the floating panels
 * from client sizes.
 */
#include "app/MainSkin.h"

#include <cstring>

namespace {

// Turns a position and size into a CRect whose right is x + w and bottom is y + h; Btn(id, b, 12,
// 66, 35, 36) gives (12, 66, 47, 102).
MainButtonDef Btn(UINT id, UINT bitmap, int x, int y, int w, int h, bool visible = true, bool enabled = true)
{
    return MainButtonDef{id, bitmap, CRect(x, y, x + w, y + h), visible, enabled};
}

std::vector<MainButtonDef> MakeTable()
{
    std::vector<MainButtonDef> t;
    // Channel i (0-based) gets bitmap 1520 + i and top 66 + 37 * i, so the 36-high buttons leave a
    // 1-pixel gap; channel 16 (i = 15) has its top at 621.
    for (UINT i = 0; i < 16; ++i)
        t.push_back(Btn(IDC_CHANNEL_FIRST + i, 1520 + i, 12, 66 + 37 * static_cast<int>(i), 35, 36));
    // The split column uses the same 37-pixel pitch at x 880, and the buttons after it continue
    // that pitch: the last split (i = 8) is at 362, IDC_FULL at 399, then LIVE at 436 through
    // AUDIO at 621.
    for (UINT i = 0; i < 9; ++i)
        t.push_back(Btn(IDC_SPLIT_FIRST + i, 1510 + i, 880, 66 + 37 * static_cast<int>(i), 35, 36));
    t.push_back(Btn(IDC_FULL, 1542, 880, 399, 35, 36));
    // Play buttons start disabled; 344 (record) is hidden and shares its
    // place with 347.
    t.push_back(Btn(340, 2610, 235, 689, 75, 21, true, false));
    t.push_back(Btn(341, 2617, 310, 689, 62, 21, true, false));
    t.push_back(Btn(342, 2618, 372, 689, 62, 21, true, false));
    t.push_back(Btn(343, 2613, 434, 689, 62, 21, true, false));
    t.push_back(Btn(344, 2614, 496, 689, 62, 21, false, true));
    t.push_back(Btn(345, 2615, 558, 689, 62, 21, true, false));
    t.push_back(Btn(346, 2616, 620, 689, 75, 21, true, false));
    t.push_back(Btn(347, 2612, 496, 689, 62, 21, true, false));
    t.push_back(Btn(IDC_PAN, 1564, 312, 5, 53, 48));
    t.push_back(Btn(IDC_ZOOM, 1565, 361, 5, 53, 48));
    t.push_back(Btn(IDC_CONNECT, 1624, 26, 5, 53, 48));
    t.push_back(Btn(IDC_RSEARCH, 1620, 88, 5, 53, 48));
    t.push_back(Btn(IDC_RSETUP, 1621, 138, 5, 53, 48));
    t.push_back(Btn(IDC_LSEARCH, 1622, 200, 5, 53, 48));
    t.push_back(Btn(IDC_LSETUP, 1623, 248, 5, 53, 48));
    t.push_back(Btn(IDC_LIVE, 1543, 880, 436, 35, 36));
    t.push_back(Btn(IDC_OSD, 1544, 880, 473, 35, 36));
    t.push_back(Btn(IDC_ARRANGE, 1545, 880, 510, 35, 36));
    t.push_back(Btn(IDC_SAVE, 1546, 880, 547, 35, 36));
    t.push_back(Btn(IDC_LOAD, 1547, 880, 584, 35, 36));
    t.push_back(Btn(IDC_AUDIO, 1548, 880, 621, 35, 36));
    t.push_back(Btn(IDC_SOUND, 1570, 741, 673, 28, 28));
    t.push_back(Btn(IDC_SELAUDIO, 1571, 847, 673, 28, 28));
    t.push_back(Btn(IDC_MIKE, 1572, 884, 673, 28, 28, false));
    t.push_back(Btn(IDC_FIRMUP, 1566, 534, 5, 53, 48));
    t.push_back(Btn(IDC_QUIT, 1569, 597, 5, 53, 48));
    t.push_back(Btn(IDC_VERINFO, 1596, 672, 6, 36, 36));
    t.push_back(Btn(IDC_SSAVE, 1597, 423, 5, 53, 48));
    t.push_back(Btn(IDC_SLOAD, 1598, 472, 5, 53, 48));
    t.push_back(Btn(IDC_TOGDOWN, 2352, 3, 31, 21, 21));
    t.push_back(Btn(IDC_TOGUP, 2353, 3, 8, 21, 21));
    t.push_back(Btn(IDC_SYSOFF, 2351, 89, 6, 53, 48, false));
    // The four relay buttons start hidden at x 152, 206, 260 and 314, each 53 wide with a 1-pixel
    // gap.
    for (UINT i = 0; i < 4; ++i)
        t.push_back(Btn(IDC_RELAY_FIRST + i, 2355 + i, 152 + 54 * static_cast<int>(i), 6, 53, 48, false));
    t.push_back(Btn(IDC_MIN, kMinButtonBitmap, 904, 1, 16, 13));
    // IDC_MAX has no bitmap, an empty rectangle and is hidden, but it is listed so FindMainButton
    // still finds it.
    t.push_back(Btn(IDC_MAX, 0, 0, 0, 0, 0, false));
    return t;
}

} // namespace

// The index of the code in kSplitCodes gives the button, so code 13 (index 7) returns 327. A code
// that is not listed, such as 4, returns 0, which is no control id in MainControlId.
UINT SplitButtonOf(int code)
{
    for (size_t i = 0; i < kSplitCodes.size(); ++i)
        if (kSplitCodes[i] == code)
            return IDC_SPLIT_FIRST + static_cast<UINT>(i);
    return 0;
}

const std::vector<MainButtonDef>& MainButtonTable()
{
    // The table is built once and never changes, so the references and pointers handed out stay
    // valid for the life of the program.
    static const std::vector<MainButtonDef> table = MakeTable();
    return table;
}

const MainButtonDef* FindMainButton(UINT id)
{
    // The first entry with a matching id wins; an unknown id gives nullptr.
    for (const MainButtonDef& b : MainButtonTable())
        if (b.id == id)
            return &b;
    return nullptr;
}

const MainSliderDef& PositionSliderDef()
{
    // The fields follow MainSliderDef's order: id, the four bitmaps, rect, visible, then min, max
    // and pos. This slider starts hidden, with a range of 0 to 100 and the thumb at 50.
    static const MainSliderDef d{IDC_POS_SLIDER, 1581, 1580, 1582, 1583, CRect(260, 670, 512, 678), false, 0, 100, 50};
    return d;
}

const MainSliderDef& VolumeSliderDef()
{
    // The volume slider has no thumb bitmaps (0), a range of 0 to 0xFFFF and starts at 40000.
    static const MainSliderDef d{IDC_VOLUME_SLIDER, 1576, 1575, 0, 0, CRect(773, 680, 839, 694), true, 0, 0xFFFF, 40000};
    return d;
}

std::string MainToolTipText(UINT id, const TipFacts& facts, const std::function<std::string(UINT)>& text)
{
    std::string s;
    if (id >= IDC_CHANNEL_FIRST && id <= IDC_CHANNEL_LAST) {
        // The id minus 299 gives the 1-based channel number: 300 shows "1" and 315 shows "16".
        s = text(5009) + " " + std::to_string(id - 299);
    } else if (id >= 322 && id <= IDC_SPLIT_LAST) {
        static const char* const counts[] = {"6", "7", "8", "9", "10", "13", "16"};
        s = std::string(counts[id - 322]) + text(5987);
    } else if (id >= IDC_RELAY_FIRST && id <= IDC_RELAY_LAST) {
        s = text(6171);
    } else {
        UINT sid = 0;
        switch (id) {
        case 320: sid = 5010; break;
        case 321: sid = 5011; break;
        case IDC_FULL: sid = 5012; break;
        case 340: sid = 5022; break;
        case 341: sid = 6265; break;
        case 342: sid = 6266; break;
        case 343: sid = 5025; break;
        case IDC_PLAY_RECORD:
            // Without a session, sid stays 0 and the record button gets no tip.
            if (facts.session)
                sid = facts.recording ? 5882 : 5883;
            break;
        case 345: sid = 5027; break;
        case 346: sid = 5028; break;
        case 347: sid = 5024; break;
        case IDC_PAN: sid = 5005; break;
        case IDC_ZOOM: sid = 5006; break;
        case IDC_CONNECT: sid = facts.session && facts.loggedIn ? 5830 : 5000; break;
        case IDC_RSEARCH: sid = 5001; break;
        case IDC_RSETUP: sid = 5002; break;
        case IDC_LSEARCH: sid = 5003; break;
        case IDC_LSETUP: sid = 5004; break;
        case IDC_QUIT: sid = 5008; break;
        case IDC_SOUND: sid = 5018; break;
        case IDC_SELAUDIO: sid = 5020; break;
        case IDC_LIVE: sid = 5013; break;
        case IDC_OSD: sid = 5014; break;
        case IDC_ARRANGE: sid = 5015; break;
        case IDC_SAVE: sid = 5016; break;
        case IDC_LOAD: sid = 5017; break;
        case IDC_FIRMUP: sid = 5007; break;
        case IDC_VERINFO: sid = 5410; break;
        case IDC_MIKE: sid = 5021; break;
        case IDC_MIN: sid = 5029; break;
        case IDC_AUDIO: sid = 5030; break;
        case IDC_SSAVE: sid = 6060; break;
        case IDC_SLOAD: sid = 6061; break;
        case IDC_VOLUME_SLIDER: sid = 5019; break;
        case IDC_SYSOFF: sid = 6020; break;
        default: break;
        }
        // Ids not listed, such as IDC_TOGUP, IDC_MAX or the position slider, keep sid 0 and get an
        // empty string.
        if (sid)
            s = text(sid);
    }
    // The tip holds 79 characters; a longer text is cut before a UTF-8
    // continuation byte never inside a character.
    if (s.size() > 79) {
        // The scan starts at byte 79, the first byte that would be dropped. If byte 79 is the
        // second byte of a two-byte character that began at 78, n steps back to 78 and the result
        // is 78 bytes long.
        size_t n = 79;
        while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
            --n;
        s.resize(n);
    }
    return s;
}

CPoint PlayToolbarOrigin(CSize toolbar, CSize main)
{
    // Centres the toolbar horizontally, 54 pixels above the bottom; with a 928 x 712 main window
    // and a 400-wide toolbar, this gives (264, 658).
    return CPoint((main.cx - toolbar.cx) / 2, main.cy - 54);
}

CPoint PanZoomPanelOrigin(CSize main)
{
    // With a 928 x 712 main window, the panel's corner is at (727, 490).
    return CPoint(main.cx - 201, main.cy - 222);
}
