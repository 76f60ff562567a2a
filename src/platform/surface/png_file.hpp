// The surface as a palette PNG file, in the standard 16 colours.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace tuneloft {

struct surface;

// Writes the visible rows of the surface; false when any write fails.
bool write_png(std::FILE* file, const surface& s);
bool write_png_file(const std::string& path, const surface& s);
// The same encoding of `width` x `height` palette indexes, row after row, in
// memory (pictures sent to a terminal); empty when libpng fails.
std::string palette_png(const std::uint8_t* indexes, int width, int height);
// Reads a PNG written by write_png (or any PNG of at most 640 x 480 whose
// colours are palette colours) back into a surface; false on any error.
bool read_png_file(const std::string& path, surface& s);

} // namespace tuneloft
