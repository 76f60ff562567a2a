// The workbench keeps its designs in TUNELOFT_DESIGN_DIR: after every change
// the directory holds the workspace's designs as 1.json to 4.json, each a
// file that rebuilds the same design, and the next entry opens with them; a
// file the workbench cannot read is named and left as it is; the directory
// is locked while a workbench runs; a failure to keep is said once. Without
// the setting, and with a directory that keeps, the screens are as they
// were up to the leaving question.
#include "design_file/saved_design.hpp"
#include "engine/alignments.hpp"
#include "engine/data_file.hpp"
#include "engine/design_edits.hpp"
#include "engine/response.hpp"
#include "platform/console/console_state.hpp"
#include "platform/console/text_screen.hpp"
#include "support/child_checks.hpp"
#include "support/driver_files.hpp"
#include "support/key_notation.hpp"
#include "support/sample_designs.hpp"
#include "support/scripted_run.hpp"
#include "workbench/build_box.hpp"
#include "workbench/design_dir.hpp"
#include "workbench/workspace.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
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

// Read once, before a test forks a child that may not reach the source tree.
const std::string& sample_data() {
    static const std::string bytes = read_bytes(TUNELOFT_SAMPLE_DATA);
    return bytes;
}

std::vector<driver> sample_drivers() {
    return testing::read_all_records(sample_data());
}

// The workbench on the sample file in a fresh working directory, entered
// from the main menu; each step's keys run on the workbench as it was left.
struct workbench_session {
    testing::working_directory dir;
    testing::scripted_run run{""};

    workbench_session() {
        write_bytes("speaker.dat", sample_data());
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
    // As a new run of the program would: every module as at its start.
    void enter_in_a_new_run() {
        testing::reset_system_state();
        enter();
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

// How many screens shown so far had `line` as a row.
int screens_showing(workbench_session& s, const std::string& line) {
    int count = 0;
    for (const script_backend::frame& f : s.run.backend().frames()) {
        for (int r = 1; r <= screen_rows; ++r) {
            std::string text = row_text(f.text, r);
            text.erase(text.find_last_not_of(' ') + 1);
            if (text == line) {
                ++count;
                break;
            }
        }
    }
    return count;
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
    EXPECT_EQ(made.qtc, built.qtc) << where;
    EXPECT_EQ(made.qloss, built.qloss) << where;
    EXPECT_EQ(made.duct, built.duct) << where;
    EXPECT_EQ(made.f3, built.f3) << where;
    EXPECT_EQ(made.slope, built.slope) << where;
    EXPECT_EQ(made.amp_rms, built.amp_rms) << where;
    EXPECT_EQ(std::memcmp(made.response, built.response, sizeof made.response), 0) << where;
    EXPECT_EQ(std::memcmp(made.maxpower, built.maxpower, sizeof made.maxpower), 0) << where;
    EXPECT_EQ(std::memcmp(made.maxresponse, built.maxresponse, sizeof made.maxresponse), 0)
        << where;
}

// The names of the directory's files but its lock, each with its content.
std::map<std::string, std::string> files_in(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename() != design_dir_lock_name)
            files[entry.path().filename().string()] =
                entry.is_regular_file() ? read_bytes(entry.path()) : "(not a file)";
    return files;
}

// The brand of the sample file's first driver, which "G<Enter><Enter>" takes.
std::string first_sample_brand() {
    return sample_drivers().at(0).brand;
}

std::string brand_in(const std::string& kept_text) {
    std::string error;
    std::optional<saved_design> d = parse_saved_design(kept_text, error);
    return d ? d->s.brand : "(" + error + ")";
}

TEST(DesignDir, HoldsExactlyTheWorkspacesDesignsAfterEveryChange) {
    std::vector<driver> sample = sample_drivers();
    ASSERT_GE(sample.size(), 4u);
    workbench_session s;
    fs::path dir = s.dir.path() / "designs";
    fs::create_directory(dir);
    // Files that are not the workbench's.
    const std::map<std::string, std::string> others = {
        {"5.json", "five"}, {"notes.txt", "notes"}, {"1.json.bak", "backup"}, {"01.json", "x"}};
    for (const auto& [name, text] : others)
        write_bytes(dir / name, text);
    design_dir_setting setting(dir.string());

    s.enter();
    EXPECT_TRUE(fs::is_regular_file(dir / design_dir_lock_name));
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

// Four designs with every edit the workbench has: a ported box with its
// volume, Q loss, tuning, duct and power changed; a closed box with its
// system Q; two drivers isobaric in series, their volume in liters and
// their power; two push/pull in parallel, ported, with two ducts.
const char* const every_edit[] = {
    "G<Enter><Down><Down><Enter>yop", "B2.5<Enter>Q8<Enter>F35<Enter>S1<Enter>C3<Enter>A40<Enter>x",
    "G<Enter><Down><Enter>yoc",       "Q0.9<Enter>x",
    "G<Enter><End><Enter>yisc",       "B0<Enter>40<Enter>A60<Enter>x",
    "G<Enter><PgDn><Enter>yppp",      "B3<Enter>S2<Enter>R4<Enter>3<Enter>",
};

// The report (rows 1 to 10) of each design, each made current in turn.
std::vector<std::string> reports_of(workbench_session& s) {
    std::vector<std::string> reports;
    for (int i = 1; i <= workspace().count; ++i) {
        s.press(std::to_string(i));
        std::string report;
        for (int r = 1; r <= 10; ++r)
            report += s.run.row(r) + "\n";
        reports.push_back(report);
    }
    return reports;
}

TEST(DesignDir, TheNextEntryOpensWithTheDesignsKeptAsTheyWere) {
    workbench_session s;
    design_dir_setting setting("designs");
    s.enter();
    for (const char* typed : every_edit)
        s.press(typed);
    ASSERT_EQ(workspace().count, 4);
    design_workspace made = workspace();
    std::vector<std::string> reports = reports_of(s);
    EXPECT_NE(reports[0].find("The duct is"), std::string::npos) << reports[0];
    EXPECT_NE(reports[1].find("The box volume is"), std::string::npos) << reports[1];
    s.press("<Esc>");
    EXPECT_EQ(s.run.row(11), "The designs are kept in designs.");
    EXPECT_EQ(s.run.row(12), "Are you sure you want to quit[Y,N]?");
    EXPECT_EQ(cell_at(console_screen(), 1, 11).fg, 15);
    s.press("Y");
    std::map<std::string, std::string> kept = files_in("designs");
    auto times = [] {
        std::vector<fs::file_time_type> t;
        for (int i = 1; i <= 4; ++i)
            t.push_back(fs::last_write_time(fs::path("designs") / (std::to_string(i) + ".json")));
        return t;
    };
    std::vector<fs::file_time_type> written = times();

    // Leaving the workbench and coming back, and a new run of the program.
    for (bool new_run : {false, true}) {
        if (new_run)
            s.enter_in_a_new_run();
        else
            s.enter();
        const design_workspace& w = workspace();
        ASSERT_EQ(w.count, 4) << new_run;
        EXPECT_EQ(w.v, 0) << new_run;
        EXPECT_EQ(s.run.row(1), "Number of enclosures: 4               Current enclosure: 1");
        EXPECT_EQ(s.run.row(11).rfind("[V] View driver specs", 0), 0u) << "no line on entering";
        for (int i = 0; i < 4; ++i)
            expect_same_design(made.t[i], w.t[i], "design " + std::to_string(i + 1));
        EXPECT_EQ(reports_of(s), reports) << new_run;
        EXPECT_EQ(files_in("designs"), kept) << "entering writes nothing";
        EXPECT_EQ(times(), written) << "entering writes nothing";
        s.press("<Esc>Y");
    }
}

// A design kept by the workbench, changed as a file another program or a
// hand may have written.
std::string kept_with(const box& design, void (*change)(saved_design&)) {
    saved_design d = saved_design_of(design);
    change(d);
    return saved_design_text(d);
}

box sample_closed(const char* brand) {
    return testing::make_design(testing::make_driver(brand, "W10", 0.4, 30, 2), box_type::single,
                                enclosure_type::closed);
}

box sample_ported(const char* brand) {
    return testing::make_design(testing::make_driver(brand, "NW-10", 0.3, 30, 2), box_type::single,
                                enclosure_type::ported);
}

struct unreadable_case {
    const char* name;
    std::string content; // written as 2.json; empty with `directory`
    const char* why;
    bool directory = false;
};

std::vector<unreadable_case> unreadable_cases() {
    box closed = sample_closed("Hand");
    box ported = sample_ported("Hand");
    auto version_3 = saved_design_json(saved_design_of(closed));
    version_3["version"] = 3;
    // A driver with what the record cannot hold: the workbench would lose it.
    saved_design with_coil = saved_design_of(closed);
    with_coil.extras.voice_coil = {0.03, 0.7};
    return {
        {"garbage", "not a design at all", "not JSON at line 1, column 2 (invali..."},
        {"an empty file", "", "not JSON at line 1, column 1 (unexpe..."},
        {"another version", version_3.dump(), "version 3 is not 1 to 2, the version..."},
        {"a voice coil", saved_design_text(with_coil), "a voice coil, Bl, Mms or Sd beside i..."},
        {"a missing field", R"({"format": "tuneloft-design", "version": 1})", "driver is missing"},
        {"a bandpass box",
         kept_with(closed,
                   [](saved_design& d) {
                       d.other = other_box::bandpass4;
                       d.rear_l = 40;
                       d.front_l = 30;
                       d.edits.tuning_hz = 50;
                   }),
         "a bandpass4 box"},
        {"a passive-radiator box",
         kept_with(closed,
                   [](saved_design& d) {
                       d.other = other_box::passive;
                       d.radiator = radiator_values{1, 25, 5, 20, 100, std::nullopt, std::nullopt};
                   }),
         "a passive-radiator box"},
        {"a high-pass",
         kept_with(closed,
                   [](saved_design& d) {
                       d.highpass = highpass_values{20, 2, std::nullopt};
                   }),
         "a high-pass filter"},
        {"two ducts",
         kept_with(ported,
                   [](saved_design& d) {
                       d.edits.duct_area_in2 = 14;
                       d.edits.duct_count = 2;
                   }),
         "a count of ducts"},
        {"a volume the editor refuses",
         kept_with(closed, [](saved_design& d) { d.edits.volume_ft3 = -1; }),
         "its volume is refused"},
        {"a system Q the editor refuses",
         kept_with(closed, [](saved_design& d) { d.edits.qtc = 0.2; }), "its system Q is refused"},
        {"a power the editor refuses",
         kept_with(closed, [](saved_design& d) { d.edits.power_w = 0.5; }), "its power is refused"},
        {"a Q loss for a closed box", kept_with(closed, [](saved_design& d) { d.edits.qloss = 8; }),
         "a Q loss for a closed box"},
        {"a duct too short",
         kept_with(ported,
                   [](saved_design& d) {
                       d.edits.volume_ft3 = 2;
                       d.edits.tuning_hz = 40;
                       d.edits.duct_area_in2 = 0.5;
                   }),
         "a duct too short"},
        {"a line end in the notes",
         kept_with(closed, [](saved_design& d) { std::strcpy(d.s.name, "two\nlines"); }),
         "a control character in its texts"},
        {"a file too large", std::string(9000, ' ') + saved_design_text(saved_design_of(closed)),
         "too large for a kept design"},
        {"a directory", "", "it is a directory", true},
    };
}

void write_slot(const fs::path& dir, int number, const std::string& text) {
    write_bytes(dir / (std::to_string(number) + ".json"), text);
}

// 1.json and 3.json hold good designs, 2.json what the workbench cannot
// read: it opens with the other two, says which file it left, and leaves
// it through changes, moves and deletions, until a fourth design needs its
// name.
TEST(DesignDir, AFileItCannotReadIsNamedAndLeftAsItIs) {
    for (const unreadable_case& c : unreadable_cases()) {
        SCOPED_TRACE(c.name);
        workbench_session s;
        fs::path dir = "designs";
        fs::create_directory(dir);
        write_slot(dir, 1, saved_design_text(saved_design_of(sample_closed("First"))));
        write_slot(dir, 3, saved_design_text(saved_design_of(sample_ported("Third"))));
        if (c.directory)
            fs::create_directory(dir / "2.json");
        else
            write_slot(dir, 2, c.content);
        auto left_as_it_was = [&] {
            return c.directory ? fs::is_directory(dir / "2.json")
                               : fs::is_regular_file(dir / "2.json") &&
                                     read_bytes(dir / "2.json") == c.content;
        };
        design_dir_setting setting("designs");
        s.enter();
        std::string line = std::string("Sorry, designs/2.json cannot be read (") + c.why + ").";
        EXPECT_EQ(s.run.row(11), line);
        EXPECT_LE(line.size(), kept_line_width);
        EXPECT_EQ(s.run.row(12), "Each file that cannot be read is left as it is.");
        EXPECT_EQ(s.run.row(13), "Hit any key to continue.");
        EXPECT_EQ(s.run.row(1), "Number of enclosures: 2               Current enclosure: 1");
        ASSERT_EQ(workspace().count, 2);
        EXPECT_STREQ(workspace().t[0].s.brand, "First");
        EXPECT_STREQ(workspace().t[1].s.brand, "Third");

        // Design 2 changed: kept in 3.json, its own file.
        s.press("x2Q8<Enter>");
        EXPECT_TRUE(left_as_it_was());
        std::string error;
        std::optional<saved_design> third = parse_saved_design(read_bytes(dir / "3.json"), error);
        ASSERT_TRUE(third) << error;
        EXPECT_EQ(third->edits.qloss, 8.0);
        // Design 1 deleted: the other moves to 1.json, 3.json goes.
        s.press("D1<Enter>");
        EXPECT_TRUE(left_as_it_was());
        EXPECT_EQ(brand_in(read_bytes(dir / "1.json")), "Third");
        EXPECT_FALSE(fs::exists(dir / "3.json"));
        // Three more designs: 2.json's slot is needed for the fourth only.
        s.press("G<Enter><Enter>yoc");
        s.press("G<Enter><Enter>yoc");
        EXPECT_TRUE(left_as_it_was());
        EXPECT_EQ(files_in(dir).size(), 4u) << "three designs and 2.json";
        EXPECT_EQ(screens_showing(s, line), 1);
        EXPECT_EQ(screens_showing(s, "Hit any key to continue."), 1);
        s.press("<Esc>");
        EXPECT_EQ(s.run.row(11), "The designs are kept in designs.");
        s.press("N");
    }
}

TEST(DesignDir, AFourthDesignTakesTheNameOfAFileLeftAsItIs) {
    for (bool directory : {false, true}) {
        SCOPED_TRACE(directory ? "a directory at 2.json" : "garbage in 2.json");
        workbench_session s;
        fs::path dir = "designs";
        fs::create_directory(dir);
        write_slot(dir, 1, saved_design_text(saved_design_of(sample_closed("First"))));
        if (directory)
            fs::create_directory(dir / "2.json");
        else
            write_slot(dir, 2, "garbage");
        design_dir_setting setting("designs");
        s.enter();
        for (int i = 0; i < 3; ++i)
            s.press("G<Enter><Enter>yoc");
        ASSERT_EQ(workspace().count, 4);
        std::string sorry = "Sorry, the designs cannot be kept in designs (2.json is a directory).";
        std::map<std::string, std::string> files = files_in(dir);
        ASSERT_EQ(files.size(), 4u);
        EXPECT_EQ(brand_in(files["1.json"]), "First");
        for (const char* name : {"3.json", "4.json"})
            EXPECT_EQ(brand_in(files[name]), first_sample_brand()) << name;
        if (directory) {
            // Nothing replaces a directory: said once, and the workbench
            // goes on.
            EXPECT_EQ(files["2.json"], "(not a file)");
            EXPECT_EQ(s.run.row(11), sorry);
            EXPECT_EQ(s.run.row(12), "Hit any key to continue.");
            s.press("x<Esc>");
            EXPECT_EQ(s.run.row(11), "Not all designs could be kept in designs!");
            s.press("N");
        } else {
            EXPECT_EQ(brand_in(files["2.json"]), first_sample_brand());
        }
        // Once design 4 is deleted, the designs go back to their slots in
        // order where 2.json was replaced; a directory there stays.
        std::string second = files["3.json"];
        std::string third = files["4.json"];
        s.press("D4<Enter>");
        files = files_in(dir);
        EXPECT_EQ(brand_in(files["1.json"]), "First");
        if (directory) {
            EXPECT_EQ(files, (std::map<std::string, std::string>{{"1.json", files["1.json"]},
                                                                 {"2.json", "(not a file)"},
                                                                 {"3.json", second},
                                                                 {"4.json", third}}));
        } else {
            EXPECT_EQ(files,
                      (std::map<std::string, std::string>{
                          {"1.json", files["1.json"]}, {"2.json", second}, {"3.json", third}}));
        }
        EXPECT_EQ(screens_showing(s, sorry), directory ? 1 : 0);
        s.press("<Esc>");
        EXPECT_EQ(s.run.row(11), "The designs are kept in designs.");
    }
}

TEST(DesignDir, AFileTheUserMayNotReadIsNamedAndLeftAsItIs) {
    workbench_session s;
    fs::create_directory("designs");
    write_slot("designs", 1, saved_design_text(saved_design_of(sample_closed("First"))));
    fs::permissions("designs/1.json", fs::perms::none);
    fs::permissions("designs", fs::perms(0777));
    fs::permissions(s.dir.path(), fs::perms(0777));
    design_dir_setting setting("designs");
    testing::as_ordinary_user([&] {
        s.enter();
        EXPECT_EQ(s.run.row(11), "Sorry, designs/1.json cannot be read (Permission denied).");
        EXPECT_EQ(workspace().count, 0);
        s.press("G<Enter><Enter>yoc");
        EXPECT_EQ(brand_in(read_bytes("designs/2.json")), first_sample_brand());
    });
    fs::permissions("designs/1.json", fs::perms::owner_read);
    EXPECT_EQ(brand_in(read_bytes("designs/1.json")), "First");
}

// Where the designs cannot be kept, the first failure of a visit says so in
// one line and the workbench goes on; a failure found on entering keeps
// nothing at all, one found later leaves the designs kept before it.
struct keeping_failure {
    const char* name;
    const char* setting;
    void (*prepare)();      // before entering
    void (*after_entry)();  // after entering, before the first change
    bool found_on_entering; // else on the first change
    const char* reason;
};

void nothing() {}

const keeping_failure keeping_failures[] = {
    {"a missing parent", "gone/designs", nothing, nothing, true, "No such file or directory"},
    {"a regular file", "a-file", [] { write_bytes("a-file", "a file"); }, nothing, true,
     "Not a directory"},
    {"a directory under a regular file", "a-file/designs", [] { write_bytes("a-file", "a file"); },
     nothing, true, "Not a directory"},
    {"a read-only directory", "designs",
     [] {
         fs::create_directory("designs");
         fs::permissions("designs", fs::perms(0555));
     },
     nothing, true, "Permission denied"},
    {"a read-only directory used before", "designs",
     [] {
         fs::create_directory("designs");
         write_bytes(fs::path("designs") / design_dir_lock_name, "");
         fs::permissions(fs::path("designs") / design_dir_lock_name, fs::perms(0666));
         fs::permissions("designs", fs::perms(0555));
     },
     nothing, false, "Permission denied"},
    {"a directory made where 1.json should be", "designs", nothing,
     [] { fs::create_directory("designs/1.json"); }, false, "1.json is a directory"},
    {"the directory gone", "designs", nothing, [] { fs::remove_all("designs"); }, false,
     "No such file or directory"},
};

void expect_said_once(const keeping_failure& c, bool limit_file_size) {
    workbench_session s;
    c.prepare();
    design_dir_setting setting(c.setting);
    std::string line =
        std::string("Sorry, the designs cannot be kept in ") + c.setting + " (" + c.reason + ").";
    s.enter();
    if (c.found_on_entering) {
        EXPECT_EQ(s.run.row(11), line);
        EXPECT_EQ(s.run.row(12), "Hit any key to continue.");
    }
    c.after_entry();
    if (limit_file_size) {
        rlimit limit{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    s.press("xG<Enter><Enter>yoc");
    if (!c.found_on_entering) {
        EXPECT_EQ(s.run.row(1), "Number of enclosures: 1               Current enclosure: 1");
        EXPECT_EQ(s.run.row(11), line);
        EXPECT_EQ(s.run.row(12), "Hit any key to continue.");
    }
    // The workbench goes on, and says no more.
    s.press("xG<Enter><Down><Enter>yop");
    s.press("B3<Enter>");
    EXPECT_EQ(workspace().count, 2);
    EXPECT_EQ(screens_showing(s, line), 1);
    EXPECT_EQ(screens_showing(s, "Hit any key to continue."), 1);
    s.press("<Esc>");
    EXPECT_EQ(s.run.row(11), c.found_on_entering ? "All designs will be lost!"
                                                 : "Not all designs could be kept in designs!");
    EXPECT_FALSE(fs::exists(fs::path(c.setting) / "1.json") &&
                 fs::is_regular_file(fs::path(c.setting) / "1.json"));
    EXPECT_FALSE(fs::exists("gone"));
    if (fs::exists("a-file")) {
        EXPECT_EQ(read_bytes("a-file"), "a file");
    }
}

TEST(DesignDir, AFailureToKeepIsSaidOnceAndTheWorkbenchGoesOn) {
    sample_data();
    // The child starts where its user may be: each session then makes its
    // own directory there.
    testing::working_directory reachable;
    fs::permissions(reachable.path(), fs::perms(0755));
    for (const keeping_failure& c : keeping_failures) {
        SCOPED_TRACE(c.name);
        testing::as_ordinary_user([&] { expect_said_once(c, false); });
    }
}

TEST(DesignDir, AFullDiskIsSaidOnceAndTheWorkbenchGoesOn) {
    // A file size limit makes the kernel refuse writes as a full disk does;
    // in a child, so that the limit goes with it.
    const keeping_failure full = {"a full disk", "designs", nothing,
                                  nothing,       false,     "File too large"};
    sample_data();
    testing::within_seconds(60, [&] {
        std::signal(SIGXFSZ, SIG_IGN);
        expect_said_once(full, true);
    });
}

TEST(DesignDir, KeepingGoesOnOnceTheDirectoryTakesTheDesignsAgain) {
    workbench_session s;
    design_dir_setting setting("designs");
    s.enter();
    fs::create_directory("designs/1.json");
    s.press("G<Enter><Enter>yoc");
    EXPECT_EQ(s.run.row(11),
              "Sorry, the designs cannot be kept in designs (1.json is a directory).");
    fs::remove("designs/1.json");
    s.press("x1");
    EXPECT_EQ(brand_in(read_bytes("designs/1.json")), first_sample_brand());
    s.press("<Esc>");
    EXPECT_EQ(s.run.row(11), "The designs are kept in designs.");
}

// A second workbench while the first one runs: a forked child holds the
// first, with a design made and kept, until the test lets it go.
class first_workbench {
  public:
    first_workbench() {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(release_), 0);
        child_ = ::fork();
        if (child_ == 0) {
            ::close(ready[0]);
            ::close(release_[1]);
            testing::scripted_run run(keys("BG<Enter><Enter>yoc"));
            run.run_main();
            char c = 0;
            bool made = workspace().count == 1 && ::write(ready[1], "r", 1) == 1;
            // Waits until the test closes its end.
            while (::read(release_[0], &c, 1) > 0) {
            }
            ::_exit(made ? 0 : 1);
        }
        ::close(ready[1]);
        ::close(release_[0]);
        char c = 0;
        EXPECT_EQ(::read(ready[0], &c, 1), 1) << "the first workbench made no design";
        ::close(ready[0]);
    }
    ~first_workbench() { leave(); }
    first_workbench(const first_workbench&) = delete;
    first_workbench& operator=(const first_workbench&) = delete;
    void leave() {
        if (child_ <= 0)
            return;
        ::close(release_[1]);
        int status = 0;
        ::waitpid(child_, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        child_ = -1;
    }

  private:
    pid_t child_ = -1;
    int release_[2] = {-1, -1};
};

TEST(DesignDir, ASecondWorkbenchKeepsNothingThereAndSaysSo) {
    workbench_session s;
    design_dir_setting setting("designs");
    first_workbench first;
    std::string firsts = read_bytes("designs/1.json");
    ASSERT_EQ(brand_in(firsts), first_sample_brand());

    s.enter();
    EXPECT_EQ(s.run.row(11),
              "Sorry, the designs cannot be kept in designs (another program is using it).");
    EXPECT_EQ(workspace().count, 0) << "the first one's designs are its own";
    s.press("xG<Enter><Down><Enter>yop");
    s.press("G<Enter><Down><Enter>yop");
    EXPECT_EQ(workspace().count, 2);
    EXPECT_EQ(read_bytes("designs/1.json"), firsts);
    EXPECT_FALSE(fs::exists("designs/2.json"));
    s.press("<Esc>");
    EXPECT_EQ(s.run.row(11), "All designs will be lost!");
    s.press("Y");

    // Once the first one has left, the next entry opens with its design.
    first.leave();
    s.enter();
    EXPECT_EQ(s.run.row(11).rfind("[V] View driver specs", 0), 0u);
    ASSERT_EQ(workspace().count, 1);
    EXPECT_EQ(brand_in(saved_design_text(saved_design_of(workspace().t[0]))), first_sample_brand());
}

TEST(DesignDir, TheLockIsHeldFromEnteringTheWorkbenchToLeavingIt) {
    testing::working_directory dir;
    design_dir_setting setting("designs");
    auto lock_is_free = [] {
        int fd = ::open((std::string("designs/") + design_dir_lock_name).c_str(), O_RDONLY);
        if (fd < 0)
            return true;
        bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        return free;
    };
    // At each key: the main menu, the workbench, its leaving question, the
    // main menu again, the workbench entered again.
    testing::scripted_run run(keys("B<Esc>YB"));
    std::vector<bool> free;
    run.backend().observe_frames(
        [&](const text_screen&, const surface*) { free.push_back(lock_is_free()); });
    run.run_main();
    EXPECT_EQ(free, (std::vector<bool>{true, false, false, true, false}));
}

TEST(DesignDir, TheScreensAreThoseWithoutTheSettingUpToTheLeavingQuestion) {
    std::vector<std::string> plain;
    {
        workbench_session s;
        run_session(s);
        plain = shown_frames(s);
        ASSERT_GT(plain.size(), 20u);
    }
    for (bool made_on_entering : {true, false}) {
        workbench_session s;
        if (!made_on_entering)
            fs::create_directory("designs");
        design_dir_setting setting("designs");
        ::testing::internal::CaptureStderr();
        run_session(s);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_TRUE(shown_frames(s) == plain) << made_on_entering << ": the screens differ";
        EXPECT_TRUE(fs::exists("designs/1.json"));
    }
}

// Every line fits the window however long the directory's name, with its
// end (the most telling part) kept and control characters shown as "?".
TEST(DesignDir, LinesFitTheWindowWhateverTheDirectoryIsCalled) {
    workbench_session s;
    fs::path dir = s.dir.path();
    for (int i = 0; i < 4; ++i)
        dir /= std::string(50, static_cast<char>('a' + i));
    dir /= "tab\there";
    fs::create_directories(dir);
    write_slot(dir, 2, "garbage");
    design_dir_setting setting(dir.string());
    s.enter();
    std::string line = s.run.row(11);
    EXPECT_LE(line.size(), kept_line_width) << line;
    EXPECT_EQ(line.rfind("Sorry, ...", 0), 0u) << line;
    EXPECT_NE(line.find("b?here/2.json cannot be read (not JSON at line 1, column 1 (inva...)."),
              std::string::npos)
        << line;
    s.press("x<Esc>");
    line = s.run.row(11);
    EXPECT_LE(line.size(), kept_line_width) << line;
    EXPECT_EQ(line.rfind("The designs are kept in ...", 0), 0u) << line;
    EXPECT_NE(line.find("dddd/tab?here."), std::string::npos) << line;
    EXPECT_EQ(s.run.row(12), "Are you sure you want to quit[Y,N]?");
}

TEST(DesignDir, ShownTailsKeepTheEnd) {
    struct tail_case {
        const char* text;
        std::size_t width;
        const char* shown;
    };
    const tail_case cases[] = {
        {"designs", 20, "designs"},
        {"/home/user/designs", 18, "/home/user/designs"},
        {"/home/user/designs", 12, "...r/designs"},
        {"a\nb\rc\x1b", 10, "a?b?c?"},
        {"abcdef", 2, "ef"},
        {"caf\xc3\xa9", 10, "caf\x82"},
    };
    for (const tail_case& c : cases)
        EXPECT_EQ(shown_tail(c.text, c.width), c.shown) << c.text;
}

TEST(DesignDir, DesignsTakeTheSlotsNotLeftFirst) {
    using left = std::array<bool, design_slots>;
    struct slots_case {
        left left_slots;
        int count;
        std::vector<int> slots;
    };
    const slots_case cases[] = {
        {{false, false, false, false}, 0, {}},
        {{false, false, false, false}, 4, {0, 1, 2, 3}},
        {{false, true, false, false}, 2, {0, 2}},
        {{false, true, false, false}, 3, {0, 2, 3}},
        {{false, true, false, false}, 4, {0, 2, 3, 1}},
        {{true, false, true, false}, 3, {1, 3, 0}},
        {{true, true, true, true}, 2, {0, 1}},
    };
    for (const slots_case& c : cases)
        EXPECT_EQ(slots_keeping(c.left_slots, c.count), c.slots) << c.count;
}

} // namespace
} // namespace tuneloft
