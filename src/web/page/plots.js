// The plot panels: every design overlaid in each, over a logarithmic
// frequency axis with a grid, units and a legend that shows every design's
// value at the frequency under the cursor, the cursor shared by all panels.
// Drawn with uPlot (its global `uPlot`, from the page's own copy).

/* global uPlot */

// Each design's colour, in the order designs are numbered; past the eighth
// they come round again, dashed.
export const colours = ["#1f5fa8", "#c2362b", "#2a8a3e", "#7b4fb0", "#d9730d", "#158a8a",
  "#8c564b", "#c2468f"];

export function colourOf(index) {
  return colours[index % colours.length];
}

function dashOf(index) {
  return index < colours.length ? undefined : [6, 4];
}

// The panels, each named by its curve's key in the design's JSON.
export const panels = [
  { key: "spl_db", title: "SPL at the amplifier's drive", unit: "dB", digits: 1,
    values: (r) => r.extended.spl_db },
  { key: "max_spl_db", title: "Power-limited SPL (cone within Xmax, port within its limit)",
    unit: "dB", digits: 1, values: (r) => r.extended.max_spl_db },
  { key: "excursion_mm", title: "Cone excursion (peak), each design's Xmax dashed", unit: "mm",
    digits: 2, values: (r) => r.extended.excursion_mm,
    limit: (r) => r.limits && r.limits.xmax_mm },
  { key: "port_velocity_m_s", title: "Port air speed (peak), the limit dashed", unit: "m/s",
    digits: 1, values: (r) => r.extended.port_velocity_m_s,
    limit: (r) => r.limits && r.limits.port_velocity_m_s },
  { key: "impedance_ohm", title: "Impedance, its phase dashed", unit: "Ω", digits: 2,
    values: (r) => r.extended.impedance_ohm,
    second: { key: "impedance_phase_deg", unit: "°", digits: 1,
      values: (r) => r.extended.impedance_phase_deg } },
  { key: "group_delay_ms", title: "Group delay", unit: "ms", digits: 2,
    values: (r) => r.extended.group_delay_ms },
  { key: "response_tenths_db", title: "The workbench's response (191 points, 10 to 200 Hz)",
    unit: "dB", digits: 1, classic: true,
    frequencies: (r) => r.curves && r.curves.frequency_hz,
    values: (r) => r.curves && r.curves.response_tenths_db.map((v) => v / 10) },
];

function hertzText(v) {
  if (v == null) return "";
  return v >= 1000 ? `${+(v / 1000).toFixed(2)} kHz` : `${+v.toFixed(1)} Hz`;
}

function valueText(v, digits, unit) {
  return v == null || !Number.isFinite(v) ? "–" : `${v.toFixed(digits)} ${unit}`;
}

// The frequencies named on the axis: 1, 2 and 5 of each decade.
function labelled(t) {
  if (t == null || !(t > 0)) return false;
  const leading = t / 10 ** Math.floor(Math.log10(t) + 1e-9);
  return [1, 2, 5].some((d) => Math.abs(leading - d) < 1e-6);
}

function heightOf(width) {
  return Math.max(180, Math.min(280, Math.round(width * 0.5)));
}

// Dashed horizontal lines, one a design, at a limit of its own.
function limitLines(limits) {
  return (u) => {
    const ctx = u.ctx;
    ctx.save();
    ctx.setLineDash([8, 5]);
    ctx.lineWidth = 1.5 * devicePixelRatio;
    for (const { value, colour } of limits()) {
      const y = u.valToPos(value, "y", true);
      if (!(y >= u.bbox.top && y <= u.bbox.top + u.bbox.height)) continue;
      ctx.strokeStyle = colour;
      ctx.beginPath();
      ctx.moveTo(u.bbox.left, y);
      ctx.lineTo(u.bbox.left + u.bbox.width, y);
      ctx.stroke();
    }
    ctx.restore();
  };
}

// One panel: its figure in the page and its chart, made again only when its
// series change (a design added, removed or given another driver); new
// values are only set.
class Panel {
  constructor(curve, container) {
    this.curve = curve;
    this.figure = document.createElement("figure");
    this.figure.className = "panel";
    this.figure.dataset.plot = curve.key;
    const caption = document.createElement("figcaption");
    caption.textContent = `${curve.title} (${curve.unit})`;
    caption.id = `plot-${curve.key}-caption`;
    this.chartBox = document.createElement("div");
    this.chartBox.className = "chart";
    this.chartBox.setAttribute("role", "img");
    this.chartBox.setAttribute("aria-labelledby", caption.id);
    this.figure.append(caption, this.chartBox);
    container.append(this.figure);
    this.chart = null;
    this.signature = "";
    this.limits = [];
  }

  // The designs that have this curve, as [x, y] tables, and their series.
  tables(designs) {
    const shown = [];
    for (const d of designs) {
      const r = d.result;
      const values = r && this.curve.values(r);
      if (!values || values.every((v) => v == null)) continue;
      const x = this.curve.frequencies ? this.curve.frequencies(r) : r.extended.frequency_hz;
      const table = [x, values];
      if (this.curve.second) table.push(this.curve.second.values(r));
      shown.push({ design: d, table });
    }
    return shown;
  }

  update(designs, range, width) {
    const shown = this.tables(designs);
    this.figure.hidden = shown.length === 0;
    if (shown.length === 0) {
      this.destroy();
      return;
    }
    this.limits = shown
      .map(({ design }) => ({ value: this.curve.limit && this.curve.limit(design.result),
        colour: colourOf(design.index) }))
      .filter((l) => Number.isFinite(l.value));
    const data = shown.length === 1 ? shown[0].table : uPlot.join(shown.map((s) => s.table));
    const signature = shown.map((s) => `${s.design.number}:${s.design.label}`).join("|");
    const xRange = this.curve.classic ? [10, 200] : [range.from, range.to];
    this.xRange = xRange;
    if (this.chart && signature === this.signature) {
      if (this.chart.width !== width) this.chart.setSize({ width, height: heightOf(width) });
      this.chart.setData(data, false);
      this.chart.setScale("x", { min: xRange[0], max: xRange[1] });
      return;
    }
    this.destroy();
    this.signature = signature;
    this.chart = new uPlot(this.options(shown, width), data, this.chartBox);
    this.chart.root.querySelector(".u-over").setAttribute("tabindex", "-1");
    this.chartBox.uplot = this.chart;
    this.figure.uplot = this.chart;
  }

  options(shown, width) {
    const curve = this.curve;
    const series = [{ label: "Frequency", value: (u, v) => hertzText(v) }];
    for (const { design } of shown) {
      const common = { stroke: colourOf(design.index), dash: dashOf(design.index), width: 2,
        spanGaps: true, points: { show: false } };
      series.push(Object.assign({ label: design.label, scale: "y",
        value: (u, v) => valueText(v, curve.digits, curve.unit) }, common));
      if (curve.second)
        series.push(Object.assign({}, common, { label: `${design.label} phase`, scale: "phase",
          width: 1, dash: [4, 3],
          value: (u, v) => valueText(v, curve.second.digits, curve.second.unit) }));
    }
    const axes = [
      { label: "Hz", filter: (u, splits) => splits.map((t) => (labelled(t) ? t : null)),
        values: (u, ticks) => ticks.map((t) => (t == null ? "" : t >= 1000 ? `${t / 1000}k` : `${t}`)),
        grid: { stroke: "#d8dde3" }, ticks: { stroke: "#b8c0c8" } },
      { label: curve.unit, scale: "y", grid: { stroke: "#d8dde3" }, ticks: { stroke: "#b8c0c8" },
        size: 56 },
    ];
    if (curve.second)
      axes.push({ label: curve.second.unit, scale: "phase", side: 1, grid: { show: false },
        size: 48 });
    return {
      width,
      height: heightOf(width),
      series,
      axes,
      scales: {
        x: { distr: 3, log: 10, auto: false, range: () => this.xRange },
        y: { auto: true },
        phase: { auto: false, range: [-90, 90] },
      },
      cursor: { sync: { key: "tuneloft" }, drag: { x: false, y: false } },
      legend: { live: true },
      hooks: { draw: [limitLines(() => this.limits)] },
    };
  }

  destroy() {
    if (this.chart) this.chart.destroy();
    this.chart = null;
    this.chartBox.uplot = null;
    this.figure.uplot = null;
    this.signature = "";
  }
}

// Draws at most once a frame, however many designs come in meanwhile, at
// the panels' width as the last layout left it (measuring it anew would
// force the browser to lay out the whole page after every change).
export class Plots {
  constructor(container) {
    this.container = container;
    this.panels = panels.map((curve) => new Panel(curve, container));
    this.designs = [];
    this.range = { from: 10, to: 200 };
    this.panelWidth = 0;
    this.frame = 0;
    this.drawn = [];
    const observer = new ResizeObserver(() => {
      this.panelWidth = 0;
      this.schedule();
    });
    observer.observe(container);
  }

  width() {
    if (!this.panelWidth) {
      const first = this.panels.find((p) => !p.figure.hidden) || this.panels[0];
      this.panelWidth = Math.max(260,
        Math.floor(first.figure.clientWidth || this.container.clientWidth) - 2);
    }
    return this.panelWidth;
  }

  // Shows the designs (each {number, index, label, result}) in every panel,
  // now, or at the next frame when more are coming (`later`); `whenDrawn`
  // is called once the curves are drawn.
  show(designs, range, whenDrawn, later) {
    this.designs = designs;
    this.range = range;
    if (whenDrawn) this.drawn.push(whenDrawn);
    if (later) {
      this.schedule();
    } else {
      if (this.frame) cancelAnimationFrame(this.frame);
      this.draw();
    }
  }

  schedule() {
    if (!this.frame) this.frame = requestAnimationFrame(() => this.draw());
  }

  draw() {
    this.frame = 0;
    const width = this.width();
    for (const p of this.panels) p.update(this.designs, this.range, width);
    // uPlot draws its new data in a microtask of its own, queued first.
    const drawn = this.drawn;
    this.drawn = [];
    queueMicrotask(() => drawn.forEach((f) => f()));
  }
}
