// The page: designs side by side, each a form whose controls carry the
// command line's option names, computed by the server (POST /api/design)
// and kept in its designs directory (PUT /api/designs/N) as they change;
// their curves overlaid in the plots; the solver, whose winner becomes a
// design. A design has at most one request in flight: what is changed
// meanwhile waits, and only the newest value of each control is sent, so
// that dragging a slider leaves no backlog.

import { api, ApiError } from "./api.js";
import { Plots, colourOf } from "./plots.js";

const pointsPerOctave = 48;

// A design's edits by the control that types them: the kept design's keys
// it sets, and the boxes it is for (every box when not said).
const editKeys = {
  volume: ["volume_ft3", "volume_l"],
  qtc: ["qtc"],
  qloss: ["qloss"],
  tuning: ["tuning_hz"],
  duct: ["duct_area_in2", "duct_count"],
  power: ["power_w"],
  voltage: ["voltage_v"],
  rear: ["rear_l"],
  front: ["front_l"],
  radiator: ["radiator"],
  "radiator-mass": ["radiator_added_mass_g"],
  "radiator-xmax": ["radiator_xmax_mm"],
  highpass: ["highpass"],
};
const configurationControls = ["arrangement", "wiring", "box"];
const rangeControls = ["from", "to", "points-per-octave"];
const builderControls = ["panel", "bracing", "ratio", "driver-displacement"];

// The quantities shown of each design: the key of the design's JSON (a
// path for the summary's), its words, unit and decimals.
const shownQuantities = [
  ["vb_l", "Box volume", "l", 1],
  ["vb_ft3", "Box volume", "ft³", 2],
  ["front_l", "Front chamber", "l", 1],
  ["fb_hz", "Tuning", "Hz", 1],
  ["qtc", "System Q", "", 2],
  ["fc_hz", "Resonance in the box", "Hz", 1],
  ["qloss", "Q loss", "", 1],
  ["f3_hz", "Cut-off (f3)", "Hz", 1],
  ["minus3db_hz", "-3 dB point", "Hz", 1],
  ["limited_minus3db_hz", "-3 dB within the limits", "Hz", 1],
  ["slope_db_per_octave", "Slope", "dB/octave", 0],
  ["amp_total_w", "Amplifier", "W", 0],
  ["duct_area_in2", "Duct area", "in²", 2],
  ["duct_length_in", "Duct length", "in", 2],
  ["summary.excursion_mm", "Peak cone excursion", "mm", 2],
  ["summary.xmax_mm", "Xmax", "mm", 2],
  ["summary.max_spl_db", "Highest SPL within the limits", "dB", 1],
  ["summary.port_velocity_m_s", "Peak port air speed", "m/s", 1],
  ["summary.group_delay_ms", "Highest group delay", "ms", 1],
  ["summary.impedance_min_ohm", "Lowest impedance", "Ω", 2],
  ["summary.impedance_max_ohm", "Highest impedance", "Ω", 2],
];

// A driver's parameters as the data file lists them, record units and metric.
const driverParameters = [
  ["fs_hz", "fs", "Hz"], ["qts", "Qts", ""], ["qes", "Qes", ""], ["qms", "Qms", ""],
  ["vas_ft3", "Vas", "ft³"], ["vas_l", "Vas", "l"], ["re_ohm", "Re", "Ω"],
  ["xmax_in", "Xmax", "in"], ["xmax_mm", "Xmax", "mm"], ["size_in", "Size", "in"],
  ["size_cm", "Size", "cm"], ["rms_w", "Power rating", "W"],
];

const state = {
  drivers: [],
  designs: new Map(),
  rangeText: { from: "10", to: "200" },
  range: { from: 10, to: 200 },
  pending: 0,
};
let plots;

// ---- Requests in flight, for the tests and the benchmark -----------------

function begin() {
  state.pending += 1;
  document.body.dataset.pending = state.pending;
}

function end() {
  state.pending -= 1;
  document.body.dataset.pending = state.pending;
}

function say(text) {
  document.getElementById("status").textContent = text;
}

function gridOptions() {
  return { from: state.rangeText.from, to: state.rangeText.to, "points-per-octave": pointsPerOctave };
}

function valueAt(object, path) {
  return path.split(".").reduce((o, k) => (o == null ? undefined : o[k]), object);
}

function labelOf(kept) {
  return `${kept.driver.brand} ${kept.driver.model}`.trim();
}

// ---- A design's card -------------------------------------------------------

function control(design, name) {
  return design.card.elements.namedItem(name);
}

function refusalBeside(container, input) {
  return container.querySelector(`output[data-refusal="${CSS.escape(input)}"]`);
}

function showRefusal(element, error) {
  element.textContent = error.message;
  if (error.details.length) {
    const list = document.createElement("ul");
    for (const line of error.details) {
      const item = document.createElement("li");
      item.textContent = line;
      list.append(item);
    }
    element.append(list);
  }
  element.closest(".field")?.classList.add("refused");
}

function clearRefusal(element) {
  if (!element) return;
  element.textContent = "";
  element.closest(".field")?.classList.remove("refused");
}

function makeCard(design) {
  const card = document.getElementById("design-card").content.firstElementChild.cloneNode(true);
  design.card = card;
  const prefix = `design-${design.number}`;
  card.id = prefix;
  card.dataset.design = design.number;
  card.setAttribute("aria-labelledby", `${prefix}-title`);
  card.querySelector(".design-title").id = `${prefix}-title`;
  for (const element of card.querySelectorAll("[name]")) {
    const name = element.getAttribute("name");
    element.id = `${prefix}-${name}`;
    const label = card.querySelector(`label[data-for="${name}"]`);
    if (label) label.htmlFor = element.id;
    const refusal = refusalBeside(card, name);
    if (refusal) {
      refusal.id = `${prefix}-${name}-refusal`;
      element.setAttribute("aria-describedby", refusal.id);
      refusal.htmlFor = element.id;
    }
  }
  card.querySelector(".swatch").style.background = colourOf(design.number - 1);
  card.addEventListener("submit", (e) => e.preventDefault());
  card.querySelector(".remove").addEventListener("click", () => removeDesign(design));
  for (const name of Object.keys(editKeys))
    card.elements.namedItem(name).addEventListener("input", (e) =>
      change(design, { [name]: e.target.value }, e.timeStamp));
  for (const slider of card.querySelectorAll("input[data-drives]")) {
    slider.addEventListener("input", (e) => {
      const name = slider.dataset.drives;
      const text = name === "volume" ? `${slider.value}l` : slider.value;
      control(design, name).value = text;
      change(design, { [name]: text }, e.timeStamp);
    });
  }
  for (const name of configurationControls)
    card.elements.namedItem(name).addEventListener("change", (e) =>
      change(design, { [name]: e.target.value }, e.timeStamp));
  control(design, "driver").addEventListener("change", (e) =>
    change(design, { driver: e.target.value }, e.timeStamp));
  const build = card.querySelector("details.build");
  build.addEventListener("toggle", () => build.open && showBuild(design));
  for (const name of builderControls)
    card.elements.namedItem(name).addEventListener("change", () => showBuild(design));
  const cards = document.getElementById("designs");
  const after = [...cards.children].find((c) => Number(c.dataset.design) > design.number);
  cards.insertBefore(card, after || null);
}

// The text a control shows for what the kept design holds.
function typedText(kept, name) {
  const e = kept.edits || {};
  switch (name) {
    case "volume":
      return e.volume_l != null ? `${e.volume_l}l` : e.volume_ft3 != null ? `${e.volume_ft3}` : "";
    case "rear":
    case "front":
      return e[`${name}_l`] != null ? `${e[`${name}_l`]}l` : "";
    case "radiator-mass":
      return e.radiator_added_mass_g != null ? `${e.radiator_added_mass_g}g` : "";
    case "radiator": {
      const r = e.radiator;
      if (!r) return "";
      return r.fs_hz != null
        ? `${r.count}:${r.diameter_cm}cm:${r.fs_hz}:${r.qms}:${r.vas_l}l`
        : `${r.count}:${r.diameter_cm}cm:${r.mms_g}g:${r.cms_mm_per_n}:${r.qms}`;
    }
    case "highpass": {
      const h = e.highpass;
      return h ? `${h.corner_hz}:${h.order}${h.q != null ? `:${h.q}` : ""}` : "";
    }
    case "duct":
      return "";
    default: {
      const value = e[editKeys[name][0]];
      return value != null ? `${value}` : "";
    }
  }
}

function fillControls(design) {
  for (const name of Object.keys(editKeys)) control(design, name).value = typedText(design.kept, name);
}

function findDriver(kept) {
  const k = kept.driver;
  return state.drivers.find((d) => d.brand === k.brand && d.model === k.model &&
    d.notes === k.notes && d.fs_hz === k.fs_hz && d.qts === k.qts && d.vas_ft3 === k.vas_ft3);
}

function showDriver(design) {
  const listed = findDriver(design.kept);
  const parameters = listed || design.kept.driver;
  const list = design.card.querySelector(".driver-parameters");
  list.replaceChildren();
  const add = (label, text, key, value) => {
    const term = document.createElement("dt");
    term.textContent = label;
    const detail = document.createElement("dd");
    if (key) {
      detail.dataset.key = key;
      detail.dataset.value = value;
    }
    detail.textContent = text;
    list.append(term, detail);
  };
  add("In the data file", listed ? `number ${listed.number}` : "not there (a kept design's own)");
  for (const [key, label, unit] of driverParameters) {
    const v = parameters[key];
    if (v == null) continue;
    add(label, `${+Number(v).toPrecision(4)}${unit ? " " + unit : ""}`, key, v);
  }
  const field = control(design, "driver");
  if (document.activeElement !== field) field.value = design.label;
}

function showQuantities(design) {
  const r = design.result;
  const list = design.card.querySelector(".results");
  list.replaceChildren();
  for (const [key, words, unit, digits] of shownQuantities) {
    // A closed box's Q loss is the workbench's stand-in for none.
    if (key === "qloss" && r.box === "closed") continue;
    const found = valueAt(r, key);
    const peak = found != null && typeof found === "object";
    const value = peak ? found.value : found;
    if (value == null || !Number.isFinite(value)) continue;
    // Each quantity in a box of its own (a dl's groups), two or three a row.
    const group = document.createElement("div");
    const term = document.createElement("dt");
    term.textContent = words;
    const detail = document.createElement("dd");
    detail.dataset.key = key;
    detail.dataset.value = value;
    detail.textContent = `${value.toFixed(digits)}${unit ? " " + unit : ""}` +
      (peak ? ` at ${Math.round(found.frequency_hz)} Hz` : "");
    group.append(term, detail);
    list.append(group);
  }
  const warnings = design.card.querySelector(".warnings");
  warnings.replaceChildren(...r.warnings.map((w) => {
    const item = document.createElement("li");
    item.textContent = w;
    return item;
  }));
  design.card.querySelector('[data-key="report"]').textContent = r.report.join("\n");
}

function showConfiguration(design) {
  const k = design.kept;
  control(design, "arrangement").value = k.arrangement;
  control(design, "wiring").value = k.wiring;
  control(design, "box").value = k.box;
  for (const field of design.card.querySelectorAll(".field[data-boxes]"))
    field.hidden = !field.dataset.boxes.split(" ").includes(k.box);
  const r = design.result;
  const placeholders = {
    volume: r.box === "bandpass4" ? "" : `${r.vb_l.toFixed(1)}l`,
    qtc: r.qtc != null ? r.qtc.toFixed(2) : "",
    qloss: r.qloss != null ? `${r.qloss}` : "",
    tuning: r.fb_hz != null ? r.fb_hz.toFixed(1) : "",
    duct: r.duct_area_in2 != null ? `${r.duct_area_in2.toFixed(2)} in² in all now` : "1x3in",
    power: `${r.amp_total_w}`,
    voltage: r.drive ? `${r.drive.amplifier_v.toFixed(2)}V` : "",
  };
  for (const [name, text] of Object.entries(placeholders)) control(design, name).placeholder = text;
  const volume = design.card.querySelector('input[data-drives="volume"]');
  if (document.activeElement !== volume) volume.value = r.vb_l;
  const tuning = design.card.querySelector('input[data-drives="tuning"]');
  if (document.activeElement !== tuning && r.fb_hz != null) tuning.value = r.fb_hz;
  design.card.querySelector(".design-title").textContent = `${design.number}: ${design.label}`;
  for (const link of design.card.querySelectorAll("a[data-export]")) {
    const format = link.dataset.export;
    const options = format === "kept" ? {}
      : format === "svg" || format === "png" ? { from: state.range.from, to: state.range.to }
        : { from: state.range.from, to: state.range.to, "points-per-octave": pointsPerOctave };
    link.href = api.exportAddress(design.number, format, options);
  }
}

function showDesign(design) {
  showDriver(design);
  showConfiguration(design);
  showQuantities(design);
  if (design.card.querySelector("details.build").open) showBuild(design);
}

// ---- Computing a design ------------------------------------------------------

// The request for the waiting changes: the options typed, over the kept
// design (edits emptied taken out of it). A new driver starts a new design
// in the chosen box; a new box starts again from the alignment, keeping the
// drive and the high-pass, with the inputs the box cannot do without.
function requestOf(design, changes) {
  const kept = structuredClone(design.kept);
  const options = gridOptions();
  const r = design.result;
  if ("driver" in changes) {
    Object.assign(options, { driver: changes.driver, arrangement: kept.arrangement,
      wiring: kept.wiring, box: kept.box });
    if (kept.box === "bandpass4")
      Object.assign(options, { rear: typedText(kept, "rear"), front: typedText(kept, "front"),
        tuning: typedText(kept, "tuning") });
    if (kept.box === "passive") options.radiator = typedText(kept, "radiator");
    return { options, body: null };
  }
  if ("box" in changes && changes.box !== kept.box) {
    const e = kept.edits;
    kept.edits = {};
    for (const key of ["power_w", "voltage_v", "highpass"]) if (key in e) kept.edits[key] = e[key];
    options.box = changes.box;
    const d = kept.driver;
    if (changes.box === "bandpass4")
      Object.assign(options, { rear: `${Math.round(r.vb_l)}l`, front: `${Math.round(r.vb_l / 2)}l`,
        tuning: `${Math.round(d.fs_hz * 1.5)}` });
    if (changes.box === "passive")
      options.radiator = `1:${d.size_in}in:${Math.round(d.fs_hz * 0.7)}:5:${Math.round(d.vas_ft3 * 28.32)}l`;
  }
  for (const [name, text] of Object.entries(changes)) {
    if (name === "box" || rangeControls.includes(name)) continue;
    if (text.trim() === "" && editKeys[name]) {
      for (const key of editKeys[name]) delete kept.edits[key];
    } else {
      options[name] = text;
    }
  }
  return { options, body: kept };
}

// Asks for the design again with these changes, now or, while a request is
// in flight, when it is answered: the newest text of each control wins.
function change(design, changes, since) {
  design.waiting = Object.assign(design.waiting || {}, changes);
  if (design.waitingSince == null) design.waitingSince = since;
  if (!design.inFlight) send(design);
}

async function send(design) {
  const changes = design.waiting;
  const since = design.waitingSince;
  design.waiting = null;
  design.waitingSince = null;
  design.inFlight = true;
  begin();
  let result = null;
  let error = null;
  try {
    const { options, body } = requestOf(design, changes);
    result = await api.design(options, body);
  } catch (e) {
    error = e;
  }
  design.inFlight = false;
  try {
    if (error) refuse(design, error, changes);
    else accept(design, result, changes, since);
  } finally {
    end();
    if (design.waiting) send(design);
  }
}

function accept(design, result, changes, since) {
  design.kept = result.design;
  design.result = result;
  design.label = labelOf(result.design);
  for (const name of Object.keys(changes)) clearRefusal(refusalBeside(design.card, name));
  clearRefusal(design.card.querySelector(".design-refusal"));
  for (const name of rangeControls) clearRefusal(refusalBeside(document.getElementById("range"), name));
  state.range = { from: parseFloat(state.rangeText.from), to: parseFloat(state.rangeText.to) };
  if ("driver" in changes || "box" in changes) fillControls(design);
  showDesign(design);
  drawPlots(since);
  keep(design);
}

function refuse(design, error, changes) {
  if (!(error instanceof ApiError)) throw error;
  if ("box" in changes) control(design, "box").value = design.kept.box;
  const range = document.getElementById("range");
  const beside = rangeControls.includes(error.input) ? refusalBeside(range, error.input)
    : error.input && refusalBeside(design.card, error.input);
  showRefusal(beside || design.card.querySelector(".design-refusal"), error);
  document.body.dataset.refusals = Number(document.body.dataset.refusals || 0) + 1;
}

// The curves of every design drawn; the time from the input event that
// asked for them to their drawing in the frame that shows them, measured.
function drawPlots(since) {
  const shown = [...state.designs.values()].filter((d) => d.result)
    .sort((a, b) => a.number - b.number)
    .map((d) => ({ number: d.number, index: d.number - 1, label: `${d.number}: ${d.label}`,
      result: d.result }));
  // While other designs are still being computed, one drawing at the next
  // frame shows them all.
  const more = [...state.designs.values()].some((d) => d.inFlight || d.waiting);
  plots.show(shown, state.range, since == null ? null : () =>
    performance.measure("tuneloft:input-to-curves",
      { start: since, end: performance.now(), detail: { designs: shown.length } }), more);
}

// ---- Keeping designs ----------------------------------------------------------

// Keeps the design as it now stands, unless the server holds it so already
// (a change of the plots' range asks every design again, and changes none).
function keep(design) {
  if (JSON.stringify(design.kept) === design.keptText) return;
  design.keepWanted = true;
  if (!design.keeping) keepNow(design);
}

async function keepNow(design) {
  design.keeping = true;
  design.keepWanted = false;
  begin();
  const text = JSON.stringify(design.kept);
  try {
    await api.keep(design.number, design.kept);
    design.keptText = text;
  } catch (e) {
    say(`Design ${design.number} was not kept: ${e.message}`);
  } finally {
    design.keeping = false;
    end();
    if (design.keepWanted && state.designs.has(design.number)) keepNow(design);
  }
}

function addCard(number, kept) {
  const design = { number, kept, keptText: JSON.stringify(kept), result: null,
    label: labelOf(kept) };
  state.designs.set(number, design);
  makeCard(design);
  fillControls(design);
  return design;
}

async function newDesign(kept, since) {
  begin();
  try {
    const { number } = await api.add(kept);
    const design = addCard(number, kept);
    change(design, {}, since);
    return design;
  } catch (e) {
    say(`No design was added: ${e.message}`);
    return null;
  } finally {
    end();
  }
}

async function newDesignOfDriver(driver, since) {
  begin();
  try {
    const result = await api.design(Object.assign({ driver }, gridOptions()), null);
    return await newDesign(result.design, since);
  } catch (e) {
    say(`No design was added: ${e.message}`);
    return null;
  } finally {
    end();
  }
}

async function removeDesign(design) {
  begin();
  try {
    await api.remove(design.number);
    state.designs.delete(design.number);
    design.card.remove();
    drawPlots(null);
  } catch (e) {
    say(`Design ${design.number} was not removed: ${e.message}`);
  } finally {
    end();
  }
}

// ---- The builder's numbers -------------------------------------------------

function cell(row, text, header = false) {
  const c = document.createElement(header ? "th" : "td");
  c.textContent = text;
  row.append(c);
}

async function showBuild(design) {
  const details = design.card.querySelector("details.build");
  const place = details.querySelector(".build-numbers");
  const options = { build: 1 };
  for (const name of builderControls) options[name] = control(design, name).value.trim();
  for (const name of builderControls) clearRefusal(refusalBeside(details, name));
  clearRefusal(details.querySelector(".build-refusal"));
  begin();
  try {
    // On the command line's grid, so that the duct's checks are those of
    // `design --load FILE --build`.
    const b = (await api.design(options, design.kept)).build;
    const size = (s) => `${s.width.toFixed(0)} × ${s.height.toFixed(0)} × ${s.depth.toFixed(0)} mm`;
    const lines = document.createElement("dl");
    const add = (words, text, key) => {
      const term = document.createElement("dt");
      term.textContent = words;
      const detail = document.createElement("dd");
      detail.textContent = text;
      if (key) detail.dataset.key = key;
      lines.append(term, detail);
    };
    add("Inside (W × H × D)", size(b.inner_mm), "build.inner_mm");
    add("Outside", size(b.outer_mm), "build.outer_mm");
    add("Gross volume inside", `${b.gross_l.toFixed(1)} l`, "build.gross_l");
    if (b.duct)
      add("Duct", `${b.duct.fits ? "fits" : "does not fit"}; first pipe resonance ` +
        `${b.duct.pipe_resonance_hz.toFixed(0)} Hz`, "build.duct");
    const table = document.createElement("table");
    table.className = "cut-list";
    const caption = document.createElement("caption");
    caption.textContent = "Cut list";
    table.append(caption);
    const head = table.createTHead().insertRow();
    for (const h of ["Panel", "Count", "Width (mm)", "Height (mm)", "Thickness (mm)"]) cell(head, h, true);
    const body = table.createTBody();
    for (const p of b.panels) {
      const row = body.insertRow();
      cell(row, p.panel);
      cell(row, `${p.count}`);
      cell(row, p.width_mm.toFixed(0));
      cell(row, p.height_mm.toFixed(0));
      cell(row, p.thickness_mm.toFixed(0));
    }
    const warnings = document.createElement("ul");
    warnings.className = "warnings";
    for (const w of [...(b.duct ? b.duct.warnings : []), ...(b.cutout ? b.cutout.warnings : [])]) {
      const item = document.createElement("li");
      item.textContent = w;
      warnings.append(item);
    }
    place.replaceChildren(lines, table, warnings);
  } catch (e) {
    if (!(e instanceof ApiError)) throw e;
    const beside = e.input && refusalBeside(details, e.input);
    showRefusal(beside || details.querySelector(".build-refusal"), e);
    place.replaceChildren();
  } finally {
    end();
  }
}

// ---- The solver ------------------------------------------------------------------

function setUpSolver() {
  const form = document.getElementById("solve");
  const busy = form.querySelector(".busy");
  const button = form.querySelector("button[type=submit]");
  form.addEventListener("submit", async (e) => {
    e.preventDefault();
    const options = {};
    for (const element of form.elements)
      if (element.name && element.value.trim() !== "") options[element.name] = element.value.trim();
    for (const output of form.querySelectorAll("output.refusal")) clearRefusal(output);
    form.querySelector(".solve-result").replaceChildren();
    form.setAttribute("aria-busy", "true");
    busy.hidden = false;
    button.disabled = true;
    begin();
    try {
      const solved = await api.solve(options);
      const w = solved.winner;
      const line = document.createElement("p");
      line.dataset.key = "winner.deepest_hz";
      line.dataset.value = w.deepest_hz;
      line.textContent = `From ${w.deepest_hz.toFixed(1)} Hz up to ${w.upper_hz} Hz within 3 dB ` +
        `of ${w.reference_spl_db.toFixed(1)} dB: ` +
        `${w.volume_l.toFixed(1)} l` + (w.tuning_hz ? `, tuned to ${w.tuning_hz.toFixed(1)} Hz` : "") +
        (w.duct_count ? `, ${w.duct_count} duct of ${w.duct_diameter_mm.toFixed(0)} mm, ` +
          `${w.duct_length_mm.toFixed(0)} mm long` : "") + ` (${solved.boxes_tried} boxes tried).`;
      form.querySelector(".solve-result").append(line);
      await newDesign(solved.design.design, e.timeStamp);
    } catch (error) {
      if (!(error instanceof ApiError)) throw error;
      const beside = error.input && refusalBeside(form, error.input);
      showRefusal(beside || form.querySelector(".solve-refusal"), error);
    } finally {
      form.removeAttribute("aria-busy");
      busy.hidden = true;
      button.disabled = false;
      end();
    }
  });
}

// ---- Start -------------------------------------------------------------------------

function setUpRange() {
  const form = document.getElementById("range");
  form.addEventListener("submit", (e) => e.preventDefault());
  for (const name of ["from", "to"]) {
    form.elements.namedItem(name).addEventListener("input", (e) => {
      state.rangeText[name] = e.target.value.trim();
      for (const design of state.designs.values()) change(design, {}, e.timeStamp);
    });
  }
}

async function start() {
  plots = new Plots(document.getElementById("plots"));
  setUpRange();
  setUpSolver();
  document.getElementById("add-design").addEventListener("click", (e) => {
    const last = [...state.designs.values()].pop();
    if (last) newDesign(structuredClone(last.kept), e.timeStamp);
    else newDesignOfDriver("1", e.timeStamp);
  });
  begin();
  try {
    state.drivers = await api.drivers();
    const list = document.getElementById("driver-list");
    list.replaceChildren(...state.drivers.map((d) => {
      const option = document.createElement("option");
      option.value = `${d.brand} ${d.model}`.trim();
      option.label = `${d.number}: ${d.brand} ${d.model}`;
      return option;
    }));
    const kept = await api.designs();
    const unread = kept.designs.filter((d) => !d.design);
    if (unread.length)
      say(unread.map((d) => `${d.number}.json is left as it is: ${d.error}`).join(" "));
    for (const entry of kept.designs.filter((d) => d.design))
      change(addCard(entry.number, entry.design), {}, null);
    if (state.designs.size === 0) await newDesignOfDriver("1", null);
    document.getElementById("solve-driver").value = [...state.designs.values()][0]?.label || "";
  } catch (e) {
    say(e.message);
  } finally {
    end();
    document.body.dataset.started = "true";
  }
}

start();
