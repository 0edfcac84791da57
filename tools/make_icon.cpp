// Draws the application icon, a camera, and writes it as an .ico file with
// the nine images the resources need: 48, 32 and 16 pixels, each in 16
// colours, 256 colours and 24 bits, as uncompressed bitmaps with masks.
//   make_icon OUTPUT.ico
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

struct Rgb {
    std::uint8_t r, g, b;
};

struct Pixel {
    Rgb colour;
    bool transparent;
};

bool InRoundedRect(double u, double v, double left, double top, double right, double bottom, double radius) {
    // The point is clamped to the rectangle shrunk by the radius; it lies inside when it is within
    // the bounds and within radius of that clamped point, which rounds the corners and keeps the
    // edges straight.
    const double cu = std::fmax(left + radius, std::fmin(u, right - radius));
    const double cv = std::fmax(top + radius, std::fmin(v, bottom - radius));
    return u >= left && u <= right && v >= top && v <= bottom &&
           (u - cu) * (u - cu) + (v - cv) * (v - cv) <= radius * radius;
}

bool InCircle(double u, double v, double cu, double cv, double radius) {
    return (u - cu) * (u - cu) + (v - cv) * (v - cv) <= radius * radius;
}

// The camera at pixel (x, y) of a size-by-size image, counted from the top.
Pixel Draw(int x, int y, int size) {
    // The pixel centre in unit coordinates, so the same shapes scale to 48, 32 and 16 pixels.
    const double u = (x + 0.5) / size;
    const double v = (y + 0.5) / size;
    // The first shape that holds the point wins, so the highlight sits over the lens, the lens
    // over its grey ring, and both over the body.
    if (InCircle(u, v, 0.44, 0.50, 0.05)) return {{255, 255, 255}, false};
    if (InCircle(u, v, 0.5, 0.565, 0.14)) return {{0, 128, 128}, false};
    if (InCircle(u, v, 0.5, 0.565, 0.23)) return {{192, 192, 192}, false};
    if (InCircle(u, v, 0.81, 0.38, 0.05)) return {{255, 0, 0}, false};
    if (InRoundedRect(u, v, 0.06, 0.28, 0.94, 0.86, 0.10) || InRoundedRect(u, v, 0.28, 0.16, 0.56, 0.32, 0.04))
        return {{0, 0, 128}, false};
    // Anything else is transparent: black colour with its mask bit set.
    return {{0, 0, 0}, true};
}

std::vector<Rgb> Palette(int bitCount) {
    std::vector<Rgb> palette;
    // The 16 standard colours; each colour Draw returns is among them, so Nearest finds exact
    // matches.
    if (bitCount == 4) {
        palette = {{0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},  {0, 0, 128}, {128, 0, 128},
                   {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},    {0, 255, 0}, {255, 255, 0},
                   {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
    } else if (bitCount == 8) {
        // A 6 by 6 by 6 cube in steps of 51, then 40 greys from 0 to 255 fill the palette to 256
        // entries.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    palette.push_back({static_cast<std::uint8_t>(r * 51), static_cast<std::uint8_t>(g * 51),
                                       static_cast<std::uint8_t>(b * 51)});
        for (int i = 0; palette.size() < 256; ++i) {
            const auto grey = static_cast<std::uint8_t>(i * 255 / 39);
            palette.push_back({grey, grey, grey});
        }
    }
    return palette;
}

int Nearest(const std::vector<Rgb>& palette, Rgb colour) {
    int best = 0;
    // -1 marks no candidate yet; on ties the lowest index is kept, and an empty palette gives 0.
    long bestDistance = -1;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const long dr = palette[i].r - colour.r, dg = palette[i].g - colour.g, db = palette[i].b - colour.b;
        const long distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = distance;
        }
    }
    return best;
}

void Put16(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Put32(std::vector<std::uint8_t>& out, unsigned value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// One icon image: a bitmap info header of twice the height, the palette, the
// colour rows and the mask rows, both from the bottom row up.
std::vector<std::uint8_t> Image(int size, int bitCount) {
    const std::vector<Rgb> palette = Palette(bitCount);
    // Rows are padded to whole 4-byte units: 16 pixels at 4 bits take 8 bytes, and the 16-pixel
    // mask row takes 4 bytes, not 2.
    const int colourStride = (size * bitCount + 31) / 32 * 4;
    const int maskStride = (size + 31) / 32 * 4;
    std::vector<std::uint8_t> colourRows(static_cast<std::size_t>(colourStride * size));
    std::vector<std::uint8_t> maskRows(static_cast<std::size_t>(maskStride * size));
    for (int y = 0; y < size; ++y) {
        // Bitmap rows are stored from the bottom up, so image row y goes to stored row size - 1 -
        // y.
        const int row = size - 1 - y;
        for (int x = 0; x < size; ++x) {
            const Pixel pixel = Draw(x, y, size);
            // A set mask bit marks a transparent pixel, with the leftmost pixel in the top bit of
            // each byte.
            if (pixel.transparent) maskRows[row * maskStride + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            std::uint8_t* colour = &colourRows[static_cast<std::size_t>(row * colourStride)];
            if (bitCount == 24) {
                // 24-bit pixels are stored blue, green, red.
                colour[x * 3] = pixel.colour.b;
                colour[x * 3 + 1] = pixel.colour.g;
                colour[x * 3 + 2] = pixel.colour.r;
            } else if (bitCount == 8) {
                colour[x] = static_cast<std::uint8_t>(Nearest(palette, pixel.colour));
            } else {
                // At 4 bits the even pixel goes in the high nibble and the odd one in the low
                // nibble.
                colour[x / 2] |= static_cast<std::uint8_t>(Nearest(palette, pixel.colour) << (x % 2 ? 0 : 4));
            }
        }
    }
    std::vector<std::uint8_t> image;
    // A 40-byte bitmap info header; the height is doubled because the colour rows and the mask
    // rows are stacked, then come no compression, the data size and four zero fields.
    Put32(image, 40);
    Put32(image, static_cast<unsigned>(size));
    Put32(image, static_cast<unsigned>(size * 2));
    Put16(image, 1);
    Put16(image, static_cast<unsigned>(bitCount));
    Put32(image, 0);
    Put32(image, static_cast<unsigned>(colourRows.size() + maskRows.size()));
    for (int i = 0; i < 4; ++i) Put32(image, 0);
    // Palette entries go blue, green, red and a zero byte; at 24 bits the palette is empty, so no
    // table is written.
    for (const Rgb& entry : palette) {
        image.insert(image.end(), {entry.b, entry.g, entry.r, 0});
    }
    image.insert(image.end(), colourRows.begin(), colourRows.end());
    image.insert(image.end(), maskRows.begin(), maskRows.end());
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icon OUTPUT.ico\n");
        return 2;
    }
    struct Format {
        int size, bitCount;
    };
    const Format formats[] = {{48, 4}, {32, 4}, {16, 4}, {48, 8}, {32, 8}, {16, 8}, {48, 24}, {32, 24}, {16, 24}};
    std::vector<std::vector<std::uint8_t>> images;
    for (const Format& format : formats) images.push_back(Image(format.size, format.bitCount));

    std::vector<std::uint8_t> file;
    // The icon header: a zero word, type 1 for an icon, and the image count.
    Put16(file, 0);
    Put16(file, 1);
    Put16(file, static_cast<unsigned>(images.size()));
    // Image data starts after the 6-byte header and one 16-byte entry per image; each offset then
    // moves on by the previous image's size.
    unsigned offset = 6 + 16 * static_cast<unsigned>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        file.push_back(static_cast<std::uint8_t>(formats[i].size));
        file.push_back(static_cast<std::uint8_t>(formats[i].size));
        // The colour count is 16 for 4-bit images and 0 for the 256-colour and 24-bit ones.
        file.push_back(formats[i].bitCount == 4 ? 16 : 0);
        file.push_back(0);
        Put16(file, 1);
        Put16(file, static_cast<unsigned>(formats[i].bitCount));
        Put32(file, static_cast<unsigned>(images[i].size()));
        Put32(file, offset);
        offset += static_cast<unsigned>(images[i].size());
    }
    for (const auto& image : images) file.insert(file.end(), image.begin(), image.end());

    std::FILE* out = std::fopen(argv[1], "wb");
    // A failed open, a short write or a failed close is reported through perror with exit code 1;
    // a wrong argument count gives 2.
    if (out == nullptr || std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
