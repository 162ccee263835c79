// The cloud layer of the flat surface world: a slab between slab_bottom and slab_top, marched
// along each pixel's view ray up to the opaque ground behind (vx_scene_depth) and lit by one
// short march toward the sun. The mesh is a large cube around the camera, seen from inside;
// the vertex stage puts it on the far plane so it is never cut off by the far plane, and it
// draws over everything (no depth test): the march itself stops at the ground.
// The lower-detail twin of shaders/surface/cloud_volume: 16 steps and one light sample.
#pragma render alpha cull_front no_depth_test no_depth_write
uniform sampler3D noise3d;
uniform float slab_bottom = 2600.0;
uniform float slab_top = 3550.0;
uniform float coverage = 0.4;
uniform float density = 0.065;
uniform vec3 sun_dir = vec3(-0.50077, 0.61205, -0.61205);  // toward the sun
uniform vec4 sun_col = vec4(1.0, 0.97, 0.9, 1.0);
uniform vec4 tint = vec4(1.0);
uniform vec4 shade_col = vec4(0.58, 0.64, 0.75, 1.0);

#vertex
void main() {
  vx_standard_vertex();
  gl_Position = vx_far_clip(gl_Position);
}

#fragment
const int STEPS = 16;
const int LIGHT_STEPS = 1;
const float MAX_DISTANCE = 28000.0;  // metres: inside the cube, past the far plane

float cloud_hash(vec2 p) { return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453); }

// Cloud density 0..1 at a point: a broad noise for the cells, a finer one that frays them, both
// cut by the coverage, rounded off at the slab's floor and top.
float cloud_at(vec3 p) {
  float h = clamp((p.y - slab_bottom) / max(slab_top - slab_bottom, 1.0), 0.0, 1.0);
  float profile = smoothstep(0.0, 0.2, h) * (1.0 - smoothstep(0.45, 1.0, h));
  vec3 wind = vec3(vx_time * 4.0, 0.0, vx_time * 1.5);
  float base = texture(noise3d, (p + wind) * vec3(1.0 / 5200.0, 1.0 / 2600.0, 1.0 / 5200.0)).r;
  float detail = texture(noise3d, (p + wind * 1.6) / 900.0 + 0.31).r;
  float threshold = 0.5 + (0.5 - coverage) * 0.5;
  float v = base + 0.22 * (detail - 0.5) - threshold - (1.0 - profile) * 0.3;
  // Sharp edges: thin wisps along a long slanting ray would otherwise veil the whole sky.
  return smoothstep(0.0, 0.08, v);
}

void main() {
  vec3 ro = vx_camera_position;
  vec3 rd = normalize(vx_v_world_position - ro);
  float t0, t1;
  if (abs(rd.y) < 1e-5) {
    if (ro.y < slab_bottom || ro.y > slab_top) discard;
    t0 = 0.0;
    t1 = MAX_DISTANCE;
  } else {
    float ta = (slab_bottom - ro.y) / rd.y;
    float tb = (slab_top - ro.y) / rd.y;
    t0 = max(min(ta, tb), 0.0);
    t1 = max(ta, tb);
  }
  float cos_fwd = max(dot(rd, vx_camera_forward.xyz), 1e-3);
  float ground = vx_scene_depth() / cos_fwd;
  t1 = min(t1, min(ground, MAX_DISTANCE));
  if (t1 <= t0) discard;

  vec3 l = normalize(sun_dir);
  float sigma_k = density * 0.1;  // extinction per metre at full density
  float dt = (t1 - t0) / float(STEPS);
  float t = t0 + dt * cloud_hash(gl_FragCoord.xy + fract(vx_time) * 17.0);
  float trans = 1.0;
  vec3 col = vec3(0.0);
  float hit = -1.0;
  // Forward scattering: brighter looking toward the sun.
  float phase = 0.75 + 0.6 * pow(max(dot(rd, l), 0.0), 6.0);
  for (int i = 0; i < STEPS; ++i) {
    vec3 p = ro + rd * t;
    float d = cloud_at(p);
    if (d > 0.001) {
      if (hit < 0.0) hit = t;
      float od = 0.0;
      float ls = 60.0;
      for (int j = 0; j < LIGHT_STEPS; ++j) {
        od += cloud_at(p + l * ls) * ls;
        ls *= 2.2;
      }
      float lit = exp(-od * sigma_k * 0.45);
      float h = clamp((p.y - slab_bottom) / max(slab_top - slab_bottom, 1.0), 0.0, 1.0);
      vec3 c = mix(shade_col.rgb, tint.rgb * sun_col.rgb * 1.35 * phase, lit * (0.55 + 0.45 * h));
      float a = 1.0 - exp(-d * sigma_k * dt);
      col += trans * a * c;
      trans *= 1.0 - a;
      if (trans < 0.02) break;
    }
    t += dt;
  }
  float alpha = 1.0 - trans;
  if (alpha < 0.004) discard;
  vec3 c = col / alpha;
  // Far clouds fade into the haze like everything else.
  // Clouds stand in thinner air than the ground haze: a third of the fog's reach.
  vec3 at = ro + (rd * max(hit, t0)) / 3.0;
  c = vx_fog(c, at);
  alpha *= 1.0 - 0.6 * vx_fog_amount(at);
  vx_frag_color = vec4(c, alpha);
}
