// Takes a screenshot of the whole X screen as a binary PPM and prints the colour of the pixels
// asked for, one "#RRGGBB" per line. Usage: x11_screenshot OUT.ppm [X Y]...
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <xcb/xcb.h>

int main(int argc, char** argv) {
    // Arguments after the output path come in X Y pairs, so argc must be even: 2, 4, 6 and so on.
    if (argc < 2 || argc % 2 != 0) {
        std::fprintf(stderr, "usage: x11_screenshot OUT.ppm [X Y]...\n");
        return 2;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "x11_screenshot: cannot connect to the X server\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const int width = screen->width_in_pixels;
    const int height = screen->height_in_pixels;
    // Reads the whole root window with every plane (~0u) in Z-pixmap layout, so one reply holds
    // all the pixels.
    xcb_get_image_reply_t* image =
        xcb_get_image_reply(connection,
                            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0,
                                          static_cast<uint16_t>(width), static_cast<uint16_t>(height), ~0u),
                            nullptr);
    // Depths below 24 are refused, since the byte layout read below is the 24-bit one.
    if (image == nullptr || screen->root_depth < 24) {
        std::fprintf(stderr, "x11_screenshot: cannot read the screen\n");
        return 1;
    }
    // A 24-bit screen holds one little-endian 32-bit word per pixel: blue, green, red, padding.
    const auto* data = xcb_get_image_data(image);
    auto pixel = [&](int x, int y) { return data + (static_cast<size_t>(y) * width + x) * 4; };
    FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "x11_screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    // The P6 header gives width, height and a maximum sample of 255; raw RGB rows follow.
    std::fprintf(out, "P6\n%d %d\n255\n", width, height);
    std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto* p = pixel(x, y);
            // Blue, green and red in memory become red, green and blue in the file.
            row[static_cast<size_t>(x) * 3] = p[2];
            row[static_cast<size_t>(x) * 3 + 1] = p[1];
            row[static_cast<size_t>(x) * 3 + 2] = p[0];
        }
        std::fwrite(row.data(), 1, row.size(), out);
    }
    std::fclose(out);
    for (int i = 2; i + 1 < argc; i += 2) {
        // atoi reads a non-number as 0, so a bad coordinate names pixel 0.
        const int x = std::atoi(argv[i]);
        const int y = std::atoi(argv[i + 1]);
        // Points off the screen print "outside", which keeps the output at one line per pair.
        if (x < 0 || y < 0 || x >= width || y >= height) {
            std::printf("outside\n");
            continue;
        }
        const auto* p = pixel(x, y);
        std::printf("#%02X%02X%02X\n", p[2], p[1], p[0]);
    }
    std::free(image);
    xcb_disconnect(connection);
    return 0;
}
