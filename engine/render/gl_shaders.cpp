// The GLSL every program starts with, the built-in lit material, and building programs.
//
// What a shader file can use (the header below declares it):
//   frame (both stages): vx_view, vx_projection, vx_view_projection, vx_inv_view (camera to
//     world), vx_camera_position, vx_time (seconds), vx_sun_direction (along which the light
//     travels), vx_sun_color (x energy; zero without a sun), vx_ambient (x energy),
//     vx_viewport (width, height, 1/width, 1/height), vx_near, vx_far;
//   vertex inputs: vx_position, vx_normal, vx_uv, vx_uv2, vx_color (white when the mesh has
//     none), vx_tangent; per instance vx_instance_color, vx_instance_custom and
//     vx_instance_matrix() (its transform; column 0 may carry data such as a velocity);
//     vx_model_matrix() (the node's world transform times the instance's);
//     vx_standard_vertex() does what the standard vertex stage does;
//   stage outputs / fragment inputs: vx_v_world_position, vx_v_normal, vx_v_uv, vx_v_uv2,
//     vx_v_color (vertex colour x instance colour), vx_v_custom;
//   fragment: vx_frag_color (the output, linear colour and alpha), vx_fragment_depth() and
//     vx_scene_depth() (metres along the view; the second is the opaque geometry behind,
//     for soft edges on transparent surfaces), vx_linear_depth(d).
//   defines: VX_HIGH_END (forward_plus and mobile) or VX_COMPATIBILITY.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/render/gl_internal.h"

namespace vx::gl {

namespace {

// Goes into both stages of each program stage_source assembles. The layout is std140 and holds
// only mat4 and vec4 members, so it has no padding and comes to 1888 bytes. Whatever fills the
// buffer must keep this order and these array sizes. vx_depth_params.z above 0.5 marks reversed
// depth: d = 0 then gives z = 1 and vx_linear_depth returns vx_far, while d = 1 gives z = -1 and
// returns vx_near. vx_far_clip reads the same flag. vx_fog_color.w is the fog switch, not an
// alpha.
const char* FRAME_BLOCK = R"(
layout(std140) uniform VxFrame {
  mat4 vx_view;
  mat4 vx_projection;
  mat4 vx_view_projection;
  mat4 vx_inv_view;
  vec4 vx_camera_position_time;
  vec4 vx_sun_direction_on;
  vec4 vx_sun_color_energy;
  vec4 vx_ambient_energy;
  vec4 vx_viewport;
  vec4 vx_depth_params;
  vec4 vx_counts;
  vec4 vx_suns_direction[4];
  vec4 vx_suns_color[4];
  vec4 vx_points_position_range[32];
  vec4 vx_points_color[32];
  mat4 vx_shadow_matrix[4];
  vec4 vx_shadow_split_far;
  vec4 vx_shadow_normal_offset;
  vec4 vx_shadow_depth_bias;
  vec4 vx_shadow_params;
  vec4 vx_fog_color;
  vec4 vx_fog_params;
  vec4 vx_camera_forward;
};
#define vx_camera_position (vx_camera_position_time.xyz)
#define vx_time (vx_camera_position_time.w)
#define vx_sun_direction (vx_sun_direction_on.xyz)
#define vx_sun_color (vx_sun_color_energy.rgb)
#define vx_ambient (vx_ambient_energy.rgb)
#define vx_near (vx_depth_params.x)
#define vx_far (vx_depth_params.y)
const float VX_PI = 3.14159265358979;
float vx_linear_depth(float d) {
  float z = vx_depth_params.z > 0.5 ? 1.0 - 2.0 * d : 2.0 * d - 1.0;
  return 2.0 * vx_near * vx_far / (vx_far + vx_near - z * (vx_far - vx_near));
}
// A clip position moved onto the far plane (a hair inside it, so the depth test against the
// cleared depth passes): skies and volumes drawn behind everything, whatever their mesh's size.
vec4 vx_far_clip(vec4 clip) {
  clip.z = clip.w * (vx_depth_params.z > 0.5 ? 1e-7 : 1.0 - 2e-6);
  return clip;
}
// Distance fog: how much of the fog colour covers a point (0 without fog).
float vx_fog_amount(vec3 world_pos) {
  if (vx_fog_color.w < 0.5) return 0.0;
  return 1.0 - exp(-vx_fog_params.x * length(world_pos - vx_camera_position));
}
vec3 vx_fog(vec3 color, vec3 world_pos) {
  return mix(color, vx_fog_color.rgb, vx_fog_amount(world_pos));
}
// The empty background is infinitely far: the fog covers it by the sky's share alone.
vec3 vx_sky_fog(vec3 color) {
  return vx_fog_color.w < 0.5 ? color : mix(color, vx_fog_color.rgb, vx_fog_params.y);
}
)";

// Attribute locations 0 to 10 are taken here and the object velocity shader adds 11 to 13, so a
// new attribute needs a free number. An instance transform arrives as three rows of a 3x4 matrix:
// a move by 5 along x is row0 = (1, 0, 0, 5), and the transpose puts that 5 into column 3, where
// GLSL keeps translation. The out variables must match the in variables of FRAGMENT_HEADER in name
// and type, or programs stop linking.
const char* VERTEX_HEADER = R"(
uniform mat4 vx_base;
layout(location = 0) in vec3 vx_position;
layout(location = 1) in vec3 vx_normal;
layout(location = 2) in vec2 vx_uv;
layout(location = 3) in vec2 vx_uv2;
layout(location = 4) in vec4 vx_color;
layout(location = 5) in vec4 vx_tangent;
layout(location = 6) in vec4 vx_instance_row0;
layout(location = 7) in vec4 vx_instance_row1;
layout(location = 8) in vec4 vx_instance_row2;
layout(location = 9) in vec4 vx_instance_color;
layout(location = 10) in vec4 vx_instance_custom;
out vec3 vx_v_world_position;
out vec3 vx_v_normal;
out vec2 vx_v_uv;
out vec2 vx_v_uv2;
out vec4 vx_v_color;
out vec4 vx_v_custom;
mat4 vx_instance_matrix() {
  return transpose(mat4(vx_instance_row0, vx_instance_row1, vx_instance_row2, vec4(0.0, 0.0, 0.0, 1.0)));
}
mat4 vx_model_matrix() { return vx_base * vx_instance_matrix(); }
vec3 vx_world_normal(mat4 model, vec3 n) {
  // The inverse transpose keeps normals upright under uneven scale.
  return normalize(transpose(inverse(mat3(model))) * n);
}
void vx_standard_vertex() {
  mat4 model = vx_model_matrix();
  vec4 wp = model * vec4(vx_position, 1.0);
  vx_v_world_position = wp.xyz;
  vx_v_normal = vx_world_normal(model, vx_normal);
  vx_v_uv = vx_uv;
  vx_v_uv2 = vx_uv2;
  vx_v_color = vx_color * vx_instance_color;
  vx_v_custom = vx_instance_custom;
  gl_Position = vx_view_projection * wp;
}
)";

// Used by stage_source when a shader brings no vertex section of its own.
const char* STANDARD_VERTEX_MAIN = R"(
void main() { vx_standard_vertex(); }
)";

// Shadow splits sit in a 2x2 atlas: split 2 gives the tile offset (0, 1) * 0.5. The clamp leaves
// 1.5 texels at a tile's edge because the 3x3 taps step one texel out and filtering reaches half a
// texel more. Points beyond the last split count as lit. The early return for vx_counts.y below
// -0.5 is needed even though the surface shader compares indices: -1 becomes int(-0.5) = 0 there,
// so sun 0 still asks for its shadow and must get 1.0.
const char* FRAGMENT_HEADER = R"(
in vec3 vx_v_world_position;
in vec3 vx_v_normal;
in vec2 vx_v_uv;
in vec2 vx_v_uv2;
in vec4 vx_v_color;
in vec4 vx_v_custom;
layout(location = 0) out vec4 vx_frag_color;
uniform sampler2D vx_depth_texture;
uniform int vx_light_mask;
#ifdef VX_HIGH_END
uniform sampler2DShadow vx_shadow_map;
#endif
float vx_fragment_depth() { return vx_linear_depth(gl_FragCoord.z); }
// The shadowed sun's light reaching a point: 1 lit, 0 in shadow (always 1 without shadows).
float vx_sun_shadow(vec3 world_pos, vec3 normal) {
#ifdef VX_HIGH_END
  if (vx_counts.y < -0.5) return 1.0;
  float d = dot(world_pos - vx_camera_position, vx_camera_forward.xyz);
  int split = 0;
  if (d > vx_shadow_split_far.x) split = 1;
  if (d > vx_shadow_split_far.y) split = 2;
  if (d > vx_shadow_split_far.z) split = 3;
  if (d > vx_shadow_split_far.w) return 1.0;
  vec4 p = vx_shadow_matrix[split] * vec4(world_pos + normal * vx_shadow_normal_offset[split], 1.0);
  vec3 q = p.xyz / p.w * 0.5 + 0.5;
  if (q.z >= 1.0) return 1.0;
  float texel = vx_shadow_params.x;
  // Stay a texel and a half inside the split's own tile so filtering never reads a neighbour.
  vec2 lo = vec2(1.5 * texel), hi = vec2(0.5 - 1.5 * texel);
  vec2 uv = vec2(float(split % 2), float(split / 2)) * 0.5 + clamp(q.xy * 0.5, lo, hi);
  float z = q.z - vx_shadow_depth_bias[split];
  float lit = 0.0;
  for (int y = -1; y <= 1; ++y)
    for (int x = -1; x <= 1; ++x) lit += texture(vx_shadow_map, vec3(uv + vec2(x, y) * texel, z));
  return lit / 9.0;
#else
  return 1.0;
#endif
}
float vx_scene_depth() {
  return vx_linear_depth(texture(vx_depth_texture, gl_FragCoord.xy * vx_viewport.zw).r);
}
)";

// The built-in lit material. Variant defines: ALBEDO_TEX, EMISSION_TEX, NORMAL_TEX, TRIPLANAR,
// UNSHADED, VERTEX_COLOR, BILLBOARD (1 camera, 2 about Y, 3 particle), KEEP_SCALE,
// PROXIMITY_FADE, NO_FOG, ADDITIVE (fog fades it rather than covering it), NO_SHADOWS.
const char* SURFACE_SOURCE = R"(uniform vec4 m_albedo;
uniform vec4 m_emission;
uniform vec2 m_metal_rough;
uniform float m_normal_strength;
uniform vec3 m_triplanar_scale;
uniform float m_triplanar_sharpness;
uniform float m_fade_distance;
uniform sampler2D m_albedo_tex;
uniform sampler2D m_emission_tex;
uniform sampler2D m_normal_tex;
#vertex
void main() {
  mat4 model = vx_model_matrix();
  vec3 wp;
  vec3 n;
#ifdef BILLBOARD
  vec3 pivot = model[3].xyz;
  vec3 local = vx_position;
#ifdef KEEP_SCALE
  local *= vec3(length(model[0].xyz), length(model[1].xyz), length(model[2].xyz));
#endif
#if BILLBOARD == 2
  vec3 up = normalize(model[1].xyz);
  vec3 to_cam = vx_camera_position - pivot;
  vec3 right = cross(up, to_cam);
  right = dot(right, right) > 1e-12 ? normalize(right) : normalize(model[0].xyz);
  vec3 back = cross(right, up);
#else
#if BILLBOARD == 3
  float a = vx_instance_custom.x;
  local.xy = mat2(cos(a), sin(a), -sin(a), cos(a)) * local.xy;
#endif
  vec3 right = vx_inv_view[0].xyz;
  vec3 up = vx_inv_view[1].xyz;
  vec3 back = vx_inv_view[2].xyz;
#endif
  wp = pivot + right * local.x + up * local.y + back * local.z;
  n = back;
#else
  wp = (model * vec4(vx_position, 1.0)).xyz;
  n = vx_world_normal(model, vx_normal);
#endif
  vx_v_world_position = wp;
  vx_v_normal = n;
  vx_v_uv = vx_uv;
  vx_v_uv2 = vx_uv2;
  vx_v_color = vx_color * vx_instance_color;
  vx_v_custom = vx_instance_custom;
  gl_Position = vx_view_projection * vec4(wp, 1.0);
}
#fragment
#ifdef TRIPLANAR
vec4 sample_tex(sampler2D t, vec3 p, vec3 w) {
  return texture(t, p.zy) * w.x + texture(t, p.xz) * w.y + texture(t, p.xy) * w.z;
}
#endif
#ifndef UNSHADED
// Diffuse and specular of one light, per unit of its light (n.l applied by the caller).
vec3 brdf(vec3 n, vec3 v, vec3 l, float ndv, float ndl, float a2, float k, vec3 f0, vec3 diffuse) {
  vec3 h = normalize(l + v);
  float ndh = max(dot(n, h), 0.0);
  float dd = ndh * ndh * (a2 - 1.0) + 1.0;
  float D = a2 / (VX_PI * dd * dd);
  float G = ndv / (ndv * (1.0 - k) + k) * ndl / (ndl * (1.0 - k) + k);
  vec3 F = f0 + (1.0 - f0) * pow(1.0 - max(dot(h, v), 0.0), 5.0);
  // Lambert without 1/pi: a white surface facing a sun of energy 1 shows the sun colour, so
  // the specular term gets the pi back.
  vec3 specular = D * G * F / (4.0 * ndv * max(ndl, 1e-4)) * VX_PI;
  return diffuse * (1.0 - F) + specular;
}
#endif
#ifdef NORMAL_TEX
// A tangent frame from screen-space derivatives, so meshes need no tangents.
mat3 cotangent_frame(vec3 N, vec3 p, vec2 uv) {
  vec3 dp1 = dFdx(p);
  vec3 dp2 = dFdy(p);
  vec2 duv1 = dFdx(uv);
  vec2 duv2 = dFdy(uv);
  vec3 dp2perp = cross(dp2, N);
  vec3 dp1perp = cross(N, dp1);
  vec3 T = dp2perp * duv1.x + dp1perp * duv2.x;
  vec3 B = dp2perp * duv1.y + dp1perp * duv2.y;
  float m = max(dot(T, T), dot(B, B));
  float inv = m > 0.0 ? inversesqrt(m) : 0.0;
  return mat3(T * inv, B * inv, N);
}
#endif
void main() {
  vec4 albedo = m_albedo;
#ifdef VERTEX_COLOR
  albedo *= vx_v_color;
#endif
  vec3 n = normalize(vx_v_normal);
  if (!gl_FrontFacing) n = -n;
#ifdef TRIPLANAR
  vec3 tw = pow(abs(n), vec3(m_triplanar_sharpness));
  tw /= max(tw.x + tw.y + tw.z, 1e-5);
  vec3 tp = vx_v_world_position * m_triplanar_scale;
#define SAMPLE(t) sample_tex(t, tp, tw)
#else
#define SAMPLE(t) texture(t, vx_v_uv)
#endif
#ifdef ALBEDO_TEX
  albedo *= SAMPLE(m_albedo_tex);
#endif
  vec3 emission = m_emission.rgb;
#ifdef EMISSION_TEX
  emission *= SAMPLE(m_emission_tex).rgb;
#endif
#ifdef NORMAL_TEX
#ifdef TRIPLANAR
  // Each axis' normal map sample, blended onto the surface normal ("whiteout").
  vec3 tx = texture(m_normal_tex, tp.zy).xyz * 2.0 - 1.0;
  vec3 ty = texture(m_normal_tex, tp.xz).xyz * 2.0 - 1.0;
  vec3 tz = texture(m_normal_tex, tp.xy).xyz * 2.0 - 1.0;
  tx.xy *= m_normal_strength;
  ty.xy *= m_normal_strength;
  tz.xy *= m_normal_strength;
  vec3 nx = vec3(tx.xy + n.zy, abs(tx.z) * n.x);
  vec3 ny = vec3(ty.xy + n.xz, abs(ty.z) * n.y);
  vec3 nz = vec3(tz.xy + n.xy, abs(tz.z) * n.z);
  n = normalize(nx.zyx * tw.x + ny.xzy * tw.y + nz.xyz * tw.z);
#else
  vec3 tn = texture(m_normal_tex, vx_v_uv).xyz * 2.0 - 1.0;
  tn.y = -tn.y;  // our v runs down the image; normal maps point +y up
  tn.xy *= m_normal_strength;
  n = normalize(cotangent_frame(n, vx_v_world_position, vx_v_uv) * tn);
#endif
#endif
  vec3 color;
#ifdef UNSHADED
  color = albedo.rgb + emission;
#else
  float metallic = clamp(m_metal_rough.x, 0.0, 1.0);
  float rough = clamp(m_metal_rough.y, 0.04, 1.0);
  vec3 f0 = mix(vec3(0.04), albedo.rgb, metallic);
  vec3 diffuse = albedo.rgb * (1.0 - metallic);
  color = (diffuse + f0 * 0.25) * vx_ambient + emission;
  vec3 v = normalize(vx_camera_position - vx_v_world_position);
  float ndv = max(dot(n, v), 1e-4);
  float a2 = rough * rough * rough * rough;
  float k = (rough + 1.0) * (rough + 1.0) / 8.0;
  int suns = int(vx_counts.x + 0.5);
  int shadowed = int(vx_counts.y + 0.5);
  for (int i = 0; i < suns; ++i) {
    vec3 l = -normalize(vx_suns_direction[i].xyz);
    float ndl = max(dot(n, l), 0.0);
    if (ndl <= 0.0) continue;
#ifdef NO_SHADOWS
    float shade = 1.0;
#else
    float shade = i == shadowed ? vx_sun_shadow(vx_v_world_position, n) : 1.0;
#endif
    color += brdf(n, v, l, ndv, ndl, a2, k, f0, diffuse) * ndl * vx_suns_color[i].rgb * shade;
  }
  for (int i = 0; i < 32; ++i) {
    if ((vx_light_mask & (1 << i)) == 0) continue;
    vec3 to = vx_points_position_range[i].xyz - vx_v_world_position;
    float dist = length(to);
    float range = vx_points_position_range[i].w;
    if (dist >= range) continue;
    vec3 l = to / max(dist, 1e-4);
    float ndl = max(dot(n, l), 0.0);
    if (ndl <= 0.0) continue;
    // Full strength at the light, smoothly nothing at its range.
    float x = dist / range;
    float fall = (1.0 - x * x) * (1.0 - x * x);
    color += brdf(n, v, l, ndv, ndl, a2, k, f0, diffuse) * ndl * vx_points_color[i].rgb * fall;
  }
#endif
  float alpha = albedo.a;
#ifndef NO_FOG
#ifdef ADDITIVE
  color *= 1.0 - vx_fog_amount(vx_v_world_position);  // added light fades into the fog
#else
  color = vx_fog(color, vx_v_world_position);
#endif
#endif
#ifdef PROXIMITY_FADE
  alpha *= clamp((vx_scene_depth() - vx_fragment_depth()) / max(m_fade_distance, 1e-4), 0.0, 1.0);
#endif
  vx_frag_color = vec4(color, alpha);
}
)";

// The finished picture (linear display colour at the internal render size) stretched to the
// view with bilinear filtering, edge-smoothed (screen-space AA) and dithered (debanding) when
// asked, and written as sRGB.
const char* OUTPUT_SOURCE = R"(uniform sampler2D picture;
uniform vec4 output_params;  // screen-space AA, debanding, rows from the top, 0
#vertex
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vx_v_uv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
  // An offscreen view's picture keeps its top row first, so that a material samples it like
  // any texture (v = 0 at the top).
  if (output_params.z > 0.5) gl_Position.y = -gl_Position.y;
}
#fragment
float luma(vec3 c) { return sqrt(dot(c, vec3(0.2126, 0.7152, 0.0722))); }
vec3 smoothed(vec2 uv) {
  // Edge smoothing over the picture's own pixels: find the edge's direction from the luma of
  // the corners and blend along it (the fast approximate method, one step).
  vec2 t = 1.0 / vec2(textureSize(picture, 0));
  vec3 m = texture(picture, uv).rgb;
  float lm = luma(m);
  float nw = luma(texture(picture, uv + vec2(-1.0, -1.0) * t).rgb);
  float ne = luma(texture(picture, uv + vec2(1.0, -1.0) * t).rgb);
  float sw = luma(texture(picture, uv + vec2(-1.0, 1.0) * t).rgb);
  float se = luma(texture(picture, uv + vec2(1.0, 1.0) * t).rgb);
  float lo = min(lm, min(min(nw, ne), min(sw, se)));
  float hi = max(lm, max(max(nw, ne), max(sw, se)));
  if (hi - lo < max(0.0312, hi * 0.125)) return m;
  vec2 dir = vec2(-((nw + ne) - (sw + se)), (nw + sw) - (ne + se));
  float reduce = max((nw + ne + sw + se) * 0.03125, 1.0 / 128.0);
  float inv = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
  dir = clamp(dir * inv, vec2(-8.0), vec2(8.0)) * t;
  vec3 a = 0.5 * (texture(picture, uv + dir * (1.0 / 3.0 - 0.5)).rgb +
                  texture(picture, uv + dir * (2.0 / 3.0 - 0.5)).rgb);
  vec3 b = a * 0.5 + 0.25 * (texture(picture, uv - dir * 0.5).rgb + texture(picture, uv + dir * 0.5).rgb);
  float lb = luma(b);
  return (lb < lo || lb > hi) ? a : b;
}
void main() {
  vec3 c = output_params.x > 0.5 ? smoothed(vx_v_uv) : texture(picture, vx_v_uv).rgb;
  c = clamp(c, 0.0, 1.0);
  vec3 lo = c * 12.92;
  vec3 hi = 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055;
  vec3 s = mix(lo, hi, step(vec3(0.0031308), c));
  if (output_params.y > 0.5) {
    // Half a step of noise either way hides the steps of a smooth 8-bit gradient.
    float n = fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715))));
    s += (n - 0.5) / 255.0;
  }
  vx_frag_color = vec4(s, 1.0);
}
)";

// Object motion: where each vertex is now and was last frame, both through their own camera.
const char* VELOCITY_OBJECT_SOURCE = R"(uniform mat4 vx_prev_base;
uniform mat4 vx_prev_view_projection;
uniform mat4 vx_now_view_projection;
#vertex
layout(location = 11) in vec4 vx_prev_row0;
layout(location = 12) in vec4 vx_prev_row1;
layout(location = 13) in vec4 vx_prev_row2;
out vec4 v_now;
out vec4 v_then;
void main() {
  mat4 prev = vx_prev_base *
      transpose(mat4(vx_prev_row0, vx_prev_row1, vx_prev_row2, vec4(0.0, 0.0, 0.0, 1.0)));
  vec4 wp = vx_model_matrix() * vec4(vx_position, 1.0);
  gl_Position = vx_view_projection * wp;
  v_now = vx_now_view_projection * wp;
  v_then = vx_prev_view_projection * (prev * vec4(vx_position, 1.0));
}
#fragment
in vec4 v_now;
in vec4 v_then;
void main() {
  vec2 v = vec2(0.0);
  if (v_then.w > 1e-4 && v_now.w > 1e-4) v = (v_now.xy / v_now.w - v_then.xy / v_then.w) * 0.5;
  vx_frag_color = vec4(v, 0.0, 1.0);
}
)";

// Camera motion: each pixel's point at its depth (the far plane for empty ones) taken back
// through last frame's camera.
const char* VELOCITY_CAMERA_SOURCE = R"(uniform mat4 vx_reproject;
#vertex
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vx_v_uv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
#fragment
void main() {
  float d = texture(vx_depth_texture, vx_v_uv).r;
  float z = vx_depth_params.z > 0.5 ? 1.0 - 2.0 * d : 2.0 * d - 1.0;
  vec4 ndc = vec4(vx_v_uv * 2.0 - 1.0, z, 1.0);
  vec4 then = vx_reproject * ndc;
  vec2 v = then.w > 1e-6 ? (ndc.xy - then.xy / then.w) * 0.5 : vec2(0.0);
  vx_frag_color = vec4(v, 0.0, 1.0);
}
)";

// Compute shaders get this instead of the frame block, so vx_view, vx_time and the other frame
// names don't exist in them. Groups are 8 by 8, which means a 1920 by 1080 image takes 240 by 135
// of them, and other sizes must round up. The image format is fixed at rgba16f and has to agree
// with the texture bound to image unit 0. Buffer and texture bindings are separate sets, so the
// sampler and VxPass can both use 1. VxPass is 16 bytes: three floats, then an int.
const char* COMPUTE_HEADER = R"(#version 430 core
#define VX_HIGH_END 1
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(rgba16f, binding = 0) uniform image2D vx_color_image;
layout(binding = 1) uniform sampler2D vx_velocity;
layout(std140, binding = 1) uniform VxPass {
  float vx_pass_width;
  float vx_pass_height;
  float vx_pass_strength;
  int vx_pass_samples;
};
)";

}  // namespace

const Shader& velocity_object_shader() {
  // Parsed once, on the first call, and kept until exit. The address stays the same for the whole
  // run, and build_program relies on that to recognise the built-in shaders.
  static const std::shared_ptr<const Shader> s = Shader::parse("(built-in velocity)", VELOCITY_OBJECT_SOURCE);
  return *s;
}

// Draws without vertex data: gl_VertexID 0, 1 and 2 give p = (0,0), (2,0) and (0,2), which become
// clip corners (-1,-1), (3,-1) and (-1,3), one triangle covering the whole view. The draw must
// therefore issue three vertices. The result has the same sign and scale as the object velocity
// shader's, so both can share a target. vx_reproject must take this frame's normalised device
// coordinates straight to last frame's clip space.
const Shader& velocity_camera_shader() {
  static const std::shared_ptr<const Shader> s =
      Shader::parse("(built-in camera velocity)", VELOCITY_CAMERA_SOURCE);
  return *s;
}

// Returns a program the caller owns and must delete, or 0 when the shader didn't parse, isn't a
// compute shader, or fails to compile or link. It prints nothing on failure, unlike link_program,
// and it leaves the current program as it was.
GLuint build_compute_program(const Shader& shader) {
  if (!shader.ok() || !shader.is_compute()) return 0;
  // The header comes first because #version has to open the source. The common part follows it and
  // can use the header's names, and the compute part can use both.
  std::string src = COMPUTE_HEADER + shader.common() + shader.compute();
  GLuint sh = glCreateShader(GL_COMPUTE_SHADER);
  const char* p = src.c_str();
  // A null length array makes GL read up to the terminating zero. GL copies the text in this call,
  // so src needn't outlive it.
  glShaderSource(sh, 1, &p, nullptr);
  glCompileShader(sh);
  GLint ok = 0;
  glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    glDeleteShader(sh);
    return 0;
  }
  GLuint prog = glCreateProgram();
  glAttachShader(prog, sh);
  glLinkProgram(prog);
  // While attached, the shader is only marked for deletion and goes away with the program, so this
  // one call covers both the success and the link failure path.
  glDeleteShader(sh);
  glGetProgramiv(prog, GL_LINK_STATUS, &ok);
  if (!ok) {
    glDeleteProgram(prog);
    return 0;
  }
  GLuint block = glGetUniformBlockIndex(prog, "VxPass");
  // Overrides the binding written in the header, so PASS_BLOCK_BINDING is the number that counts.
  // The test keeps GL_INVALID_INDEX out of the call, which would raise a GL error.
  if (block != GL_INVALID_INDEX) glUniformBlockBinding(prog, block, PASS_BLOCK_BINDING);
  return prog;
}

// Light i is considered only when bit i of vx_light_mask is set, which ties the loop's 32 to the
// array sizes in the frame block. Falloff is (1 - x²)² with x = distance / range: at half the
// range that is 0.75² = 0.5625, and at the range it is 0. Roughness is held at 0.04 or more so
// that a2 never reaches zero and the highlight stays finite. Normals flip on back faces, so both
// sides of a surface are lit.
const Shader& surface_shader() {
  // Triplanar weights are divided by their sum: a normal of (0, 1, 0) gives (0, 1, 0) and only the
  // xz projection counts. UNSHADED skips the lights and ambient but still gets fog, unless NO_FOG
  // is set, and PROXIMITY_FADE. That fade changes alpha alone: with m_fade_distance 0.5 and
  // geometry 0.1 m behind, alpha is multiplied by 0.2.
  static const std::shared_ptr<const Shader> s = Shader::parse("(built-in surface)", SURFACE_SOURCE);
  return *s;
}

// The shader encodes sRGB itself, so the target must not encode again. Clamping comes before pow,
// which is undefined for negative colours. Dither is added after encoding because that is where
// the 8-bit steps are. Edge smoothing leaves low contrast alone: with a brightest luma of 0.8 and
// a darkest of 0.72, the difference 0.08 is below 0.8 * 0.125 = 0.1 and the pixel is returned as
// it is.
const Shader& output_shader() {
  // The names picture and output_params start with neither vx_ nor m_, so link_program lists them
  // in Program::user, and picture, the only listed sampler, gets texture unit 0 through
  // build_program.
  static const std::shared_ptr<const Shader> s = Shader::parse("(built-in output)", OUTPUT_SOURCE);
  return *s;
}

// The order of the pieces matters. #version must come first, and the defines must precede the
// headers and the shader's code, which test them with #ifdef. Each entry in defines needs its own
// line; the last may lack a line break because FRAME_BLOCK begins with one. Line numbers in a
// driver's error log count from the top of this assembled text, not from the shader file.
std::string stage_source(const GlslTarget& t, bool vertex, const std::string& defines,
                         const Shader& shader) {
  std::string s = t.high_end ? "#version 430 core\n#define VX_HIGH_END 1\n"
                             : "#version 330 core\n#define VX_COMPATIBILITY 1\n";
  s += vertex ? "#define VX_VERTEX 1\n" : "#define VX_FRAGMENT 1\n";
  s += defines;
  s += FRAME_BLOCK;
  s += vertex ? VERTEX_HEADER : FRAGMENT_HEADER;
  // The common part lands in both stages, so it can only use names that both headers declare,
  // unless it tests VX_VERTEX or VX_FRAGMENT.
  s += shader.common();
  if (vertex)
    s += shader.has_vertex() ? shader.vertex() : std::string(STANDARD_VERTEX_MAIN);
  else
    s += shader.fragment();
  return s;
}

namespace {

// Returns a shader object the caller must delete, or 0 after storing the driver's message in *log.
// On success *log isn't touched. log must not be null, as a failure writes through it.
GLuint compile(GLenum type, const std::string& src, const std::string& path, std::string* log) {
  GLuint sh = glCreateShader(type);
  const char* p = src.c_str();
  glShaderSource(sh, 1, &p, nullptr);
  glCompileShader(sh);
  GLint ok = 0;
  glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    GLint len = 0;
    glGetShaderiv(sh, GL_INFO_LOG_LENGTH, &len);
    // The reported length counts the terminating zero and may be 0 when the driver has nothing to
    // say. At least one character is kept, so the text is a valid, possibly empty, string either
    // way.
    std::string text(size_t(std::max(len, 1)), '\0');
    glGetShaderInfoLog(sh, len, nullptr, text.data());
    *log = text;
    glDeleteShader(sh);
    return 0;
  }
  return sh;
}

// Reads the value a uniform holds right after linking: its initialiser in the GLSL, or zero
// without one. This has to run before anything sets the uniform, otherwise the set value would be
// taken for the default. Types not handled here give std::monostate, meaning there is no known
// default.
UniformValue read_default(GLuint prog, const ProgramUniform& u) {
  auto f = [&](int n, int i) {
    // Sixteen floats fit the largest type read here, a mat4. Smaller types fill only the leading
    // entries, so callers take just the components they need.
    float v[16] = {};
    glGetUniformfv(prog, u.locations[size_t(i)], v);
    (void)n;
    return std::vector<float>(v, v + 16);
  };
  // GL hands back one array element per query, hence the loops over u.locations. A vec3 array of
  // size 4 becomes a vector of four Vec3. An array with an active size of 1 isn't caught here and
  // is read as a plain value below.
  if (u.size > 1) {
    switch (u.type) {
      case GL_FLOAT: {
        std::vector<float> out;
        for (int i = 0; i < u.size; ++i) out.push_back(f(1, i)[0]);
        return out;
      }
      case GL_FLOAT_VEC2: {
        std::vector<Vec2> out;
        for (int i = 0; i < u.size; ++i) {
          auto v = f(2, i);
          out.emplace_back(v[0], v[1]);
        }
        return out;
      }
      case GL_FLOAT_VEC3: {
        std::vector<Vec3> out;
        for (int i = 0; i < u.size; ++i) {
          auto v = f(3, i);
          out.emplace_back(v[0], v[1], v[2]);
        }
        return out;
      }
      case GL_FLOAT_VEC4: {
        std::vector<Vec4> out;
        for (int i = 0; i < u.size; ++i) {
          auto v = f(4, i);
          out.emplace_back(v[0], v[1], v[2], v[3]);
        }
        return out;
      }
      default: return std::monostate{};
    }
  }
  switch (u.type) {
    case GL_FLOAT: return f(1, 0)[0];
    case GL_FLOAT_VEC2: { auto v = f(2, 0); return Vec2(v[0], v[1]); }
    case GL_FLOAT_VEC3: { auto v = f(3, 0); return Vec3(v[0], v[1], v[2]); }
    case GL_FLOAT_VEC4: { auto v = f(4, 0); return Vec4(v[0], v[1], v[2], v[3]); }
    case GL_FLOAT_MAT4: {
      auto v = f(16, 0);
      Mat4 m;
      // Relies on Mat4 being 16 contiguous floats in column order, the same layout apply_uniform
      // uploads without a transpose.
      std::memcpy(&m[0][0], v.data(), sizeof(float) * 16);
      return m;
    }
    case GL_INT:
    // Booleans are read as integers, so a GLSL true comes back as a non-zero int and apply_uniform
    // can take it again.
    case GL_BOOL: {
      GLint i = 0;
      glGetUniformiv(prog, u.locations[0], &i);
      return int(i);
    }
    default: return std::monostate{};
  }
}

// Decides whether link_program gives a uniform a texture unit or reads a default for it. A sampler
// type must be listed here to be given a unit.
bool is_sampler(GLenum t) {
  return t == GL_SAMPLER_2D || t == GL_SAMPLER_3D || t == GL_SAMPLER_2D_SHADOW;
}

}  // namespace

Program build_program(const GlslTarget& target, const Shader& shader, const std::string& defines) {
  // Compared by address, so a copy of a built-in shader counts as an ordinary one. The flag keeps
  // the material's m_ uniforms out of Program::user; in any other shader an m_ name is a normal
  // user uniform. A new built-in with m_ uniforms has to be added to this test.
  const bool builtin = &shader == &surface_shader() || &shader == &output_shader() ||
                       &shader == &velocity_object_shader() || &shader == &velocity_camera_shader();
  return link_program(stage_source(target, true, defines, shader),
                      stage_source(target, false, defines, shader), shader.path(), builtin, 0);
}

// Compiles both stages, links them, fixes the texture units and block binding, then collects the
// uniforms a user may set. On failure it prints the driver's log to stderr and returns p before id
// and ok are assigned. On success the new program is left current, so a caller that tracks the
// bound program must account for the change. Sampler units for user uniforms count up from
// first_unit.
Program link_program(const std::string& vertex, const std::string& fragment,
                     const std::string& path, bool builtin, int first_unit) {
  Program p;
  std::string log;
  GLuint vs = compile(GL_VERTEX_SHADER, vertex, path, &log);
  // Skipped when the vertex stage failed, so the log keeps that first error. It also means vs is
  // the only object that can be left over for the clean-up below.
  GLuint fs = vs ? compile(GL_FRAGMENT_SHADER, fragment, path, &log) : 0;
  if (!vs || !fs) {
    std::fprintf(stderr, "render: shader %s does not compile:\n%s\n", path.c_str(),
                 log.c_str());
    if (vs) glDeleteShader(vs);
    return p;
  }
  GLuint prog = glCreateProgram();
  glAttachShader(prog, vs);
  glAttachShader(prog, fs);
  glLinkProgram(prog);
  // Both are only marked here and are freed with the program, whether linking worked or not.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(prog, GL_LINK_STATUS, &ok);
  if (!ok) {
    GLint len = 0;
    glGetProgramiv(prog, GL_INFO_LOG_LENGTH, &len);
    std::string text(size_t(std::max(len, 1)), '\0');
    glGetProgramInfoLog(prog, len, nullptr, text.data());
    std::fprintf(stderr, "render: shader %s does not link:\n%s\n", path.c_str(), text.c_str());
    glDeleteProgram(prog);
    return p;
  }
  p.id = prog;
  p.ok = true;
  GLuint block = glGetUniformBlockIndex(prog, "VxFrame");
  // Block bindings belong to the program and start at 0 after linking, since the GLSL names none.
  // This points VxFrame at the slot the frame buffer is bound to.
  if (block != GL_INVALID_INDEX) glUniformBlockBinding(prog, block, FRAME_BLOCK_BINDING);
  // glUniform1i writes to the current program, so this has to come before the sampler units are
  // set.
  glUseProgram(prog);
  p.base_loc = glGetUniformLocation(prog, "vx_base");
  p.depth_tex_loc = glGetUniformLocation(prog, "vx_depth_texture");
  p.light_mask_loc = glGetUniformLocation(prog, "vx_light_mask");
  GLint shadow_loc = glGetUniformLocation(prog, "vx_shadow_map");
  // The unit is fixed for the program's life, so the location needn't be kept. Left at the default
  // 0, this shadow sampler would share a unit with an ordinary sampler2D, and GL refuses to draw
  // when two sampler types use one unit.
  if (shadow_loc >= 0) glUniform1i(shadow_loc, SHADOW_TEXTURE_UNIT);
  // The fragment header declares the sampler for every program, but the linker drops it where
  // nothing reads it. A valid location therefore means the shader really samples scene depth, and
  // uses_depth_texture passes that on.
  if (p.depth_tex_loc >= 0) {
    glUniform1i(p.depth_tex_loc, DEPTH_TEXTURE_UNIT);
    p.uses_depth_texture = true;
  }
  // These are -1 where the variant's defines leave a uniform unused. GL ignores a write to
  // location -1, so setting them needs no check.
  p.m_albedo = glGetUniformLocation(prog, "m_albedo");
  p.m_emission = glGetUniformLocation(prog, "m_emission");
  p.m_metal_rough = glGetUniformLocation(prog, "m_metal_rough");
  p.m_normal_strength = glGetUniformLocation(prog, "m_normal_strength");
  p.m_triplanar_scale = glGetUniformLocation(prog, "m_triplanar_scale");
  p.m_triplanar_sharpness = glGetUniformLocation(prog, "m_triplanar_sharpness");
  p.m_fade_distance = glGetUniformLocation(prog, "m_fade_distance");
  p.m_albedo_tex = glGetUniformLocation(prog, "m_albedo_tex");
  p.m_emission_tex = glGetUniformLocation(prog, "m_emission_tex");
  p.m_normal_tex = glGetUniformLocation(prog, "m_normal_tex");
  // Units 0, 1 and 2 are a fixed agreement with the code that binds the built-in material's
  // textures. In a shader that isn't built in, a sampler with one of these names is listed below
  // and given a new unit, which replaces this one.
  if (p.m_albedo_tex >= 0) glUniform1i(p.m_albedo_tex, 0);
  if (p.m_emission_tex >= 0) glUniform1i(p.m_emission_tex, 1);
  if (p.m_normal_tex >= 0) glUniform1i(p.m_normal_tex, 2);

  GLint count = 0;
  glGetProgramiv(prog, GL_ACTIVE_UNIFORMS, &count);
  int next_unit = first_unit;
  for (GLint i = 0; i < count; ++i) {
    char name[256];
    GLsizei len = 0;
    GLint size = 0;
    GLenum type = 0;
    // Names are cut to fit the buffer. A cut name would not be found by the location lookup below,
    // so such a uniform is skipped.
    glGetActiveUniform(prog, GLuint(i), sizeof name, &len, &size, &type, name);
    std::string n(name, size_t(len));
    // Drivers report an array by its first element. "weights[0]" becomes "weights", the name used
    // in the shader.
    if (n.size() > 3 && n.compare(n.size() - 3, 3, "[0]") == 0) n.resize(n.size() - 3);
    // The header's own uniforms, and the built-in material's (set through their locations).
    if (n.rfind("vx_", 0) == 0 || (builtin && n.rfind("m_", 0) == 0)) continue;
    GLint loc = glGetUniformLocation(prog, n.c_str());
    if (loc < 0) continue;  // a member of the frame block
    ProgramUniform u;
    u.name = n;
    u.type = type;
    u.size = size;
    // Stores one location per element, because read_default queries them one by one. For weights
    // with size 3 the names are weights[0], weights[1] and weights[2]; a plain uniform gets a
    // single entry under its own name.
    for (GLint e = 0; e < size; ++e) {
      std::string en = size > 1 ? n + "[" + std::to_string(e) + "]" : n;
      u.locations.push_back(glGetUniformLocation(prog, en.c_str()));
    }
    if (is_sampler(type)) {
      // Units follow the order in which the driver lists uniforms, which need not be the order of
      // declaration. With first_unit 3, two samplers get 3 and 4. Bind textures by the stored unit
      // instead of assuming one.
      u.unit = next_unit++;
      glUniform1i(loc, u.unit);
    } else {
      u.fallback = read_default(prog, u);
    }
    p.user.push_back(std::move(u));
  }
  return p;
}

// Clearing id makes a second call harmless. The locations and the user list keep their old
// contents, so check ok before using them.
void destroy_program(Program& p) {
  if (p.id) glDeleteProgram(p.id);
  p.id = 0;
  p.ok = false;
}

// Uploads a value to the current program, which must be the one u came from. Returns false only
// when the value's type doesn't suit the uniform, including std::monostate and sampler uniforms,
// which are set through their unit. Each return uses the comma operator: the GL call runs first,
// then true is the result.
bool apply_uniform(const ProgramUniform& u, const UniformValue& v) {
  GLint loc = u.locations.empty() ? -1 : u.locations[0];
  // An inactive uniform has nowhere to go, and that counts as success, not as a type mismatch.
  if (loc < 0) return true;
  // Limits an upload to the array's active size: 8 values for an array of 4 send 4. With fewer
  // values than elements, say 3 for 4, the last element keeps whatever it held before.
  auto count = [&](size_t n) { return GLsizei(std::min<size_t>(n, size_t(u.size))); };
  switch (u.type) {
    case GL_FLOAT:
      if (auto* f = std::get_if<float>(&v)) return glUniform1f(loc, *f), true;
      if (auto* i = std::get_if<int>(&v)) return glUniform1f(loc, float(*i)), true;
      // An empty array uploads nothing and still succeeds. For the vector types below, the same
      // test also guards taking the address of element 0.
      if (auto* a = std::get_if<std::vector<float>>(&v))
        return a->empty() || (glUniform1fv(loc, count(a->size()), a->data()), true);
      return false;
    case GL_INT:
    case GL_BOOL:
      if (auto* i = std::get_if<int>(&v)) return glUniform1i(loc, *i), true;
      // The conversion cuts towards zero: 1.9 becomes 1, and 0.5 sets a bool to false.
      if (auto* f = std::get_if<float>(&v)) return glUniform1i(loc, int(*f)), true;
      return false;
    case GL_FLOAT_VEC2:
      if (auto* x = std::get_if<Vec2>(&v)) return glUniform2f(loc, x->x, x->y), true;
      // The whole array goes up from the address of its first x, so Vec2 must be two packed floats
      // without padding. The Vec3 and Vec4 arrays below need the same.
      if (auto* a = std::get_if<std::vector<Vec2>>(&v))
        return a->empty() || (glUniform2fv(loc, count(a->size()), &(*a)[0].x), true);
      return false;
    case GL_FLOAT_VEC3:
      if (auto* x = std::get_if<Vec3>(&v)) return glUniform3f(loc, x->x, x->y, x->z), true;
      // A Vec4 is accepted and loses its w, so a colour with alpha can feed a vec3.
      if (auto* x = std::get_if<Vec4>(&v)) return glUniform3f(loc, x->x, x->y, x->z), true;
      if (auto* a = std::get_if<std::vector<Vec3>>(&v))
        return a->empty() || (glUniform3fv(loc, count(a->size()), &(*a)[0].x), true);
      return false;
    case GL_FLOAT_VEC4:
      if (auto* x = std::get_if<Vec4>(&v)) return glUniform4f(loc, x->x, x->y, x->z, x->w), true;
      // The missing fourth component becomes 1, which makes a three-part colour opaque. This
      // widening is for single values only; an array of Vec3 is refused for a vec4 array.
      if (auto* x = std::get_if<Vec3>(&v)) return glUniform4f(loc, x->x, x->y, x->z, 1.0f), true;
      if (auto* a = std::get_if<std::vector<Vec4>>(&v))
        return a->empty() || (glUniform4fv(loc, count(a->size()), &(*a)[0].x), true);
      return false;
    case GL_FLOAT_MAT4:
      // Only the first element is written, and GL_FALSE means the data is already in column order.
      if (auto* m = std::get_if<Mat4>(&v)) return glUniformMatrix4fv(loc, 1, GL_FALSE, &(*m)[0][0]), true;
      return false;
    default: return false;
  }
}

}  // namespace vx::gl
