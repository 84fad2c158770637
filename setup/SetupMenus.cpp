/*
 * Drives the four side menus of the setup frame from the fixed kMenus tables, with one dialog
 * class serving every menu. DoDataExchange binds one skinned button per table entry, and
 * OnInitDialog styles them all, hides those without a page, stacks the rest and then presses the
 * table's first button. Press keeps a single button lit and asks the frame to show that button's
 * page. A click on any table button arrives through OnCommand and takes the same path.
 */
#include "setup/SetupMenus.h"

#include <cstring>

#include "setup/RemoteSetupDlg.h"
#include "setup/SetupPage.h"

namespace {

constexpr UINT IDB_MENU_BACKGROUND = 1652;
constexpr UINT IDB_MENU_BUTTON = 2030;
using P = SetupPageId;

// Buttons in screen order; the hidden ones (no page) follow.
const MenuSpec kMenus[4] = {
    {"CSetupDisplayMenu",
     151,
     451,
     {{451, 5661, P::CameraCovert, 0},
      {452, 5452, P::CameraName, 0},
      {454, 5663, P::SpotSetting, 0},
      {455, 6123, P::CameraStatus, 0},
      {450, 5660, P::None, 0},
      {453, 5662, P::None, 0}}},
    {"CSetupRecordMenu",
     152,
     450,
     {{450, 5680, P::RecordGeneral, 0},
      {451, 5208, P::RecordKind0, 0},
      {452, 5130, P::RecordKind1, 0},
      {453, 5131, P::RecordKind2, 0},
      {455, 5132, P::RecordKind4, 0},
      {456, 5210, P::RecordKind5, 0},
      {454, 5209, P::RecordSchedule, 0},
      {457, 5681, P::None, 0}}},
    {"CSetupSystemMenu",
     153,
     450,
     {{450, 5700, P::Basic, 0},
      {451, 5861, P::ClientAccount, 0},
      {453, 5702, P::AutoDelete, 0},
      {454, 5703, P::PtzSetup, 0},
      {455, 5704, P::PtzController, 0},
      {456, 5705, P::DstSetup, 0},
      {457, 5708, P::NtpSetup, 0},
      {458, 5837, P::Smart, 0},
      {459, 6160, P::Etc, 0},
      {452, 5489, P::None, 0}}},
    {"CSetupEventMenu",
     154,
     450,
     {{450, 5730, P::EmailSetup, 0},
      {451, 5731, P::EmailOnEvent, 0},
      {452, 5732, P::EventAction, 0},
      {453, 5733, P::EventOverview, 0}}},
};

} // namespace

// An index outside 0..3, such as -1 or 4, falls back to the display menu's table instead of
// reading past the array.
const MenuSpec& SetupMenuSpec(int menu) { return kMenus[menu < 0 || menu > 3 ? 0 : menu]; }

BEGIN_MESSAGE_MAP(CSetupMenu, CSkinDialog)
ON_WM_LBUTTONDOWN()
ON_WM_CLOSE()
END_MESSAGE_MAP()

CSetupMenu::CSetupMenu(CRemoteSetupDlg* frame, int menu)
    : CSkinDialog(SetupMenuSpec(menu).dialogId, frame), m_pFrame(frame), m_nMenu(menu), m_spec(SetupMenuSpec(menu))
{
    // The template rectangle matches the MoveWindow in OnInitDialog: 174 by 430 at (14, 74) inside
    // the frame.
    SetTemplate(WS_CHILD, CRect(14, 74, 14 + 174, 74 + 430));
}

CSetupMenu::~CSetupMenu() = default;

void CSetupMenu::DoDataExchange(CDataExchange* dx)
{
    CSkinDialog::DoDataExchange(dx);
    // Entry k of the table is bound to m_buttons[k], so a table may hold at most ten entries; the
    // system menu uses all ten.
    for (size_t k = 0; k < m_spec.buttons.size(); ++k)
        DDX_Control(dx, m_spec.buttons[k].id, m_buttons[k], WS_CHILD);
}

CSkinCaptionButton* CSetupMenu::Button(int id)
{
    for (size_t k = 0; k < m_spec.buttons.size(); ++k)
        if (m_spec.buttons[k].id == id)
            return &m_buttons[k];
    return nullptr;
}

BOOL CSetupMenu::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    {
        // The bitmaps and caption strings load from the frame's resource library only while this
        // switch lives, and it ends before the window moves.
        CResourceSwitch res(m_pFrame->Resources());
        LoadBackground(IDB_MENU_BACKGROUND);
        static const COLORREF colours[4] = {0xFBF1D8, 0xF1EB62, 0xF1EB62, 0xFBF1D8};
        int place = 0;
        for (size_t k = 0; k < m_spec.buttons.size(); ++k) {
            const MenuButtonSpec& b = m_spec.buttons[k];
            CSkinCaptionButton& button = m_buttons[k];
            button.LoadBitmap(IDB_MENU_BUTTON);
            button.SetCaptionFont(9, 0, FW_BOLD, "Arial Bold");
            std::memcpy(button.m_crText, colours, sizeof colours);
            button.SetCaption(34, CString(AfxLoadResString(b.caption)), FALSE);
            // Hidden buttons still get their bitmap and caption but take no place in the stack.
            if (b.page == SetupPageId::None) {
                button.ShowWindow(SW_HIDE);
                continue;
            }
            // Visible buttons stack 40 pixels apart and 35 high: the third shown button lands at y
            // = 81, however many hidden entries sit between.
            button.MoveWindow(2, 1 + 40 * place++, 170, 35);
            button.ShowWindow(SW_SHOW);
        }
    }
    MoveWindow(14, 74, 174, 430);
    // Opening a menu therefore also opens its first page through the frame.
    Press(m_spec.firstButton);
    return TRUE;
}

void CSetupMenu::Press(int id)
{
    for (size_t k = 0; k < m_spec.buttons.size(); ++k) {
        const MenuButtonSpec& b = m_spec.buttons[k];
        // An unknown id or a hidden button changes nothing, neither the lit button nor the page.
        if (b.id != id || b.page == SetupPageId::None)
            continue;
        for (size_t j = 0; j < m_spec.buttons.size(); ++j)
            m_buttons[j].SetState(0);
        m_buttons[k].SetState(1);
        m_pFrame->ShowPage(b.page, b.arg1);
        return;
    }
}

BOOL CSetupMenu::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Only clicks on this menu's own buttons are taken; every other command goes to the base
    // dialog.
    if (HIWORD(wParam) == BN_CLICKED && Button(LOWORD(wParam))) {
        Press(LOWORD(wParam));
        return TRUE;
    }
    return CSkinDialog::OnCommand(wParam, lParam);
}

void CSetupMenu::OnLButtonDown(UINT, CPoint)
{
    // A press on the bare menu closes any open picker before the default handling.
    m_pFrame->ClosePopups();
    Default();
}
