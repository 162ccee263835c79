// A gas volume ray-marched inside a region sphere, drawn on a large sphere around the camera:
// the mission's nebula, or a gas giant's glowing plasma between its cloud tops (shell_inner)
// and the top of its atmosphere. The density comes from a seamless noise volume ("noise_tex")
// sampled at two scales, stirred and drifting; the march stops at the opaque scene behind.
#pragma render alpha no_depth_write no_depth_test cull_front
uniform sampler3D noise_tex;
uniform vec3 sun_dir = vec3(-0.45, 0.25, -0.86);
uniform vec4 color_a = vec4(0.3, 0.1, 0.55, 1.0);
uniform vec4 color_b = vec4(0.05, 0.35, 0.55, 1.0);
uniform vec4 color_core = vec4(1.0, 0.62, 0.42, 1.0);
uniform vec4 ambient = vec4(0.0, 0.0, 0.0, 1.0);
uniform vec3 region_center = vec3(0.0);
uniform float region_radius = 2600.0;
uniform float shell_inner = 0.0;
uniform float feature_size = 1100.0;
uniform float density = 1.3;
uniform float coverage = 0.58;
uniform float flow_speed = 0.05;
uniform float swirl = 0.12;
uniform int steps = 20;
uniform int light_steps = 0;

#fragment
// Where a ray meets a sphere: (near, far) distances, far < near when it misses.
vec2 vn_sphere(vec3 o, vec3 d, vec3 c, float r) {
  vec3 oc = o - c;
  float b = dot(oc, d);
  float h = b * b - (dot(oc, oc) - r * r);
  if (h < 0.0) return vec2(1.0, -1.0);
  h = sqrt(h);
  return vec2(-b - h, -b + h);
}

float vn_density(vec3 p) {
  vec3 q = (p - region_center) / feature_size;
  float t = vx_time * flow_speed * 0.02;
  // The swirl turns the sample point about the region's axis by an amount that grows outward.
  float a = swirl * length(q.xz) * 0.6 + t * 2.0;
  float cs = cos(a), sn = sin(a);
  q.xz = mat2(cs, -sn, sn, cs) * q.xz;
  float n = texture(noise_tex, q * 0.5 + vec3(t, 0.0, t * 0.5)).r * 0.65 +
            texture(noise_tex, q * 1.9 - vec3(0.0, t * 1.7, 0.0)).r * 0.35;
  float edge = 1.0 - smoothstep(0.55, 1.0, length(p - region_center) / region_radius);
  return max(n - (1.0 - coverage), 0.0) * density * edge;
}

void main() {
  vec3 ro = vx_camera_position;
  vec3 rd = normalize(vx_v_world_position - ro);
  vec2 hit = vn_sphere(ro, rd, region_center, region_radius);
  if (hit.y < 0.0) discard;
  float t0 = max(hit.x, 0.0);
  float t1 = hit.y;
  if (shell_inner > 0.0) {
    vec2 inner = vn_sphere(ro, rd, region_center, shell_inner);
    if (inner.y > 0.0 && inner.x > 0.0) t1 = min(t1, inner.x);
  }
  // Stop at the opaque scene: metres along the view, turned into metres along the ray.
  float along = max(dot(rd, vx_camera_forward.xyz), 0.05);
  t1 = min(t1, vx_scene_depth() / along);
  if (t1 <= t0) discard;

  int n = max(steps, 1);
  float dt = (t1 - t0) / float(n);
  vec3 l = normalize(sun_dir);
  vec3 col = vec3(0.0);
  float trans = 1.0;
  // Scaled so a region's depth of thick gas is about opaque, whatever its size.
  float k = 3.0 / max(region_radius, 1.0);
  for (int i = 0; i < n; ++i) {
    if (trans < 0.02) break;
    vec3 p = ro + rd * (t0 + dt * (float(i) + 0.5));
    float d = vn_density(p);
    if (d <= 0.001) continue;
    float lit = 1.0;
    if (light_steps > 0) {
      float ld = 0.0;
      float ls = region_radius * 0.12;
      for (int j = 1; j <= light_steps; ++j) ld += vn_density(p + l * ls * float(j));
      lit = exp(-ld * ls * k * 1.5);
    }
    float r = length(p - region_center) / region_radius;
    vec3 c = mix(color_a.rgb, color_b.rgb, clamp(d * 1.2, 0.0, 1.0));
    c = mix(c, color_core.rgb, pow(clamp(1.0 - r * 1.6, 0.0, 1.0), 2.0));
    c = c * (0.35 + 0.65 * lit) + ambient.rgb;
    float a = 1.0 - exp(-d * dt * k);
    col += trans * a * c;
    trans *= 1.0 - a;
  }
  float alpha = 1.0 - trans;
  if (alpha < 0.002) discard;
  vx_frag_color = vec4(col / alpha, alpha);
}
