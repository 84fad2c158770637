// Ctrl+C and a polite kill (SIGINT, SIGTERM) as a call on the UI thread:
// the handler only writes a byte to a pipe, which the UI thread reads.
#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

class CTerminateSignal {
public:
    // Installs the handlers; `onSignal` runs on the UI thread, once per
    // signal.
    explicit CTerminateSignal(std::function<void()> onSignal);
    // Puts the default handlers back.
    ~CTerminateSignal();
    CTerminateSignal(const CTerminateSignal&) = delete;
    CTerminateSignal& operator=(const CTerminateSignal&) = delete;

    bool IsInstalled() const { return m_notifier != nullptr; }

private:
    std::function<void()> m_onSignal;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
