/*
 * Converts between a surface and a 16-colour palette PNG with libpng. Writing to a file and to
 * memory share one encoder and differ only in where libpng sends its bytes. Reading goes through
 * RGB and looks each pixel up in the palette again. libpng reports errors by longjmp, so both
 * directions set a return point that frees the libpng structures and reports failure.
 */
#include "platform/surface/png_file.hpp"

#include "platform/surface/surface.hpp"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>

namespace tuneloft {

namespace {

struct file_closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

// Silences libpng's default warning output on stderr. Errors keep the default handler, which ends
// in the longjmp.
void no_warnings(png_structp, png_const_charp) {}

// Only an exact match counts: AA 55 00 gives 6, while AA 54 00 gives -1.
int nearest_palette_index(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    for (int i = 0; i < 16; ++i)
        if (palette[i].r == r && palette[i].g == g && palette[i].b == b)
            return i;
    return -1;
}

// Rows of palette indexes, `stride` bytes apart.
struct index_rows {
    const std::uint8_t* first;
    std::size_t stride;
    int width;
    int height;
};

// Writes the rows as a 4-bit palette PNG through `prepare_output`, which
// points libpng at a file or at memory.
template <typename Output> bool encode_palette_png(const index_rows& rows, Output prepare_output) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, no_warnings);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // A libpng error further down, including one raised while prepare_output runs, comes back
    // here. png and info are set before this point and not changed until they are destroyed, so
    // their values are still defined after the jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    prepare_output(png);
    png_set_IHDR(png, info, static_cast<png_uint_32>(rows.width),
                 static_cast<png_uint_32>(rows.height), 4, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[16];
    for (int i = 0; i < 16; ++i)
        colours[i] = png_color{palette[i].r, palette[i].g, palette[i].b};
    png_set_PLTE(png, info, colours, 16);
    png_write_info(png, info);
    // The rows hold one index per byte, but the image has 4 bits per pixel; libpng packs them, so
    // 640 indexes become 320 bytes.
    png_set_packing(png);
    for (int y = 0; y < rows.height; ++y)
        png_write_row(
            png, const_cast<png_bytep>(rows.first + static_cast<std::size_t>(y) * rows.stride));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// libpng calls this repeatedly with successive pieces; the io pointer is the string given to
// png_set_write_fn.
void append_to_string(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

// Has to exist although it does nothing: given a null flush function, libpng falls back to one
// that treats the io pointer as a FILE.
void nothing_to_flush(png_structp) {}

} // namespace

bool write_png(std::FILE* file, const surface& s) {
    index_rows rows{&s.pixels[0][0], surface_width, s.width, s.height};
    bool encoded = encode_palette_png(rows, [file](png_structp png) { png_init_io(png, file); });
    // stdio buffers its output, so a full disk may show only at the flush. The stream stays open
    // for the caller.
    return encoded && std::fflush(file) == 0 && std::ferror(file) == 0;
}

std::string palette_png(const std::uint8_t* indexes, int width, int height) {
    if (width <= 0 || height <= 0)
        return {};
    std::string out;
    index_rows rows{indexes, static_cast<std::size_t>(width), width, height};
    bool encoded = encode_palette_png(rows, [&out](png_structp png) {
        png_set_write_fn(png, &out, append_to_string, nothing_to_flush);
    });
    return encoded ? out : std::string{};
}

bool write_png_file(const std::string& path, const surface& s) {
    file_ptr file(std::fopen(path.c_str(), "wb"));
    if (!file)
        return false;
    bool written = write_png(file.get(), s);
    // release stops file_ptr from closing the stream a second time and lets the result of fclose
    // count. The close comes first in the condition, so it happens even after a failed write.
    return std::fclose(file.release()) == 0 && written;
}

bool read_png_file(const std::string& path, surface& s) {
    file_ptr file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, no_warnings);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // A fixed buffer: nothing that owns memory may live across the longjmp.
    static png_byte row[surface_width * 4];
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file.get());
    png_read_info(png, info);
    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    // The width must be exactly 640, and the height 1 to 480. Refusing here leaves the caller's
    // surface untouched.
    if (width != static_cast<png_uint_32>(surface_width) || height == 0 ||
        height > static_cast<png_uint_32>(surface_max_height)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Whatever the stored form, read RGB and map back to palette indexes.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    // After the conversions a row must be 640 * 3 = 1920 bytes; the pixel loop steps by three and
    // relies on it.
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(surface_width) * 3) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // From here on the old picture is gone, so a later error leaves the surface partly filled.
    reset_surface(s, static_cast<int>(height));
    // A colour outside the palette does not stop the reading: the pixel is stored as 0, the rest
    // is still read, and the result is false.
    bool palette_only = true;
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(png, row, nullptr);
        for (png_uint_32 x = 0; x < width; ++x) {
            int index = nearest_palette_index(row[x * 3], row[x * 3 + 1], row[x * 3 + 2]);
            if (index < 0)
                palette_only = false;
            s.pixels[y][x] = static_cast<std::uint8_t>(index < 0 ? 0 : index);
        }
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return palette_only;
}

} // namespace tuneloft
