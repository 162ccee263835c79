// The GL back end's own passes around the geometry: sun shadow casters, ambient occlusion,
// decals, temporal anti-aliasing, glow and tone mapping. Each is a built-in shader file in the
// same form as the game's (shader.h), so it gets the same header (frame block, helpers).
// GLSL 330 throughout: the low-end method runs the glow and tone-mapping ones too.
#include "engine/render/gl_internal.h"

namespace vx::gl {

namespace {

// Draws one oversized triangle from gl_VertexID alone, so no vertex buffer is read and the draw
// needs three vertices. Ids 0, 1 and 2 give p = (0,0), (2,0) and (0,2), which land at clip
// (-1,-1), (3,-1) and (-1,3). Clipping leaves exactly the screen, where vx_v_uv runs from 0 to 1,
// and a single triangle has no diagonal seam where screen derivatives would break.
#define VX_FULLSCREEN_VERTEX                                                   \
  "#vertex\n"                                                                  \
  "void main() {\n"                                                            \
  "  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n" \
  "  vx_v_uv = p;\n"                                                           \
  "  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n"                           \
  "}\n"

// The light's matrix is a uniform of its own because vx_view_projection already holds the camera's
// for the whole frame. Positions go through vx_model_matrix() first, so a caster is placed by the
// same kind of model transform as other geometry. The fragment colour is a constant and carries no
// information.
const char* SHADOW_CASTER = R"(uniform mat4 vx_light_view_projection;
#vertex
void main() { gl_Position = vx_light_view_projection * (vx_model_matrix() * vec4(vx_position, 1.0)); }
#fragment
void main() { vx_frag_color = vec4(1.0); }
)";

// View-space position of a pixel from the depth copy.
#define VX_VIEW_FROM_DEPTH                                                         \
  "uniform mat4 vx_inv_projection;\n"                                              \
  "vec3 view_at(vec2 uv) {\n"                                                      \
  "  float d = texture(vx_depth_texture, uv).r;\n"                                 \
  "  float z = vx_depth_params.z > 0.5 ? 1.0 - 2.0 * d : 2.0 * d - 1.0;\n"         \
  "  vec4 p = vx_inv_projection * vec4(uv * 2.0 - 1.0, z, 1.0);\n"                 \
  "  return p.xyz / p.w;\n"                                                        \
  "}\n"

// Rebuilds the view-space position from depth and takes the normal from its screen derivatives.
// The camera sits at the origin, so dot(n, p) > 0 means the normal points away and is flipped. Of
// 12 points, one counts as hidden when the surface seen there is nearer by at least 2% of the
// radius; smoothstep fades occluders whose depth is far from p. Points off the screen are skipped
// but still divide by N, so they count as open. With occ = 6, intensity 1 and power 2 the result
// is (1 - 0.5)^2 = 0.25. Pixels near the far plane stay fully lit.
const char* SSAO = "uniform vec4 ssao;  // radius, intensity, power, 0\n"
                   VX_FULLSCREEN_VERTEX
                   "#fragment\n"
                   VX_VIEW_FROM_DEPTH R"(
float hash(vec2 p) { return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453); }
void main() {
  vec3 p = view_at(vx_v_uv);
  if (-p.z >= vx_far * 0.999) {
    vx_frag_color = vec4(1.0);
    return;
  }
  vec3 n = normalize(cross(dFdx(p), dFdy(p)));
  if (dot(n, p) > 0.0) n = -n;
  // A hemisphere of points around the normal, turned per pixel (and per frame, which TAA
  // averages away) so the pattern does not band.
  float a = hash(gl_FragCoord.xy + vx_depth_params.w * 17.0) * 6.2831853;
  vec3 r = vec3(cos(a), sin(a), 0.0);
  vec3 t = normalize(r - n * dot(r, n));
  vec3 b = cross(n, t);
  float radius = ssao.x;
  float occ = 0.0;
  const int N = 12;
  for (int i = 0; i < N; ++i) {
    float fi = float(i);
    float phi = fi * 2.39996323;  // golden angle
    float h = (fi + 0.5) / float(N);
    float s = sqrt(1.0 - h * h);
    float len = mix(0.15, 1.0, fract(fi * 0.618034 + hash(gl_FragCoord.yx)));
    vec3 k = (t * (cos(phi) * s) + b * (sin(phi) * s) + n * h) * len * radius;
    vec3 q = p + k;
    vec4 c = vx_projection * vec4(q, 1.0);
    vec2 uv = c.xy / c.w * 0.5 + 0.5;
    if (uv.x < 0.0 || uv.y < 0.0 || uv.x > 1.0 || uv.y > 1.0) continue;
    vec3 there = view_at(uv);
    float range = smoothstep(0.0, 1.0, radius / max(abs(p.z - there.z), 1e-4));
    occ += (there.z >= q.z + 0.02 * radius ? 1.0 : 0.0) * range;
  }
  float ao = pow(clamp(1.0 - occ / float(N) * ssao.y, 0.0, 1.0), ssao.z);
  vx_frag_color = vec4(ao, ao, ao, 1.0);
}
)";

// Multiplies the scene by the occlusion, smoothed over 4 x 4 pixels by (1 - detail).
const char* SSAO_APPLY = "uniform sampler2D ao_texture;\nuniform float detail;\n"
                         VX_FULLSCREEN_VERTEX R"(#fragment
void main() {
  vec2 texel = vx_viewport.zw;
  float raw = texture(ao_texture, vx_v_uv).r;
  float sum = 0.0;
  for (int y = -2; y < 2; ++y)
    for (int x = -2; x < 2; ++x) sum += texture(ao_texture, vx_v_uv + (vec2(x, y) + 0.5) * texel).r;
  float ao = mix(sum / 16.0, raw, detail);
  vx_frag_color = vec4(ao, ao, ao, 1.0);
}
)";

// Each covered pixel's world position is rebuilt from depth and moved into the decal's box, which
// spans -0.5 to 0.5 on each axis; outside it the pixel is discarded. The image is projected along
// the local y axis: local x 0.25, z -0.25 reads the texture at (0.75, 0.75). Surfaces turned away
// from that axis fade out between cosines 0.4 and 0.1, which keeps the picture from smearing down
// steep sides. Without an albedo texture alpha is 0, so the emission is purely additive. Lighting
// here is ambient plus the suns.
const char* DECAL = R"(uniform mat4 decal_world;
uniform mat4 decal_inverse;
uniform vec4 decal_modulate;
uniform vec4 decal_params;  // emission energy, albedo mix, has albedo, has emission
uniform sampler2D decal_albedo;
uniform sampler2D decal_emission;
uniform mat4 vx_inv_view_projection;
#vertex
void main() { gl_Position = vx_view_projection * (decal_world * vec4(vx_position, 1.0)); }
#fragment
void main() {
  vec2 uv = gl_FragCoord.xy * vx_viewport.zw;
  float d = texture(vx_depth_texture, uv).r;
  float z = vx_depth_params.z > 0.5 ? 1.0 - 2.0 * d : 2.0 * d - 1.0;
  vec4 w = vx_inv_view_projection * vec4(uv * 2.0 - 1.0, z, 1.0);
  vec3 wp = w.xyz / w.w;
  vec3 local = (decal_inverse * vec4(wp, 1.0)).xyz;
  if (any(greaterThan(abs(local), vec3(0.5)))) discard;
  vec3 n = normalize(cross(dFdx(wp), dFdy(wp)));
  if (dot(n, vx_camera_position - wp) < 0.0) n = -n;
  vec3 up = normalize(decal_world[1].xyz);
  float facing = smoothstep(0.1, 0.4, dot(n, up));
  if (facing <= 0.0) discard;
  vec2 tuv = vec2(local.x + 0.5, 0.5 - local.z);
  vec4 albedo = decal_params.z > 0.5 ? texture(decal_albedo, tuv) : vec4(0.0);
  vec3 emission = decal_params.w > 0.5 ? texture(decal_emission, tuv).rgb * decal_params.x : vec3(0.0);
  albedo *= vec4(decal_modulate.rgb, 1.0);
  float alpha = albedo.a * decal_params.y * decal_modulate.a * facing;
  vec3 light = vx_ambient;
  int suns = int(vx_counts.x + 0.5);
  for (int i = 0; i < suns; ++i)
    light += max(dot(n, -normalize(vx_suns_direction[i].xyz)), 0.0) * vx_suns_color[i].rgb;
  vec3 color = vx_fog(albedo.rgb * light, wp);
  emission *= decal_modulate.a * facing * (1.0 - vx_fog_amount(wp));
  // Premultiplied: the albedo covers by alpha, the emission adds on top.
  vx_frag_color = vec4(color * alpha + emission, alpha);
}
)";

// The velocity texture holds motion in uv units, so subtracting it gives the place where this
// pixel was last frame. If the neighbourhood spans 0.2 to 0.4 and the history says 0.9, the
// history is clamped to 0.4; with c = 0.2 and a weight of 0.9 the result is 0.38. A position
// outside the image has no history, so the weight drops to 0 there and the current colour passes
// unchanged.
const char* TAA = "uniform sampler2D current;\nuniform sampler2D history;\nuniform sampler2D velocity;\n"
                  "uniform float history_weight;\n"
                  VX_FULLSCREEN_VERTEX R"(#fragment
void main() {
  vec2 texel = vx_viewport.zw;
  vec3 c = texture(current, vx_v_uv).rgb;
  // The history is clamped to what this pixel's neighbourhood shows now, so old pixels of
  // things that moved away do not linger as ghosts.
  vec3 lo = c, hi = c;
  for (int y = -1; y <= 1; ++y)
    for (int x = -1; x <= 1; ++x) {
      vec3 s = texture(current, vx_v_uv + vec2(x, y) * texel).rgb;
      lo = min(lo, s);
      hi = max(hi, s);
    }
  vec2 then = vx_v_uv - texture(velocity, vx_v_uv).xy;
  vec3 h = clamp(texture(history, then).rgb, lo, hi);
  bool outside = any(lessThan(then, vec2(0.0))) || any(greaterThan(then, vec2(1.0)));
  float w = outside ? 0.0 : history_weight;
  vx_frag_color = vec4(mix(c, h, w), 1.0);
}
)";

// Scaling by the brightest channel keeps the hue, and the cut starts from zero at the threshold,
// so nothing pops. With threshold 1, (2, 1, 0) is scaled by 0.5 to (1, 0.5, 0). Bloom then adds
// its share of the whole colour, even below the threshold: at 0.1 the result is (1.2, 0.6, 0).
const char* GLOW_PREPARE = "uniform sampler2D source;\nuniform vec2 glow_cut;  // threshold, bloom\n"
                           VX_FULLSCREEN_VERTEX R"(#fragment
void main() {
  vec3 c = texture(source, vx_v_uv).rgb;
  float peak = max(c.r, max(c.g, c.b));
  vec3 over = peak > glow_cut.x ? c * ((peak - glow_cut.x) / max(peak, 1e-4)) : vec3(0.0);
  vx_frag_color = vec4(over + c * glow_cut.y, 1.0);
}
)";

// Blurs along one direction, set by step_uv. A run along x followed by one along y gives a
// two-dimensional blur for 18 texture reads instead of 81. The centre weight plus twice the other
// four comes to about 1, so brightness is kept; changed weights must keep that sum.
const char* GLOW_BLUR = "uniform sampler2D source;\nuniform vec2 step_uv;\n"
                        VX_FULLSCREEN_VERTEX R"(#fragment
void main() {
  const float w[5] = float[5](0.227027, 0.1945946, 0.1216216, 0.054054, 0.016216);
  vec3 s = texture(source, vx_v_uv).rgb * w[0];
  for (int i = 1; i < 5; ++i) {
    s += texture(source, vx_v_uv + step_uv * float(i)).rgb * w[i];
    s += texture(source, vx_v_uv - step_uv * float(i)).rgb * w[i];
  }
  vx_frag_color = vec4(s, 1.0);
}
)";

// Linear HDR to linear display colour: exposure, glow, the tone curve, colour adjustment.
// The AgX curve: the published base transform (inset matrix, log2 encoding over 16.5 stops,
// the polynomial sigmoid, outset matrix) with the top of its range at `white`, scaled so that
// grey at `white` comes out white.
const char* TONEMAP = R"(uniform sampler2D scene;
uniform sampler2D glow1;
uniform sampler2D glow2;
uniform sampler2D glow3;
uniform vec4 tone;       // tone mapper (0 linear, 1 AgX), exposure, white, 0
uniform vec4 adjust;     // on, brightness, contrast, saturation
uniform vec4 glow;       // on, intensity x strength, blend (0 add, 1 screen, 2 soft light), 0
)" VX_FULLSCREEN_VERTEX R"(#fragment
vec3 agx_sigmoid(vec3 x) {
  vec3 x2 = x * x;
  vec3 x4 = x2 * x2;
  return 15.5 * x4 * x2 - 40.14 * x4 * x + 31.96 * x4 - 6.868 * x2 * x + 0.4298 * x2 + 0.1191 * x - 0.00232;
}
vec3 agx(vec3 c, float white) {
  const mat3 inset = mat3(0.842479062253094, 0.0423282422610123, 0.0423756549057051,
                          0.0784335999999992, 0.878468636469772, 0.0784336,
                          0.0792237451477643, 0.0791661274605434, 0.879142973793104);
  const mat3 outset = mat3(1.19687900512017, -0.0528968517574562, -0.0529716355144438,
                           -0.0980208811401368, 1.15190312990417, -0.0980434501171241,
                           -0.0990297440797205, -0.0989611768448433, 1.15107367264116);
  float max_ev = log2(white);
  float min_ev = max_ev - 16.5;
  vec3 x = inset * max(c, vec3(0.0));
  x = clamp((log2(max(x, vec3(1e-10))) - min_ev) / (max_ev - min_ev), 0.0, 1.0);
  vec3 y = agx_sigmoid(x) / agx_sigmoid(vec3(1.0)).x;
  y = outset * y;
  return pow(clamp(y, 0.0, 1.0), vec3(2.2));
}
float luma(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }
void main() {
  vec3 c = texture(scene, vx_v_uv).rgb * tone.y;
  vec3 g = vec3(0.0);
  if (glow.x > 0.5) {
    g = (texture(glow1, vx_v_uv).rgb * 0.5 + texture(glow2, vx_v_uv).rgb * 0.3 +
         texture(glow3, vx_v_uv).rgb * 0.2) * glow.y * tone.y;
    if (glow.z < 0.5) c += g;
  }
  c = tone.x > 0.5 ? agx(c, tone.z) : clamp(c, 0.0, 1.0);
  if (glow.x > 0.5 && glow.z > 0.5) {
    vec3 gl = clamp(g, 0.0, 1.0);
    if (glow.z < 1.5) {
      c = 1.0 - (1.0 - c) * (1.0 - gl);
    } else {
      c = mix(2.0 * c * gl + c * c * (1.0 - 2.0 * gl),
              sqrt(c) * (2.0 * gl - 1.0) + 2.0 * c * (1.0 - gl), step(0.5, gl));
    }
  }
  if (adjust.x > 0.5) {
    c *= adjust.y;
    c = (c - 0.5) * adjust.z + 0.5;
    c = mix(vec3(luma(c)), c, adjust.w);
  }
  vx_frag_color = vec4(clamp(c, 0.0, 1.0), 1.0);
}
)";

}  // namespace

// Parses the sources on the first call and keeps them until the program ends, so the returned
// reference stays valid and can be held.
const Shader& post_shader(PostShader which) {
  // The order must follow PostShader, because the enum value is the index: TAA is 4 and finds the
  // fifth entry. A new pass goes into the same place in both lists, ahead of OUTPUT.
  static const std::shared_ptr<const Shader> shaders[] = {
      Shader::parse("(built-in ssao)", SSAO),
      Shader::parse("(built-in ssao apply)", SSAO_APPLY),
      Shader::parse("(built-in decal)", DECAL),
      Shader::parse("(built-in shadow caster)", SHADOW_CASTER),
      Shader::parse("(built-in taa)", TAA),
      Shader::parse("(built-in glow prepare)", GLOW_PREPARE),
      Shader::parse("(built-in glow blur)", GLOW_BLUR),
      Shader::parse("(built-in tone mapping)", TONEMAP),
  };
  // OUTPUT has no entry in the array; its value, 8, is one past the last index, so it has to be
  // answered before the lookup.
  if (which == PostShader::OUTPUT) return output_shader();
  return *shaders[int(which)];
}

}  // namespace vx::gl
