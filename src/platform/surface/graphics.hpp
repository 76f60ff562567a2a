// The graphics operations the system draws its plots and pictures with, in
// the manner of the classic EGA/VGA graphics library: a screen opened with
// initgraph, drawn with lines, shapes and 8x8 text, closed with closegraph.
#pragma once

namespace tuneloft {

// Driver and mode numbers of the two screens.
inline constexpr int vga_driver = 9;
inline constexpr int vga_high_mode = 2; // 640 x 480
inline constexpr int ega_driver = 3;
inline constexpr int ega_high_mode = 1; // 640 x 350

// Results of graphresult().
inline constexpr int gr_ok = 0;
inline constexpr int gr_not_detected = -2;
inline constexpr int gr_invalid_mode = -10;

// The linked-in device driver.
struct bgi_driver_image {
    const char* name;
};
extern const bgi_driver_image EGAVGA_driver;

// Makes the linked-in driver known; negative when graphics cannot be shown.
int registerbgidriver(const bgi_driver_image& image);
// Opens the graphics screen for the driver and mode, cleared to black. The
// outcome is left in graphresult().
void initgraph(int* graphdriver, int* graphmode, const char* path);
int graphresult();
// Why the last registerbgidriver or initgraph failed, in a few words.
const char* grapherrormsg(int code);
void closegraph();
void setcolor(int colour);
void line(int x1, int y1, int x2, int y2);
void rectangle(int left, int top, int right, int bottom);
void circle(int x, int y, int radius);
void arc(int x, int y, int first_angle, int last_angle, int radius);
void putpixel(int x, int y, int colour);
void outtextxy(int x, int y, const char* text);

} // namespace tuneloft
