// Logo bitmaps and tree icons read from real files.
#include <gtest/gtest.h>

#include "catalog/dib_picture.h"
#include "shell_test_support.h"

using namespace shelltest;

TEST(DibPicture, LoadsABitmapAndFillsInAMissingImageSize)
{
    TempFolder folder;
    WriteFile(folder / "given.bmp", MakeBitmap(30, 20, 8));
    WriteFile(folder / "zero.bmp", MakeBitmap(30, 20, 24, true));

    DibPicture given;
    ASSERT_TRUE(given.Load(folder / "given.bmp"));
    EXPECT_EQ(given.Width(), 30);
    EXPECT_EQ(given.Height(), 20);
    EXPECT_EQ(given.ColourCount(), 256u);
    EXPECT_EQ(given.Header()->biSizeImage, 32u * 20);

    DibPicture zero;
    ASSERT_TRUE(zero.Load(folder / "zero.bmp"));
    EXPECT_EQ(zero.ColourCount(), 0u);
    EXPECT_EQ(zero.Header()->biSizeImage, ((30u * 24 + 31) / 32) * 4 * 20);  // 92 bytes a row
    EXPECT_EQ(zero.Bits(), reinterpret_cast<const uint8_t*>(zero.Header()) + 40);
}

TEST(DibPicture, RefusesWhatIsNotACompleteBitmap)
{
    TempFolder folder;
    Bytes good = MakeBitmap(16, 16, 8);
    Bytes notBm = good;
    notBm[0] = 'M';
    notBm[1] = 'B';
    Bytes cut(good.begin(), good.end() - 10);   // the header promises more than the file has
    Bytes shortHeader(good.begin(), good.begin() + 10);
    Bytes hugeSize = good;                       // declared size far beyond the file
    hugeSize[2] = hugeSize[3] = hugeSize[4] = 0xFF;
    hugeSize[5] = 0x7F;
    Bytes tinySize = good;                       // declared size below an info header
    tinySize[2] = 20;
    tinySize[3] = tinySize[4] = tinySize[5] = 0;
    Bytes wideImage = good;                      // the image would reach past the data
    wideImage[18] = 0xFF;
    wideImage[19] = 0x0F;
    WriteFile(folder / "text.bmp", std::string("BMP? no, just a text file that is long enough to read"));
    struct Case {
        const char* name;
        const Bytes& bytes;
    } cases[] = {{"notbm.bmp", notBm},       {"cut.bmp", cut},           {"short.bmp", shortHeader},
                 {"huge.bmp", hugeSize},     {"tiny.bmp", tinySize},     {"wide.bmp", wideImage}};
    for (const Case& c : cases)
        WriteFile(folder / c.name, c.bytes);

    DibPicture picture;
    EXPECT_FALSE(picture.Load(folder / "good.bmp"));  // missing file
    for (const Case& c : cases) {
        EXPECT_FALSE(picture.Load(folder / "text.bmp"));
        EXPECT_FALSE(picture.Load(folder / c.name)) << c.name;
        EXPECT_FALSE(picture.IsLoaded()) << c.name;
        EXPECT_EQ(picture.Header(), nullptr) << c.name;
    }
    // a failed load also drops what was held before
    WriteFile(folder / "good.bmp", good);
    ASSERT_TRUE(picture.Load(folder / "good.bmp"));
    EXPECT_FALSE(picture.Load(folder / "notbm.bmp"));
    EXPECT_FALSE(picture.IsLoaded());
}

TEST(DibPicture, DrawsAtItsOwnSize)
{
    TempFolder folder;
    WriteFile(folder / "logo.bmp", MakeBitmap(8, 4, 24));
    DibPicture picture;
    ASSERT_TRUE(picture.Load(folder / "logo.bmp"));

    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP target = CreateCompatibleBitmap(screen, 20, 20);
    HGDIOBJ old = SelectObject(dc, target);
    PatBlt(dc, 0, 0, 20, 20, WHITENESS);
    EXPECT_TRUE(picture.Draw(dc, 2, 3));
    // rows are stored bottom up: the first stored pixel (blue 0, green 7, red 14)
    // lands at the bottom-left corner of the drawn picture
    EXPECT_EQ(GetPixel(dc, 2, 3 + 3), RGB(14, 7, 0));
    EXPECT_EQ(GetPixel(dc, 2 + 8, 3), RGB(255, 255, 255));  // nothing beyond its width
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
}

int IconWidth(HICON icon)
{
    ICONINFO info = {};
    if (!GetIconInfo(icon, &info))
        return 0;
    BITMAP bitmap = {};
    GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
    return bitmap.bmWidth;
}

TEST(ExtractFirstIcon, TakesTheSmallIconOfTheFirstIconAtTheIndex)
{
    TempFolder folder;
    WriteFile(folder / "suite.ico", MakeIcon());
    win::Icon icon = ExtractFirstIcon(folder / "suite.ico", 0);
    ASSERT_TRUE(icon);
    EXPECT_EQ(IconWidth(icon.get()), GetSystemMetrics(SM_CXSMICON));

    EXPECT_FALSE(ExtractFirstIcon(folder / "suite.ico", 3));   // no icon there
    EXPECT_FALSE(ExtractFirstIcon(folder / "suite.ico", -1));  // -1 only counts
    EXPECT_FALSE(ExtractFirstIcon(folder / "missing.ico", 0));
    EXPECT_FALSE(ExtractFirstIcon("", 0));
    EXPECT_FALSE(ExtractFirstIcon(StandIn("standin_plain"), 0));  // a program without icons
}
