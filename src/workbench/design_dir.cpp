#include "workbench/design_dir.hpp"

#include "design_file/saved_design.hpp"
#include "design_file/whole_file.hpp"
#include "platform/console/cp437.hpp"
#include "storage/safe_file.hpp"
#include "workbench/kept_design.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tuneloft {

namespace {

// A kept design is well under 2 KB; anything much larger is no kept design,
// and reading it whole would only cost memory (and depth, for the parser).
constexpr off_t largest_kept_design = 8192;

// What a slot's file holds, as far as this visit knows.
enum class slot_file_state {
    absent,
    kept,    // `text` as this program wrote it or read it
    left,    // not read as a design on entry: left as it is
    unknown, // a write or a removal failed: tried again
};

struct slot_file {
    slot_file_state state = slot_file_state::absent;
    std::string text;
};

struct design_dir_state {
    std::string directory; // empty while nothing is kept
    int lock = -1;
    std::array<slot_file, design_slots> files;
    std::vector<std::string> last_texts; // the designs as last kept
    bool in_step = true;                 // false after a failure: tried again
    bool failure_said = false;
};

design_dir_state& state() {
    static design_dir_state s;
    return s;
}

std::string reason_of(int error) {
    return std::strerror(error);
}

std::string in_directory(const std::string& directory, const std::string& name) {
    return directory.back() == '/' ? directory + name : directory + "/" + name;
}

std::string slot_name(int slot) {
    return std::to_string(slot + 1) + ".json";
}

std::vector<std::string> design_texts(const design_workspace& w) {
    std::vector<std::string> texts;
    for (int i = 0; i < w.count && i < design_slots; ++i)
        texts.push_back(saved_design_text(saved_design_of(w.t[i])));
    return texts;
}

// Bytes as the console shows them: a UTF-8 text as its code page 437
// characters where it has them, control characters as "?".
std::string shown_text(const std::string& text) {
    std::string shown = utf8_to_cp437_text(text).value_or(text);
    for (char& c : shown) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            c = '?';
    }
    return shown;
}

// `text` cut at its end to `width`, "..." marking the cut.
std::string shown_head(const std::string& text, std::size_t width) {
    std::string shown = shown_text(text);
    if (shown.size() <= width)
        return shown;
    if (width <= 3)
        return shown.substr(0, width);
    return shown.substr(0, width - 3) + "...";
}

// "<before><path><middle><reason><after>" within the line's width. The path
// gives way first, down to a telling tail, then a long reason, then the
// path down to `shortest_path` (a file's own name stays), then the reason.
std::string fitted_line(const std::string& before, const std::string& path,
                        const std::string& middle, const std::string& reason,
                        const std::string& after, std::size_t shortest_path) {
    std::size_t path_width = shown_text(path).size();
    std::size_t reason_width = shown_text(reason).size();
    std::size_t fixed = before.size() + middle.size() + after.size();
    std::size_t over = fixed + path_width + reason_width;
    over = over > kept_line_width ? over - kept_line_width : 0;
    auto give_way = [&over](std::size_t& width, std::size_t down_to) {
        std::size_t taken = width > down_to ? std::min(over, width - down_to) : 0;
        width -= taken;
        over -= taken;
    };
    give_way(path_width, 16);
    give_way(reason_width, 32);
    give_way(path_width, shortest_path);
    give_way(reason_width, 0);
    return before + shown_tail(path, path_width) + middle + shown_head(reason, reason_width) +
           after;
}

std::string cannot_keep_line(const std::string& directory, const std::string& reason) {
    return fitted_line("Sorry, the designs cannot be kept in ", directory, " (", reason, ").", 12);
}

std::string cannot_read_line(const std::string& file, const std::string& name,
                             const std::string& reason) {
    return fitted_line("Sorry, ", file, " cannot be read (", reason, ").", name.size() + 4);
}

constexpr const char* left_as_it_is_line = "Each file that cannot be read is left as it is.";

// Takes the directory's lock (design_file/design_dir_lock.hpp). A second
// program that holds it is never waited for: the lock lasts as long as
// that program's workbench.
std::string take_lock(const std::string& directory, int& lock) {
    design_dir_lock taken = take_design_dir_lock(directory);
    lock = taken.fd;
    return taken.why;
}

struct slot_reading {
    std::optional<box> design;
    bool missing = false;
    std::string why; // when there is neither
};

slot_reading read_slot(const std::string& file) {
    slot_reading r;
    struct stat status {};
    if (::stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        status.st_size > largest_kept_design) {
        r.why = "too large for a kept design";
        return r;
    }
    file_content content = read_whole_file(file.c_str());
    switch (content.result) {
    case file_content::outcome::missing:
        r.missing = true;
        return r;
    case file_content::outcome::not_a_file:
        r.why = std::string("it is ") + kind_text(content.kind);
        return r;
    case file_content::outcome::not_opened:
    case file_content::outcome::not_read:
        r.why = content.reason;
        return r;
    case file_content::outcome::read:
        break;
    }
    std::optional<saved_design> kept = parse_saved_design(content.bytes, r.why);
    if (kept)
        r.design = workbench_design_of(*kept, r.why);
    return r;
}

// Makes a slot's file what it should be; empty, or the reason it is not.
std::string put_slot(const std::string& directory, int slot, const std::string* text) {
    std::string file = in_directory(directory, slot_name(slot));
    file_status status = status_of(file.c_str());
    if (status.kind == file_kind::unknown)
        return status.reason;
    if (status.kind != file_kind::regular && status.kind != file_kind::missing)
        return slot_name(slot) + " is " + kind_text(status.kind);
    if (text != nullptr)
        return write_whole_file(file, *text);
    if (status.kind == file_kind::regular && ::unlink(file.c_str()) != 0 && errno != ENOENT)
        return reason_of(errno);
    return {};
}

} // namespace

std::vector<int> slots_keeping(const std::array<bool, design_slots>& left, int count) {
    std::vector<int> order;
    for (bool taking_left : {false, true})
        for (int slot = 0; slot < design_slots; ++slot)
            if (left[static_cast<std::size_t>(slot)] == taking_left)
                order.push_back(slot);
    order.resize(static_cast<std::size_t>(std::clamp(count, 0, design_slots)));
    return order;
}

std::string shown_tail(const std::string& text, std::size_t width) {
    std::string shown = shown_text(text);
    if (shown.size() <= width)
        return shown;
    if (width <= 3)
        return shown.substr(shown.size() - width);
    return "..." + shown.substr(shown.size() - (width - 3));
}

std::vector<std::string> open_design_dir(design_workspace& w) {
    design_dir_state& s = state();
    reset_design_dir();
    const char* setting = std::getenv("TUNELOFT_DESIGN_DIR");
    if (setting == nullptr || *setting == '\0')
        return {};
    std::string directory = setting;
    if (std::string why = take_lock(directory, s.lock); !why.empty()) {
        s.failure_said = true;
        return {cannot_keep_line(directory, why)};
    }
    s.directory = directory;
    std::vector<std::string> lines;
    for (int slot = 0; slot < design_slots; ++slot) {
        std::string file = in_directory(directory, slot_name(slot));
        slot_reading r = read_slot(file);
        slot_file& f = s.files[static_cast<std::size_t>(slot)];
        if (r.design) {
            w.t[w.count++] = *r.design;
            f = {slot_file_state::kept, saved_design_text(saved_design_of(*r.design))};
        } else if (!r.missing) {
            f.state = slot_file_state::left;
            lines.push_back(cannot_read_line(file, slot_name(slot), r.why));
        }
    }
    w.v = w.count > 0 ? 0 : -1;
    s.last_texts = design_texts(w);
    if (!lines.empty())
        lines.push_back(left_as_it_is_line);
    return lines;
}

std::string keep_designs(const design_workspace& w) {
    design_dir_state& s = state();
    if (s.directory.empty())
        return {};
    std::vector<std::string> texts = design_texts(w);
    if (texts == s.last_texts && s.in_step)
        return {};
    std::array<bool, design_slots> left{};
    for (int slot = 0; slot < design_slots; ++slot)
        left[static_cast<std::size_t>(slot)] =
            s.files[static_cast<std::size_t>(slot)].state == slot_file_state::left;
    std::array<const std::string*, design_slots> wanted{};
    std::vector<int> slots = slots_keeping(left, static_cast<int>(texts.size()));
    for (std::size_t i = 0; i < slots.size(); ++i)
        wanted[static_cast<std::size_t>(slots[i])] = &texts[i];

    std::string first_failure;
    // Designs are written before files are removed, so that a design moving
    // to another slot is never missing from the directory.
    for (bool writing : {true, false}) {
        for (int slot = 0; slot < design_slots; ++slot) {
            slot_file& f = s.files[static_cast<std::size_t>(slot)];
            const std::string* text = wanted[static_cast<std::size_t>(slot)];
            if ((text != nullptr) != writing)
                continue;
            if (text == nullptr && f.state == slot_file_state::left)
                continue;
            if (text != nullptr ? f.state == slot_file_state::kept && f.text == *text
                                : f.state == slot_file_state::absent)
                continue;
            std::string why = put_slot(s.directory, slot, text);
            if (why.empty()) {
                f = text != nullptr ? slot_file{slot_file_state::kept, *text} : slot_file{};
                continue;
            }
            // A file left as it is stays so until a design has replaced it.
            if (f.state != slot_file_state::left)
                f = {slot_file_state::unknown, {}};
            if (first_failure.empty())
                first_failure = why;
        }
    }
    s.last_texts = std::move(texts);
    s.in_step = first_failure.empty();
    if (first_failure.empty() || s.failure_said)
        return {};
    s.failure_said = true;
    return cannot_keep_line(s.directory, first_failure);
}

std::string leaving_warning() {
    const design_dir_state& s = state();
    if (s.directory.empty())
        return "All designs will be lost!";
    return s.in_step
               ? fitted_line("The designs are kept in ", s.directory, "", "", ".", 12)
               : fitted_line("Not all designs could be kept in ", s.directory, "", "", "!", 12);
}

void close_design_dir() {
    reset_design_dir();
}

void reset_design_dir() {
    design_dir_state& s = state();
    if (s.lock >= 0)
        ::close(s.lock);
    s = design_dir_state{};
}

} // namespace tuneloft
