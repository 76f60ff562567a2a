#include "workbench/design_dir.hpp"

#include "design_file/saved_design.hpp"
#include "design_file/whole_file.hpp"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace tuneloft {

namespace {

std::vector<std::string> design_texts(const design_workspace& w) {
    std::vector<std::string> texts;
    for (int i = 0; i < w.count && i < design_slots; ++i)
        texts.push_back(saved_design_text(saved_design_of(w.t[i])));
    return texts;
}

std::string slot_file(const std::string& directory, int slot) {
    std::string name = std::to_string(slot + 1) + ".json";
    return directory.back() == '/' ? directory + name : directory + "/" + name;
}

// True when the directory holds exactly `texts`.
bool write_designs(const std::string& directory, const std::vector<std::string>& texts) {
    // One level only, as a user names it; its permissions are the umask's.
    if (::mkdir(directory.c_str(), 0777) != 0 && errno != EEXIST)
        return false;
    bool written = true;
    for (int slot = 0; slot < design_slots; ++slot) {
        std::string file = slot_file(directory, slot);
        if (slot < static_cast<int>(texts.size()))
            written = write_whole_file(file, texts[slot]).empty() && written;
        else if (::unlink(file.c_str()) != 0 && errno != ENOENT)
            written = false;
    }
    return written;
}

} // namespace

kept_designs designs_kept_on_entry(const design_workspace& w) {
    const char* directory = std::getenv("TUNELOFT_DESIGN_DIR");
    if (directory == nullptr || *directory == '\0')
        return {};
    return {directory, design_texts(w), true};
}

void keep_designs(kept_designs& kept, const design_workspace& w) {
    if (kept.directory.empty())
        return;
    std::vector<std::string> texts = design_texts(w);
    if (kept.in_step && texts == kept.texts)
        return;
    kept.in_step = write_designs(kept.directory, texts);
    kept.texts = std::move(texts);
}

} // namespace tuneloft
