/*
 * Builds the shell's GDI palette from the generated colour table and selects it into device
 * contexts one scope at a time. CreateShellPalette copies the table into a logical palette;
 * RealizedPalette selects and realises a palette when built and puts the previous one back when
 * destroyed.
 */
#include "ui/shell_palette.h"

#include <vector>

namespace ui {

const std::array<PaletteEntry, 256>& ShellPaletteTable()
{
    // made by setup/res/make_artwork.py, which draws the pictures with it
    static const std::array<PaletteEntry, 256> table = {{
#include "shell_palette_table.inc"
    }};
    return table;
}

win::Palette CreateShellPalette()
{
    const auto& table = ShellPaletteTable();
    // LOGPALETTE already holds one entry, so the block only adds room for the other table.size() -
    // 1 entries.
    std::vector<BYTE> block(sizeof(LOGPALETTE) + (table.size() - 1) * sizeof(PALETTEENTRY));
    auto* logical = reinterpret_cast<LOGPALETTE*>(block.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = static_cast<WORD>(table.size());
    for (size_t i = 0; i < table.size(); ++i)
        logical->palPalEntry[i] = {table[i].red, table[i].green, table[i].blue, table[i].flags};
    return win::Palette(CreatePalette(logical));
}

RealizedPalette::RealizedPalette(HDC dc, HPALETTE palette, bool background) : m_dc(dc)
{
    if (!palette)
        return;
    m_old = SelectPalette(dc, palette, background ? TRUE : FALSE);
    UINT changed = RealizePalette(dc);
    // A failed realisation is reported as zero changed entries.
    m_changed = changed == GDI_ERROR ? 0 : changed;
}

RealizedPalette::~RealizedPalette()
{
    // m_old stays null when the constructor got no palette, so nothing is restored then.
    if (m_old)
        SelectPalette(m_dc, m_old, TRUE);
}

}  // namespace ui
