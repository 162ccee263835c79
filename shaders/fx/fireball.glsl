// A shader fireball: the shared sphere, its surface boiled by noise, burning from white-hot
// through the flame tint to dark smoke as `progress` runs 0 to 1, then gone. `seed` keeps two
// fireballs from looking alike; `energy` scales the glow.
#pragma render alpha no_depth_write
uniform float seed = 0.0;
uniform float progress = 0.0;
uniform float energy = 3.0;
uniform vec4 flame_tint = vec4(1.0, 0.45, 0.06, 1.0);

float fb_hash(vec3 p) {
  p = fract(p * 0.3183099 + 0.1);
  p *= 17.0;
  return fract(p.x * p.y * p.z * (p.x + p.y + p.z));
}
float fb_noise(vec3 x) {
  vec3 i = floor(x), f = fract(x);
  f = f * f * (3.0 - 2.0 * f);
  return mix(mix(mix(fb_hash(i), fb_hash(i + vec3(1, 0, 0)), f.x),
                 mix(fb_hash(i + vec3(0, 1, 0)), fb_hash(i + vec3(1, 1, 0)), f.x), f.y),
             mix(mix(fb_hash(i + vec3(0, 0, 1)), fb_hash(i + vec3(1, 0, 1)), f.x),
                 mix(fb_hash(i + vec3(0, 1, 1)), fb_hash(i + vec3(1, 1, 1)), f.x), f.y), f.z);
}
float fb_fbm(vec3 p) {
  float s = 0.0, a = 0.5;
  for (int i = 0; i < 4; ++i) { s += a * fb_noise(p); p *= 2.03; a *= 0.5; }
  return s;
}

#vertex
void main() {
  mat4 model = vx_model_matrix();
  vec3 local = vx_position;
  float n = fb_fbm(local * 2.2 + vec3(seed, seed * 0.7, progress * 2.0));
  local += vx_normal * (n - 0.5) * 0.35;
  vec4 wp = model * vec4(local, 1.0);
  vx_v_world_position = wp.xyz;
  vx_v_normal = vx_world_normal(model, vx_normal);
  vx_v_uv = vx_uv;
  vx_v_uv2 = vx_uv2;
  vx_v_color = vx_color * vx_instance_color;
  vx_v_custom = vec4(vx_position, n);
  gl_Position = vx_view_projection * wp;
}

#fragment
void main() {
  vec3 v = normalize(vx_camera_position - vx_v_world_position);
  float facing = clamp(abs(dot(normalize(vx_v_normal), v)), 0.0, 1.0);
  float n = fb_fbm(vx_v_custom.xyz * 3.5 + vec3(seed * 1.3, progress * 3.0, seed));
  float heat = clamp((1.0 - progress * 1.25) + (n - 0.5) * 0.9 + facing * 0.35, 0.0, 1.0);
  vec3 hot = vec3(1.0, 0.8, 0.45);
  vec3 smoke = vec3(0.05, 0.04, 0.035);
  // Smoke where it has burnt out, the flame tint over most of the body, white-hot only in the
  // hottest knots: the tone mapper washes bright colours toward white, so keep them saturated.
  vec3 col = mix(smoke, flame_tint.rgb, smoothstep(0.05, 0.45, heat));
  col = mix(col, hot, smoothstep(0.8, 1.0, heat));
  col *= energy * (0.12 + 0.3 * heat);
  float edge = smoothstep(0.0, 0.45, facing);
  float fade = 1.0 - smoothstep(0.55, 1.0, progress);
  float a = clamp(edge * fade * (0.55 + n), 0.0, 1.0);
  vx_frag_color = vec4(col, a);
}
