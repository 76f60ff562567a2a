// Kept designs: a workbench design written and read back gives the same
// inputs, its texts in code page 437 come through UTF-8 unchanged, and what
// the record cannot hold is refused.
#include "design_file/saved_design.hpp"
#include "engine/alignments.hpp"
#include "engine/design_edits.hpp"
#include "engine/response.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>

namespace tuneloft {
namespace {

box ported_design() {
    // The zeroed start matters: the read-back test compares all the bytes of t.s, including those
    // behind the end of each text.
    box t{};
    std::strcpy(t.s.brand, "M\x81ller"); // "Müller" in code page 437
    std::strcpy(t.s.model, "\x01ZX");    // a control code stays one
    std::strcpy(t.s.name, "notes with \"quotes\"");
    t.s.fs = 30;
    t.s.qts = 0.3;
    t.s.qes = 0.33;
    t.s.qms = 3.3;
    t.s.vas = 2;
    t.s.re = 6;
    t.s.size = 10;
    t.s.xmax = 0.25;
    t.s.rms = 100;
    // The driver's values must be set before this call, and the volume and duct edits made after
    // it: configuring a design again drops them, as the closed case below shows.
    configure(t, box_type::side_by_side, wiring_type::series, enclosure_type::ported);
    t.amp_rms = 40;
    resize_box(t, 1.25);
    size_duct(t, 7.5);
    compute_response(t);
    return t;
}

TEST(SavedDesign, AWorkbenchDesignReadsBackWithEveryInput) {
    box t = ported_design();
    std::string text = saved_design_text(saved_design_of(t));
    EXPECT_NE(text.find("\"brand\": \"M\u00fcller\""), std::string::npos) << text;
    std::string error;
    std::optional<saved_design> d = parse_saved_design(text, error);
    ASSERT_TRUE(d) << error;
    // Compares the whole driver record at once, so a field that is not written or not read back
    // fails here without being named.
    EXPECT_EQ(std::memcmp(&d->s, &t.s, sizeof t.s), 0);
    EXPECT_EQ(d->arrangement, box_type::side_by_side);
    EXPECT_EQ(d->wiring, wiring_type::series);
    EXPECT_EQ(d->enclosure, enclosure_type::ported);
    EXPECT_EQ(d->edits.volume_ft3, 1.25);
    // The tuning is saved although no edit was made to it, and so is the loss factor below.
    EXPECT_EQ(d->edits.tuning_hz, t.fb);
    EXPECT_EQ(d->edits.duct_area_in2, 7.5);
    EXPECT_EQ(d->edits.qloss, 7);
    EXPECT_EQ(d->edits.power_w, 80); // the amplifier's total for two drivers
    EXPECT_FALSE(d->edits.qtc);
    // A closed design whose volume was never changed keeps no edit but power.
    box closed = t;
    configure(closed, box_type::single, wiring_type::parallel, enclosure_type::closed);
    saved_design c = saved_design_of(closed);
    // An optional counts as true when it holds a value, even zero, so this fails if any of the
    // four was kept.
    EXPECT_FALSE(c.edits.volume_ft3 || c.edits.tuning_hz || c.edits.qloss || c.edits.duct_area_in2);
}

TEST(SavedDesign, TextsTheRecordCannotHoldAreRefused) {
    // A text that parses is the base, and each case spoils one field of a fresh copy, so the error
    // can come only from that field.
    nlohmann::json j = nlohmann::json::parse(saved_design_text(saved_design_of(ported_design())));
    struct bad_text {
        const char* field;
        std::string value;
        const char* error;
    };
    // The long texts are one character over the limit. The NUL case needs the explicit length 3,
    // or the string would end after "a".
    const bad_text cases[] = {
        {"brand", std::string(20, 'b'), "driver.brand is longer than 19 characters"},
        {"notes", std::string(40, 'n'), "driver.notes is longer than 39 characters"},
        {"model", "\u20ac", "driver.model holds a character the driver file cannot keep"},
        {"model", std::string("a\0b", 3), "driver.model holds a NUL character"},
    };
    for (const bad_text& c : cases) {
        nlohmann::json changed = j;
        changed["driver"][c.field] = c.value;
        std::string error;
        EXPECT_FALSE(parse_saved_design(changed.dump(), error)) << c.field;
        EXPECT_EQ(error, c.error);
    }
    // Exactly 19 characters must still be accepted, which fixes the limit from the other side.
    nlohmann::json fits = j;
    fits["driver"]["brand"] = std::string(19, 'b');
    std::string error;
    EXPECT_TRUE(parse_saved_design(fits.dump(), error)) << error;
    // The brand in fits has just been accepted, so the refusal is due to the fraction of a watt
    // alone.
    fits["driver"]["rms_w"] = 1.5;
    EXPECT_FALSE(parse_saved_design(fits.dump(), error));
    EXPECT_EQ(error, "driver.rms_w must be a whole number of watts from 0 to 32767");
}

} // namespace
} // namespace tuneloft
