// Snapshots: PNG files of the surface, numbered on in their directory, one
// at every key wait of a graphics screen.
#include "platform/console/console.hpp"
#include "platform/surface/graphics.hpp"
#include "platform/surface/png_file.hpp"
#include "platform/surface/snapshot.hpp"
#include "platform/surface/surface.hpp"
#include "support/key_notation.hpp"
#include "support/scripted_run.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace tuneloft {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty directory of its own. A test that wants snapshots points
// TUNELOFT_SNAPSHOT_DIR at it or below it.
class SnapshotDirectory : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name keep test programs running at the same time out of
        // each other's files.
        dir = fs::temp_directory_path() /
              ("tuneloft-snapshots-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Files left under the same name by a killed run would shift the numbers the tests expect.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // The environment belongs to the whole process, so a variable left set would carry over
        // into the tests that run after this one.
        unsetenv("TUNELOFT_SNAPSHOT_DIR");
        fs::remove_all(dir);
    }
    fs::path dir;
};

TEST_F(SnapshotDirectory, PngRoundTripKeepsEveryPixelAndTheModeHeight) {
    for (int height : {480, 350}) {
        auto s = std::make_unique<surface>();
        reset_surface(*s, height);
        // Sixteen slanted lines, one per colour, each in its own 40-pixel strip: colour 15 runs
        // from x 600 to 639.
        for (int c = 0; c < 16; ++c)
            draw_line(*s, c * 40, 0, c * 40 + 39, height - 1, c);
        std::string path = (dir / "round.png").string();
        ASSERT_TRUE(write_png_file(path, *s));
        auto back = std::make_unique<surface>();
        ASSERT_TRUE(read_png_file(path, *back));
        EXPECT_EQ(back->height, height);
        EXPECT_EQ(surface_hash(*back), surface_hash(*s));
    }
}

TEST_F(SnapshotDirectory, NumbersOnFromTheHighestFileThere) {
    EXPECT_EQ(fs::path(next_snapshot_path(dir.string())).filename(), "0001.png");
    // Only 0002 and 0007 count. Taking in 0100.txt would lead to 0101, and 12.png to 0013, instead
    // of 0008.
    for (const char* name : {"0002.png", "0007.png", "0100.txt", "12.png", "abcd.png"})
        std::ofstream(dir / name) << "x";
    EXPECT_EQ(fs::path(next_snapshot_path(dir.string())).filename(), "0008.png");
    // Past four digits the number grows wider instead of wrapping round.
    std::ofstream(dir / "9999.png") << "x";
    EXPECT_EQ(fs::path(next_snapshot_path(dir.string())).filename(), "10000.png");
}

TEST_F(SnapshotDirectory, EveryKeyWaitOfAGraphicsScreenWritesOne) {
    setenv("TUNELOFT_SNAPSHOT_DIR", dir.c_str(), 1);
    // Four codes in all, as the cursor key arrives as 0 and then its scan code. They match the
    // four getch calls below.
    testing::scripted_run run(testing::keys("a<Up>b"));
    run.run([] {
        getch(); // text screen: no snapshot
        int driver = ega_driver;
        int mode = ega_high_mode;
        initgraph(&driver, &mode, "");
        setcolor(14);
        line(0, 0, 10, 0);
        getch(); // 0 of the cursor key: a wait
        getch(); // its scan code: not a wait
        // Drawn between the two snapshots, so row 1 is still 0 in the first file and 14 in the
        // second.
        line(0, 1, 10, 1);
        getch();
        closegraph();
    });
    ASSERT_TRUE(fs::exists(dir / "0001.png"));
    ASSERT_TRUE(fs::exists(dir / "0002.png"));
    EXPECT_FALSE(fs::exists(dir / "0003.png"));
    auto first = std::make_unique<surface>();
    auto second = std::make_unique<surface>();
    ASSERT_TRUE(read_png_file((dir / "0001.png").string(), *first));
    ASSERT_TRUE(read_png_file((dir / "0002.png").string(), *second));
    EXPECT_EQ(first->height, 350);
    EXPECT_EQ(pixel_at(*first, 5, 0), 14);
    EXPECT_EQ(pixel_at(*first, 5, 1), 0);
    EXPECT_EQ(pixel_at(*second, 5, 1), 14);
}

TEST_F(SnapshotDirectory, AMissingDirectoryWritesNothingAndDisturbsNothing) {
    // The parent exists and only the last part is missing, so the final check would notice if a
    // snapshot created it.
    setenv("TUNELOFT_SNAPSHOT_DIR", (dir / "missing").c_str(), 1);
    testing::scripted_run run("x");
    bool returned = run.run([] {
        int driver = vga_driver;
        int mode = vga_high_mode;
        initgraph(&driver, &mode, "");
        getch();
        closegraph();
    });
    EXPECT_TRUE(returned);
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

} // namespace
} // namespace tuneloft
