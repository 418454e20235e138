// A device-independent bitmap loaded from a .BMP file and drawn with the DrawDib
// functions: the suite, group and product logos.
#pragma once

#include <windows.h>
#include <vfw.h>

#include <cstdint>
#include <string>
#include <vector>

#include "util/win_handles.h"

class DibPicture {
public:
    DibPicture() = default;
    ~DibPicture();
    DibPicture(const DibPicture&) = delete;
    DibPicture& operator=(const DibPicture&) = delete;

    // Loads the bitmap file; on failure the picture is left empty and false is returned.
    bool Load(const std::string& path);
    void Release();
    bool IsLoaded() const { return !m_block.empty(); }

    // Draws the bitmap at its own size with its top-left corner at x, y, realising
    // its palette for the device as a background palette.
    bool Draw(HDC dc, int x, int y) const;

    // The info header (null when empty), its size fields and the pixel bits.
    const BITMAPINFOHEADER* Header() const;
    int Width() const;
    int Height() const;
    const uint8_t* Bits() const;
    // Entries in the colour table.
    uint32_t ColourCount() const;

private:
    std::vector<uint8_t> m_block;  // the file after its 14-byte file header
    HDRAWDIB m_drawDib = nullptr;
};

// A copy of the first small (else large) icon of the first of up to two icons
// found in the file at the index; empty when the file is missing or has none.
win::Icon ExtractFirstIcon(const std::string& path, int index);
