// The shell's 256-colour palette: the colour table of every 8-bit picture of
// the shell, shared by the frame, the form, its buttons and the splash window.
#pragma once

#include <windows.h>

#include <array>

#include "util/win_handles.h"

namespace ui {

struct PaletteEntry {
    BYTE red, green, blue, flags;
};
// Entries 0-9 and 246-255 are the system's static colours; 10-245 a colour
// cube with grey steps and the two suites' band tones.
const std::array<PaletteEntry, 256>& ShellPaletteTable();
// A logical palette (version 0x300) holding the table.
win::Palette CreateShellPalette();

// Selects a palette into a device context for one scope and realises it.
class RealizedPalette {
public:
    RealizedPalette(HDC dc, HPALETTE palette, bool background = false);
    ~RealizedPalette();
    RealizedPalette(const RealizedPalette&) = delete;
    RealizedPalette& operator=(const RealizedPalette&) = delete;
    // Entries the realisation changed.
    UINT Changed() const { return m_changed; }

private:
    HDC m_dc;
    HPALETTE m_old = nullptr;
    UINT m_changed = 0;
};

}  // namespace ui
