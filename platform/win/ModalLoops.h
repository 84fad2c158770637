// Every modal loop the program runs on the UI thread, in one list: the
// platform's dialogs (CDialog::DoModal), Qt's own dialogs run modally
// (ExecModalDialog) and the message boxes. Whoever ends a connection or
// the program can close them all from outside, and whoever owns objects
// that those loops may still be using can tell when they have unwound.
#pragma once

#include <cstddef>
#include <functional>

class QDialog;

// The modal loops running now (0 while none runs).
size_t ModalDepth();

// Ends every modal loop at `depth` and deeper, innermost first, with
// `result` (a Qt dialog is rejected). Their windows hide at once; each loop
// returns to its caller when the event loop next turns.
void EndModalLoops(size_t depth, int result);

// The same, passing over the loops marked as kept (CKeptModalLoop): a box
// that tells the operator something stays until it is answered.
void EndUnkeptModalLoops(size_t depth, int result);

// While it lives, the next modal loop that opens at the depth of its making
// (the one a box run right after it opens) is kept: EndUnkeptModalLoops
// passes over it. Loops opened deeper, inside that box's loop, are not.
class CKeptModalLoop {
public:
    CKeptModalLoop();
    ~CKeptModalLoop();
    CKeptModalLoop(const CKeptModalLoop&) = delete;
    CKeptModalLoop& operator=(const CKeptModalLoop&) = delete;

private:
    unsigned m_id;
};

// One running modal loop, from the moment its window is made until its loop
// has returned: `end` ends it from outside. Leaving the scope tells the
// unwind listeners.
class CModalLoopScope {
public:
    CModalLoopScope(const void* owner, std::function<void(int result)> end);
    ~CModalLoopScope();
    CModalLoopScope(const CModalLoopScope&) = delete;
    CModalLoopScope& operator=(const CModalLoopScope&) = delete;

private:
    unsigned m_id;
};

// Drops the loops of `owner` from the list without ending them (an owner
// that is being destroyed).
void ForgetModalLoops(const void* owner);

// Runs a Qt dialog's exec() as one of the program's modal loops.
int ExecModalDialog(QDialog& dialog);

// Called (UI thread) each time a modal loop has returned.
using ModalUnwindListener = std::function<void()>;
unsigned AddModalUnwindListener(ModalUnwindListener listener);
void RemoveModalUnwindListener(unsigned id);
