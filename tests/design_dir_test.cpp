// The workbench keeps its designs in TUNELOFT_DESIGN_DIR: after every change
// the directory holds exactly the workspace's designs as 1.json to 4.json,
// each a file that rebuilds the same design, and nothing else in it is
// touched; the screens are the same with the setting, without it, and with
// a directory that cannot be written.
#include "design_file/saved_design.hpp"
#include "engine/alignments.hpp"
#include "engine/data_file.hpp"
#include "engine/design_edits.hpp"
#include "engine/response.hpp"
#include "support/driver_files.hpp"
#include "support/key_notation.hpp"
#include "support/scripted_run.hpp"
#include "workbench/build_box.hpp"
#include "workbench/workspace.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

namespace tuneloft {
namespace {

namespace fs = std::filesystem;
using testing::keys;
using testing::read_bytes;
using testing::write_bytes;

// TUNELOFT_DESIGN_DIR while it lives; an empty value leaves it unset.
class design_dir_setting {
  public:
    explicit design_dir_setting(const std::string& value) {
        if (!value.empty())
            setenv("TUNELOFT_DESIGN_DIR", value.c_str(), 1);
    }
    ~design_dir_setting() { unsetenv("TUNELOFT_DESIGN_DIR"); }
    design_dir_setting(const design_dir_setting&) = delete;
    design_dir_setting& operator=(const design_dir_setting&) = delete;
};

std::vector<driver> sample_drivers() {
    return testing::read_all_records(read_bytes(TUNELOFT_SAMPLE_DATA));
}

// The workbench on the sample file in a fresh working directory, entered
// from the main menu; each step's keys run on the workbench as it was left.
struct workbench_session {
    testing::working_directory dir;
    testing::scripted_run run{""};

    workbench_session() {
        fs::copy_file(TUNELOFT_SAMPLE_DATA, "speaker.dat");
        run.backend().keep_frames(true);
    }
    void enter() {
        run.backend().add_keys(keys("B"));
        run.run_main();
    }
    void press(const std::string& typed) {
        run.backend().add_keys(keys(typed));
        run.run([] { run_workbench(); });
    }
};

struct step {
    const char* name;
    const char* keys;
    std::vector<int> drivers;       // sample driver of each design, by index
    std::optional<double> volume_1; // the edited volume of design 1, if any
};

// Design 1 is the third sample driver in a ported box, its volume changed;
// design 2 the fourth in a closed box.
const step session_steps[] = {
    {"get a driver", "G<Enter><Down><Down><Enter>yop", {2}, std::nullopt},
    {"change the volume", "B2.5<Enter>", {2}, 2.5},
    {"get a second driver", "G<Enter><Down><Enter>yoc", {2, 3}, 2.5},
    {"delete design 1", "D1<Enter>", {3}, std::nullopt},
};

void run_session(workbench_session& s) {
    s.enter();
    for (const step& st : session_steps)
        s.press(st.keys);
}

// Every screen shown, cell by cell, and whether a graphics screen was up.
std::vector<std::string> shown_frames(workbench_session& s) {
    std::vector<std::string> frames;
    for (const script_backend::frame& f : s.run.backend().frames()) {
        std::string picture(reinterpret_cast<const char*>(f.text.cells), sizeof f.text.cells);
        picture += f.graphics ? 'G' : 'T';
        picture += std::to_string(f.graphics ? f.surface_hash : 0);
        frames.push_back(picture);
    }
    return frames;
}

// The design as the command line builds it from its file: the configuration,
// then each edit in the order volume, Q, Q loss, tuning, duct, power.
box rebuilt(const saved_design& d) {
    box t{};
    t.s = d.s;
    configure(t, d.arrangement, d.wiring, d.enclosure);
    t.amp_rms = starting_amp_rms(t);
    compute_response(t);
    const design_edit_values& e = d.edits;
    if (e.volume_ft3) {
        EXPECT_EQ(resize_box(t, *e.volume_ft3), edit_refusal::none);
        drop_negative_duct(t);
        compute_response(t);
    }
    if (e.qtc) {
        EXPECT_EQ(set_system_q(t, *e.qtc), edit_refusal::none);
        compute_response(t);
    }
    if (e.qloss) {
        EXPECT_EQ(set_qloss(t, *e.qloss), edit_refusal::none);
        compute_response(t);
    }
    if (e.tuning_hz) {
        EXPECT_EQ(retune(t, *e.tuning_hz), edit_refusal::none);
        drop_negative_duct(t);
        compute_response(t);
    }
    if (e.duct_area_in2) {
        EXPECT_EQ(size_duct(t, *e.duct_area_in2), edit_refusal::none);
        drop_negative_duct(t);
    }
    if (e.power_w) {
        EXPECT_EQ(set_amplifier_power(t, *e.power_w), edit_refusal::none);
        compute_response_power(t);
    }
    return t;
}

void expect_same_design(const box& made, const box& built, const std::string& where) {
    EXPECT_EQ(made.vb, built.vb) << where;
    EXPECT_EQ(made.fb, built.fb) << where;
    EXPECT_EQ(made.f3, built.f3) << where;
    EXPECT_EQ(made.slope, built.slope) << where;
    EXPECT_EQ(made.amp_rms, built.amp_rms) << where;
    EXPECT_EQ(std::memcmp(made.response, built.response, sizeof made.response), 0) << where;
    EXPECT_EQ(std::memcmp(made.maxpower, built.maxpower, sizeof made.maxpower), 0) << where;
    EXPECT_EQ(std::memcmp(made.maxresponse, built.maxresponse, sizeof made.maxresponse), 0)
        << where;
}

// The names of the directory's files, each with its content.
std::map<std::string, std::string> files_in(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir))
        files[entry.path().filename().string()] = read_bytes(entry.path());
    return files;
}

TEST(DesignDir, HoldsExactlyTheWorkspacesDesignsAfterEveryChange) {
    std::vector<driver> sample = sample_drivers();
    ASSERT_GE(sample.size(), 4u);
    workbench_session s;
    fs::path dir = s.dir.path() / "designs";
    fs::create_directory(dir);
    // An earlier run's designs, and files that are not the workbench's.
    const std::map<std::string, std::string> others = {
        {"5.json", "five"}, {"notes.txt", "notes"}, {"1.json.bak", "backup"}, {"01.json", "x"}};
    for (const auto& [name, text] : others)
        write_bytes(dir / name, text);
    for (const char* name : {"1.json", "2.json", "3.json", "4.json"})
        write_bytes(dir / name, "earlier run");
    design_dir_setting setting(dir.string());

    s.enter();
    EXPECT_EQ(read_bytes(dir / "1.json"), "earlier run") << "entering writes nothing";
    EXPECT_EQ(read_bytes(dir / "4.json"), "earlier run") << "entering writes nothing";
    for (const step& st : session_steps) {
        s.press(st.keys);
        const design_workspace& w = workspace();
        ASSERT_EQ(w.count, static_cast<int>(st.drivers.size())) << st.name;
        std::map<std::string, std::string> files = files_in(dir);
        for (const auto& [name, text] : others) {
            EXPECT_EQ(files[name], text) << st.name << ": " << name;
            files.erase(name);
        }
        ASSERT_EQ(files.size(), st.drivers.size()) << st.name;
        for (int i = 0; i < w.count; ++i) {
            std::string where = std::string(st.name) + ", design " + std::to_string(i + 1);
            std::string name = std::to_string(i + 1) + ".json";
            ASSERT_TRUE(files.count(name)) << where;
            std::string error;
            std::optional<saved_design> d = parse_saved_design(files[name], error);
            ASSERT_TRUE(d) << where << ": " << error;
            EXPECT_EQ(driver_record_text(d->s), driver_record_text(sample[st.drivers[i]])) << where;
            if (i == 0) {
                EXPECT_EQ(d->edits.volume_ft3, st.volume_1) << where;
            }
            expect_same_design(w.t[i], rebuilt(*d), where);
        }
    }
    // The designs stay when the workbench is left.
    s.press("<Esc>Y");
    EXPECT_TRUE(fs::exists(dir / "1.json"));
}

TEST(DesignDir, KeysThatChangeNoDesignWriteNothing) {
    workbench_session s;
    fs::path dir = s.dir.path() / "designs";
    design_dir_setting setting(dir.string());
    s.enter();
    s.press(session_steps[0].keys);
    ASSERT_TRUE(fs::exists(dir / "1.json"));
    const char* unchanging[] = {"1",
                                "2",
                                "TT",
                                "V<Enter>",
                                "B<Enter><Enter>",
                                "Bx<Enter><Enter>",
                                "<Esc>N",
                                "G<Enter><Esc>",
                                "D7<Enter>",
                                "Eop",
                                "Q2<Enter><Enter>"};
    for (const char* typed : unchanging) {
        write_bytes(dir / "1.json", "marker");
        s.press(typed);
        EXPECT_EQ(read_bytes(dir / "1.json"), "marker") << typed;
        EXPECT_FALSE(fs::exists(dir / "2.json")) << typed;
    }
    // A key that changes the design writes it again.
    s.press("Q8<Enter>");
    std::string error;
    std::optional<saved_design> d = parse_saved_design(read_bytes(dir / "1.json"), error);
    ASSERT_TRUE(d) << error;
    EXPECT_EQ(d->edits.qloss, 8.0);
}

TEST(DesignDir, TheScreensAreTheSameWhateverTheDirectory) {
    std::vector<std::string> plain;
    {
        workbench_session s;
        run_session(s);
        plain = shown_frames(s);
        ASSERT_GT(plain.size(), 20u);
    }
    struct directory_case {
        const char* name;
        const char* setting; // relative to the working directory
        bool keeps_designs;
    };
    const directory_case cases[] = {
        {"a directory made on the first change", "designs", true},
        {"a directory under a regular file", "a-file/designs", false},
        {"a regular file", "a-file", false},
        {"a directory under a missing one", "missing/designs", false},
    };
    for (const directory_case& c : cases) {
        workbench_session s;
        write_bytes("a-file", "a file");
        fs::path dir = s.dir.path() / c.setting;
        design_dir_setting setting(dir.string());
        ::testing::internal::CaptureStderr();
        run_session(s);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.name;
        EXPECT_TRUE(shown_frames(s) == plain) << c.name << ": the screens differ";
        EXPECT_EQ(read_bytes("a-file"), "a file") << c.name;
        EXPECT_EQ(fs::exists(dir / "1.json"), c.keeps_designs) << c.name;
        EXPECT_FALSE(fs::exists(s.dir.path() / "missing")) << c.name;
    }
}

} // namespace
} // namespace tuneloft
