#include "catalog/dib_picture.h"

#include <cstdlib>
#include <cstring>

#include <shellapi.h>

#include "util/shell_file.h"
#include "util/shell_utilities.h"

namespace {

constexpr uint16_t kBitmapMagic = 0x4D42;  // "BM"
constexpr size_t kFileHeaderSize = 14;

uint32_t ReadLe32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// Bytes of one row of pixels, padded to a 32-bit boundary.
uint64_t RowBytes(int64_t width, int bitCount) { return ((width * bitCount + 31) / 32) * 4; }

uint32_t TableEntries(const BITMAPINFOHEADER& header)
{
    if (header.biSize >= 36 && header.biClrUsed != 0)
        return header.biClrUsed;
    if (header.biBitCount != 24 && header.biBitCount < 16)
        return 1u << header.biBitCount;
    return 0;
}

// Reads the file after its 14-byte file header and checks that the info header,
// the colour table and the image all lie inside what was read.
bool ReadBitmapBlock(const std::string& path, std::vector<uint8_t>& block)
{
    ShellFile file;
    file.OpenForReading(path);
    uint8_t fileHeader[kFileHeaderSize];
    if (file.Read(fileHeader, sizeof fileHeader) != sizeof fileHeader ||
        (fileHeader[0] | fileHeader[1] << 8) != kBitmapMagic)
        return false;
    // The declared size must hold at least an info header, and the file must
    // really have that many bytes.
    uint32_t fileSize = ReadLe32(fileHeader + 2);
    if (fileSize < kFileHeaderSize + sizeof(BITMAPINFOHEADER))
        return false;
    block.assign(fileSize - kFileHeaderSize, 0);
    if (file.Read(block.data(), block.size()) != block.size())
        return false;

    BITMAPINFOHEADER header;
    std::memcpy(&header, block.data(), sizeof header);
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biSize > block.size() || header.biWidth <= 0 ||
        header.biHeight == 0 || header.biBitCount == 0 || header.biBitCount > 32)
        return false;
    int64_t height = std::llabs(static_cast<int64_t>(header.biHeight));
    uint64_t imageSize = RowBytes(header.biWidth, header.biBitCount) * static_cast<uint64_t>(height);
    if (header.biSizeImage == 0) {
        if (imageSize > 0xFFFFFFFFu)
            return false;
        header.biSizeImage = static_cast<DWORD>(imageSize);
        std::memcpy(block.data(), &header, sizeof header);
    }
    // Drawing reads the colour table and the image from the block.
    uint64_t needed = uint64_t(header.biSize) + uint64_t(TableEntries(header)) * sizeof(RGBQUAD) +
                      (header.biCompression == BI_RGB ? imageSize : header.biSizeImage);
    return needed <= block.size();
}

}  // namespace

DibPicture::~DibPicture() { Release(); }

void DibPicture::Release()
{
    m_block.clear();
    m_block.shrink_to_fit();
    if (m_drawDib) {
        DrawDibClose(m_drawDib);
        m_drawDib = nullptr;
    }
}

bool DibPicture::Load(const std::string& path)
{
    Release();
    m_drawDib = DrawDibOpen();
    if (!m_drawDib)
        return false;
    std::vector<uint8_t> block;
    bool loaded = false;
    try {
        loaded = ReadBitmapBlock(path, block);
    } catch (const std::exception&) {
        // a file that cannot be opened or read, or no memory for it
    }
    if (!loaded) {
        Release();
        return false;
    }
    m_block = std::move(block);
    return true;
}

const BITMAPINFOHEADER* DibPicture::Header() const
{
    return m_block.empty() ? nullptr : reinterpret_cast<const BITMAPINFOHEADER*>(m_block.data());
}

int DibPicture::Width() const { return IsLoaded() ? Header()->biWidth : 0; }

int DibPicture::Height() const { return IsLoaded() ? Header()->biHeight : 0; }

uint32_t DibPicture::ColourCount() const { return IsLoaded() ? TableEntries(*Header()) : 0; }

const uint8_t* DibPicture::Bits() const
{
    if (!IsLoaded())
        return nullptr;
    return m_block.data() + Header()->biSize + ColourCount() * sizeof(RGBQUAD);
}

bool DibPicture::Draw(HDC dc, int x, int y) const
{
    if (!IsLoaded() || !m_drawDib)
        return false;
    auto* header = const_cast<BITMAPINFOHEADER*>(Header());
    DrawDibRealize(m_drawDib, dc, TRUE);
    return DrawDibDraw(m_drawDib, dc, x, y, -1, -1, header, const_cast<uint8_t*>(Bits()), 0, 0, header->biWidth,
                       std::abs(header->biHeight), DDF_BACKGROUNDPAL) != FALSE;
}

win::Icon ExtractFirstIcon(const std::string& path, int index)
{
    if (path.empty() || !FileExists(path))
        return {};
    HICON large[2] = {};
    HICON small[2] = {};
    // A negative index of -1 asks only for the number of icons; nothing is extracted then.
    UINT count = ExtractIconExA(path.c_str(), index, large, small, 2);
    win::Icon extracted[4];
    for (int slot = 0; slot < 2; ++slot) {
        if (index != -1) {
            extracted[slot * 2].reset(small[slot]);
            extracted[slot * 2 + 1].reset(large[slot]);
        }
    }
    win::Icon copy;
    if (count != 0 && index != -1) {
        for (int slot = 0; slot < 2 && !copy; ++slot) {
            HICON chosen = small[slot] ? small[slot] : large[slot];
            if (chosen)
                copy.reset(CopyIcon(chosen));
        }
    }
    return copy;
}
