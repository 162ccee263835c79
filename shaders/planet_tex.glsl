// A distant backdrop planet: a textured sphere lit by the sun with an atmospheric rim. Without
// a texture it shows a banded green world of its own.
#pragma render opaque cull_back
uniform sampler2D albedo;
uniform float albedo_on = 0.0;                    // 1 once a texture is given
uniform vec3 sun_dir = vec3(-0.45, 0.25, -0.86);
uniform vec4 atmo = vec4(0.45, 1.0, 0.6, 1.0);

#fragment
float pt_hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
float pt_noise(vec2 p) {
  vec2 i = floor(p), f = fract(p);
  f = f * f * (3.0 - 2.0 * f);
  return mix(mix(pt_hash(i), pt_hash(i + vec2(1, 0)), f.x),
             mix(pt_hash(i + vec2(0, 1)), pt_hash(i + vec2(1, 1)), f.x), f.y);
}

void main() {
  vec3 n = normalize(vx_v_normal);
  vec3 base;
  if (albedo_on > 0.5) {
    base = texture(albedo, vx_v_uv).rgb;
  } else {
    vec2 p = vx_v_uv * vec2(24.0, 12.0);
    float k = pt_noise(p) * 0.6 + pt_noise(p * 2.3) * 0.3 + pt_noise(p * 5.1) * 0.1;
    base = mix(vec3(0.06, 0.22, 0.12), vec3(0.3, 0.52, 0.26), smoothstep(0.35, 0.7, k));
    base = mix(base, vec3(0.8, 0.9, 0.85), smoothstep(0.72, 0.9, abs(vx_v_uv.y - 0.5) * 2.0));
  }
  vec3 l = normalize(sun_dir);
  float diffuse = max(dot(n, l), 0.0);
  vec3 v = normalize(vx_camera_position - vx_v_world_position);
  float rim = pow(1.0 - max(dot(n, v), 0.0), 3.0) * smoothstep(-0.2, 0.4, dot(n, l));
  vec3 c = base * (diffuse * vx_sun_color + vx_ambient * 0.25) + atmo.rgb * rim * 0.9;
  vx_frag_color = vec4(c, 1.0);
}
