// Writes the noise reference table that tests/engine/noise/noise_test.cpp checks our gradient
// noise against, and the warp direction table that engine/noise uses.
//
// Run it in an empty folder outside the repository (node_modules must never be committed):
//   mkdir -p /tmp/noise_ref && cd /tmp/noise_ref && npm init -y >/dev/null &&
//   npm install fastnoise-lite@1.1.1 && node <repo>/tools/noise_reference/make_table.mjs <repo>
//
// Outputs (all committed):
//   <repo>/tests/fixtures/noise/reference.json   settings, sample points and the reference values
//   <repo>/tests/fixtures/noise/terrain.json     golden surface-terrain heights (src/surface/terrain_gen)
//   <repo>/engine/noise/warp_table.cpp           the 256 warp directions in 2D and in 3D
//
// The warp directions are arbitrary random unit vectors with no rule behind them, so the only way
// to warp the same way is to use the same ones. They are measured here through the library's
// public warp call: a basic-grid warp of strength 1 evaluated exactly on a lattice point moves the
// point by the one direction that point hashes to.
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";

const repo = process.argv[2];
if (!repo || !fs.existsSync(path.join(repo, "engine"))) {
  console.error("usage: node make_table.mjs <repository root>");
  process.exit(1);
}
const VERSION = "1.1.1";
const pkgDir = path.join(process.cwd(), "node_modules", "fastnoise-lite");
const pkg = JSON.parse(fs.readFileSync(path.join(pkgDir, "package.json"), "utf8"));
if (pkg.version !== VERSION) {
  console.error(`expected fastnoise-lite ${VERSION} in ./node_modules, found ${pkg.version}`);
  process.exit(1);
}
// The package keeps its coordinate classes private, but its warp call only accepts instances of
// them; a copy of the module beside it that also exports them makes the call usable.
const src = fs.readFileSync(path.join(pkgDir, "FastNoiseLite.js"), "utf8");
const shim = path.join(process.cwd(), "fnl_with_vectors.mjs");
fs.writeFileSync(shim, src + "\nexport { Vector2, Vector3 };\n");
const mod = await import(pathToFileURL(shim).href);
const FNL = mod.default;
const { Vector2, Vector3 } = mod;

// ---------------------------------------------------------------------------------------------
// Cases. Settings use our own names (NoiseSettings in engine/noise/noise.h); unset ones keep the
// defaults, which are the library's.
const DEFAULTS = {
  type: "OpenSimplex2", seed: 1337, frequency: 0.01, fractal: "None", octaves: 3,
  lacunarity: 2.0, gain: 0.5, weighted_strength: 0.0,
  warp: false, warp_type: "OpenSimplex2", warp_amplitude: 1.0, warp_frequency: 0.01,
  warp_fractal: "None", warp_octaves: 3, warp_lacunarity: 2.0, warp_gain: 0.5,
};

const cases = [];
function add(name, dims, settings, extent) {
  for (const dim of dims) cases.push({ name: `${name} ${dim}D`, dim, settings, extent });
}

add("defaults", [2, 3], {}, 2000);
for (const type of ["OpenSimplex2", "OpenSimplex2S"]) {
  for (const fractal of ["None", "FBm", "Ridged"]) {
    for (const seed of [1337, 0, -9071, 2147483647]) {
      add(`${type} ${fractal} seed ${seed}`, [2, 3], { type, fractal, seed, frequency: 0.02 }, 1200);
    }
  }
  add(`${type} FBm lacunarity/gain/weighted`, [2, 3],
      { type, fractal: "FBm", octaves: 5, lacunarity: 2.7, gain: 0.62, weighted_strength: 0.4 }, 2000);
  add(`${type} Ridged lacunarity/gain/weighted`, [2, 3],
      { type, fractal: "Ridged", octaves: 4, lacunarity: 1.6, gain: 0.35, weighted_strength: 0.8 }, 2000);
  add(`${type} one octave FBm`, [2, 3], { type, fractal: "FBm", octaves: 1, seed: 5 }, 2000);
  add(`${type} negative gain`, [2], { type, fractal: "FBm", octaves: 3, gain: -0.5 }, 2000);
}
for (const warp_type of ["OpenSimplex2", "OpenSimplex2Reduced", "BasicGrid"]) {
  for (const warp_fractal of ["None", "Progressive", "Independent"]) {
    add(`warp ${warp_type} ${warp_fractal}`, [2, 3], {
      type: "OpenSimplex2S", fractal: "FBm", octaves: 3, seed: 77,
      warp: true, warp_type, warp_fractal, warp_amplitude: 30, warp_frequency: 0.015,
      warp_octaves: 4, warp_lacunarity: 2.5, warp_gain: 0.45,
    }, 1500);
  }
}
add("warp defaults", [2, 3], { warp: true }, 1500);

// The settings the game uses.
add("nebula volume", [3], { type: "OpenSimplex2S", fractal: "FBm", octaves: 4, frequency: 0.045 }, 300);
for (const seed of [11, 47, 93]) {
  add(`blast fire seed ${seed}`, [2], { type: "OpenSimplex2", fractal: "FBm", octaves: 4, frequency: 0.05, seed }, 96);
}
add("blast smoke", [2], { type: "OpenSimplex2", fractal: "FBm", octaves: 4, frequency: 0.045, seed: 271 }, 96);
add("hull bump", [2], { type: "OpenSimplex2S", fractal: "FBm", octaves: 3, frequency: 0.045 }, 256);
// A terrain layer's seed: world seed x mul + add in 64 bits, its low 32 bits read as signed.
// The library would wrap a larger number the same way inside its hash, but its octave seeds
// count up from whatever it was given, so the game passes the wrapped value and so do we.
function layerSeed(world, mul, add) {
  return Number(BigInt.asIntN(32, BigInt(world) * BigInt(mul) + BigInt(add)));
}
function terrainLayers(world) {
  return [
    ["continent", { type: "OpenSimplex2S", seed: layerSeed(world, 1, 0), frequency: 1 / 9500, fractal: "FBm", octaves: 3, lacunarity: 2.2 }],
    ["mountain", { type: "OpenSimplex2", seed: layerSeed(world, 31, 7), frequency: 1 / 2600, fractal: "Ridged", octaves: 4, gain: 0.52,
                   warp: true, warp_amplitude: 320, warp_frequency: 1 / 1800 }],
    ["hill", { type: "OpenSimplex2", seed: layerSeed(world, 17, 3), frequency: 1 / 620, fractal: "FBm", octaves: 4 }],
    ["detail", { type: "OpenSimplex2", seed: layerSeed(world, 101, 13), frequency: 1 / 46, fractal: "FBm", octaves: 2 }],
    ["vegetation", { type: "OpenSimplex2", seed: layerSeed(world, 57, 29), frequency: 1 / 420, fractal: "FBm", octaves: 2 }],
  ];
}
for (const world of [1, 20231]) {
  for (const [layer, s] of terrainLayers(world)) add(`terrain ${layer} world ${world}`, [2], s, 40000);
}

// ---------------------------------------------------------------------------------------------
const NOISE = { OpenSimplex2: FNL.NoiseType.OpenSimplex2, OpenSimplex2S: FNL.NoiseType.OpenSimplex2S };
const FRACTAL = { None: FNL.FractalType.None, FBm: FNL.FractalType.FBm, Ridged: FNL.FractalType.Ridged };
const WARP = { OpenSimplex2: FNL.DomainWarpType.OpenSimplex2, OpenSimplex2Reduced: FNL.DomainWarpType.OpenSimplex2Reduced,
               BasicGrid: FNL.DomainWarpType.BasicGrid };
const WARP_FRACTAL = { None: FNL.FractalType.None, Progressive: FNL.FractalType.DomainWarpProgressive,
                       Independent: FNL.FractalType.DomainWarpIndependent };

function makeNoise(s) {
  const n = new FNL(s.seed);
  n.SetNoiseType(NOISE[s.type]);
  n.SetFrequency(s.frequency);
  n.SetFractalType(FRACTAL[s.fractal]);
  n.SetFractalOctaves(s.octaves);
  n.SetFractalLacunarity(s.lacunarity);
  n.SetFractalGain(s.gain);
  n.SetFractalWeightedStrength(s.weighted_strength);
  return n;
}
// Our warp is a second generator with the same seed and its own frequency and fractal.
function makeWarp(s) {
  const w = new FNL(s.seed);
  w.SetDomainWarpType(WARP[s.warp_type]);
  w.SetDomainWarpAmp(s.warp_amplitude);
  w.SetFrequency(s.warp_frequency);
  w.SetFractalType(WARP_FRACTAL[s.warp_fractal]);
  w.SetFractalOctaves(s.warp_octaves);
  w.SetFractalLacunarity(s.warp_lacunarity);
  w.SetFractalGain(s.warp_gain);
  return w;
}

// A fixed pseudo-random point set per case, plus the origin and a few exact lattice-ish points.
let rng = 0x2545f491;
function rand() {
  rng = (Math.imul(rng, 1664525) + 1013904223) >>> 0;
  return rng / 4294967296;
}
function points(dim, extent) {
  const pts = [dim === 2 ? [0, 0] : [0, 0, 0], dim === 2 ? [-extent / 7, extent / 3] : [-extent / 7, extent / 3, -extent / 5]];
  for (let i = 0; i < 10; i++) {
    const p = [];
    for (let d = 0; d < dim; d++) p.push(Math.round((rand() * 2 - 1) * extent * 1000) / 1000);
    pts.push(p);
  }
  return pts;
}

const out = { generator: `tools/noise_reference/make_table.mjs, fastnoise-lite ${VERSION}`, tolerance: 1e-5, cases: [] };
for (const c of cases) {
  const s = { ...DEFAULTS, ...c.settings };
  const noise = makeNoise(s);
  const warp = s.warp ? makeWarp(s) : null;
  const pts = points(c.dim, c.extent);
  const values = pts.map((p) => {
    if (c.dim === 2) {
      const v = new Vector2(p[0], p[1]);
      if (warp) warp.DomainWrap(v);
      return noise.GetNoise(v.x, v.y);
    }
    const v = new Vector3(p[0], p[1], p[2]);
    if (warp) warp.DomainWrap(v);
    return noise.GetNoise(v.x, v.y, v.z);
  });
  out.cases.push({ name: c.name, dim: c.dim, settings: c.settings, points: pts, values });
}
const fixtureDir = path.join(repo, "tests", "fixtures", "noise");
fs.mkdirSync(fixtureDir, { recursive: true });
const lines = out.cases.map((c) => "    " + JSON.stringify(c));
fs.writeFileSync(path.join(fixtureDir, "reference.json"),
  `{\n  "generator": ${JSON.stringify(out.generator)},\n  "tolerance": ${out.tolerance},\n  "cases": [\n${lines.join(",\n")}\n  ]\n}\n`);

// ---------------------------------------------------------------------------------------------
// Warp directions. The lattice hash below is the one engine/noise uses; if it did not match the
// library's, the probes for one slot would disagree and the script stops.
const PRIME_X = 501125321, PRIME_Y = 1136930381, PRIME_Z = 1720413743;
function hash2(seed, i, j) {
  return Math.imul(seed ^ Math.imul(i, PRIME_X) ^ Math.imul(j, PRIME_Y), 0x27d4eb2d);
}
function hash3(seed, i, j, k) {
  return Math.imul(seed ^ Math.imul(i, PRIME_X) ^ Math.imul(j, PRIME_Y) ^ Math.imul(k, PRIME_Z), 0x27d4eb2d);
}
function probeWarp(dim) {
  const table = new Array(256).fill(null);
  let probes = 0;
  for (let seed = 0; seed < 64; seed++) {
    const w = new FNL(seed);
    w.SetDomainWarpType(FNL.DomainWarpType.BasicGrid);
    w.SetDomainWarpAmp(1.0);
    w.SetFrequency(1.0);
    w.SetFractalOctaves(1);  // a fractal bound of 1, so the move is the direction itself
    for (let i = 0; i < 8; i++) {
      for (let j = 0; j < 8; j++) {
        const k = (i * 3 + j) % 5;
        let slot, move;
        if (dim === 2) {
          slot = (hash2(seed, i, j) >>> 1) & 255;
          const v = new Vector2(i, j);
          w.DomainWrap(v);
          move = [v.x - i, v.y - j];
        } else {
          slot = (hash3(seed, i, j, k) >>> 2) & 255;
          const v = new Vector3(i, j, k);
          w.DomainWrap(v);
          move = [v.x - i, v.y - j, v.z - k];
        }
        probes++;
        if (table[slot] === null) {
          table[slot] = move;
        } else if (move.some((m, d) => Math.abs(m - table[slot][d]) > 1e-12)) {
          console.error(`warp probe disagrees for ${dim}D slot ${slot}: the lattice hash differs`);
          process.exit(1);
        }
      }
    }
  }
  const missing = table.filter((t) => t === null).length;
  if (missing) {
    console.error(`${missing} ${dim}D warp slots never probed`);
    process.exit(1);
  }
  console.log(`${dim}D warp directions: ${probes} probes agree`);
  return table;
}
// The library's directions have ten significant digits; twelve drop the probe's rounding noise.
const fmt = (v) => {
  const s = String(Number(v.toPrecision(12)));
  return s.includes("e") || s.includes(".") ? s : s + ".0";
};
function rows(table) {
  return table.map((v) => "    {" + v.map(fmt).join(", ") + "},").join("\n");
}
const cpp = `// Generated by tools/noise_reference/make_table.mjs from the reference library's observable warp
// output; do not edit by hand. See that script for why these are measured rather than derived.
#include "engine/noise/warp_table.h"

namespace vx::noise_detail {

const double WARP_DIRS_2D[256][2] = {
${rows(probeWarp(2))}
};

const double WARP_DIRS_3D[256][3] = {
${rows(probeWarp(3))}
};

}  // namespace vx::noise_detail
`;
fs.writeFileSync(path.join(repo, "engine", "noise", "warp_table.cpp"), cpp);
console.log(`${out.cases.length} cases written`);

// ---------------------------------------------------------------------------------------------
// Golden terrain heights: the reference noise through the surface terrain's height formula, so
// that the game's layer settings are checked against the library rather than restated.
const PRESETS = {
  earth: { has_water: true, base_lift: 16, hill_amp: 38, mount_amp: 900, ocean_depth: 75, detail_amp: 2.6, sea_level: 0 },
  mars: { has_water: false, base_lift: 10, hill_amp: 55, mount_amp: 700, ocean_depth: 40, detail_amp: 2.6, sea_level: 0 },
  ice: { has_water: true, base_lift: 12, hill_amp: 30, mount_amp: 650, ocean_depth: 75, detail_amp: 2.6, sea_level: 0 },
};
const smoothstep = (a, b, v) => {
  const k = Math.min(Math.max((v - a) / (b - a), 0), 1);
  return k * k * (3 - 2 * k);
};
const lerp = (a, b, k) => a + (b - a) * k;
function terrainOf(world) {
  const layers = {};
  for (const [layer, settings] of terrainLayers(world)) {
    const s = { ...DEFAULTS, ...settings };
    const noise = makeNoise(s);
    const warp = s.warp ? makeWarp(s) : null;
    layers[layer] = (x, z) => {
      const v = new Vector2(x, z);
      if (warp) warp.DomainWrap(v);
      return noise.GetNoise(v.x, v.y);
    };
  }
  const continent = (x, z) => layers.continent(x, z) * 0.5 + 0.5;
  const height = (p, x, z) => {
    const c = continent(x, z);
    const land = smoothstep(0.36, 0.52, c);
    let h = lerp(-p.ocean_depth, p.base_lift, smoothstep(0.28, 0.52, c));
    h += layers.hill(x, z) * p.hill_amp * (0.25 + 0.75 * land);
    const m = smoothstep(0.55, 0.82, c);
    if (m > 0.001) {
      const r = Math.min(Math.max(layers.mountain(x, z) * 0.5 + 0.5, 0), 1);
      h += Math.pow(r, 2.3) * p.mount_amp * m;
    }
    h += layers.detail(x, z) * p.detail_amp * (0.3 + 0.7 * land);
    return h;
  };
  const veg01 = (x, z) => layers.vegetation(x, z) * 0.5 + 0.5;
  return { continent, height, veg01 };
}
// Per world, the places that exercise each branch of the formula, found on a coarse grid: the
// deepest sea, a coast in the middle of the shelf band, the highest mountain, and one far point.
function spotsOf(t) {
  let sea = null, coast = null, peak = null;
  for (let z = -40000; z <= 40000; z += 400) {
    for (let x = -40000; x <= 40000; x += 400) {
      const c = t.continent(x, z);
      if (!sea || c < sea.c) sea = { x, z, c };
      if (!coast || Math.abs(c - 0.44) < Math.abs(coast.c - 0.44)) coast = { x, z, c };
      if (c > 0.6) {
        const h = t.height(PRESETS.earth, x, z);
        if (!peak || h > peak.h) peak = { x, z, h };
      }
    }
  }
  return [["deep sea", sea], ["coast", coast], ["mountain", peak], ["far", { x: -12000, z: 9000 }]];
}
// 1, the demo's first region, and a region seed of a later demo seed whose detail layer seed
// (x 101 + 13) passes 2^31.
const terrainCases = [];
for (const world of [1, 7658122, 22004177]) {
  const t = terrainOf(world);
  for (const [spot, at] of spotsOf(t)) {
    for (const [preset, p] of Object.entries(PRESETS)) {
      const h = t.height(p, at.x, at.z);
      const ground = p.has_water ? Math.max(h, p.sea_level) : h;
      terrainCases.push({ seed: world, preset, spot, x: at.x, z: at.z, height: h, ground, veg01: t.veg01(at.x, at.z) });
    }
  }
}
fs.writeFileSync(path.join(fixtureDir, "terrain.json"),
  `{\n  "generator": ${JSON.stringify(out.generator)},\n  "tolerance": 0.05,\n  "cases": [\n` +
  terrainCases.map((c) => "    " + JSON.stringify(c)).join(",\n") + "\n  ]\n}\n");
console.log(`${terrainCases.length} terrain heights written`);
fs.unlinkSync(shim);
