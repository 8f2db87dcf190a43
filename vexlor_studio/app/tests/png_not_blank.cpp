// Checks that a screenshot shows something: it opens, has at least the window's minimum size, and is
// neither one flat colour nor nearly so (a page that failed to draw is one colour, or a colour and a
// few stray pixels).
//   png_not_blank FILE.png
#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <map>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: png_not_blank FILE.png\n");
        return 2;
    }
    cairo_surface_t* image = cairo_image_surface_create_from_png(argv[1]);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "png_not_blank: cannot read %s\n", argv[1]);
        return 1;
    }
    cairo_surface_flush(image);
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    std::map<uint32_t, long> colours;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<long>(y) * stride);
        for (int x = 0; x < width; ++x) ++colours[row[x] & 0xffffffu];
    }
    long most = 0;
    for (const auto& [colour, count] : colours) most = count > most ? count : most;
    const long pixels = static_cast<long>(width) * height;
    const double other = pixels ? 1.0 - static_cast<double>(most) / pixels : 0.0;
    cairo_surface_destroy(image);
    std::printf("png_not_blank: %dx%d, %zu colours, %.2f%% off the main colour\n", width, height, colours.size(),
                other * 100);
    // The window's minimum size; 32 colours and 1% of the area are far below any drawn page with text.
    const bool ok = width >= 760 && height >= 520 && colours.size() >= 32 && other >= 0.01;
    if (!ok) std::fprintf(stderr, "png_not_blank: %s looks blank\n", argv[1]);
    return ok ? 0 : 1;
}
