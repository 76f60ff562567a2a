/*
 * Decides whether graphics screens go out as kitty pictures, sixel pictures or symbols. A forced
 * setting comes first, then what the environment tells, and only then a question to the terminal,
 * since that one can cost a wait. The question gathers bytes until a whole answer can be cut out
 * of them, and the answer's parameters are then searched for sixel support. No state is kept
 * between calls; bytes outside the answer go back to the caller, as they may be keys typed
 * meanwhile.
 */
#include "platform/terminal/terminal_detection.hpp"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <unistd.h>

#if defined(TUNELOFT_HAVE_CHAFA)
#include <chafa.h>
extern char** environ;
#endif

namespace tuneloft {

#if defined(TUNELOFT_HAVE_CHAFA)
namespace {

// An empty TMUX counts as unset. TERM is compared by prefix, so "screen-256color" and
// "tmux-256color" match too.
bool inside_multiplexer() {
    const char* tmux = std::getenv("TMUX");
    const char* term = std::getenv("TERM");
    if (tmux != nullptr && *tmux != '\0')
        return true;
    return term != nullptr &&
           (std::strncmp(term, "screen", 6) == 0 || std::strncmp(term, "tmux", 4) == 0);
}

} // namespace
#endif

picture_way picture_way_from_environment() {
#if defined(TUNELOFT_HAVE_CHAFA)
    // Must come before the detection: variables inherited from the outer terminal would describe
    // that one, not the multiplexer drawing in it.
    if (inside_multiplexer())
        return picture_way::symbols;
    ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), environ);
    if (info == nullptr)
        return picture_way::symbols;
    picture_way way = picture_way::symbols;
    // Kitty wins when the terminal has both.
    if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1))
        way = picture_way::kitty;
    else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS))
        way = picture_way::sixel;
    chafa_term_info_unref(info);
    return way;
#else
    return picture_way::symbols;
#endif
}

attributes_reply find_attributes_reply(std::string_view bytes) {
    for (std::size_t start = bytes.find("\x1b[?"); start != std::string_view::npos;
         start = bytes.find("\x1b[?", start + 1)) {
        std::size_t end = start + 3;
        while (end < bytes.size() &&
               ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';'))
            ++end;
        // With "a\x1b[?62;4cb" the answer is "\x1b[?62;4c" and the other bytes are "ab". A
        // sequence with another ending is passed over; one cut off at the end of the bytes leaves
        // the reply incomplete.
        if (end < bytes.size() && bytes[end] == 'c') {
            attributes_reply reply;
            reply.answer = std::string(bytes.substr(start, end + 1 - start));
            reply.other_bytes = std::string(bytes.substr(0, start));
            reply.other_bytes += bytes.substr(end + 1);
            reply.complete = true;
            return reply;
        }
    }
    return attributes_reply{{}, std::string(bytes), false};
}

bool answer_reports_sixel(std::string_view answer) {
    if (answer.size() < 4 || answer.substr(0, 3) != "\x1b[?" || answer.back() != 'c')
        return false;
    // Drops the three leading characters and the final c: "\x1b[?62;4c" leaves "62;4".
    std::string_view parameters = answer.substr(3, answer.size() - 4);
    while (!parameters.empty()) {
        std::size_t semicolon = parameters.find(';');
        std::string_view parameter = parameters.substr(0, semicolon);
        // The whole parameter is compared, so 14 or 64 does not pass for 4.
        if (parameter == "4")
            return true;
        if (semicolon == std::string_view::npos)
            break;
        parameters.remove_prefix(semicolon + 1);
    }
    return false;
}

std::optional<std::string> ask_device_attributes(int in_fd, std::FILE* out, int timeout_ms,
                                                 std::string& other_bytes) {
    using clock = std::chrono::steady_clock;
    std::fputs("\x1b[c", out);
    std::fflush(out);
    // Fixed once, so that bytes trickling in cannot prolong the wait.
    auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms);
    std::string bytes;
    for (;;) {
        // All bytes so far are searched again, because an answer may be split over several reads.
        attributes_reply reply = find_attributes_reply(bytes);
        if (reply.complete) {
            other_bytes = reply.other_bytes;
            return reply.answer;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        // Also keeps a negative timeout from poll, which would wait without end.
        if (left.count() <= 0) {
            other_bytes = bytes;
            return std::nullopt;
        }
        pollfd fd{in_fd, POLLIN, 0};
        int ready = poll(&fd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || !(fd.revents & POLLIN)) {
            other_bytes = bytes;
            return std::nullopt;
        }
        char buffer[256];
        ssize_t n = read(in_fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0) {
            other_bytes = bytes;
            return std::nullopt;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

picture_way choose_picture_way(graphics_protocol setting, bool pixels_built_in,
                               picture_way from_environment,
                               const std::function<std::optional<std::string>()>& ask_terminal) {
    // Outranks even a forced kitty or sixel setting.
    if (!pixels_built_in)
        return picture_way::symbols;
    switch (setting) {
    case graphics_protocol::kitty:
        return picture_way::kitty;
    case graphics_protocol::sixel:
        return picture_way::sixel;
    case graphics_protocol::symbols:
        return picture_way::symbols;
    case graphics_protocol::automatic:
        break;
    }
    if (from_environment != picture_way::symbols)
        return from_environment;
    // An empty function counts as no answer, which ends in symbols.
    std::optional<std::string> answer = ask_terminal ? ask_terminal() : std::nullopt;
    return answer && answer_reports_sixel(*answer) ? picture_way::sixel : picture_way::symbols;
}

} // namespace tuneloft
