/* play: draws EMF (or WMF) pictures the way Windows GDI does, for
 * scripts/emf-compare. Built with mingw and run under Wine.
 *   play.exe LIST
 * LIST holds one job a line: "IN.emf OUT.ppm WIDTH HEIGHT". Each picture is
 * played with PlayEnhMetaFile onto a white 32-bit DIB of WIDTH x HEIGHT (its
 * frame stretched onto the whole DIB) and written as a binary PPM. A WMF is
 * first made an EMF by SetWinMetaFileBits, which also reads a placeable
 * header's frame. A picture that does not load gives no PPM. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static HENHMETAFILE Load(const char *path)
{
    HENHMETAFILE mf = GetEnhMetaFileA(path);
    if (mf)
        return mf;
    FILE *f = fopen(path, "rb");
    if (!f)
        return NULL;
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    fseek(f, 0, SEEK_SET);
    unsigned char *buf = malloc(n > 0 ? (size_t)n : 1);
    size_t got = fread(buf, 1, (size_t)n, f);
    fclose(f);
    unsigned char *wmf = buf;
    size_t size = got;
    METAFILEPICT mfp = {MM_ANISOTROPIC, 0, 0, NULL};
    if (got >= 22 && buf[0] == 0xD7 && buf[1] == 0xCD && buf[2] == 0xC6 && buf[3] == 0x9A) {
        short l = *(short *)(buf + 6), t = *(short *)(buf + 8), r = *(short *)(buf + 10), b = *(short *)(buf + 12);
        unsigned short inch = *(unsigned short *)(buf + 14);
        if (inch == 0)
            inch = 1440;
        mfp.xExt = MulDiv(r - l, 2540, inch);
        mfp.yExt = MulDiv(b - t, 2540, inch);
        wmf = buf + 22;
        size = got - 22;
    }
    mf = SetWinMetaFileBits((UINT)size, wmf, NULL, mfp.xExt ? &mfp : NULL);
    free(buf);
    return mf;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: play.exe LIST\n");
        return 2;
    }
    FILE *list = fopen(argv[1], "r");
    if (!list)
        return 1;
    char in[1024], out[1024];
    int w, h, failed = 0;
    while (fscanf(list, "%1023s %1023s %d %d", in, out, &w, &h) == 4) {
        HENHMETAFILE mf = Load(in);
        if (!mf || w <= 0 || h <= 0) {
            fprintf(stderr, "play: cannot load %s\n", in);
            ++failed;
            continue;
        }
        HDC dc = CreateCompatibleDC(NULL);
        BITMAPINFO bi;
        memset(&bi, 0, sizeof bi);
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        void *bits = NULL;
        HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, NULL, 0);
        HGDIOBJ old = SelectObject(dc, bmp);
        PatBlt(dc, 0, 0, w, h, WHITENESS);
        RECT r = {0, 0, w, h};
        PlayEnhMetaFile(dc, mf, &r);
        GdiFlush();
        FILE *o = fopen(out, "wb");
        if (o) {
            fprintf(o, "P6\n%d %d\n255\n", w, h);
            const unsigned char *p = bits;
            for (int i = 0; i < w * h; ++i) {
                unsigned char rgb[3] = {p[4 * i + 2], p[4 * i + 1], p[4 * i]};
                fwrite(rgb, 1, 3, o);
            }
            fclose(o);
        }
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
        DeleteEnhMetaFile(mf);
    }
    fclose(list);
    return failed ? 1 : 0;
}
