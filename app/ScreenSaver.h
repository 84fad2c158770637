// Keeps the desktop's screen saver and monitor power-off away while the
// main window lives: an inhibit of the session's screen-saver service over
// D-Bus where the desktop offers one, else nothing. The service drops the
// inhibit by itself if the process dies, so a crash never leaves the screen
// saver off.
#pragma once

class CScreenSaverInhibit {
public:
    CScreenSaverInhibit() = default;
    ~CScreenSaverInhibit() { Release(); }
    CScreenSaverInhibit(const CScreenSaverInhibit&) = delete;
    CScreenSaverInhibit& operator=(const CScreenSaverInhibit&) = delete;

    void Inhibit();
    void Release();
    bool IsHeld() const { return m_cookie != 0; }

private:
    unsigned m_cookie = 0;
};
