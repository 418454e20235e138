/*
 * Runs the modeless progress dialog and the engine callbacks that drive its bar. ProgressWindow
 * publishes the bar's handle in the module's ProgressHookState and clears it in its destructor.
 * The size callbacks attached by connectProgressHook read that state, so any callback outside a
 * window's lifetime does nothing. sizeBegin stores the total, sizeMove turns a byte count into a
 * percentage and sizeEnd fills the bar.
 */
#include "progress_window.h"

#include <commctrl.h>

#include "resource_ids.h"

namespace cms {

namespace {

INT_PTR CALLBACK progressDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
        return TRUE;
    // Gives the progress dialog the same grey colours as the other dialogs.
    return PluginModule::get().dialogColour(message, wParam);
}

// The three hook functions, shared by writer and reader.
void sizeBegin(uint32_t total) { PluginModule::get().progress().total = total; }

void sizeMove(uint32_t done)
{
    const ProgressHookState& state = PluginModule::get().progress();
    // No bar means no window is up; a zero total would divide by zero, so in either case the bar
    // stays where it is.
    if (!state.bar || state.total == 0)
        return;
    // Example: 250 done of 1000 gives 25.0, which is sent as position 25 of the 0..100 range.
    double percent = static_cast<double>(done) / static_cast<double>(state.total) * 100.0;
    SendMessageA(state.bar, PBM_SETPOS, static_cast<WPARAM>(static_cast<int>(percent)), 0);
}

void sizeEnd()
{
    const ProgressHookState& state = PluginModule::get().progress();
    if (state.bar)
        SendMessageA(state.bar, PBM_SETPOS, 100, 0);
}

void TORVIK_CALL writerSizeBegin(uint32_t total, ArchiveWriter*) { sizeBegin(total); }
TvBool TORVIK_CALL writerSizeMove(uint32_t done, ArchiveWriter*)
{
    sizeMove(done);
    return 1;  // the user cannot abort
}
void TORVIK_CALL writerSizeEnd(ArchiveWriter*) { sizeEnd(); }

void TORVIK_CALL readerSizeBegin(uint32_t total, TvArchiveReader*) { sizeBegin(total); }
TvBool TORVIK_CALL readerSizeMove(uint32_t done, TvArchiveReader*)
{
    sizeMove(done);
    return 1;
}
void TORVIK_CALL readerSizeEnd(TvArchiveReader*) { sizeEnd(); }

}  // namespace

ProgressWindow::ProgressWindow(PluginModule& module, HWND owner) : m_module(module)
{
    // Registers the progress bar class before the dialog whose template contains one is created.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    m_window = CreateDialogParamA(module.resources(), MAKEINTRESOURCEA(IDD_PROGRESS), owner, progressDialogProc, 0);
    if (!m_window)
        return;
    ShowWindow(m_window, SW_SHOW);
    UpdateWindow(m_window);
    HWND bar = GetDlgItem(m_window, IDC_PROGRESS_BAR);
    SendMessageA(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    SendMessageA(bar, PBM_SETSTEP, 2, 0);
    // The bar is published only when the window exists; otherwise it stays null and the callbacks
    // do nothing.
    module.progress().bar = bar;
}

ProgressWindow::~ProgressWindow()
{
    if (!m_window)
        return;
    // The bar is cleared before the window is destroyed, so no callback sends to a dead handle.
    m_module.progress().bar = nullptr;
    DestroyWindow(m_window);
}

void connectProgressHook(ArchiveWriter* writer)
{
    // The writer and reader hooks call the same three functions and differ only in the engine
    // object type they receive.
    setWriterProgressSizeBegin(writerSizeBegin, writer);
    setWriterProgressSizeMove(writerSizeMove, writer);
    setWriterProgressSizeEnd(writerSizeEnd, writer);
}

void connectProgressHook(TvArchiveReader* reader)
{
    setReaderProgressSizeBegin(readerSizeBegin, reader);
    setReaderProgressSizeMove(readerSizeMove, reader);
    setReaderProgressSizeEnd(readerSizeEnd, reader);
}

}  // namespace cms
