// Any bytes as keyboard input: the program and the key decoder take random
// byte streams without a crash (the sanitizer build checks for undefined
// behaviour on the way) and end cleanly when the input ends.
#include "drivers/maintenance.hpp"
#include "platform/console/console_state.hpp"
#include "platform/surface/surface.hpp"
#include "storage/safe_file.hpp"
#include "support/driver_files.hpp"
#include "support/fake_byte_source.hpp"
#include "support/sample_designs.hpp"
#include "support/scripted_run.hpp"
#include "workbench/build_box.hpp"
#include "workbench/workspace.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>
#include <sys/stat.h>

namespace tuneloft {
namespace {

std::string random_bytes(std::mt19937& rng, std::size_t n, bool readable) {
    // Readable streams favour the keys the screens act on, so that the runs
    // go deep into the program instead of idling at a menu.
    static const std::string favoured =
        "BbEeTtGgVvLlHhWwDdAaQqFfSsUuCcPpIiOoNnYy0123456789.\r\x1b\b @";
    std::uniform_int_distribution<int> any(0, 255);
    std::uniform_int_distribution<std::size_t> pick(0, favoured.size() - 1);
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        if (readable && any(rng) < 200)
            out.push_back(favoured[pick(rng)]);
        else
            out.push_back(static_cast<char>(any(rng)));
    }
    return out;
}

// Random keys type random file names at the database's prompts: without a
// "/" every one of them stays in the session's own directory.
std::string without_slashes(std::string bytes) {
    for (char& c : bytes)
        if (c == '/')
            c = '_';
    return bytes;
}

// A directory holding a copy of the sample driver file, current while the
// session runs, and the temporary file of a rewrite of it that was killed
// long ago. Afterwards every file in it must still be a valid driver file,
// no temporary file of the session's rewrites may be left, and the killed
// one must be gone once the sample file has been replaced by a rewrite.
class driver_file_session {
  public:
    driver_file_session() {
        std::filesystem::copy_file(TUNELOFT_SAMPLE_DATA, dir_.path() / "speaker.dat");
        testing::write_bytes(dir_.path() / killed_rewrite(), "part of a rewrite");
        std::filesystem::last_write_time(dir_.path() / killed_rewrite(),
                                         std::filesystem::file_time_type::clock::now() -
                                             std::chrono::minutes(10));
        sample_inode_ = inode_of(dir_.path() / "speaker.dat");
    }
    void expect_valid_files(int session) const {
        std::filesystem::path sample = dir_.path() / "speaker.dat";
        EXPECT_TRUE(std::filesystem::exists(sample)) << session;
        bool replaced = std::filesystem::exists(sample) && inode_of(sample) != sample_inode_;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
            std::string name = entry.path().filename().string();
            if (name == killed_rewrite()) {
                EXPECT_FALSE(replaced) << session << ": the killed rewrite's file is left";
                continue;
            }
            EXPECT_NE(name.rfind(".tuneloft-", 0), 0u) << session << ": a temporary file is left";
            if (entry.is_regular_file()) {
                EXPECT_EQ(testing::driver_file_problem(testing::read_bytes(entry.path())), "")
                    << session << ": " << name;
            }
        }
    }

  private:
    static std::string killed_rewrite() { return temporary_file_prefix("speaker.dat") + "Killed"; }
    static ino_t inode_of(const std::filesystem::path& p) {
        struct stat status {};
        ::stat(p.c_str(), &status);
        return status.st_ino;
    }

    testing::working_directory dir_;
    ino_t sample_inode_ = 0;
};

TEST(RandomKeys, TheProgramSurvivesAnyKeysAndEndsWhenTheyRunOut) {
    std::mt19937 rng(20261222);
    for (int session = 0; session < 60; ++session) {
        bool readable = session % 3 != 0;
        driver_file_session files;
        testing::scripted_run run(without_slashes(random_bytes(rng, 2000, readable)));
        bool returned = run.run_main(session % 5 == 0 ? std::vector<std::string>{"EGA"}
                                                      : std::vector<std::string>{});
        // Either Esc ended it, or it read every key before it stopped.
        EXPECT_TRUE(returned || run.backend().keys_left() == 0) << session;
        const text_screen& s = console_screen();
        EXPECT_TRUE(s.x >= 1 && s.x <= window_width(s) && s.y >= 1 && s.y <= window_height(s));
        const design_workspace& w = workspace();
        EXPECT_TRUE(w.count >= 0 && w.count <= 4) << session;
        EXPECT_TRUE(w.count == 0 ? w.v == -1 : (w.v >= 0 && w.v < w.count)) << session;
        files.expect_valid_files(session);
    }
}

// The driver database screens on the sample file: the chooser's list keys,
// the change menu, entry and all four operations, with file names mostly
// the default.
TEST(RandomKeys, TheDriverDatabaseSurvivesAnyKeysAndKeepsItsFileValid) {
    static const std::string favoured = "UuAaDdSsNnYyx0123456789ABCabc.-e\r\r\r\x1b@ ";
    static const std::string cursor_scans = "GHIKMOPQRS;<D";
    std::mt19937 rng(44);
    std::uniform_int_distribution<int> any(0, 255);
    std::uniform_int_distribution<std::size_t> pick(0, favoured.size() - 1),
        scan(0, cursor_scans.size() - 1);
    for (int session = 0; session < 80; ++session) {
        std::string keys;
        while (keys.size() < 1500) {
            int roll = any(rng);
            if (roll < 180) {
                char key = favoured[pick(rng)];
                keys.push_back(key);
                // Mostly the default file, the sample, at the prompt that
                // follows an operation's letter.
                if (std::string("UuAaDdSs").find(key) != std::string::npos && roll < 140)
                    keys.push_back('\r');
            } else if (roll < 230) {
                keys.push_back('\0');
                keys.push_back(cursor_scans[scan(rng)]);
            } else {
                keys.push_back(static_cast<char>(any(rng)));
            }
        }
        driver_file_session files;
        testing::scripted_run run(without_slashes(keys));
        // Esc leaves the editor; it is entered again until the keys run out.
        run.run([] {
            for (;;)
                edit_driver_specifications();
        });
        EXPECT_EQ(run.backend().keys_left(), 0u) << session;
        const text_screen& s = console_screen();
        EXPECT_TRUE(s.x >= 1 && s.x <= window_width(s) && s.y >= 1 && s.y <= window_height(s));
        files.expect_valid_files(session);
    }
}

// The workbench and its editors on random designs, good and broken drivers
// alike: no crash, and no value that is not finite in any design.
TEST(RandomKeys, TheWorkbenchAndItsEditorsSurviveAnyKeys) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> good(0.2, 0.9);
    std::uniform_int_distribution<int> pick(0, 9), arrangement(0, 3), enclosure(0, 1), count(1, 4);
    const double odd_values[] = {0.0, -1.0, 1e-300, 1e300, 0.38};
    // Graphics screens shown: plots (their frame's corner at 200 Hz, +12 dB)
    // and help pictures.
    int plots = 0;
    int pictures = 0;
    for (int session = 0; session < 200; ++session) {
        testing::scripted_run run(random_bytes(rng, 2000, true));
        run.backend().observe_frames([&](const text_screen&, const surface* graphics) {
            if (graphics != nullptr)
                ++(pixel_at(*graphics, 400, 30) == 9 ? plots : pictures);
        });
        std::vector<box> designs;
        for (int n = count(rng); n > 0; --n) {
            driver d =
                testing::make_driver("Rnd", "R", good(rng), 20 + 60 * good(rng), 10 * good(rng));
            // Now and then a broken driver, as a hand-edited file may hold.
            if (pick(rng) == 0) {
                double* fields[] = {&d.qts, &d.fs, &d.vas, &d.qes, &d.re, &d.size, &d.xmax};
                *fields[pick(rng) % 7] = odd_values[pick(rng) % 5];
            }
            designs.push_back(testing::make_design(d, static_cast<box_type>(arrangement(rng)),
                                                   static_cast<enclosure_type>(enclosure(rng))));
        }
        design_workspace& w = workspace();
        w.count = 0;
        for (const box& b : designs)
            w.t[w.count++] = b;
        w.v = 0;
        bool returned = run.run([] { run_workbench(); });
        EXPECT_TRUE(returned || run.backend().keys_left() == 0) << session;
        EXPECT_TRUE(w.count >= 0 && w.count <= 4) << session;
        EXPECT_TRUE(w.count == 0 ? w.v == -1 : (w.v >= 0 && w.v < w.count)) << session;
        for (int i = 0; i < w.count; ++i) {
            const box& t = w.t[i];
            for (double v : {t.qloss, t.fb, t.vb, t.f3, t.duct_length, t.duct_area, t.fc, t.qtc,
                             t.vas, t.slope})
                EXPECT_TRUE(std::isfinite(v)) << session;
            EXPECT_GE(t.amp_rms, 0) << session;
        }
    }
    EXPECT_GT(plots, 0);
    EXPECT_GT(pictures, 0);
}

TEST(RandomKeys, TheKeyDecoderSurvivesAnyTerminalBytes) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> any(0, 255);
    for (int round = 0; round < 300; ++round) {
        std::string bytes;
        for (int i = 0; i < 500; ++i) {
            int b = any(rng);
            // Plenty of escape sequences' building blocks.
            if (b < 40)
                bytes += "\x1b[";
            else if (b < 60)
                bytes += "\x1bO";
            else
                bytes.push_back(static_cast<char>(b));
        }
        for (int code : testing::decode_all(bytes, {}, false))
            ASSERT_TRUE(code >= 0 && code <= 255);
    }
}

} // namespace
} // namespace tuneloft
