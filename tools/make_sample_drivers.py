#!/usr/bin/env python3
"""Writes data/speaker.dat, the sample driver file: invented makers and
models with realistic, self-consistent Thiele/Small parameters, in the data
file's own form (three lines a driver, CR LF line ends).

Run from anywhere: tools/make_sample_drivers.py [output]. The output is the
same on every run (fixed seed)."""

import random
import sys
from pathlib import Path

# Nominal size: piston diameter (in), Fs (Hz), Vas (cu ft), Xmax (in), watts.
SIZES = {
    4: ((3.2, 3.4), (60, 80), (0.10, 0.20), (0.10, 0.18), (30, 60)),
    5.25: ((4.2, 4.4), (45, 70), (0.20, 0.45), (0.12, 0.25), (40, 80)),
    6.5: ((5.0, 5.3), (35, 55), (0.45, 1.00), (0.15, 0.30), (50, 120)),
    8: ((6.4, 6.7), (28, 45), (1.00, 2.20), (0.18, 0.35), (60, 200)),
    10: ((8.0, 8.4), (22, 38), (2.00, 4.50), (0.20, 0.50), (100, 400)),
    12: ((9.8, 10.3), (18, 32), (3.50, 7.50), (0.25, 0.60), (150, 600)),
    15: ((12.5, 13.2), (16, 28), (6.00, 12.0), (0.30, 0.70), (200, 800)),
    18: ((15.0, 15.8), (15, 24), (9.00, 15.0), (0.35, 0.80), (300, 1000)),
}

# (brand, model, notes, nominal size, nominal impedance)
DRIVERS = [
    ("Nordwave", "NW-10", "paper cone woofer", 10, 8),
    ("Halvarsund", "HS165P", "poly cone midbass", 6.5, 8),
    ("Ostrovik", "OV-12SW", "aluminium cone subwoofer", 12, 4),
    ("Quillfeld", "Q8W", "coated paper woofer, cloth surround", 8, 8),
    ("Tarnwick", "TW15PRO", "pro audio woofer, cast frame", 15, 8),
    ("Wexmoor", "WX4", "small full range", 4, 8),
    ("Zephrine", "ZP-18X", "long throw subwoofer", 18, 4),
    ("Larkspire", "LS525", "woven glass fibre midbass", 5.25, 4),
    ("Orrindale", "OD10S", "dual voice coil sub, coils parallel", 10, 2),
    ("Fennick", "F-8P", "polypropylene woofer", 8, 8),
    ("Glimmerdyne", "GD-12", "paper cone woofer, foam surround", 12, 8),
    ("Marrowby", "MB6", "treated paper midbass", 6.5, 4),
    ("Sablewick", "SW15L", "low Fs subwoofer", 15, 4),
    ("Thistlecroft", "TC-4F", "whizzer cone full range", 4, 4),
    ("Corvane", "CV18", "cast basket subwoofer", 18, 8),
    ("Nordwave", "NW-8", "paper cone woofer", 8, 8),
    ("Halvarsund", "HS12W", "mineral filled poly woofer", 12, 8),
    ("Ostrovik", "OV-6M", "aluminium cone midbass", 6.5, 8),
    ("Quillfeld", "Q10W", "coated paper woofer", 10, 4),
    ("Tarnwick", "TW18PRO", "pro audio subwoofer, 4 in coil", 18, 8),
    ("Wexmoor", "WX525", "paper cone midwoofer", 5.25, 8),
    ("Zephrine", "ZP-12X", "long throw subwoofer", 12, 4),
    ("Larkspire", "LS8", "woven glass fibre woofer", 8, 8),
    ("Orrindale", "OD12S", "dual voice coil sub, coils parallel", 12, 2),
    ("Fennick", "F-6P", "polypropylene midbass", 6.5, 8),
    ("Glimmerdyne", "GD-15", "paper cone woofer, long excursion", 15, 8),
    ("Marrowby", "MB10", "treated paper woofer", 10, 8),
    ("Sablewick", "SW12L", "low Fs subwoofer", 12, 4),
    ("Thistlecroft", "TC-5F", "full range, light cone", 5.25, 8),
    ("Corvane", "CV15", "cast basket woofer", 15, 8),
    ("Nordwave", "NW-12", "paper cone woofer", 12, 8),
    ("Halvarsund", "HS10W", "mineral filled poly woofer", 10, 4),
    ("Ostrovik", "OV-4M", "aluminium cone midrange", 4, 4),
    ("Quillfeld", "Q15W", "coated paper woofer", 15, 4),
    ("Tarnwick", "TW12PRO", "pro audio midbass", 12, 8),
    ("Wexmoor", "WX65", "paper cone midwoofer", 6.5, 8),
    ("Zephrine", "ZP-10X", "long throw subwoofer", 10, 4),
    ("Larkspire", "LS10", "woven glass fibre woofer", 10, 8),
    ("Orrindale", "OD15S", "dual voice coil sub, coils series", 15, 8),
    ("Fennick", "F-10P", "polypropylene woofer", 10, 8),
    ("Glimmerdyne", "GD-8", "paper cone woofer", 8, 4),
    ("Marrowby", "MB12", "treated paper woofer", 12, 4),
    ("Sablewick", "SW18L", "low Fs subwoofer", 18, 4),
    ("Thistlecroft", "TC-6F", "full range, twin cone", 6.5, 8),
    ("Corvane", "CV12", "cast basket woofer", 12, 8),
]

# Voice-coil resistance for each nominal impedance (ohms).
RE_RANGE = {2: (2.0, 2.4), 4: (3.0, 3.6), 8: (5.4, 6.8)}


def fixed(value):
    """The value as the data file writes it, and read back."""
    text = "%.3f" % value
    return text, float(text)


def make_driver(rng, nominal, impedance):
    piston, fs, vas, xmax, watts = SIZES[nominal]
    u = rng.uniform
    qts_target = u(0.22, 0.85)
    qms = round(u(2.0, 9.0), 2)
    qes = round(qts_target * qms / (qms - qts_target), 2)
    _, qes_read = fixed(qes)
    _, qms_read = fixed(qms)
    # Qts from the values as written, as the program derives it.
    qts = qes_read * qms_read / (qes_read + qms_read)
    return {
        "qes": qes,
        "qms": qms,
        "qts": qts,
        "vas": round(u(*vas), 2),
        "fs": round(u(*fs), 1),
        "xmax": round(u(*xmax), 3),
        "re": round(u(*RE_RANGE[impedance]), 2),
        "size": round(u(*piston), 1),
        "rms": int(round(u(*watts) / 5.0) * 5),
    }


def record_text(brand, model, notes, d):
    def f(key):
        return fixed(d[key])[0]

    return (
        "%s@%s@%s@\r\n" % (brand, model, notes)
        + " ".join(f(k) for k in ("qes", "qms", "qts", "vas", "fs"))
        + "\r\n"
        + " ".join(f(k) for k in ("xmax", "re", "size"))
        + " %d\r\n" % d["rms"]
    )


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else (
        Path(__file__).resolve().parent.parent / "data" / "speaker.dat")
    rng = random.Random(4410)
    text = ""
    for brand, model, notes, nominal, impedance in DRIVERS:
        assert len(brand) <= 19 and len(model) <= 9 and len(notes) <= 39
        assert "@" not in brand + model + notes
        text += record_text(brand, model, notes, make_driver(rng, nominal, impedance))
    out.write_bytes(text.encode("ascii"))


if __name__ == "__main__":
    main()
