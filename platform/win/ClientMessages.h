// Every window message of the client, in one place. The recorder's windows
// and threads talk through these numbers, so each is defined once: a number
// that the windows exchange keeps its fixed value; a message of our own
// takes the next free number of the block 0x5400-0x54FF below, never one
// chosen elsewhere.
#pragma once

#include "platform/sys/WinTypes.h"

// ---- the skinned controls to their parents ----------------------------------
// Sent (not posted) by CSkinButton: wParam = the button's handle, lParam 0
// when the left button goes down on it, 1 when it goes up. Press-and-hold
// panels act on it.
constexpr UINT WM_SKIN_BUTTON_PRESS = 0xBD0;
// Posted by a radio CSkinCheckBox to the other members of its group when it
// becomes checked; no parameters.
constexpr UINT WM_SKIN_RADIO_CLEAR = 0x500;
// Posted by CSkinSliderCtrl to its parent: wParam = the slider's control id,
// lParam = its position after the change.
constexpr UINT WM_SKIN_SLIDER_BEGIN = 0xD60;
constexpr UINT WM_SKIN_SLIDER_MOVE = 0xD61;
constexpr UINT WM_SKIN_SLIDER_END = 0xD62;

// ---- the video window ---------------------------------------------------------
constexpr UINT WM_LAYOUT_COMMAND = 0x5220;   // a split button of the full-screen toolbar
constexpr UINT WM_VIDEO_MOUSEMOVE = 0x5221;

// ---- the session and the windows around it -------------------------------------
// Messages the session posts to the main window (wParam 0 stands for the
// main window itself where a window is expected).
constexpr UINT WM_NOTICE = 0x5226;             // lParam = category << 16 | code
// wParam of the WM_NOTICE the session posts for the recorder's BYE (never a
// window's address): the notice says why the connection ends, and the main
// window tells it even when a box is up at the time.
constexpr WPARAM kNoticeEndsConnection = 1;
constexpr UINT WM_OPEN_REMOTE_SETUP = 0x5227;  // the setup image is in SetupDbImage()
constexpr UINT WM_CONNECTION_LOST = 0x5241;    // wParam 0, lParam 0
constexpr UINT WM_RECORDER_TIME = 0x5254;      // to the setup frame's DST page, wParam = recorder time
constexpr UINT WM_RIGHT_CHANGE = 0x5255;       // to the remote search window, wParam 0, 1 or 2
constexpr UINT WM_ALARM_POPUP = 0x5258;
constexpr UINT WM_TRANS_START = 0x5248;        // a download began, wParam = its size in KiB
constexpr UINT WM_TRANS_PROGRESS = 0x5249;     // wParam = KiB written so far (low 32 bits)
constexpr UINT WM_TRANS_END = 0x524A;          // the download progress window goes away
constexpr UINT WM_CLOSE_PLAY_TOOLBAR = 0x525A;
constexpr UINT WM_CREATE_PLAY_CLOCK = 0x5252;  // remote play began: the main window makes its play clock
constexpr UINT WM_SHOW_PLAY_TOOLBAR = 0x5256;  // wParam 0: the toolbar of remote play
constexpr UINT WM_START_LOCAL_PLAYER = 0x5253;
constexpr UINT WM_LOCAL_PLAY_REQ = 0x5228;      // to the local search window: play its queued request

// Talk-back: the recorder accepted the microphone (the session has started
// the sender; the main window shows the Mike button on), or the talk ended
// on the recorder's side (the session has stopped the sender already).
constexpr UINT WM_MIKE_START = 0x523D;
constexpr UINT WM_MIKE_STOP = 0x523E;
// From the PTZ panels to the main window: an arrow or the preset button
// pressed (wParam 0) or released (1), lParam the direction 0-4; a keypad
// result, wParam the key (0, 1, 2, 4, 9), lParam the number.
constexpr UINT WM_DIGITAL_PAN = 0x5239;
constexpr UINT WM_PTZ_PRESET = 0x523F;

// The remote search window's replies (what the window acts on when a
// reply of its kind has been handed over).
constexpr UINT WM_PLAY_INFO_MONTH = 0x5234;
constexpr UINT WM_EVENT_INFO = 0x5235;
constexpr UINT WM_TRANS_INFO_MONTH = 0x5236;
constexpr UINT WM_PLAY_INFO_DAY = 0x5237;
constexpr UINT WM_TRANS_INFO_DAY = 0x5238;
constexpr UINT WM_LOG_INFO = 0x523A;
constexpr UINT WM_SYSTEM_INFO = 0x523B;
constexpr UINT WM_STATUS_INFO = 0x523C;

// The recorder's firmware replies, posted to the firmware window; wParam is
// the recorder's reason on the negative ones, 0 otherwise.
constexpr UINT WM_FW_UPDATE_ACK = 0x522A;
constexpr UINT WM_FW_UPDATE_NACK = 0x522B;
constexpr UINT WM_FW_DATA_RX_DONE = 0x522C;
constexpr UINT WM_FW_DATA_RX_FAIL = 0x522D;
constexpr UINT WM_FW_UPDATE_DONE = 0x522E;
constexpr UINT WM_FW_UPDATE_FAIL = 0x522F;

// ---- messages of our own: 0x5400-0x54FF, in order of taking -------------------
// The firmware upload thread's posts to its window: wParam = the upload's
// generation; progress lParam = percent, end lParam = FwUploadResult.
constexpr UINT WM_FW_UPLOAD_PROGRESS = 0x5400;
constexpr UINT WM_FW_UPLOAD_END = 0x5401;
// The address book window tells the user, once it is up, that its file
// could not be read and is left unchanged.
constexpr UINT WM_BOOK_LOAD_NOTICE = 0x5402;
// Remote playback was refused: the remote search window clears its busy
// flag (wParam = the recorder's reason).
constexpr UINT WM_PLAY_REFUSED = 0x5403;
// The recorder that answered the login is another model: the main window
// shows the box "Not RZ7300M!" (OK only). The session posts notice 0x20000
// right behind it, which disconnects.
constexpr UINT WM_SHOW_NOT_RECORDER = 0x5404;
// A decoder thread drew tiles: the video window repaints the rectangles
// queued since its last repaint (wParam 0). With wParam 1 a layout was set on
// another thread, and the zoom panels follow it.
constexpr UINT WM_VIDEO_TILE_UPDATE = 0x5405;
// The main window's own: the login timer set or killed from the session's
// threads (wParam 1 set with lParam ms, 0 kill), and the button changes the
// session asks for from its threads (wParam what, lParam the value).
constexpr UINT WM_MAIN_LOGIN_TIMER = 0x5406;
constexpr UINT WM_MAIN_HOST_BUTTONS = 0x5407;
// WM_CONNECTION_LOST and WM_NOTICE of one connection, tagged with its serial
// (wParam) so that what an ended connection posted late never acts on the
// next one; lParam as in the original message.
constexpr UINT WM_MAIN_SESSION_LOST = 0x5408;
constexpr UINT WM_MAIN_SESSION_NOTICE = 0x5409;
// The remote search window's mailbox has replies from the session's receive
// thread (no parameters: the window takes everything queued).
constexpr UINT WM_SEARCH_HANDOFF = 0x540A;
// Live view has started: the main window applies the newest saved screen
// position (the session's threads never read the file or touch the layout).
constexpr UINT WM_LOAD_SCREEN_POS = 0x540B;
// The playback sub-toolbar's local search button: the main window runs the
// local search window (bookmark mode) from its own handler, since a play from
// there destroys the bar (no parameters).
constexpr UINT WM_PLAY_TOOLBAR_SEARCH = 0x540C;
// The local search window opens a day's timeline after the calendar's click
// handler has returned (the calendar goes when the timeline opens).
constexpr UINT WM_LOCAL_OPEN_DAY = 0x540D;
// The local day timeline's Prev: the calendar opens after the click handler.
constexpr UINT WM_LOCAL_OPEN_CALENDAR = 0x540E;
// A notice that says why a connection ended (the recorder's BYE, the login
// time-out), tagged with the connection's serial (wParam) as
// WM_MAIN_SESSION_NOTICE is; lParam = category << 16 | code.
constexpr UINT WM_MAIN_SESSION_END_NOTICE = 0x540F;
